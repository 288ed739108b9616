// ZEPH10IRM_Reconcile when the server fails part way. A failure of the session (the connection
// lost, a malformed reply, no reply in time, the logon no longer known) or of the server (the
// customer list or a volume lookup answered with a code of the failure class, or with one that
// would refuse a change) ends the run with return code 1 and leaves a scan file without the footer
// that claims completion, and without "Unable to resolve" lines the server never answered; an
// answer about the item asked for ("not found") keeps its lines. Each row runs the default
// inventory with one injected fault.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/reconcile/cases"); }

const char* kHeader =
    "#\n"
    "# This Spoolmark-Scan File was produced by ZEPH10IRM_Reconcile\n"
    "# Creation @ Thursday, March 13, 2025 - 10:00:00\n"
    "#\n";

struct Fault {
    const char* name;
    std::vector<std::string> simArguments;  // the injected fault
    int rc;
    std::vector<std::string> requests;      // every request the emulator received, in order
    std::string output;                     // the whole scan file
    const char* message;                    // a log line (time removed) that must appear
    std::map<std::string, std::string> environment = {};  // set for the program besides TZ and the time
};

void PrintTo(const Fault& c, std::ostream* out) { *out << c.name; }

class ReconcileServerFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(ReconcileServerFaults, StopOnFailuresKeepAnswers) {
    const Fault& f = GetParam();
    E2EServer server(CasesDir() + "/catalogue.json", false, f.simArguments);
    ASSERT_TRUE(WaitUntilServing(server));
    RunOptions options;
    options.stdinText = readFile(CasesDir() + "/default/stdin");
    options.setEnv = f.environment;
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHTESTNOW"] = "1741860000";
    RunResult run = server.runProgram("ZEPH10IRM_Reconcile", {}, options);
    EXPECT_EQ(f.rc, run.exitCode) << run.err;
    // A failed run ends with the end-of-run lines (and the notification a scheduler relies on).
    if (f.rc == 1) EXPECT_NE(std::string::npos, run.err.find("Program ended with RC=1")) << run.err;
    EXPECT_EQ(f.output, run.out);
    EXPECT_TRUE(logContains(run.err, f.message)) << "missing: " << f.message << "\n" << run.err;
    EXPECT_EQ(f.requests, server.requestFunctions());
    Json saved = server.savedCatalogue();
    for (const std::string& problem :
         CatalogueChanges(CanonicalCatalogue(CasesDir() + "/catalogue.json"), saved.get(), "", ""))
        ADD_FAILURE() << problem;
}

const std::vector<std::string> kUpToFirstLookup = {"Logon", "ID-Server", "List-Customer", "Get-GenericVolume"};

