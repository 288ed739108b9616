// ZEPH10IRM_Sync when the server fails part way. A failure of the session (the connection lost, a
// malformed reply, no reply in time, the logon no longer known) ends the run with return code 1;
// after one in phase 1 no volume is returned to the library, since the inventory was not brought in
// whole. An ordinary answer about one volume keeps the run going. Each row runs the two-phase case
// with one injected fault and checks the return code, every request the emulator received and the
// catalogue it saved.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/sync/cases"); }

const std::vector<std::string> kPhase1 = {
    "Logon",         "ID-Server",     "List-Volume", "Update-Volume", "Put-Attribute", "Update-Volume",
    "Put-Attribute", "Add-Volume",    "Get-Volume",  "Update-Volume", "Add-Volume",    "Get-Volume",
    "Update-Volume", "Put-Attribute"};

// The catalogue after a whole phase 1 (and no phase 2).
const char* kPhase1Volumes =
    "ACME LTO4 V00002 flags=DN target_repository=OFFS next_move_date=2025-04-01\n"
    "ACME LTO4 V00003 flags= next_move_date=2025-05-01\n"
    "ACME LTO4 NEW001 flags= target_repository=OFFS current_repository=LIBR third_repository=LIBR target_slot=0 "
    "next_move_date=0\n"
    "ACME LTO4 X-0C371826 flags=DN target_repository=OFFS current_repository=LIBR third_repository=LIBR "
    "next_move_date=2025-07-01\n";
const char* kPhase1Attributes =
    "ACME LTO4 V00002 0 Weekly\n"
    "ACME LTO4 V00003 0 \n"
    "ACME LTO4 X-0C371826 5 LONGBARCODE12\n";

struct Fault {
    const char* name;
    std::vector<std::string> simArguments;  // the injected fault
    int rc;
    std::vector<std::string> requests;      // every request the emulator received, in order
    const char* message;                    // a log line (time removed) that must appear
    std::string volumes;                    // expected-volumes lines; "" = unchanged
    std::string attributes;                 // expected-attributes lines; "" = unchanged
    std::map<std::string, std::string> environment = {};  // set for the program besides TZ and the format
};

void PrintTo(const Fault& c, std::ostream* out) { *out << c.name; }

class SyncServerFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(SyncServerFaults, StopOnSessionFailures) {
    const Fault& f = GetParam();
    const std::string caseDir = CasesDir() + "/two-phases";
    E2EServer server(CasesDir() + "/catalogue.json", false, f.simArguments);
    ASSERT_TRUE(WaitUntilServing(server));
    RunOptions options;
    options.stdinText = readFile(caseDir + "/stdin");
    options.setEnv = f.environment;
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHREPORTFORMAT"] = "CSV";
    RunResult run = server.runProgram(
        "ZEPH10IRM_Sync", {"-d", CasesDir() + "/inventory.qxidef", "-V", "ACME.*.*", "-A", "5", "-m", "5"}, options);
    EXPECT_EQ(f.rc, run.exitCode) << run.err;
    // A failed run ends with the end-of-run lines (and the notification a scheduler relies on).
    if (f.rc == 1) EXPECT_NE(std::string::npos, run.err.find("Program ended with RC=1")) << run.err;
    EXPECT_TRUE(logContains(run.err, f.message)) << "missing: " << f.message << "\n" << run.err;
    EXPECT_EQ(f.requests, server.requestFunctions());

