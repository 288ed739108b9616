// The password prompt of a "+" logon string, driven through a real pseudo-terminal that is the
// program's controlling terminal while its standard output and error are pipes: the prompt and the
// stars go to the terminal, never into standard output, the keys are not echoed, and the
// terminal's echo is on again however the run ends at the prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

using namespace testsupport;

namespace {

// Drains a descriptor into text until it is closed (run on a thread of its own).
void drain(int fd, std::string* text) {
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, size_t(n));
    close(fd);
}

// obq_runtime_demo asking for the password of "ops:+@vault", on a fresh pseudo-terminal.
class PromptRun {
public:
    PromptRun() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slaveName = ptsname(master_);
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        const std::string program = binPath("obq_runtime_demo");
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            int slave = open(slaveName.c_str(), O_RDWR);
            if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
            dup2(slave, STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {slave, out[0], out[1], err[0], err[1], master_}) close(fd);
            clearenv();
            setenv("PATH", "/usr/bin:/bin", 1);
            execl(program.c_str(), program.c_str(), "-S", "ops:+@vault", "-P", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        outReader_ = std::thread(drain, out[0], &out_);
        errReader_ = std::thread(drain, err[0], &err_);
    }
    ~PromptRun() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (outReader_.joinable()) outReader_.join();
        if (errReader_.joinable()) errReader_.join();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }

    bool started() const { return pid_ > 0 && slave_ >= 0; }
    pid_t pid() const { return pid_; }

    bool echoOn() const {
        termios modes{};
        return tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
    }
    // Waits (at most ten seconds) until the program has switched the terminal's echo off.
    bool waitForPrompt() {
        for (int i = 0; i < 200; ++i) {
            if (!echoOn()) return true;
            readScreen(50);
        }
        return false;
    }
    // What the terminal showed, read for up to `milliseconds` more.
    const std::string& readScreen(int milliseconds) {
        pollfd p{master_, POLLIN, 0};
        char buffer[512];
        while (poll(&p, 1, milliseconds) > 0) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            screen_.append(buffer, size_t(n));
        }
        return screen_;
    }
    void type(const std::string& keys) { ASSERT_EQ(ssize_t(keys.size()), write(master_, keys.data(), keys.size())); }
    // Waits (at most ten seconds) for the program to end; its exit code or 128 + signal.
    int wait() {
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                readScreen(50);
                outReader_.join();
                errReader_.join();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            readScreen(50);
        }
        return -1;
    }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string out_, err_, screen_;
    std::thread outReader_, errReader_;
};

TEST(PasswordPrompt, AsksOnTheTerminalAndReadsWithoutEcho) {
    PromptRun run;
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForPrompt());
    run.readScreen(200);
    run.type("s3 cret\r");
    EXPECT_EQ(0, run.wait()) << run.err();
    const std::string screen = run.readScreen(0);
    EXPECT_NE(std::string::npos, screen.find("Password:")) << screen;
    EXPECT_NE(std::string::npos, screen.find("*******")) << screen;
    EXPECT_EQ(std::string::npos, screen.find("s3")) << screen;
    EXPECT_EQ("", run.out());
    EXPECT_EQ(std::string::npos, run.err().find("Password:")) << run.err();
    EXPECT_EQ(std::string::npos, run.err().find("s3")) << run.err();
    EXPECT_NE(std::string::npos, run.err().find("Password of 7 characters obtained")) << run.err();
    EXPECT_TRUE(run.echoOn());
}

struct Interruption {
    const char* name;
    bool controlC;  // true: Ctrl-C typed at the terminal; false: SIGTERM from outside
};
void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

class PasswordPromptInterrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(PasswordPromptInterrupted, LeavesTheTerminalEchoingAgain) {
    PromptRun run;
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForPrompt());
    run.type("hal");
    run.readScreen(200);
    if (GetParam().controlC)
        run.type("\x03");
    else
        kill(run.pid(), SIGTERM);
    const int rc = run.wait();
    EXPECT_NE(0, rc);
    EXPECT_NE(-1, rc);
    EXPECT_TRUE(run.echoOn()) << run.err();
    EXPECT_NE(std::string::npos, run.err().find("Control-C Entered Program Terminating")) << run.err();
    EXPECT_EQ("", run.out());
}

INSTANTIATE_TEST_SUITE_P(Ends, PasswordPromptInterrupted,
                         ::testing::Values(Interruption{"control_c", true}, Interruption{"sigterm", false}),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
