// ZEPH10IRM_Reconcile end to end: the emulator on a catalogue fixture, the program run as an
// operator runs it (inventory on standard input, scan file on standard output), and its output,
// its log and the requests the emulator received checked. Each directory under cases/ is one run
// (see support/e2e.h for its files); every run is repeated with the emulator encrypting.
#include <gtest/gtest.h>

#include <cctype>

#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/reconcile/cases"); }
std::string Catalogue() { return CasesDir() + "/catalogue.json"; }

struct ReconcileCase {
    std::string name;
    bool encrypt;
};

void PrintTo(const ReconcileCase& c, std::ostream* out) { *out << c.name; }

class ReconcileCases : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(ReconcileCases, RunsAsDescribed) {
    const std::string dir = CasesDir() + "/" + GetParam().name;
    E2ECaseResult result = RunE2ECase("ZEPH10IRM_Reconcile", dir, GetParam().encrypt, Catalogue());
    for (const std::string& f : result.failures) ADD_FAILURE() << f;
    // The program only reads: every request is one of these.
    for (const LoggedRequest& r : result.requests)
        EXPECT_TRUE(r.function == "Logon" || r.function == "ID-Server" || r.function == "List-Customer" ||
                    r.function == "Get-GenericVolume")
            << r.function;
}

std::vector<ReconcileCase> AllCases() {
    std::vector<ReconcileCase> out;
    for (bool encrypt : {false, true})
        for (const std::string& name : caseNames(CasesDir())) out.push_back({name, encrypt});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReconcileCases, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<ReconcileCase>& info) {
                             std::string name = info.param.name + (info.param.encrypt ? "_encrypted" : "");
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The Get-GenericVolume requests carry the customer-id and at most 10 characters of the serial,
// in the order the records come and, for a shared account, in the order of the customer list.
TEST(ReconcileRequests, GenericVolumeCarriesCustomerAndTenCharacterSerial) {
    E2ECaseResult result = RunE2ECase("ZEPH10IRM_Reconcile", CasesDir() + "/default", false, Catalogue());
    ASSERT_TRUE(result.failures.empty()) << result.failures.front();
    std::vector<std::string> asked;
    for (const LoggedRequest& r : result.requests) {
        if (r.function != "Get-GenericVolume") continue;
        EXPECT_EQ(r.payload.size(), 14u);
        asked.push_back(fieldText(r.payload, 0, 4) + "/" + fieldText(r.payload, 4, 10));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"ACME/A00001", "ACME/B00001", "ACME/A00009", "ACME/ABCDEFGHIJ",
                                               "BET2/S00001", "BETA/S00001", "BET2/S00002", "BETA/S00002",
                                               "BET2/S00009", "BETA/S00009", "ACME/A00001"}));
    const LoggedRequest& logon = result.requests.at(0);
    EXPECT_EQ(logon.payload.at(4), 40);  // program identifier
}

TEST(ReconcileFailures, UnreachableServerEndsWithOneAndWritesNothing) {
    E2EServer server(Catalogue());  // only for its password file
    ASSERT_TRUE(server.ok());
    RunOptions options;
    options.stdinText = readFile(CasesDir() + "/default/stdin");
    RunResult r = server.runProgram(
        "ZEPH10IRM_Reconcile", {"-S", "batch:" + server.passwordFile() + "@127.0.0.1:" + std::to_string(unusedLoopbackPort())}, options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(logContains(r.err, "Connection to server failed")) << r.err;
    server.Stop();
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace

namespace {

// A scan file that cannot be written whole (here: a full device) must not end as a success.
TEST(ReconcileFailures, FullStandardOutputEndsWithOne) {
    E2EServer server(Catalogue());
    ASSERT_TRUE(server.ok());
    const std::string command = "exec " + binPath("ZEPH10IRM_Reconcile") + " -S " + server.logon() + " < " +
                                CasesDir() + "/default/stdin > /dev/full";
    RunResult r = run({"/bin/sh", "-c", command});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(logContains(r.err, "ZBT000E Failed to write the Scan-File to standard output: No space left on device"))
        << r.err;
}

}  // namespace
