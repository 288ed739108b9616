#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "runtime/process_hooks.h"

// Writes the crash messages and a dump file (signal, fault address and a backtrace) in the
// current directory, then lets the default action end the process. Only async-signal-safe calls
// are used after the fault, except snprintf into local buffers and the last flush of standard error.
namespace {
void say(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
    say("An abnormal termination condition has occured.\r\n");
    say("A debugging dump file will be created. This dump file can be sent to support for diagnosis.\r\n");
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char name[64];
    snprintf(name, sizeof name, "OBQ10-%u-%u-%u.dmp", unsigned(local.tm_year + 1900), unsigned(local.tm_yday),
             unsigned(getpid()));
    char line[128];
    snprintf(line, sizeof line, "File name is: %s\r\n", name);
    say(line);
    // A new file for the owner only: a link planted under the predictable name is not followed.
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char header[256];
        int n = snprintf(header, sizeof header, "signal %d (%s) at address %p, process %u\nbacktrace:\n", signal,
                         strsignal(signal), info ? info->si_addr : nullptr, unsigned(getpid()));
        ssize_t ignored = write(fd, header, size_t(n));
        (void)ignored;
        void* frames[64];
        int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    } else {
        say("Unable to produce dump.\r\n");
    }
    // Message lines still held in standard error's buffer, when no other thread is writing it
    // (a fault inside this flush ends the process as the default action would).
    if (ftrylockfile(stderr) == 0) {
        fflush_unlocked(stderr);
        funlockfile(stderr);
    }
    say("Program terminating\r\n");
    // SA_RESETHAND restored the default action: re-raise so the process ends as it would have.
    raise(signal);
}
}  // namespace

void OBQCrash_Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Warm up backtrace() so that it does not load libgcc inside the handler.
    void* warm[1];
    backtrace(warm, 1);
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &action, nullptr);
}
