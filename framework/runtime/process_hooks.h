// Process-level handlers of the control record: the interrupt handler thread (Ctrl-C and
// termination requests), the crash handler that writes a dump file, and I/O accounting.
#pragma once
#include <termios.h>

#include <cstdint>

class OBQProgram;

// Starts the thread that handles SIGINT and SIGTERM for program (idempotent).
void OBQInterrupt_Install(OBQProgram* program);
// While a prompt has a terminal's echo off: the modes to put back on `fd` should the run be
// interrupted there (the interrupt handler restores them before the process exits).
void OBQInterrupt_KeepTerminal(int fd, const struct termios& modes);
// The prompt has put the modes back itself.
void OBQInterrupt_ReleaseTerminal();
// Installs the fatal-signal handler that writes "OBQ10-%u-%u-%u.dmp" (idempotent).
void OBQCrash_Install();

struct OBQIOCounts {
    uint64_t readOperations = 0, readBytes = 0, writeOperations = 0, writeBytes = 0;
};
// The process's own I/O accounting; 0 when it cannot be read.
int OBQIOCounts_Read(OBQIOCounts* counts);
