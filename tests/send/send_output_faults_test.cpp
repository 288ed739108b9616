// ZEPH10IRM_Send when its transmission file cannot be written: standard output on a full device,
// or a file that reaches the process's file-size limit. The run ends with return code 1 and the
// system's reason, and only the volumes of sections that reached the file are marked requested.
#include <gtest/gtest.h>

#include "send_cases.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

using sendtest::Catalogue;
using sendtest::kFirstMediaListed;

// What the first media's sections take in the file (see the default case's expected output).
constexpr size_t kFirstMediaBytes = 373;

struct OutputFault {
    const char* name;
    const char* stdoutPath;       // "{file}": a file in a temporary directory
    long long fileSizeLimit;      // -1: none
    const char* message;          // a log line (time removed) that must appear
    std::vector<std::string> requests;
    const char* volumes;          // expected-volumes lines; "" = unchanged
    size_t keptBytes;             // how much of the default output the file holds (file rows)
};

void PrintTo(const OutputFault& c, std::ostream* out) { *out << c.name; }

class SendOutputFaults : public ::testing::TestWithParam<OutputFault> {};

TEST_P(SendOutputFaults, FailWithTheSystemsReasonAndMarkOnlyWhatWasWritten) {
    const OutputFault& f = GetParam();
    E2EServer server(Catalogue());
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir dir;
    RunOptions options;
    options.stdoutPath = std::string(f.stdoutPath) == "{file}" ? dir.file("transmission.txt") : f.stdoutPath;
    options.fileSizeLimit = f.fileSizeLimit;
    // The day of the default case (tests/send/cases/default/env), whose output this is compared
    // with: on a real Monday the Monday rule would change it.
    options.setEnv.insert({"TZ", "UTC"});
    options.setEnv.insert({"ZEPHTESTNOW", "1736251200"});
    RunResult run = server.runProgram("ZEPH10IRM_Send", {}, options);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, f.message)) << "missing: " << f.message << "\n" << run.err;
    EXPECT_EQ(f.requests, server.requestFunctions());
    if (std::string(f.stdoutPath) == "{file}") {
        const std::string whole = readFile(sourcePath("tests/send/cases/default/expected-stdout"));
        const std::string written = readFile(options.stdoutPath);
        EXPECT_EQ(whole.substr(0, f.keptBytes), written.substr(0, f.keptBytes));
        EXPECT_LE(written.size(), static_cast<size_t>(f.fileSizeLimit));
    }

    writeFile(dir.file("expected-volumes"), f.volumes);
    Json saved = server.savedCatalogue();
    for (const std::string& problem : CatalogueChanges(CanonicalCatalogue(Catalogue()), saved.get(),
                                                       dir.file("expected-volumes"), ""))
        ADD_FAILURE() << problem;
}

std::vector<std::string> FirstMediaMarkedThenSecondListed() {
    std::vector<std::string> r = kFirstMediaListed;
    for (int i = 0; i < 5; ++i) {
        r.push_back("Get-Volume");
        r.push_back("Update-Volume");
    }
    for (const char* more : {"List-Volume", "List-Repository", "List-Attributes"}) r.push_back(more);
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SendOutputFaults,
    ::testing::Values(
        // Nothing reaches the device: nothing is marked, the walk stops at the first media.
        OutputFault{"stdout_on_full_device", "/dev/full", -1,
                    "ZBT000E Failed to write the transmission file: No space left on device", kFirstMediaListed, "",
                    0},
        // The first media fits under the limit, the second does not: the first media's volumes
        // are marked, the second's are not, the third is never walked.
        OutputFault{"file_size_limit_after_first_media", "{file}", kFirstMediaBytes + 32,
                    "ZBT000E Failed to write the transmission file: File too large",
                    FirstMediaMarkedThenSecondListed(),
                    "ACME LTO4 AUDT01 flags=Oar\n"
                    "ACME LTO4 BIGS01 flags=Mr\n"
                    "ACME LTO4 DIST01 flags=MUr\n"
                    "ACME LTO4 OVER01 flags=or\n"
                    "ACME LTO4 PICK01 flags=Mr\n",
                    kFirstMediaBytes},
        // Not even the first section fits.
        OutputFault{"file_size_limit_in_first_media", "{file}", 100,
                    "ZBT000E Failed to write the transmission file: File too large", kFirstMediaListed, "", 0}),
    [](const ::testing::TestParamInfo<OutputFault>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A reader that has gone away (standard output a pipe whose reader closed it) is a failed write
// like any other: return code 1, the system's reason, the end-of-run lines and the notification,
// not a silent death by SIGPIPE (141) that a scheduler reads as nothing.
TEST(SendClosedPipe, IsAFailedWriteThatEndsTheRunThroughItsEnd) {
    E2EServer server(sendtest::Catalogue());
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir dir;
    RunOptions options;
    options.clearEnv = true;
    const RunResult r = run({"/bin/bash", "-c", "\"$@\" 2>\"$0\" | { exec 0<&-; }; exit \"${PIPESTATUS[0]}\"",
                             dir.file("log"), binPath("ZEPH10IRM_Send"), "-S", server.logon()},
                            options);
    const std::string log = readFile(dir.file("log"));
    EXPECT_EQ(1, r.exitCode) << log;
    EXPECT_TRUE(logContains(log, "ZBT000E Failed to write the transmission file: Broken pipe")) << log;
    EXPECT_TRUE(logContains(log, "ZBT900N Program Complete")) << log;
    EXPECT_TRUE(logContains(log, "ZBT999N Program ended with RC=1 (Failure)")) << log;
    // Nothing reached the file: nothing is marked requested.
    EXPECT_EQ(sendtest::kFirstMediaListed, server.requestFunctions());
}

}  // namespace
