/*
 * Starts a child process and waits on it with time bounds. ReadUntil gathers what the child writes
 * on a descriptor until a marker shows, and WaitBounded reaps the child or kills it once its time
 * is up. InterruptOnceLogged combines the two: it forks and execs the program with its standard
 * error on a pipe, waits for a marker in that output, sends SIGINT, and then times how long the
 * program takes to end.
 */
#include "support/child_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

bool ReadUntil(int fd, std::string& text, const std::string& wanted, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Returns true at once if `text` already holds `wanted`. A poll that times out or fails just
    // loops; the remaining time is worked out afresh each round.
    while (text.find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // End of file or a read error ends the wait with false.
        if (n <= 0) return false;
        text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

int WaitBounded(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Polls every 10 ms without blocking. With a zero limit the loop does not run, so the child is
    // killed and reaped at once.
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 256;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

InterruptedRun InterruptOnceLogged(const std::vector<std::string>& argv, const std::string& input,
                                   const std::string& output, const std::map<std::string, std::string>& environment,
                                   const std::string& reached) {
    InterruptedRun run;
    int errors[2];
    // If the pipe cannot be made, the run is returned with reached false and code -1.
    if (pipe(errors) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child: standard input comes from `input` if one is given, standard output is
        // truncated into `output` with mode 0600, and standard error goes into the pipe. execv
        // does no PATH search, so argv[0] must be a path; exit code 127 means the exec failed.
        if (!input.empty()) dup2(open(input.c_str(), O_RDONLY), 0);
        dup2(open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(errors[1], 2);
        close(errors[0]);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent closes its write end so that reads see end of file once the child and its
    // descendants have closed theirs.
    close(errors[1]);
    run.reached = ReadUntil(errors[0], run.log, reached, std::chrono::seconds(20));
    if (!run.reached) {
        WaitBounded(pid, std::chrono::milliseconds(0));  // kills it
        close(errors[0]);
        return run;
    }
    const auto interrupted = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    run.code = WaitBounded(pid, std::chrono::seconds(10));
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - interrupted);
    // Collects the log's remaining output; this waits until end of file or 200 ms unless a 0x01
    // byte shows up first.
    ReadUntil(errors[0], run.log, "\x01", std::chrono::milliseconds(200));  // the rest of the log
    close(errors[0]);
    return run;
}

}  // namespace testsupport
