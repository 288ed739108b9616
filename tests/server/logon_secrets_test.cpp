// A program run as a scheduler starts it, with passwords in the logon string and in the proxy
// setting: nothing it writes shows them. The connection is refused (a loopback port nobody
// listens on), so every run ends with return code 1 after the log lines that once leaked.
#include <gtest/gtest.h>

#include "server_test_util.h"

using namespace servertest;

TEST(LogonSecrets, PasswordsNeverReachTheLog) {
    const std::string closed = "127.0.0.1:" + std::to_string(testsupport::unusedLoopbackPort());
    struct Case {
        std::string logon;    // -S
        std::string proxy;    // ZEPHSERVERPROXY, "" for none
        std::string secret;   // must appear nowhere
    };
    const Case cases[] = {
        {"batch:-s3cret", closed, "s3cret"},                      // no "@": not a host or port
        {"batch:-p@ss:w0rd@" + closed, "", "ss:w0rd"},            // "@" and ":" in the password
        {"batch:-spoolmark@" + closed, "alice:pr0xy-s3cret@" + closed, "pr0xy-s3cret"},  // proxy credential
        {"batch:-spoolmark@" + closed, "alice:-pr0xy-s3cret@" + closed, "pr0xy-s3cret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logon + " / " + c.proxy);
        testsupport::RunOptions options;
        options.clearEnv = true;
        options.setEnv["ZEPHSERVERTIMEOUT"] = "5";
        if (!c.proxy.empty()) options.setEnv["ZEPHSERVERPROXY"] = c.proxy;
        testsupport::RunResult result = testsupport::run({testsupport::binPath("ZEPH10IRM_Send"), "-S", c.logon}, options);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.err.find(c.secret), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find(c.secret), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("Password(******)"), std::string::npos) << result.err;
    }
}
