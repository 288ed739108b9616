// Variables that carry a password, key or token never show their value in the log: a SETVAR of
// an environment variable whose name says it is a secret is listed as <VALUE HIDDEN>, and so is
// every later use of that value in what a definition logs.
#include <gtest/gtest.h>

#include "definitions/import.h"
#include "definitions/secret_mask.h"
#include "definitions_fixture.h"

using deftest::MessageLog;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class SecretVariables : public ::testing::Test {
protected:
    SecretVariables() : vars_("ZEPHVARFILE", std::nullopt) {
        engine.Init(&log.program);
        engine.AddField("VOLUME");
    }
    int Load(const std::string& text) {
        writeFile(dir.file("def.qxidef"), text);
        return engine.Load(dir.file("def.qxidef").c_str());
    }
    ScopedEnv vars_;
    TempDir dir;
    MessageLog log;
    OBQImport engine;
};

TEST_F(SecretVariables, EnvironmentSecretsAreListedHiddenForEveryKeyword) {
    const char* names[] = {"IRM_DB_PASSWORD", "irmPass", "OPS_PW", "pwd", "AppSecret", "API_KEY", "apikey",
                           "SLACK_TOKEN", "Token"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string secret = std::string("Zq8-") + name + "-v4lue";
        ScopedEnv env(name, secret);
        engine.Init(&log.program);
        ASSERT_EQ(1, Load(std::string("SETVAR(CONN,\"%") + name + "\");\n")) << log.All();
        EXPECT_TRUE(log.Has("N Setting Variable(CONN) to Value(<VALUE HIDDEN>)")) << log.All();
        EXPECT_EQ(std::string::npos, log.All().find(secret)) << log.All();
        EXPECT_EQ(secret, engine.parser.variables.Value("CONN"));  // hidden from the log only
    }
}

TEST_F(SecretVariables, OtherEnvironmentVariablesAreListedAsTheyAre) {
    ScopedEnv user("IRM_USER", std::string("operator7"));
    ASSERT_EQ(1, Load("SETVAR(WHO,\"%IRM_USER\");\n"));
    EXPECT_TRUE(log.Has("N Setting Variable(WHO) to Value(operator7)")) << log.All();
}

// Once hidden, the value stays hidden wherever the definition's messages would show it.
TEST_F(SecretVariables, TheValueStaysHiddenInLaterMessages) {
    ScopedEnv token("SPOOLTEST_TOKEN", std::string("t0k3n-4711"));
    ScopedEnv other("SPOOLTEST_OTHER", std::string("plain"));
    writeFile(dir.file("input.txt"), "A1\n");
    const std::string marker = dir.file("marker");
    ASSERT_EQ(1, Load("SETFILE(\"" + dir.file("input.txt") + "\");\n"
                      "SETVAR(AUTH,\"%SPOOLTEST_TOKEN\");\n"
                      "SETVAR(COPY,\"bearer-$AUTH\");\n"
                      "SETVAR(DBPASSWORD,\"written-in-the-file\");\n"
                      "WRITEMSG(\"token is $AUTH\");\n"
                      "SETPRESCRIPT(\"echo $AUTH > " + marker + "\");\n"
                      "EXTRACT(VOLUME,0,2,0);\n"))
        << log.All();
    EXPECT_TRUE(log.Has("N Setting Variable(COPY) to Value(<VALUE HIDDEN>)")) << log.All();
    EXPECT_TRUE(log.Has("N Setting Variable(DBPASSWORD) to Value(<VALUE HIDDEN>)")) << log.All();
    EXPECT_TRUE(log.Has("I token is <VALUE HIDDEN>")) << log.All();
    ASSERT_EQ(OBQIMP_OK, engine.Run()) << log.All();
    EXPECT_TRUE(log.Has("N Executing Pre-Synchronization Command: echo <VALUE HIDDEN> > " + marker)) << log.All();
    EXPECT_EQ("t0k3n-4711\n", testsupport::readFile(marker));  // the command still gets the value
    for (const char* secret : {"t0k3n-4711", "written-in-the-file"})
        EXPECT_EQ(std::string::npos, log.All().find(secret)) << secret << "\n" << log.All();
}

