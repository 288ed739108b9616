// Logon strings and passwords.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/logon_string.h"
#include "runtime/program.h"
#include "support/log_capture.h"
#include "support/support.h"

using namespace testsupport;

TEST(LogonString, Parts) {
    struct Case { const char* text; const char* user; const char* password; const char* host; const char* port; int given; };
    const Case cases[] = {
        {"ops@vault", "ops", "", "vault", "5000", 0},
        {"ops:-s3:cret@vault:6000", "ops", "-s3:cret", "vault", "6000", 1},
        {"vault:7000", "batch", "", "vault", "7000", 0},
        {"vault", "batch", "", "vault", "5000", 0},
        {"ops:+@vault", "ops", "+", "vault", "5000", 0},
        {"ops:/etc/pw@h:1:2:3", "ops", "/etc/pw", "h", "3", 0},
        {"ops@h1@h2", "ops@h1", "", "h2", "5000", 0},
        {"@h", "batch", "", "h", "5000", 0},
        {"", "batch", "", "127.0.0.1", "5000", 0},
        {"a/b", "batch", "", "a/b", "5000", 0},
    };
    for (const auto& c : cases) {
        OBQLogonString s;
        // given is 1 only for a password part that starts with "-". Both "+" and a path such as
        // "/etc/pw" leave it at 0.
        s.Parse(c.text, nullptr);
        EXPECT_EQ(s.user, c.user) << c.text;
        EXPECT_EQ(s.password, c.password) << c.text;
        EXPECT_EQ(s.host, c.host) << c.text;
        EXPECT_EQ(s.port, c.port) << c.text;
        EXPECT_EQ(s.passwordGiven, c.given) << c.text;
    }
}

namespace {
// A control record whose messages are captured (support/log_capture.h).
struct QuietProgram : testsupport::LogCapture {
    // Each check below searches this whole text, so it also sees lines written by all the earlier
    // GetPassword calls.
    std::string log() { return raw(); }
};
}  // namespace

TEST(Password, InlineFileEnvironmentDirectoryAndDefault) {
    TempDir dir;
    char buffer[1024];
    QuietProgram p;
    // A password starting with "-" is in-line: the "-" is dropped and the rest, colon included, is
    // returned without reading any file.
    EXPECT_STREQ(p.program.GetPassword("ops", "-in:line", "zeph", buffer), "in:line");

    // From this file, GetPassword returns the first line with its surrounding blanks, tab and
    // "\r\n" trimmed, and never reads the second line.
    writeFile(dir.file("ops"), "  pass word \t\r\nsecond\n");
    EXPECT_STREQ(p.program.GetPassword("ops", dir.file("ops").c_str(), "zeph", buffer), "pass word");
    // A file named in the logon string may be a password written without its "-": not shown.
    EXPECT_NE(p.log().find("Getting password from Password File: <VALUE HIDDEN>"), std::string::npos);
    EXPECT_EQ(p.log().find(dir.file("ops")), std::string::npos) << p.log();
    // "spoolmark" names no file, so the result is nullptr. The name is still kept out of the log,
    // since it may itself be a password.
    EXPECT_EQ(nullptr, p.program.GetPassword("ops", "spoolmark", "zeph", buffer));
    EXPECT_EQ(p.log().find("spoolmark"), std::string::npos) << p.log();
    // This line comes from the earlier successful reads, because the log keeps growing through the
    // whole test.
    EXPECT_NE(p.log().find("Password obtained OK"), std::string::npos);

    {
        // With an empty password part, ZEPHPWPATH supplies a directory, and the file named after
        // the user, "ops", is read from it.
        ScopedEnv env("ZEPHPWPATH", dir.path());
        EXPECT_STREQ(p.program.GetPassword("ops", "", "zeph", buffer), "pass word");
        EXPECT_NE(p.log().find("Password value set from environment to: " + dir.file("ops")), std::string::npos);
    }
    writeFile(dir.file("empty"), "");
    // An empty file gives an empty password, not nullptr.
    EXPECT_STREQ(p.program.GetPassword("x", dir.file("empty").c_str(), "zeph", buffer), "");

    // With ZEPHPWPATH unset and no password part, a warning is logged and the path defaults to a
    // fixed directory joined with the user name. "nobody-here" has no such file, so the result is
    // nullptr.
    ScopedEnv none("ZEPHPWPATH", std::nullopt);
    EXPECT_EQ(p.program.GetPassword("nobody-here", "", "zeph", buffer), nullptr);
    std::string log = p.log();
    EXPECT_NE(log.find("Password value is empty so checking for environment variable (ZEPHPWPATH)"), std::string::npos);
    EXPECT_NE(log.find("001W-"), std::string::npos);
    EXPECT_NE(log.find("No password file passed, defaulting to: C:/spoolmark/pw/nobody-here"), std::string::npos);
    EXPECT_NE(log.find("Failed to open Password File: No such file or directory"), std::string::npos);
}

// With "+", GetPassword prompts on the controlling terminal. So the child runs under a
// pseudo-terminal made by forkpty and returns the password through a pipe, while the parent reads
// the screen from the master side.
TEST(Password, PromptReadsKeysWithoutEchoFromTheTerminal) {
    int resultPipe[2];
    ASSERT_EQ(pipe(resultPipe), 0);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(resultPipe[0]);
        OBQProgram program;
        program.flags |= OBQPROG_QUIET;
        char buffer[1024];
        const char* pw = program.GetPassword("ops", "+", "zeph", buffer);
        // strlen needs a non-null result. The parent reads this pipe until the child exits and its
        // write end is closed.
        ssize_t ignored = write(resultPipe[1], pw, strlen(pw));
        (void)ignored;
        _exit(0);
    }
    close(resultPipe[1]);
    std::string screen;
    char b[256];
    // Typing waits for the prompt, so the keys are not sent before the child reaches its read.
    while (screen.find("Password:") == std::string::npos) {
        ssize_t n = read(master, b, sizeof b);
        if (n <= 0) break;
        screen.append(b, size_t(n));
    }
    usleep(100000);  // let the child switch echo off
    // The carriage return ends the input. The space inside shows that the whole line is kept, and
    // the seven keys before it should give seven stars.
    const char keys[] = "s3 cret\r";
    ASSERT_EQ(write(master, keys, strlen(keys)), ssize_t(strlen(keys)));
    std::string result;
    ssize_t n;
    while ((n = read(resultPipe[0], b, sizeof b)) > 0) result.append(b, size_t(n));
    // What the terminal showed after the prompt: one star per key and no typed character.
    for (int i = 0; i < 20; ++i) {
        // At most 20 reads, stopping as soon as the seven stars are seen. A read of zero or an
        // error stops at once.
        n = read(master, b, sizeof b);
        if (n <= 0) break;
        screen.append(b, size_t(n));
        if (screen.find("*******") != std::string::npos) break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_EQ(result, "s3 cret");
    EXPECT_NE(screen.find("*******"), std::string::npos) << screen;
    // "s3" missing from the screen shows that the typed characters were never echoed.
    EXPECT_EQ(screen.find("s3"), std::string::npos) << screen;
}
