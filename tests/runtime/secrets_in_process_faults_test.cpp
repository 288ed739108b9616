// A password given in the logon string stands in the process's arguments, which every user of the
// machine reads (ps, /proc/PID/cmdline), and a core dump would hold whatever the process has in
// memory. Once parsed, the in-line password is wiped from the arguments; the process writes no
// core. A password part of any other form is never shown in the log either.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

using namespace testsupport;

namespace {

struct Running {
    pid_t pid = -1;
    std::string errors;
};

// Starts the demo with these arguments, standard error to `errors`; waits (bounded) until its
// options are parsed.
Running Start(const std::vector<std::string>& arguments, const std::string& errors) {
    Running running;
    running.errors = errors;
    running.pid = fork();
    if (running.pid == 0) {
        if (!freopen(errors.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> argv;
        const std::string program = binPath("obq_runtime_demo");
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        if (readFile(errors).find("Arguments parsed and validated") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return running;
}

int Finish(Running& running) {
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(running.pid, &status, WNOHANG) == running.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(running.pid, SIGKILL);
    waitpid(running.pid, &status, 0);
    return -1;
}

TEST(SecretsInProcess, InlinePasswordIsWipedFromTheArgumentsAndNoCoreIsWritten) {
    TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        std::string shownArgument;  // how /proc/PID/cmdline shows the logon string afterwards
    };
    const Case cases[] = {
        {{"-S", "batch:-s3cret@127.0.0.1:5000", "-w", "2"}, "batch:-******@127.0.0.1:5000"},
        {{"-Sbatch:-s3cret@127.0.0.1:5000", "-w", "2"}, "-Sbatch:-******@127.0.0.1:5000"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        Running running = Start(c.arguments, dir.file("errors-" + std::to_string(++number)));
        ASSERT_GT(running.pid, 0);
        const std::string cmdline = readFile("/proc/" + std::to_string(running.pid) + "/cmdline");
        const std::string limits = readFile("/proc/" + std::to_string(running.pid) + "/limits");
        EXPECT_EQ(0, Finish(running)) << readFile(running.errors);
        EXPECT_EQ(std::string::npos, cmdline.find("s3cret")) << cmdline;
        EXPECT_NE(std::string::npos, cmdline.find(c.shownArgument)) << cmdline;
        EXPECT_NE(std::string::npos, limits.find("Max core file size        0                    0")) << limits;
        EXPECT_EQ(std::string::npos, readFile(running.errors).find("s3cret")) << readFile(running.errors);
    }
}

// A password part without "-" is a password file's name, or a password written without its "-":
// the listing and the interpretation line hide it, and GetPassword does not name the file.
TEST(SecretsInProcess, PasswordPartOfAnyFormIsHiddenInTheLog) {
    TempDir dir;
    RunOptions options;
    options.clearEnv = true;
    const RunResult r = run({binPath("obq_runtime_demo"), "-S", "batch:spoolmark@127.0.0.1:5000", "-P"}, options);
    EXPECT_EQ(1, r.exitCode) << r.err;  // no such password file
    EXPECT_EQ(std::string::npos, r.err.find("spoolmark")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("(S) Server=<VALUE HIDDEN>")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Password(******)")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Getting password from Password File: <VALUE HIDDEN>")) << r.err;
}

}  // namespace