    TempDir dir;
    writeFile(dir.file("expected-volumes"), f.volumes);
    writeFile(dir.file("expected-attributes"), f.attributes);
    Json saved = server.savedCatalogue();
    for (const std::string& problem :
         CatalogueChanges(CanonicalCatalogue(CasesDir() + "/catalogue.json"), saved.get(),
                          dir.file("expected-volumes"), dir.file("expected-attributes")))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SyncServerFaults,
    ::testing::Values(
        // Phase 1's volume list breaks off: no volume can be looked up, nothing is changed and
        // phase 2 must not run on an empty picture of the vault.
        Fault{"connection_lost_in_phase1_volume_list",
              {"--fault-close-after", "20:List-Volume"},
              1,
              {"Logon", "ID-Server", "List-Volume"},
              "ZBT000E The session with the Spoolmark Server failed: Received failed",
              "",
              ""},
        // The re-read of an added volume loses the connection: what was done stays done, the
        // rest of the inventory is not reached, and phase 2 does not run.
        Fault{"connection_lost_at_reread_in_phase1",
              {"--fault-close-after", "10:Get-Volume"},
              1,
              {"Logon", "ID-Server", "List-Volume", "Update-Volume", "Put-Attribute", "Update-Volume",
               "Put-Attribute", "Add-Volume", "Get-Volume"},
              "ZBT000E The session with the Spoolmark Server failed: Received failed",
              "ACME LTO4 V00002 flags=DN target_repository=OFFS next_move_date=2025-04-01\n"
              "ACME LTO4 V00003 flags= next_move_date=2025-05-01\n"
              "ACME LTO4 NEW001 flags= target_repository=LIBR current_repository=LIBR third_repository=LIBR "
              "target_slot=0 next_move_date=0\n",
              "ACME LTO4 V00002 0 Weekly\n"
              "ACME LTO4 V00003 0 \n"},
        // The server answers an addition later than the client waits (it has stored the volume
        // by then): phase 1 ends there, the added volume is not re-read, no phase 2.
        Fault{"no_reply_in_time_to_add_in_phase1",
              {"--delay-ms", "2500:Add-Volume"},
              1,
              {"Logon", "ID-Server", "List-Volume", "Update-Volume", "Put-Attribute", "Update-Volume",
               "Put-Attribute", "Add-Volume"},
              "ZBT000E No reply from the server within 1 seconds",
              "ACME LTO4 V00002 flags=DN target_repository=OFFS next_move_date=2025-04-01\n"
              "ACME LTO4 V00003 flags= next_move_date=2025-05-01\n"
              "ACME LTO4 NEW001 flags= target_repository=LIBR current_repository=LIBR third_repository=LIBR "
              "target_slot=0 next_move_date=0\n",
              "ACME LTO4 V00002 0 Weekly\n"
              "ACME LTO4 V00003 0 \n",
              {{"ZEPHSERVERTIMEOUT", "1"}}},
        // The server forgets the logon at an update: phase 1 ends there, no phase 2.
        Fault{"logon_lost_at_update_in_phase1",
              {"--fault-return", "28:Update-Volume"},
              1,
              {"Logon", "ID-Server", "List-Volume", "Update-Volume"},
              "ZBT000E The session with the Spoolmark Server failed: Operation was denied as no logon has been "
              "performed",
              // The emulator stores the record before it answers with the injected code.
              "ACME LTO4 V00002 flags=D target_repository=OFFS next_move_date=2025-04-01\n",
              ""},
        // Phase 2's customer list is garbled: phase 1's work stands, no volume is returned.
        Fault{"malformed_customer_list_in_phase2",
              {"--fault-frame-length", "43:List-Customer"},
              1,
              followedBy(kPhase1, {"List-Customer"}),
              "ZBT000E Customer List Failed: Received failed",
              kPhase1Volumes,
              kPhase1Attributes},
        // Phase 2's media list loses the connection.
        Fault{"connection_lost_in_phase2_media_list",
              {"--fault-close-after", "20:List-Media"},
              1,
              followedBy(kPhase1, {"List-Customer", "List-Media"}),
              "ZBT000E The session with the Spoolmark Server failed: Received failed",
              kPhase1Volumes,
              kPhase1Attributes},
        // An ordinary refusal of one request (the server's database write) is logged and the run
        // goes on through both phases. (The emulator stores the values before it answers with the
        // injected code.)
        Fault{"attribute_write_refused",
              {"--fault-return", "27:Put-Attribute"},
              0,
              followedBy(kPhase1, {"List-Customer", "List-Media", "List-Volume", "Get-Volume", "Update-Volume",
                                   "Get-Volume", "Update-Volume"}),
              "Description failed: Database Write operation failed",
              std::string(kPhase1Volumes) + "ACME LTO4 V00004 flags= target_repository=LIBR\n"
                                            "ACME LTO4 V00006 target_repository=LIBR\n",
              kPhase1Attributes}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
