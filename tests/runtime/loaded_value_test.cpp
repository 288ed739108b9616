// Option values read from a file ("*FI:name") are taken exactly as if they had been typed: a
// loaded logon string is parsed and its password hidden, a loaded file name is checked, and the
// entry's hook sees the loaded text.
#include <gtest/gtest.h>

#include "runtime/logon_string.h"
#include "runtime/options.h"
#include "runtime/program.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "log_capture.h"

using namespace testsupport;

namespace {

using utiltest::CommandLine;

TEST(LoadedValues, ALoadedLogonIsParsedAndItsPasswordHidden) {
    TempDir dir;
    // The leading spaces and the trailing " \n" in the file are deliberate: the expected user
    // "ops" and port "6000" show that the loaded text is trimmed before it is parsed.
    writeFile(dir.file("logon.txt"), "  ops:-s3cret@vault:6000 \n");
    struct Case { const char* name; bool typed; };
    // The same file goes through two routes, typed after -S and given as the row's default, and
    // both must give the same parts and log lines. In the typed case the default is
    // kOBQDefaultLogon, so only the loaded text can supply "ops".
    for (const Case& c : {Case{"typed *FI: value", true}, Case{"*FI: default", false}}) {
        OBQLogonString logon;
        CommandLine p;
        p.parse({OBQOption_ServerRow(&logon).Default(c.typed ? kOBQDefaultLogon : "*FI:" + dir.file("logon.txt"))},
                c.typed ? std::vector<std::string>{"-S", "*FI:" + dir.file("logon.txt")}
                               : std::vector<std::string>{});
        EXPECT_EQ("ops", logon.user) << c.name;
        EXPECT_EQ("vault", logon.host) << c.name;
        EXPECT_EQ("6000", logon.port) << c.name;
        // passwordGiven is 1 because the loaded password part starts with "-", which marks it as
        // an in-line password.
        EXPECT_EQ(1, logon.passwordGiven) << c.name;
        EXPECT_TRUE(p.has("ZBT001N Server Interpreted as: Server(vault) Port(6000) User(ops) Password(******)"))
            << c.name << "\n" << p.text();
        EXPECT_TRUE(p.has("ZBT002N \t(S) Server=<VALUE HIDDEN>")) << c.name << "\n" << p.text();
        // The raw password must not appear anywhere in the captured text: not in the
        // interpretation line, and not in the option echo.
        EXPECT_EQ(std::string::npos, p.text().find("s3cret")) << c.name << "\n" << p.text();
        // "Server(*FI)" would mean that the "*FI:" reference itself had been parsed as a logon
        // string, instead of the text it names.
        EXPECT_EQ(std::string::npos, p.text().find("Server(*FI)")) << c.name;
        EXPECT_EQ(0u, p.program.argumentErrors) << c.name;
    }
}

TEST(LoadedValues, GoThroughTheChecksAndTheHook) {
    TempDir dir;
    // The file holds the name of a file that is never created, so MustExist has to fail on the
    // loaded value.
    writeFile(dir.file("names"), dir.file("not-there") + "\n");
    std::string file, seen;
    CommandLine p;
    p.parse({OBQOption::File('f', "Input File", &file)
                 .Default("*FI:" + dir.file("names"))
                 .MustExist()
                 .WithHook([&seen](OBQProgram&, OBQOption&, const std::string& v) { seen = v; })},
            {});
    // The hook and the bound string both get the name read from the file, without its line end.
    // The failed existence check still counts exactly one argument error.
    EXPECT_EQ(dir.file("not-there"), seen);
    EXPECT_EQ(dir.file("not-there"), file);
    EXPECT_TRUE(p.has("ZBT000E Argument -f is not a valid file")) << p.text();
    EXPECT_EQ(1u, p.program.argumentErrors);
}

// End to end: the send program reads its logon from a file, and the test server must record
// "Logon" as the first request it receives.
TEST(LoadedValues, SendLogsOnWithALogonStringReadFromAFile) {
    E2EServer server(sourcePath("tests/send/cases/catalogue.json"));
    ASSERT_TRUE(WaitUntilServing(server));
    writeFile(server.dir().file("logon.txt"), "batch:-spoolmark@" + server.address() + "\n");
    RunOptions options;
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHTESTNOW"] = "1736251200";
    RunResult run = server.runProgram("ZEPH10IRM_Send", {"-S", "*FI:" + server.dir().file("logon.txt")}, options);
    // Either exit code is accepted, because this test is about the logon and not about how the
    // send turns out.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 100) << run.err;
    std::vector<std::string> requests = server.requestFunctions();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("Logon", requests.front());
    EXPECT_TRUE(logContains(run.err, "(S) Server=<VALUE HIDDEN>")) << run.err;
    // "-spoolmark" is the in-line password with its "-" marker, and it must never reach the
    // program's error stream.
    EXPECT_EQ(std::string::npos, run.err.find("-spoolmark")) << run.err;
}

}  // namespace
