// ZEPH10IRM_Reconcile with several sessions when the server fails: the run ends as a single
// session's would (return code 1, the end-of-run lines, no footer), the scan file is the single
// session's, and after the failure the server sees only the lookups that were already on their
// way, at most one per session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/child_wait.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

struct Fault {
    const char* name;
    std::vector<std::string> simArguments;
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

class ReconcileSessionsFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(ReconcileSessionsFaults, EndLikeOneSession) {
    const std::string cases = sourcePath("tests/reconcile/cases");
    std::vector<RunResult> runs;
    std::vector<size_t> lookups;
    for (const char* sessions : {"1", "4"}) {
        std::vector<std::string> simArguments = GetParam().simArguments;
        simArguments.insert(simArguments.end(), {"--delay-ms", "2"});
        E2EServer server(cases + "/catalogue.json", false, simArguments);
        ASSERT_TRUE(server.ok()) << server.errors();
        RunOptions options;
        options.stdinText = readFile(cases + "/default/stdin");
        options.setEnv = {{"TZ", "UTC"}, {"ZEPHTESTNOW", "1741860000"}};
        runs.push_back(server.runProgram("ZEPH10IRM_Reconcile", {"-j", sessions}, options));
        const std::vector<std::string> functions = server.requestFunctions();
        lookups.push_back(std::count(functions.begin(), functions.end(), "Get-GenericVolume"));
    }
    const RunResult& serial = runs[0];
    const RunResult& parallel = runs[1];
    EXPECT_EQ(1, serial.exitCode) << serial.err;
    EXPECT_EQ(serial.exitCode, parallel.exitCode) << parallel.err;
    EXPECT_EQ(serial.out, parallel.out);
    EXPECT_EQ(std::string::npos, parallel.out.find("End of Scan-File")) << parallel.out;
    EXPECT_TRUE(logContains(parallel.err, "Program ended with RC=1")) << parallel.err;
    EXPECT_TRUE(logContains(parallel.err, "ZBT000E The session with the Spoolmark Server failed")) << parallel.err;
    // Each session stops after the lookup it had under way.
    EXPECT_GE(lookups[1], 1u);
    EXPECT_LE(lookups[1], 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReconcileSessionsFaults,
    ::testing::Values(Fault{"logon_lost_at_volume_lookup", {"--fault-return", "28:Get-GenericVolume"}},
                      Fault{"malformed_volume_lookup", {"--fault-frame-length", "43:Get-GenericVolume"}},
                      Fault{"connection_lost_in_volume_lookup", {"--fault-close-after", "10:Get-GenericVolume"}}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// The server takes two connections and closes the third as soon as it is accepted: with -j 4 the
// third session's logon fails, and the run ends with 1 before it reads the inventory or writes a
// line; the sessions that did log on are closed.
TEST(ReconcileSessionsLogon, ASessionRefusedEndsTheRunBeforeWork) {
    E2EServer server(sourcePath("examples/catalogue.json"), false, {"--max-connections", "2"});
    ASSERT_TRUE(server.ok()) << server.errors();
    RunOptions options;
    options.stdinText = readFile(sourcePath("examples/inventory.txt"));
    RunResult r = server.runProgram("ZEPH10IRM_Reconcile", {"-j", "4"}, options);
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(logContains(r.err, "Program ended with RC=1")) << r.err;
    EXPECT_FALSE(logContains(r.err, "Loading Iron Mountain Inventory file")) << r.err;
    const std::vector<std::string> functions = server.requestFunctions();
    EXPECT_EQ(0, std::count(functions.begin(), functions.end(), "List-Customer"));
    EXPECT_EQ(0, std::count(functions.begin(), functions.end(), "Get-GenericVolume"));
    EXPECT_EQ(2, std::count(functions.begin(), functions.end(), "Logon"));
}


// Ctrl-C while four sessions each wait for a slow reply ends the whole run at once with 130, its
// scan file without a footer.
TEST(ReconcileSessionsInterrupt, ControlCEndsEverySession) {
    E2EServer server(sourcePath("examples/catalogue.json"), false, {"--delay-ms", "400:Get-GenericVolume"});
    ASSERT_TRUE(server.ok()) << server.errors();
    const std::string scan = server.dir().file("out.scan");
    std::string inventory = readFile(sourcePath("examples/inventory.txt"));
    for (int i = 0; i < 3; ++i) inventory += inventory.substr(inventory.find('\n') + 1);  // 8 x the records
    const std::string inventoryPath = server.dir().file("inventory.txt");
    writeFile(inventoryPath, inventory);
    const InterruptedRun r = InterruptOnceLogged({binPath("ZEPH10IRM_Reconcile"), "-S", server.logon(), "-j", "4"},
                                                 inventoryPath, scan, {}, "Trying to determine the Spoolmark Media-ID");
    ASSERT_TRUE(r.reached) << r.log;
    EXPECT_EQ(130, r.code) << r.log;
    // Well before the lookups still to come would have ended (dozens of 400 ms replies).
    EXPECT_LT(r.took, std::chrono::seconds(2));
    EXPECT_NE(std::string::npos, r.log.find("Control-C Entered Program Terminating")) << r.log;
    EXPECT_EQ(std::string::npos, readFile(scan).find("End of Scan-File"));
}

}  // namespace
