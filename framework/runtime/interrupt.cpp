#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "runtime/process_hooks.h"
#include "runtime/program.h"
#include "runtime/replace_file.h"

// The signal handler only writes the signal number into a pipe; a thread of its own reads it and
// does the logging, so that Message (which takes the lock and formats) never runs inside a
// signal handler.
namespace {
int interruptPipe[2] = {-1, -1};

// The terminal a password prompt has switched to no echo, and the modes to restore.
std::mutex terminalLock;
int keptTerminal = -1;
termios keptModes{};

void restoreKeptTerminal() {
    std::lock_guard<std::mutex> hold(terminalLock);
    if (keptTerminal >= 0) tcsetattr(keptTerminal, TCSANOW, &keptModes);
    keptTerminal = -1;
}

void onSignal(int signal) {
    int saved = errno;
    unsigned char number = static_cast<unsigned char>(signal);
    ssize_t ignored = write(interruptPipe[1], &number, 1);
    (void)ignored;
    errno = saved;
}

void handlerThread() {
    unsigned char number = 0;
    for (;;) {
        ssize_t n = read(interruptPipe[0], &number, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    // First of all: an operator interrupted at the password prompt gets a terminal that echoes.
    restoreKeptTerminal();
    OBQProgram* program = OBQProgram_Current();
    if (program) {
        program->Message(OBQ_EVENT, 1, "Control-C Entered Program Terminating");
        if (program->OnInterrupt) program->OnInterrupt(*program);
    }
    // A file being written under a temporary name is not finished: it goes.
    OBQTemporary_RemoveAll();
    // An interrupted run is not a success: 128 + the signal, as shells report it. What standard
    // output holds is written out only when no other thread is inside a call on it: the main
    // thread may be blocked reading or writing (a silent pipe, a full one), holding the stream's
    // lock, and waiting for that lock would keep the process from ever ending. Standard input
    // is never flushed for the same reason.
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    _exit(128 + number);
}
}  // namespace

void OBQInterrupt_KeepTerminal(int fd, const termios& modes) {
    std::lock_guard<std::mutex> hold(terminalLock);
    keptModes = modes;
    keptTerminal = fd;
}

void OBQInterrupt_ReleaseTerminal() {
    std::lock_guard<std::mutex> hold(terminalLock);
    keptTerminal = -1;
}

void OBQInterrupt_Install(OBQProgram*) {
    static bool installed = false;
    if (installed) return;
    if (pipe2(interruptPipe, O_CLOEXEC) != 0) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::thread(handlerThread).detach();
}
