// How a "-S" logon string is split, and what its interpretation line shows: the user part ends at
// the last "@", so a password may hold "@" and ":"; a string without "@" never shows its password
// part as host or port.
#include <gtest/gtest.h>

#include "runtime/logon_string.h"
#include "support/log_capture.h"

TEST(LogonStringSplit, Cases) {
    struct Case {
        const char* text;
        const char* user;
        const char* password;
        const char* host;
        const char* port;
        int given;
    };
    const Case cases[] = {
        // no "@"
        {"vault", "batch", "", "vault", "5000", 0},
        {"vault:7000", "batch", "", "vault", "7000", 0},
        {"batch:-s3cret", "batch", "-s3cret", "127.0.0.1", "5000", 1},
        {"ops:-a:b", "ops", "-a:b", "127.0.0.1", "5000", 1},
        {"ops:+", "ops", "+", "127.0.0.1", "5000", 0},
        {"-s3cret", "batch", "-s3cret", "127.0.0.1", "5000", 1},
        {"-s3:cret", "batch", "-s3:cret", "127.0.0.1", "5000", 1},
        // several "@": the last one ends the user part
        {"ops:-p@ss@vault:6000", "ops", "-p@ss", "vault", "6000", 1},
        {"ops:-@@vault.example", "ops", "-@", "vault.example", "5000", 1},
        // after an in-line password's own "@", a server must look like one (a port, a dot, an
        // address, localhost): else the rest is the password, never logged nor resolved as a host
        {"batch:-spool@mark", "batch", "-spool@mark", "127.0.0.1", "5000", 1},
        {"ops:-pw@vault:6000", "ops", "-pw", "vault", "6000", 1},
        {"ops:-pw@localhost", "ops", "-pw", "localhost", "5000", 1},
        {"ops:-pw@10.1.2.3", "ops", "-pw", "10.1.2.3", "5000", 1},
        {"jane@EXAMPLE.COM@vault", "jane@EXAMPLE.COM", "", "vault", "5000", 0},
        // ":" in the password, several port colons
        {"ops:-s3:cr:et@vault:6000", "ops", "-s3:cr:et", "vault", "6000", 1},
        {"ops:/etc/pw@h:1:2:3", "ops", "/etc/pw", "h", "3", 0},
        // "+" and a password file
        {"ops:+@vault", "ops", "+", "vault", "5000", 0},
        {"ops:/run/pw/ops@vault", "ops", "/run/pw/ops", "vault", "5000", 0},
        // parts left out keep their defaults
        {"ops@vault", "ops", "", "vault", "5000", 0},
        {"@vault", "batch", "", "vault", "5000", 0},
        {"ops:@vault:", "ops", "", "vault", "5000", 0},
        {"", "batch", "", "127.0.0.1", "5000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::LogCapture log;
        OBQLogonString s;
        s.Parse(c.text, &log.program);
        EXPECT_EQ(s.user, c.user);
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.passwordGiven, c.given);
        // An in-line password shows only as stars, wherever it stood; so does a password part of
        // any other form (a file's name may be a password written without its "-").
        if (c.given) {
            std::string secret = std::string(c.password).substr(1);
            EXPECT_EQ(log.text().find(secret), std::string::npos) << log.text();
        }
        if (*c.password) {
            EXPECT_EQ(log.text().find(std::string("Password(") + c.password), std::string::npos) << log.text();
            EXPECT_NE(log.text().find("Password(******)"), std::string::npos) << log.text();
        }
    }
}

// "-S batch:-s3cret" (no "@") must not log "Port(-s3cret)".
TEST(LogonStringSplit, InlinePasswordWithoutHostIsNotAPort) {
    testsupport::LogCapture log;
    OBQLogonString s;
    s.Parse("batch:-s3cret", &log.program);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "ZBT001N Server Interpreted as: Server(127.0.0.1) Port(5000) User(batch) Password(******)"}));
}