// A command line is visible to every user of the machine (ps, /proc/PID/cmdline): a secret put
// into a pre- or post-run command reaches it through its environment, and the shell expands it
// to the same word unquoted, in double quotes and in single quotes alike.
TEST_F(SecretVariables, CommandLinesOfPreAndPostCommandsHoldNoSecret) {
    writeFile(dir.file("input.txt"), "A1\n");
    const std::string cmdline = dir.file("cmdline"), words = dir.file("words"), post = dir.file("post");
    ASSERT_EQ(1, Load("SETFILE(\"" + dir.file("input.txt") + "\");\n"
                      "SETVAR(DBPASS,\"Pa55-w0rd\");\n"
                      "SETVAR(PLAIN,\"visible\");\n"
                      "SETPRESCRIPT(\"cat /proc/$$/cmdline > " + cmdline + "; echo -p$DBPASS x`$DBPASS` '$DBPASS' $PLAIN > " + words + "\");\n"
                      "SETPOSTSCRIPT(\"cat /proc/$$/cmdline > " + post + "; test $DBPASS = Pa55-w0rd\");\n"
                      "EXTRACT(VOLUME,0,2,0);\n"))
        << log.All();
    ASSERT_EQ(OBQIMP_OK, engine.Run()) << log.All();
    const std::string shown = testsupport::readFile(cmdline) + testsupport::readFile(post);
    ASSERT_NE(std::string::npos, shown.find("/bin/sh")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("Pa55-w0rd")) << shown;
    EXPECT_NE(std::string::npos, shown.find("visible")) << shown;  // only secrets are taken out
    EXPECT_EQ("-pPa55-w0rd xPa55-w0rd Pa55-w0rd visible\n", testsupport::readFile(words)) << log.All();
    EXPECT_EQ(std::string::npos, log.All().find("Pa55-w0rd")) << log.All();
}

TEST_F(SecretVariables, VariablesFileSecretsAreHiddenToo) {
    writeFile(dir.file("vars.cfg"), "variable = { IRMApiKey = { value = \"vf-s3cr3t\"; }; };\n");
    ScopedEnv varFile("ZEPHVARFILE", dir.file("vars.cfg"));
    engine.Init(&log.program);  // reads the variables file
    ASSERT_EQ(1, Load("SETVAR(K,\"$IRMApiKey\");\n")) << log.All();
    EXPECT_TRUE(log.Has("N Setting Variable(K) to Value(<VALUE HIDDEN>)")) << log.All();
    EXPECT_EQ(std::string::npos, log.All().find("vf-s3cr3t")) << log.All();
}

TEST_F(SecretVariables, ArgumentErrorsHideTheValue) {
    ScopedEnv key("SPOOLTEST_KEY", std::string("k3y-0815"));
    EXPECT_EQ(0, Load("SETVAR(A,\"%SPOOLTEST_KEY\",extra);\n"));
    EXPECT_TRUE(log.Has("E  -----> Arg(02) is (<VALUE HIDDEN>)")) << log.All();
    EXPECT_EQ(std::string::npos, log.All().find("k3y-0815")) << log.All();
    // Outside quotes the tokenizer upper-cases the value before the error lists it.
    EXPECT_EQ(0, Load("SETVAR(A,%SPOOLTEST_KEY,extra);\n"));
    EXPECT_EQ(std::string::npos, log.All().find("K3Y-0815")) << log.All();
}

TEST(SecretValues, EveryOccurrenceIsHiddenLongestFirst) {
    OBQSecretValues secrets;
    secrets.Add("ab");
    secrets.Add("abcd");
    secrets.Add("E");  // a letter of the marker itself
    struct Case { const char* in; const char* out; } cases[] = {
        {"abcd", "<VALUE HIDDEN>"},
        {"x-abcd-ab-y", "x-<VALUE HIDDEN>-<VALUE HIDDEN>-y"},
        {"abab", "<VALUE HIDDEN><VALUE HIDDEN>"},
        {"E1", "<VALUE HIDDEN>1"},
        {"nothing here", "nothing here"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, secrets.Mask(c.in)) << c.in;
    const char* names[][2] = {{"IRMDBPASSWORD", "1"}, {"pw", "1"}, {"MySecret", "1"}, {"apiKey", "1"},
                              {"TOKEN", "1"}, {"IRM_USER", "0"}, {"DIR", "0"}, {"P_W", "0"}};
    for (const auto& n : names) EXPECT_EQ(n[1][0] == '1', OBQSecret_IsSecretName(n[0])) << n[0];
}

}  // namespace
