// ZEPH10IRM_Reconcile with several sessions when the server fails: the run ends as a single
// session's would (return code 1, the end-of-run lines, no footer), the scan file is the single
// session's, and after the failure the server sees only the lookups that were already on their
// way, at most one per session.
#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
