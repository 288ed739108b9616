// ZEPH10IRM_Reconcile when its scan file cannot be written: standard output on a full device, or
// a file that reaches the process's file-size limit. The run ends with return code 1 and the
// system's reason; what reached the file carries no footer.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/reconcile/cases"); }

struct OutputFault {
    const char* name;
    const char* stdoutPath;   // "{file}": a file in a temporary directory
    long long fileSizeLimit;  // -1: none
    const char* message;      // a log line (time removed) that must appear
};

void PrintTo(const OutputFault& c, std::ostream* out) { *out << c.name; }

class ReconcileOutputFaults : public ::testing::TestWithParam<OutputFault> {};

TEST_P(ReconcileOutputFaults, FailWithTheSystemsReason) {
    const OutputFault& f = GetParam();
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir dir;
    RunOptions options;
    options.stdinText = readFile(CasesDir() + "/default/stdin");
    options.setEnv = {{"TZ", "UTC"}, {"ZEPHTESTNOW", "1741860000"}};
    options.stdoutPath = std::string(f.stdoutPath) == "{file}" ? dir.file("scan.txt") : f.stdoutPath;
    options.fileSizeLimit = f.fileSizeLimit;
    RunResult run = server.runProgram("ZEPH10IRM_Reconcile", {}, options);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, f.message)) << "missing: " << f.message << "\n" << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT999N Program ended with RC=1")) << run.err;
    if (std::string(f.stdoutPath) == "{file}") {
        const std::string whole = readFile(CasesDir() + "/default/expected-stdout");
        const std::string written = readFile(options.stdoutPath);
        EXPECT_LE(written.size(), static_cast<size_t>(f.fileSizeLimit));
        EXPECT_EQ(whole.substr(0, written.size()), written);
        // A cut before the footer leaves no claim of completion.
        if (written.size() < whole.find("#\n# End of Scan-File"))
            EXPECT_EQ(std::string::npos, written.find("End of Scan-File"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ReconcileOutputFaults,
    ::testing::Values(
        OutputFault{"stdout_on_full_device", "/dev/full", -1,
                    "ZBT000E Failed to write the Scan-File to standard output: No space left on device"},
        // The header and the first lines fit, the rest does not.
        OutputFault{"file_size_limit_part_way", "{file}", 300, "ZBT000E Failed to write the Scan-File to standard output: File too large"},
        // Only the footer's last line is refused: the run must still fail.
        OutputFault{"file_size_limit_in_footer", "{file}", 623, "ZBT000E Failed to write the Scan-File to standard output: File too large"}),
    [](const ::testing::TestParamInfo<OutputFault>& info) { return std::string(info.param.name); });

}  // namespace
