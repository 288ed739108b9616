// ZEPH10IRM_Sync with several sessions when something fails while the lines of several
// customer/media pairs are under way at once: a session that fails stops the others (they finish
// the line they have begun and start no other), the run ends with 1 and never reaches phase 2; a
// session the server refuses ends the run before the inventory is read; Ctrl-C ends every session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "support/child_wait.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CsvDefinition() { return sourcePath("tests/sync/cases/inventory.qxidef"); }

// Every generated volume of 8 pairs (customers C000..C003, media M000 and M001), pairs mixed.
std::string Inventory(unsigned lines) {
    std::ostringstream out;
    for (unsigned n = 0; n < lines; ++n)
        out << "C00" << (n % 8) / 2 << ",M00" << n % 2 << ",V" << std::string(7 - std::to_string(n).size(), '0') << n
            << ",Set " << n % 5 << ",2025-03-1" << n % 10 << ",,\n";
    return out.str();
}

const std::vector<std::string> kGenerate = {"--generate", "customers=4,media=2,volumes=400"};

struct Fault {
    const char* name;
    std::vector<std::string> simArguments;
    const char* failedFunction;  // the request that fails
    unsigned nth;                // its number among those requests
    const char* message;
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

class SyncSessionsFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(SyncSessionsFaults, AFailedSessionStopsTheOthersAndPhaseTwo) {
    const Fault& f = GetParam();
    for (const char* sessions : {"1", "4"}) {
        std::vector<std::string> simArguments = kGenerate;
        simArguments.insert(simArguments.end(), f.simArguments.begin(), f.simArguments.end());
        simArguments.insert(simArguments.end(), {"--delay-ms", "2"});
        E2EServer server("", false, simArguments);
        ASSERT_TRUE(server.ok()) << server.errors();
        RunOptions options;
        options.stdinText = Inventory(400);
        options.setEnv = {{"TZ", "UTC"}, {"ZEPHREPORTFORMAT", "CSV"}, {"ZEPHPROGRESSDISABLE", "1"}};
        const RunResult run = server.runProgram(
            "ZEPH10IRM_Sync", {"-d", CsvDefinition(), "-O", "VLT", "-L", "LIB", "-m", "1", "-R", "100", "-j", sessions},
            options);
        const std::string label = std::string(sessions) + " sessions";
        EXPECT_EQ(1, run.exitCode) << label << "\n" << run.err;
        EXPECT_TRUE(logContains(run.err, "Program ended with RC=1")) << label << "\n" << run.err;
        EXPECT_TRUE(logContains(run.err, f.message)) << label << "\n" << run.err;
        // No phase 2: no walk, no row of it.
        const std::vector<std::string> functions = server.requestFunctions();
        EXPECT_EQ(0, std::count(functions.begin(), functions.end(), "List-Customer")) << label;
        EXPECT_EQ(std::string::npos, run.out.find(",2,C00")) << label;
        // After the failed request, only what the other sessions had begun: at most one line each
        // (a read, the journal's read before the update, the update, and two attribute writes each
        // with the journal's read of the attribute before it).
        size_t at = 0, seen = 0;
        for (; at < functions.size(); ++at)
            if (functions[at] == f.failedFunction && ++seen == f.nth) break;
        ASSERT_LT(at, functions.size()) << label;
        EXPECT_LE(functions.size() - at - 1, std::string(sessions) == "1" ? 0u : 3u * 7u) << label;
        EXPECT_GT(at, 10u) << label;  // the failure came when the work was under way
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SyncSessionsFaults,
    ::testing::Values(Fault{"logon_lost_at_update",
                            {"--fault-return", "28:Update-Volume:40"},
                            "Update-Volume",
                            40,
                            "ZBT000E The session with the Spoolmark Server failed: Operation was denied as no logon "
                            "has been performed"},
                      Fault{"database_write_failed_at_attribute",
                            {"--fault-return", "27:Put-Attribute:30"},
                            "Put-Attribute",
                            30,
                            "ZBT000E The Spoolmark Server failed Put-Attribute: Database Write operation failed (27)"},
                      Fault{"database_read_failed_at_fifth_volume_list",
                            {"--fault-return", "44:List-Volume:5"},
                            "List-Volume",
                            5,
                            "ZBT000E The Spoolmark Server failed List-Volume: Database Read Failed (44)"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// The server takes two connections and closes the third at once: with -j 4 the run ends with 1
// before it reads the inventory or writes a row.
TEST(SyncSessionsLogon, ASessionRefusedEndsTheRunBeforeWork) {
    E2EServer server(sourcePath("examples/catalogue.json"), false, {"--max-connections", "2"});
    ASSERT_TRUE(server.ok()) << server.errors();
    RunOptions options;
    options.stdinText = readFile(sourcePath("examples/inventory.txt"));
    const RunResult r =
        server.runProgram("ZEPH10IRM_Sync", {"-d", sourcePath("examples/default.qxidef"), "-j", "4"}, options);
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("LOCATION")) << r.out;
    EXPECT_FALSE(logContains(r.err, "Phase 1: Updating tapes that are offsite")) << r.err;
    const std::vector<std::string> functions = server.requestFunctions();
    EXPECT_EQ(2, std::count(functions.begin(), functions.end(), "Logon"));
    EXPECT_EQ(0, std::count(functions.begin(), functions.end(), "List-Volume"));
}

// Ctrl-C while four sessions each wait for a slow reply ends the whole run at once with 130.
TEST(SyncSessionsInterrupt, ControlCEndsEverySession) {
    E2EServer server("", false, {"--generate", "customers=4,media=2,volumes=400", "--delay-ms", "400:Update-Volume"});
    ASSERT_TRUE(server.ok()) << server.errors();
    const std::string inventoryPath = server.dir().file("inventory.csv");
    writeFile(inventoryPath, Inventory(400));
    const InterruptedRun r =
        InterruptOnceLogged({binPath("ZEPH10IRM_Sync"), "-S", server.logon(), "-d", CsvDefinition(), "-O", "VLT", "-L",
                             "LIB", "-j", "4"},
                            inventoryPath, server.dir().file("report.txt"), {}, "Volume Cache refreshed");
    ASSERT_TRUE(r.reached) << r.log;
    EXPECT_EQ(130, r.code) << r.log;
    EXPECT_LT(r.took, std::chrono::seconds(2));  // hundreds of 400 ms updates were still to come
    EXPECT_NE(std::string::npos, r.log.find("Control-C Entered Program Terminating")) << r.log;
    EXPECT_FALSE(logContains(r.log, "Phase 2")) << r.log;
}

}  // namespace
