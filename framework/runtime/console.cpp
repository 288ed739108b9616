#include "runtime/console.h"

#include <unistd.h>

#include <cerrno>

bool OBQConsole_IsTerminal() { return isatty(STDERR_FILENO) == 1; }

void OBQConsole_Write(const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // console write failures are ignored
        }
        p += n;
        left -= size_t(n);
    }
}

void OBQConsole_SetColour(int attribute) {
    const char* sequence = "\033[0m";
    switch (attribute) {
        case 4: sequence = "\033[31m"; break;  // red
        case 8: sequence = "\033[90m"; break;  // grey
        case 2: sequence = "\033[32m"; break;  // green
        case 1: sequence = "\033[34m"; break;  // blue
        default: break;
    }
    OBQConsole_Write(sequence);
}

void OBQConsole_RestoreColour() { OBQConsole_Write("\033[0m"); }

void OBQConsole_Beep() {
    // The terminal bell stands for the two-tone beep; it only sounds on a terminal.
    if (OBQConsole_IsTerminal()) OBQConsole_Write("\a");
}
