// ZEPH10IRM_Sync runs that cannot do their work: each ends with return code 1 and its message
// and changes nothing on the server; and a run whose phase 2 cannot start.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/sync/cases"); }

struct Failure {
    const char* name;
    std::vector<std::string> arguments;  // "{address}", "{closed}", "{cases}" are filled in
    const char* message;                 // a log line (time removed) that must appear
    std::vector<std::string> requests;   // what the emulator may have received
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }

class SyncFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(SyncFailures, EndWithReturnCodeOneAndChangeNothing) {
    const Failure& f = GetParam();
    E2EServer server(CasesDir() + "/catalogue.json");
    // Waiting until the emulator serves means any failure or any missing request comes from the
    // program, not from a server that had not yet started.
    ASSERT_TRUE(WaitUntilServing(server));
    std::vector<std::string> arguments;
    // Each argument is a copy, so the table rows stay untouched. Only the first occurrence of each
    // placeholder is replaced, which is enough because every row has at most one per argument.
    for (std::string a : f.arguments) {
        // {closed} gets a port from unusedLoopbackPort, so nothing is expected to listen there.
        // The unreachable_server row relies on this for its connection error.
        for (auto [from, to] : {std::pair<std::string, std::string>{"{address}", server.address()},
                                {"{closed}", "127.0.0.1:" + std::to_string(unusedLoopbackPort())},
                                {"{cases}", CasesDir()}}) {
            const size_t at = a.find(from);
            if (at != std::string::npos) a.replace(at, from.size(), to);
        }
        arguments.push_back(a);
    }
    RunOptions options;
    // Every row gets the same inventory on standard input, so the rows differ only in their
    // arguments.
    options.stdinText = readFile(CasesDir() + "/inventory.csv");
    RunResult run = server.runProgram("ZEPH10IRM_Sync", arguments, options);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, f.message)) << "missing: " << f.message << "\n" << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT999N Program ended with RC=1 (Failure)")) << run.err;
    // The comparison is exact and in order. For kNone rows the program must fail before it sends
    // any request. wrong_password may get as far as its Logon and no further.
    EXPECT_EQ(f.requests, server.requestFunctions());
    Json saved = server.savedCatalogue();
    // Empty expectation paths mean no volume or attribute may differ from the fixture as loaded.
    for (const std::string& problem :
         CatalogueChanges(CanonicalCatalogue(CasesDir() + "/catalogue.json"), saved.get(), "", ""))
        ADD_FAILURE() << problem;
}

const std::vector<std::string> kNone;
// The {cases} placeholder here is filled in by the loop above, like the ones written in the rows
// themselves.
const std::string kDefinition = "{cases}/inventory.qxidef";

INSTANTIATE_TEST_SUITE_P(
    Runs, SyncFailures,
    ::testing::Values(
        Failure{"wrong_password", {"-S", "batch:-not-the-password@{address}", "-d", kDefinition},
                "ZBT000W Logon failed: Authorization failure", {"Logon"}},
        Failure{"unreachable_server", {"-S", "batch:-spoolmark@{closed}", "-d", kDefinition},
                "ZBT000E Connection to server failed: WSAError(111)", kNone},
        Failure{"missing_password_file", {"-S", "batch:/nonexistent/password-file@{address}", "-d", kDefinition},
                "ZBT001E Failed to open Password File: No such file or directory", kNone},
        Failure{"attribute_index_too_high", {"-S", "batch:-spoolmark@{address}", "-d", kDefinition, "-A", "201"},
                "ZBT000E Argument -A must be a whole number from 0 to 200", kNone},
        Failure{"minimum_not_a_number", {"-S", "batch:-spoolmark@{address}", "-d", kDefinition, "-m", "ten"},
                "ZBT000E Argument -m must be a whole number from 0 to 999999999", kNone},
        Failure{"missing_configuration_file",
                {"-S", "batch:-spoolmark@{address}", "-d", kDefinition, "-c", "/nonexistent/sync.cfg"},
                "ZBT000E Argument -c is not a valid file", kNone},
        Failure{"missing_definition", {"-S", "batch:-spoolmark@{address}", "-d", "/nonexistent/inventory.qxidef"},
                "ZBT001E Error opening file: No such file or directory", kNone}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// The configuration names a scan file for the volume rules of phase 2 that cannot be loaded:
// phase 1 has done its work, phase 2 does not walk (no customer is listed) and the run fails.
TEST(SyncConfiguration, ScanFileThatCannotBeLoadedStopsPhase2) {
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir dir;
    // The configuration names absent.txt in the temporary directory. Nothing ever writes that
    // file, so loading it must fail.
    writeFile(dir.file("sync.cfg"), "traversal = { scanfile = { file = \"" + dir.file("absent.txt") + "\"; }; };\n");
    RunOptions options;
    options.stdinText = readFile(CasesDir() + "/two-phases/stdin");
    // CSV is set for the report form, and TZ is set to UTC.
    options.setEnv = {{"TZ", "UTC"}, {"ZEPHREPORTFORMAT", "CSV"}};
    RunResult run = server.runProgram("ZEPH10IRM_Sync",
                                      {"-d", CasesDir() + "/inventory.qxidef", "-V", "ACME.*.*", "-A", "5", "-m", "5",
                                       "-c", dir.file("sync.cfg")},
                                      options);
    // The run has to fail even though phase 1 has already sent its changes.
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT000E Scan-File " + dir.file("absent.txt") +
                                         " named in the configuration could not be loaded"))
        << run.err;
    const std::vector<std::string> requests = server.requestFunctions();
    // Add-Volume among the requests shows that phase 1 finished its work before the scan file was
    // loaded. The missing List-Customer on the next line shows that phase 2 never began its walk
    // of the catalogue.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "Add-Volume"), requests.end());  // phase 1 ran
    EXPECT_EQ(std::find(requests.begin(), requests.end(), "List-Customer"), requests.end());
}

}  // namespace