INSTANTIATE_TEST_SUITE_P(
    Faults, ReconcileServerFaults,
    ::testing::Values(
        // Without the customer list nothing can be resolved: no scan file at all.
        Fault{"connection_lost_in_customer_list",
              {"--fault-close-after", "20:List-Customer"},
              1,
              {"Logon", "ID-Server", "List-Customer"},
              "",
              "ZBT000E The session with the Spoolmark Server failed: Received failed"},
        Fault{"malformed_volume_lookup",
              {"--fault-frame-length", "43:Get-GenericVolume"},
              1,
              kUpToFirstLookup,
              kHeader,
              "ZBT000E The session with the Spoolmark Server failed: Received failed"},
        Fault{"connection_lost_in_volume_lookup",
              {"--fault-close-after", "10:Get-GenericVolume"},
              1,
              kUpToFirstLookup,
              kHeader,
              "ZBT000E The session with the Spoolmark Server failed: Received failed"},
        // The server answers the first lookup later than the client waits: no footer, and no
        // "Unable to resolve" line for what the server never answered.
        Fault{"no_reply_in_time_to_volume_lookup",
              {"--delay-ms", "2500:Get-GenericVolume"},
              1,
              kUpToFirstLookup,
              kHeader,
              "ZBT000E No reply from the server within 1 seconds",
              {{"ZEPHSERVERTIMEOUT", "1"}}},
        Fault{"logon_lost_at_volume_lookup",
              {"--fault-return", "28:Get-GenericVolume"},
              1,
              kUpToFirstLookup,
              kHeader,
              "ZBT000E The session with the Spoolmark Server failed: Operation was denied as no logon has been "
              "performed"},
        // The server cannot open its database for the customer list: no record could be resolved
        // by its account, so there is no scan file at all.
        Fault{"database_open_failed_at_customer_list",
              {"--fault-return", "56:List-Customer"},
              1,
              {"Logon", "ID-Server", "List-Customer"},
              "",
              "ZBT000E The Spoolmark Server failed List-Customer: Database Open Failed (56); the run stopped there"},
        // The first volume lookup fails at the server: no line for it, no footer.
        Fault{"database_read_failed_at_volume_lookup",
              {"--fault-return", "44:Get-GenericVolume"},
              1,
              kUpToFirstLookup,
              kHeader,
              "ZBT000E The Spoolmark Server failed Get-GenericVolume: Database Read Failed (44); the run stopped "
              "there"},
        // A code that would refuse a change fails a lookup, here the third: the lines resolved
        // before it stay, nothing after it, no footer.
        Fault{"refusal_code_at_third_volume_lookup",
              {"--fault-return", "40:Get-GenericVolume:3"},
              1,
              {"Logon", "ID-Server", "List-Customer", "Get-GenericVolume", "Get-GenericVolume", "Get-GenericVolume"},
              std::string(kHeader) +
                  "ACME.LTO4.A00001     # Volume is OK\n"
                  "ACME.LTO6.B00001     # Volume is OK\n",
              "ZBT000E The Spoolmark Server failed Get-GenericVolume: Security does not allow this operation (40); "
              "the run stopped there"},
        // "Unknown Customer-ID" answering the customer list is an answer, handled as the program
        // always has: no customer is known, every record is told as unresolved, the file is whole.
        Fault{"customer_list_answered_unknown",
              {"--fault-return", "2:List-Customer"},
              0,
              {"Logon", "ID-Server", "List-Customer"},
              std::string(kHeader) +
                  "A00001               # Unable to resolve Customer-ID\n"
                  "B00001               # Unable to resolve Customer-ID\n"
                  "A00009               # Unable to resolve Customer-ID\n"
                  "ABCDEFGHIJ           # Unable to resolve Customer-ID\n"
                  "S00001               # Unable to resolve Customer-ID\n"
                  "S00002               # Unable to resolve Customer-ID\n"
                  "S00009               # Unable to resolve Customer-ID\n"
                  "N00001               # Unable to resolve Customer-ID\n"
                  "A00001               # Unable to resolve Customer-ID\n"
                  "A00001               # Unable to resolve Customer-ID\n"
                  "#\n"
                  "# End of Scan-File (13 records produced)\n"
                  "#\n",
              "ZBT000E Cache Refresh failed: Unknown Customer-ID"},
        // "Unknown Volume-ID" is the server's answer: every record is told as unresolved and the
        // scan file is complete.
        Fault{"volume_not_found",
              {"--fault-return", "4:Get-GenericVolume"},
              0,
              {"Logon", "ID-Server", "List-Customer", "Get-GenericVolume", "Get-GenericVolume", "Get-GenericVolume",
               "Get-GenericVolume", "Get-GenericVolume", "Get-GenericVolume", "Get-GenericVolume",
               "Get-GenericVolume", "Get-GenericVolume", "Get-GenericVolume", "Get-GenericVolume"},
              std::string(kHeader) +
                  "A00001               # Unable to resolve Customer-ID\n"
                  "B00001               # Unable to resolve Customer-ID\n"
                  "A00009               # Unable to resolve Customer-ID\n"
                  "ABCDEFGHIJ           # Unable to resolve Customer-ID\n"
                  "S00001               # Unable to resolve Customer-ID\n"
                  "S00002               # Unable to resolve Customer-ID\n"
                  "S00009               # Unable to resolve Customer-ID\n"
                  "N00001               # Unable to resolve Customer-ID\n"
                  "A00001               # Unable to resolve Customer-ID\n"
                  "A00001               # Unable to resolve Customer-ID\n"
                  "#\n"
                  "# End of Scan-File (13 records produced)\n"
                  "#\n",
              "ZBT000N Trying to determine the Spoolmark Media-ID"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
