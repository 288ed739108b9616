// Values pasted into the pre- and post-commands of a definition that would change what the shell
// does with the command: a file name dropped into a directory by someone else, found by
// SETVAR2FILE, or an environment variable. The command must not run, the error names the
// variable, and the run fails before any input is read.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "definitions/import.h"
#include "definitions_fixture.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"

using deftest::MessageLog;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// A name built to close the single quotes an operator puts around $FILE in a command.
const char* const kHostileName = "inv';touch X;'.txt";

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

class CommandValues : public ::testing::Test {
protected:
    CommandValues() : vars_("ZEPHVARFILE", std::nullopt) {
        mkdir(dir.file("drop").c_str(), 0755);
        writeFile(dir.file("input.txt"), "A00001\nA00002\n");
        Reset();
    }
    void Reset() {
        records = 0;
        engine.Init(&log.program);
        engine.AddField("VOLUME");
        engine.recordCallback = [this](OBQImport&) {
            ++records;
            return 1;
        };
    }
    // Loads a definition that reads input.txt after the given statements; 0 when it does not
    // load, else 1 and the run's result in *run.
    int LoadAndRun(const std::string& statements, int* run) {
        writeFile(dir.file("def.qxidef"),
                  "SETFILE(\"" + dir.file("input.txt") + "\");\n" + statements + "EXTRACT(VOLUME,0,6,0);\n");
        if (!engine.Load(dir.file("def.qxidef").c_str())) return 0;
        *run = engine.Run();
        return 1;
    }
    std::string FindInDrop() const { return "SETVAR2FILE(INVFILE,\"" + dir.path() + "/drop/inv*\",NAME,1);\n"; }

    ScopedEnv vars_;
    TempDir dir;
    MessageLog log;
    OBQImport engine;
    int records = 0;
};

TEST_F(CommandValues, HostileFileNameInThePreCommandIsNotRun) {
    writeFile(dir.file("drop/") + kHostileName, "inventory");
    int run = -1;
    ASSERT_EQ(1, LoadAndRun(FindInDrop() + "SETPRESCRIPT(\"cd " + dir.path() + " && test -f '$INVFILE'\");\n", &run))
        << log.All();
    EXPECT_EQ(OBQIMP_PRE_FAILED, run);
    EXPECT_FALSE(Exists(dir.file("X"))) << "the file name ran a command of its own";
    EXPECT_NE(std::string::npos, log.All().find("E Command not run: the value of $INVFILE holds \"'\"")) << log.All();
    EXPECT_EQ(std::string::npos, log.All().find("Executing Pre-Synchronization Command")) << log.All();
    EXPECT_EQ(0, records);  // the input is not read
}

TEST_F(CommandValues, HostileFileNameInThePostCommandStopsTheRunBeforeAnyWork) {
    writeFile(dir.file("drop/") + kHostileName, "inventory");
    int run = -1;
    ASSERT_EQ(1, LoadAndRun(FindInDrop() + "SETPRESCRIPT(\"touch " + dir.file("pre-ran") +
                                "\");\nSETPOSTSCRIPT(\"cd " + dir.path() + " && mv '$INVFILE' done\");\n",
                            &run))
        << log.All();
    EXPECT_EQ(OBQIMP_PRE_FAILED, run);
    EXPECT_FALSE(Exists(dir.file("X")));
    EXPECT_FALSE(Exists(dir.file("pre-ran"))) << "a run whose post-command is refused does nothing";
    EXPECT_EQ(0, records);
    EXPECT_NE(std::string::npos, log.All().find("E Command not run: the value of $INVFILE holds \"'\"")) << log.All();
}

TEST_F(CommandValues, OrdinaryFileNamesReachTheCommandUnchanged) {
    for (const char* name : {"inv-2025.03.17.txt", "INV_0042.dat", "inventory.v2.csv", "inv+1,a:b@c%d.txt"}) {
        SCOPED_TRACE(name);
        TempDir drop;
        writeFile(drop.file(name), "inventory");
        Reset();
        int run = -1;
        ASSERT_EQ(1, LoadAndRun("SETVAR2FILE(INVFILE,\"" + drop.path() + "/inv*\",NAME,1);\n"
                                "SETPRESCRIPT(\"cp $INVFILE " + drop.file("copy") + "\");\n",
                                &run))
            << log.All();
        EXPECT_EQ(OBQIMP_OK, run) << log.All();
        EXPECT_EQ("inventory", testsupport::readFile(drop.file("copy")));
        EXPECT_EQ(2, records);
    }
}

