// Every run of the four programs that finishes ends with the end-of-run lines, a successful one
// too: a scheduler's log watcher tells a finished run from a killed one by the last line.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

struct FinishedRun {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;  // "{src}" is filled in
    bool readsInventory;
    int rc;
    const char* marker;  // the last log line, time removed
};
void PrintTo(const FinishedRun& r, std::ostream* os) { *os << r.name; }

class FinishedRuns : public ::testing::TestWithParam<FinishedRun> {};

TEST_P(FinishedRuns, EndWithTheEndOfRunLines) {
    const FinishedRun& c = GetParam();
    E2EServer server(sourcePath("examples/catalogue.json"));
    ASSERT_TRUE(WaitUntilServing(server));
    std::vector<std::string> arguments;
    for (std::string a : c.arguments) {
        const size_t at = a.find("{src}");
        if (at != std::string::npos) a.replace(at, 5, sourcePath(""));
        arguments.push_back(a);
    }
    RunOptions options;
    options.setEnv["ZEPHTESTNOW"] = "1741860000";  // a Thursday
    if (c.readsInventory) options.stdinText = readFile(sourcePath("examples/inventory.txt"));
    RunResult r;
    if (std::string(c.program) == "ZEPH10IRM_Export") {
        std::vector<std::string> argv{binPath(c.program)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        options.unsetEnv = programVariablesInEnvironment();
        r = run(argv, options);
    } else {
        r = server.runProgram(c.program, arguments, options);
    }
    EXPECT_EQ(c.rc, r.exitCode) << r.err;
    const std::vector<std::string> log = logLines(r.err);
    ASSERT_GE(log.size(), 6u) << r.err;
    EXPECT_EQ(c.marker, log.back()) << r.err;
    // The lines before it: elapsed time, counts and the CRC.
    EXPECT_TRUE(logContains(r.err, "ZBT900N Program Complete")) << r.err;
    EXPECT_TRUE(logContains(r.err, "ZBT901N Elapsed time 0 minutes and ")) << r.err;
    EXPECT_TRUE(logContains(r.err, "ZBT991N CRC values for this session: 0x")) << r.err;
    EXPECT_TRUE(logContains(r.err, "ZBT992N Number of records written: ")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FinishedRuns,
    ::testing::Values(
        FinishedRun{"send", "ZEPH10IRM_Send", {}, false, 0, "ZBT999N Program ended with RC=0 (Success)"},
        // Nothing to write is a finished run as well; its code is not 0.
        FinishedRun{"send_nothing_to_write", "ZEPH10IRM_Send", {"-V", "NONE.*.*"}, false, 100,
                    "ZBT999N Program ended with RC=100 (Failure)"},
        FinishedRun{"sync", "ZEPH10IRM_Sync", {"-d", "{src}/examples/default.qxidef", "-m", "5"}, true, 0,
                    "ZBT999N Program ended with RC=0 (Success)"},
        FinishedRun{"reconcile", "ZEPH10IRM_Reconcile", {"-I", "[0-9]*"}, true, 0,
                    "ZBT999N Program ended with RC=0 (Success)"},
        FinishedRun{"export", "ZEPH10IRM_Export", {"-d", "{src}/examples/default.qxidef", "-f", "/dev/null"}, true, 0,
                    "ZBT999N Program ended with RC=0 (Success)"}),
    [](const ::testing::TestParamInfo<FinishedRun>& info) { return std::string(info.param.name); });

}  // namespace
