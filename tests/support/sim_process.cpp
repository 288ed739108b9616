/*
 * Runs the emulator as a child whose standard output is a pipe and whose standard error is a
 * temporary file. The constructor blocks until the first output line, the listening address,
 * arrives, then splits it into host and port. Stop ends the child and keeps its exit status. The
 * destructor stops it and removes the error file.
 */
#include "support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/support.h"

namespace testsupport {

SimProcess::SimProcess(std::vector<std::string> arguments) {
    bool listen = false;
    // A "--listen" anywhere counts; without one, port 0 lets the system pick a free port.
    for (const std::string& a : arguments) listen = listen || a == "--listen";
    if (!listen) {
        arguments.push_back("--listen");
        arguments.push_back("127.0.0.1:0");
    }
    char errTemplate[] = "/tmp/spoolmark-sim-err-XXXXXX";
    int errFd = mkstemp(errTemplate);
    errPath_ = errTemplate;
    int out[2];
    if (errFd < 0 || pipe(out) != 0) return;
    std::string program = binPath("spoolmark-sim");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(errFd, 2);
        close(out[0]);
        close(out[1]);
        close(errFd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // 127 marks a failed exec, as shells do.
        _exit(127);
    }
    close(out[1]);
    close(errFd);
    // The first line of standard output is the address; wait at most 10 seconds for it.
    std::string line;
    // 100 polls of 100 ms make the 10 seconds; an ended pipe stops the wait early.
    for (int waited = 0; waited < 100 && line.find('\n') == std::string::npos; ++waited) {
        struct pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    size_t end = line.find('\n');
    size_t colon = line.rfind(':', end);
    if (end == std::string::npos || colon == std::string::npos) return;
    host_ = line.substr(0, colon);
    port_ = line.substr(colon + 1, end - colon - 1);
}

SimProcess::~SimProcess() {
    Stop();
    if (!errPath_.empty()) unlink(errPath_.c_str());
}

int SimProcess::Stop() {
    if (pid_ <= 0) return exitCode_;
    kill(pid_, SIGTERM);
    int status = 0;
    // Bounded wait: a hung emulator is killed after 10 seconds.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A child ended by SIGTERM reports 128 + 15 = 143.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        usleep(50000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    exitCode_ = 128 + SIGKILL;
    return exitCode_;
}

std::string SimProcess::errors() const {
    std::ifstream in(errPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