// Values from the environment, which can carry any byte. A refused value stops the command
// before it runs; a passing one reaches it as it is.
TEST_F(CommandValues, WhichValuesAreLetThrough) {
    struct Case {
        std::string value;
        const char* shown;  // how the refusal names what it found; nullptr: the value passes
    } cases[] = {
        {"/srv/irm/inv-2025.03.17_a.txt", nullptr},
        {"2025-03-17", nullptr},
        {"INV42", nullptr},
        {"./drop/inv.txt", nullptr},
        {"a+b,c:d@e%f", nullptr},
        {"a'b", "holds \"'\""},
        {"a;b", "holds \";\""},
        {"a&b", "holds \"&\""},
        {"a|b", "holds \"|\""},
        {"a$b", "holds \"$\""},
        {"a`b", "holds \"`\""},
        {"a<b", "holds \"<\""},
        {"a>b", "holds \">\""},
        {"a(b", "holds \"(\""},
        {"a)b", "holds \")\""},
        {"a\nb", "holds control character 0x0A"},
        {"a\rb", "holds control character 0x0D"},
        {"a\tb", "holds control character 0x09"},
        {"a\x7f" "b", "holds control character 0x7F"},
        {"a\\b", "holds \"\\\""},
        {"a*b", "holds \"*\""},
        {"a?b", "holds \"?\""},
        {"a[b", "holds \"[\""},
        {"a]b", "holds \"]\""},
        {"a{b", "holds \"{\""},
        {"a}b", "holds \"}\""},
        {"~b", "holds \"~\""},
        {"a#b", "holds \"#\""},
        {"a b", "holds a space"},
        {"a!b", "holds \"!\""},
        {"a^b", "holds \"^\""},
        {"a=b", "holds \"=\""},
        {"M\xc3\xa4rz", "holds byte 0xC3"},
        {"-rf", "begins with \"-\""},
        {"", "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        ScopedEnv value("SPOOLTEST_VALUE", c.value);
        const std::string marker = dir.file("marker");
        unlink(marker.c_str());
        Reset();
        int run = -1;
        ASSERT_EQ(1, LoadAndRun("SETPRESCRIPT(\"echo %SPOOLTEST_VALUE > " + marker + "\");\n", &run)) << log.All();
        if (!c.shown) {
            EXPECT_EQ(OBQIMP_OK, run) << log.All();
            EXPECT_EQ(c.value + "\n", testsupport::readFile(marker));
        } else {
            EXPECT_EQ(OBQIMP_PRE_FAILED, run);
            EXPECT_FALSE(Exists(marker));
            const std::string error = std::string("E Command not run: the value of %SPOOLTEST_VALUE ") + c.shown;
            EXPECT_NE(std::string::npos, log.All().find(error)) << log.All();
        }
    }
}

// An environment variable that is not set would put ***BADENV:NAME*** into the command.
TEST_F(CommandValues, UnsetEnvironmentVariableIsNotPutIntoACommand) {
    ScopedEnv unset("SPOOLTEST_UNSET", std::nullopt);
    int run = -1;
    ASSERT_EQ(1, LoadAndRun("SETPRESCRIPT(\"touch " + dir.file("marker") + " %SPOOLTEST_UNSET\");\n", &run));
    EXPECT_EQ(OBQIMP_PRE_FAILED, run);
    EXPECT_FALSE(Exists(dir.file("marker")));
    EXPECT_TRUE(log.Has("E Command not run: the value of %SPOOLTEST_UNSET is not set")) << log.All();
}

// A double quote in a value ends the quoted command while the statement is read: the
// definition does not load, and nothing runs.
TEST_F(CommandValues, DoubleQuoteInAValueFailsTheLoad) {
    ScopedEnv value("SPOOLTEST_VALUE", std::string("a\" \"b"));
    int run = -1;
    EXPECT_EQ(0, LoadAndRun("SETPRESCRIPT(\"touch " + dir.file("marker") + " %SPOOLTEST_VALUE\");\n", &run));
    EXPECT_FALSE(Exists(dir.file("marker")));
}

// The definition's own text of a command is the operator's: quotes, pipes and redirections
// written there work as before.
TEST_F(CommandValues, TheDefinitionsOwnCommandTextIsNotChecked) {
    int run = -1;
    ASSERT_EQ(1, LoadAndRun("SETVAR(DAY,\"2025-03-17\");\n"
                            "SETPRESCRIPT(\"echo 'pre;$DAY' | cat > " + dir.file("pre") + "\");\n",
                            &run))
        << log.All();
    EXPECT_EQ(OBQIMP_OK, run) << log.All();
    EXPECT_EQ("pre;2025-03-17\n", testsupport::readFile(dir.file("pre")));
}

// The Export program, as a scheduler runs it, with a definition that hands the newest file of a
// drop directory to its pre-command.
class ExportCommandValues : public ::testing::Test {
protected:
    ExportCommandValues() {
        mkdir(work.file("drop").c_str(), 0755);
        writeFile(work.file("nightly.qxidef"), "SETVAR2FILE(INVFILE,\"drop/inv*\",LASTWRITE,-1);\n"
                                               "SETPRESCRIPT(\"test -f '$INVFILE'\");\n"
                                               "EMBED(\"" + testsupport::sourcePath("examples/default.qxidef") + "\");\n");
    }
    testsupport::RunResult Export() {
        testsupport::RunOptions options;
        options.workDir = work.path();
        options.stdinText = "ACCT   VOLUME SERIAL\nTOTAL VOLUMES 0\n";
        options.setEnv["TZ"] = "UTC";
        options.unsetEnv = {"ZEPHREPORTFORMAT", "ZEPHSTDERRDIR", "ZEPHVARFILE", "ZEPHSLACKURL", "ZEPHPRINTRAWINPUT"};
        return testsupport::run({testsupport::binPath("ZEPH10IRM_Export"), "-d", "nightly.qxidef", "-f", "out.qxexport"},
                                options);
    }
    TempDir work;
};

TEST_F(ExportCommandValues, HostileFileNameEndsTheRunWithOneAndNoFile) {
    writeFile(work.file("drop/") + kHostileName, "inventory");
    const testsupport::RunResult r = Export();
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_FALSE(Exists(work.file("X"))) << "the file name ran a command of its own";
    EXPECT_NE(std::string::npos, r.err.find("Command not run: the value of $INVFILE holds \"'\"")) << r.err;
    EXPECT_FALSE(Exists(work.file("out.qxexport")));
}

TEST_F(ExportCommandValues, OrdinaryFileNameRunsAndWritesTheFile) {
    writeFile(work.file("drop/inv-2025.03.17.txt"), "inventory");
    const testsupport::RunResult r = Export();
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Executing Pre-Synchronization Command: test -f 'drop/inv-2025.03.17.txt'"))
        << r.err;
    EXPECT_TRUE(Exists(work.file("out.qxexport")));
}

// The Sync program against the emulator over loopback: the same definition makes it log on and
// stop, with nothing read, nothing returned to the library and the catalogue unchanged.
TEST(SyncCommandValues, HostileFileNameEndsTheRunWithOneAndChangesNothing) {
    const std::string cases = testsupport::sourcePath("tests/sync/cases");
    testsupport::E2EServer server(cases + "/catalogue.json");
    ASSERT_TRUE(testsupport::WaitUntilServing(server));
    TempDir work;
    mkdir(work.file("drop").c_str(), 0755);
    writeFile(work.file("drop/") + kHostileName, "inventory");
    writeFile(work.file("nightly.qxidef"), "SETVAR2FILE(INVFILE,\"drop/inv*\",NAME,1);\n"
                                           "SETPRESCRIPT(\"test -f '$INVFILE'\");\n"
                                           "EMBED(\"" + cases + "/inventory.qxidef\");\n");
    testsupport::RunOptions options;
    options.workDir = work.path();
    options.stdinText = testsupport::readFile(cases + "/inventory.csv");
    const testsupport::RunResult r =
        server.runProgram("ZEPH10IRM_Sync", {"-d", "nightly.qxidef", "-V", "ACME.*.*", "-m", "0"}, options);
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_FALSE(Exists(work.file("X"))) << "the file name ran a command of its own";
    EXPECT_TRUE(testsupport::logContains(r.err, "Command not run: the value of $INVFILE holds \"'\"")) << r.err;
    EXPECT_EQ((std::vector<std::string>{"Logon", "ID-Server"}), server.requestFunctions());
    testsupport::Json saved = server.savedCatalogue();
    for (const std::string& problem : testsupport::CatalogueChanges(
             testsupport::CanonicalCatalogue(cases + "/catalogue.json"), saved.get(), "", ""))
        ADD_FAILURE() << problem;
}

}  // namespace
