// The scheduling example (examples/systemd): the units as systemd reads them, and the wrapper that
// keeps the nightly Send's file by its return code, run with the real program against the emulator.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "send_cases.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/required_tool.h"

using namespace testsupport;

namespace {

std::string ExampleDir() { return sourcePath("examples/systemd"); }

// Names of the files of a directory, sorted.
std::vector<std::string> Files(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// systemd's own reader finds nothing to object to in the services and timers: every setting is
// known and valid and every command exists (the installed paths point at the built programs and
// at the example's wrapper here).
TEST(Scheduling, UnitsPassSystemdVerify) {
    SPOOLMARK_REQUIRE_TOOL("systemd-analyze", "systemd");
    TempDir dir;
    std::vector<std::string> argv{"systemd-analyze", "verify", "--man=no"};
    for (const std::string& name : {"zeph-irm-send.service", "zeph-irm-send.timer", "zeph-irm-sync.service",
                                    "zeph-irm-sync.timer"}) {
        std::string unit = readFile(ExampleDir() + "/" + name);
        ASSERT_FALSE(unit.empty()) << name;
        unit = Replaced(unit, "/usr/bin/ZEPH10IRM_", binPath("ZEPH10IRM_"));
        unit = Replaced(unit, "/usr/libexec/spoolmark-irm/", ExampleDir() + "/");
        writeFile(dir.file(name), unit);
        argv.push_back(dir.file(name));
    }
    RunOptions options;
    options.workDir = dir.path();
    options.timeoutSeconds = 60;
    RunResult result = run(argv, options);
    EXPECT_EQ(0, result.exitCode) << result.out << result.err;
    EXPECT_EQ("", result.err);
}

// After a successful Sync the unit moves the inventory away (ExecStartPost), so that next week's
// run fails rather than read a stale inventory; a second move finds nothing and fails, as the
// next run would. The command is run as systemd runs it: "%%" and "$$" unescaped, by /bin/sh.
TEST(Scheduling, SyncUnitMovesTheInventoryAwayAfterARun) {
    const std::string unit = readFile(ExampleDir() + "/zeph-irm-sync.service");
    const size_t at = unit.find("\nExecStartPost=");
    ASSERT_NE(std::string::npos, at) << unit;
    std::string command = unit.substr(at + 15, unit.find('\n', at + 1) - at - 15);
    command = Replaced(Replaced(command, "%%", "%"), "$$", "$");
    ASSERT_NE(std::string::npos, unit.find("StandardInput=file:/var/spool/spoolmark/inventory.txt\n"));
    TempDir spool;
    command = Replaced(command, "/var/spool/spoolmark", spool.path());
    writeFile(spool.file("inventory.txt"), "ACME,LTO4,V00001,,,,\n");
    RunResult moved = run({"sh", "-c", command});
    ASSERT_EQ(0, moved.exitCode) << command << "\n" << moved.err;
    EXPECT_EQ(std::vector<std::string>({"done"}), Files(spool.path()));
    const std::vector<std::string> done = Files(spool.file("done"));
    ASSERT_EQ(1u, done.size());
    EXPECT_TRUE(std::regex_match(done[0], std::regex(R"(inventory-[0-9]{8}-[0-9]{6}\.txt)"))) << done[0];
    EXPECT_EQ("ACME,LTO4,V00001,,,,\n", readFile(spool.file("done/" + done[0])));
    EXPECT_NE(0, run({"sh", "-c", command}).exitCode);
}

// The wrapper keeps what Send wrote by its return code: a file ready for the vault after 0 and
// after 2 (whole, but some marks refused: the code still fails the unit), no file after 100
// (nothing to request), and after a failure what was written under .failed.
TEST(Scheduling, SendWrapperKeepsTheFileByReturnCode) {
    E2EServer server(sendtest::Catalogue());
    ASSERT_TRUE(WaitUntilServing(server));
    E2EServer refusing(sendtest::Catalogue(), false, {"--fault-return", "83:Update-Volume:1"});
    ASSERT_TRUE(WaitUntilServing(refusing));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int returnCode;
        const char* suffix;  // of the file kept; null for none
    };
    const Case cases[] = {
        {"volumes to request", {"-S", server.logon()}, 0, ".txt"},
        {"nothing to request", {"-S", server.logon(), "-V", "NONE.*.*"}, 100, nullptr},
        {"a mark refused", {"-S", refusing.logon()}, 2, ".txt"},
        {"no server", {"-S", "batch:-spoolmark@127.0.0.1:" + std::to_string(unusedLoopbackPort())}, 1, ".txt.failed"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir spool;
        std::vector<std::string> argv{ExampleDir() + "/irm-send-file", spool.path(), binPath("ZEPH10IRM_Send")};
        argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
        RunOptions options;
        options.unsetEnv = programVariablesInEnvironment();
        options.timeoutSeconds = 60;
        RunResult result = run(argv, options);
        EXPECT_EQ(test.returnCode, result.exitCode) << result.err;
        const std::vector<std::string> files = Files(spool.path());
        if (!test.suffix) {
            EXPECT_TRUE(files.empty()) << testing::PrintToString(files);
            continue;
        }
        ASSERT_EQ(1u, files.size()) << testing::PrintToString(files);
        const std::string& name = files[0];
        EXPECT_EQ(0u, name.rfind("irm-request-", 0)) << name;
        EXPECT_EQ(name.size() - strlen(test.suffix), name.rfind(test.suffix)) << name;
        if (test.returnCode != 1) {
            EXPECT_NE(std::string::npos, readFile(spool.file(name)).find("StartHeaderText~"));
        }
    }
}

// A directory the file cannot be made in: the command does not run and the wrapper fails.
TEST(Scheduling, SendWrapperFailsWithoutItsDirectory) {
    TempDir dir;
    RunResult result = run({ExampleDir() + "/irm-send-file", dir.file("absent"), "sh", "-c", "echo ran > " + dir.file("ran")});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("cannot create")) << result.err;
    EXPECT_EQ(std::vector<std::string>{}, Files(dir.path()));
}
