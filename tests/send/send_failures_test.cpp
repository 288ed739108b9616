// ZEPH10IRM_Send runs that cannot do their work: each ends with return code 1 and its message,
// writes nothing to standard output and changes nothing on the server. Like every program's, a
// failed logon ends through the end-of-run lines (and the notification that goes with them).

#include <gtest/gtest.h>

#include "send_cases.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

using sendtest::Catalogue;

struct Failure {
    const char* name;
    std::vector<std::string> arguments;  // "{address}" becomes the emulator's host:port
    const char* message;                 // a log line (time removed) that must appear
    std::vector<std::string> requests;   // what the emulator may have received
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }

class SendFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(SendFailures, EndWithReturnCodeOneAndChangeNothing) {
    const Failure& f = GetParam();
    E2EServer server(Catalogue());
    ASSERT_TRUE(WaitUntilServing(server));
    std::vector<std::string> arguments;
    for (std::string a : f.arguments) {
        const size_t at = a.find("{address}");
        if (at != std::string::npos) a.replace(at, 9, server.address());
        const size_t closed = a.find("{closed}");
        if (closed != std::string::npos) a.replace(closed, 8, "127.0.0.1:" + std::to_string(unusedLoopbackPort()));
        arguments.push_back(a);
    }
    RunResult run = server.runProgram("ZEPH10IRM_Send", arguments);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, f.message)) << "missing: " << f.message << "\n" << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT999N Program ended with RC=1 (Failure)")) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ(f.requests, server.requestFunctions());
    Json saved = server.savedCatalogue();
    for (const std::string& problem : CatalogueChanges(CanonicalCatalogue(Catalogue()), saved.get(), "", ""))
        ADD_FAILURE() << problem;
}

const std::vector<std::string> kNoRequests;

INSTANTIATE_TEST_SUITE_P(
    Runs, SendFailures,
    ::testing::Values(
        Failure{"wrong_password", {"-S", "batch:-not-the-password@{address}"},
                "ZBT000W Logon failed: Authorization failure", {"Logon"}},
        Failure{"unreachable_server", {"-S", "batch:-spoolmark@{closed}"},
                "ZBT000E Connection to server failed: WSAError(111)", kNoRequests},
        Failure{"missing_password_file", {"-S", "batch:/nonexistent/password-file@{address}"},
                "ZBT001E Failed to open Password File: No such file or directory", kNoRequests},
        Failure{"blank_map_option", {"-S", "batch:-spoolmark@{address}", "-m", ""},
                "ZBT000E Value for argument -m is blank and a value is required", kNoRequests},
        Failure{"unreadable_map_file", {"-S", "batch:-spoolmark@{address}", "-m", "/nonexistent/map.txt"},
                "ZBT001E Error opening file: No such file or directory", kNoRequests}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// The configuration names a scan file for the volume rules that cannot be loaded: the rules would
// look every volume up in an empty scan-file, so the walk does not start.
TEST(SendConfiguration, ScanFileThatCannotBeLoadedStopsTheRunBeforeTheWalk) {
    E2EServer server(Catalogue());
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir dir;
    writeFile(dir.file("send.cfg"), "traversal = { scanfile = { file = \"" + dir.file("absent.txt") +
                                        "\"; }; customer = ( { id = \"*\"; media = ( { id = \"*\"; volume = ( "
                                        "{ scanfile = false; skip = true; } ); } ); } ); };\n");
    RunResult run = server.runProgram("ZEPH10IRM_Send", {"-c", dir.file("send.cfg")});
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(logContains(run.err, "ZBT000E Scan-File " + dir.file("absent.txt") +
                                         " named in the configuration could not be loaded"))
        << run.err;
    // Standard output holds the scan file's (empty) load report, and no transmission.
    EXPECT_EQ(std::string::npos, run.out.find("StartHeaderText")) << run.out;
    EXPECT_EQ((std::vector<std::string>{"Logon", "ID-Server"}), server.requestFunctions());
    Json saved = server.savedCatalogue();
    for (const std::string& problem : CatalogueChanges(CanonicalCatalogue(Catalogue()), saved.get(), "", ""))
        ADD_FAILURE() << problem;
}

}  // namespace
