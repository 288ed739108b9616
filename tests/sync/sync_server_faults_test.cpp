// ZEPH10IRM_Sync when the server fails part way. A failure of the session (the connection lost, a
// malformed reply, no reply in time, the logon no longer known) or of the server (a list, read or
// change answered with a code of the failure class) ends the run with return code 1; after one in
// phase 1 no volume is returned to the library, since the inventory was not brought in whole. A
// refused change is logged, the run goes on and ends with 2; an answer about the item asked for
// (unknown media) keeps the run going as the item's outcome; a success of another kind (17) is a
// success. Each row runs the two-phase case with one injected fault and checks the return code,
// every request the emulator received and the catalogue it saved.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/sync/cases"); }

const std::vector<std::string> kPhase1 = {"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume",
                                          "List-Attributes", "Put-Attribute", "Get-Volume", "Update-Volume",
                                          "Put-Attribute", "Add-Volume", "Get-Volume",
                                          "Update-Volume", "Add-Volume", "Get-Volume", "Update-Volume",
                                          "List-Attributes", "Put-Attribute"};

// Phase 2: the walk that counts what it would return, then the walk that returns V00004 and V00006.
const std::vector<std::string> kPhase2 = {"List-Customer", "List-Media",    "List-Volume", "List-Customer",
                                          "List-Media",    "List-Volume",   "Get-Volume",  "Update-Volume",
                                          "Get-Volume",    "Update-Volume"};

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
// What phase 2 changes: the two offsite volumes the inventory no longer lists go to the library.
const char* kPhase2Volumes =
    "ACME LTO4 V00004 flags= target_repository=LIBR\n"
    "ACME LTO4 V00006 target_repository=LIBR\n";

struct Fault {
    const char* name;
    std::vector<std::string> simArguments;  // the injected fault
    int rc;
    std::vector<std::string> requests;      // every request the emulator received, in order
    const char* message;                    // a log line (time removed) that must appear
    std::string volumes;                    // expected-volumes lines; "" = unchanged
    std::string attributes;                 // expected-attributes lines; "" = unchanged
    std::map<std::string, std::string> environment = {};  // set for the program besides TZ and the format
    const char* minimum = "5";  // -m: the inventory names 5 volumes
};

void PrintTo(const Fault& c, std::ostream* out) { *out << c.name; }

class SyncServerFaults : public ::testing::TestWithParam<Fault> {};

// Runs the row with `sessions` sessions (-j) and checks what a single session's run guarantees.
void RunFault(const Fault& f, unsigned sessions) {
    const std::string caseDir = CasesDir() + "/two-phases";
    E2EServer server(CasesDir() + "/catalogue.json", false, f.simArguments);
    ASSERT_TRUE(WaitUntilServing(server));
    RunOptions options;
    options.stdinText = readFile(caseDir + "/stdin");
    options.setEnv = f.environment;
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHREPORTFORMAT"] = "CSV";
    RunResult run = server.runProgram("ZEPH10IRM_Sync",
                                      {"-d", CasesDir() + "/inventory.qxidef", "-V", "ACME.*.*", "-A", "5", "-m",
                                       f.minimum, "-j", std::to_string(sessions)},
                                      options);
    EXPECT_EQ(f.rc, run.exitCode) << run.err;
    // A failed run ends with the end-of-run lines (and the notification a scheduler relies on).
    if (f.rc != 0) {
        EXPECT_NE(std::string::npos, run.err.find("Program ended with RC=" + std::to_string(f.rc))) << run.err;
    }
    EXPECT_TRUE(logContains(run.err, f.message)) << "missing: " << f.message << "\n" << run.err;
    // The case names one customer and media: its lines go out on one session, in order, and
    // the other sessions only log on. After a failure no session sends anything new.
    std::vector<std::string> requests;
    for (unsigned i = 1; i < sessions; ++i) requests.insert(requests.end(), {"Logon", "ID-Server"});
    requests.insert(requests.end(), f.requests.begin(), f.requests.end());
    EXPECT_EQ(requests, server.requestFunctions());

    TempDir dir;
    writeFile(dir.file("expected-volumes"), f.volumes);
    writeFile(dir.file("expected-attributes"), f.attributes);
    Json saved = server.savedCatalogue();
    for (const std::string& problem :
         CatalogueChanges(CanonicalCatalogue(CasesDir() + "/catalogue.json"), saved.get(),
                          dir.file("expected-volumes"), dir.file("expected-attributes")))
        ADD_FAILURE() << problem;
}

TEST_P(SyncServerFaults, StopOnFailuresGoOnAfterRefusals) { RunFault(GetParam(), 1); }

// The same rows with four sessions: the same return code, messages, requests and catalogue.
TEST_P(SyncServerFaults, FourSessionsEndAsOne) { RunFault(GetParam(), 4); }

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
        // The read of V00002 just before its update (the journal's before-image) loses the
        // connection: nothing is changed, phase 1 ends there and phase 2 does not run.
        Fault{"connection_lost_at_the_read_before_an_update_in_phase1",
              {"--fault-close-after", "10:Get-Volume"},
              1,
              {"Logon", "ID-Server", "List-Volume", "Get-Volume"},
              "ZBT000E The session with the Spoolmark Server failed: Received failed",
              "",
              ""},
        // The re-read of an added volume loses the logon: what was done stays done, the rest of
        // the inventory is not reached, and phase 2 does not run.
        Fault{"logon_lost_at_reread_in_phase1",
              {"--fault-return", "28:Get-Volume:3"},
              1,
              {"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume", "List-Attributes",
               "Put-Attribute", "Get-Volume", "Update-Volume", "Put-Attribute", "Add-Volume",
               "Get-Volume"},
              "ZBT000E The session with the Spoolmark Server failed: Operation was denied as no logon has been "
              "performed",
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
              {"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume", "List-Attributes",
               "Put-Attribute", "Get-Volume", "Update-Volume", "Put-Attribute", "Add-Volume"},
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
              {"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume"},
              "ZBT000E The session with the Spoolmark Server failed: Operation was denied as no logon has been "
              "performed",
              "",
              ""},
        // Phase 1's first volume list fails at the server: that is no empty media. Nothing is
        // added or changed (the volumes it holds would have been taken for unknown), no phase 2.
        Fault{"database_read_failed_at_phase1_volume_list",
              {"--fault-return", "44:List-Volume:1"},
              1,
              {"Logon", "ID-Server", "List-Volume"},
              "ZBT000E The Spoolmark Server failed List-Volume: Database Read Failed (44); the run stopped there",
              "",
              ""},
        // The re-read of the first added volume fails at the server: the add stands, nothing after it.
        // (The first two reads are those of V00002 and V00003 before their updates.)
        Fault{"database_read_failed_at_reread_in_phase1",
              {"--fault-return", "44:Get-Volume:3"},
              1,
              {"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume", "List-Attributes",
               "Put-Attribute", "Get-Volume", "Update-Volume", "Put-Attribute", "Add-Volume",
               "Get-Volume"},
              "ZBT000E The Spoolmark Server failed Get-Volume: Database Read Failed (44); the run stopped there",
              "ACME LTO4 V00002 flags=DN target_repository=OFFS next_move_date=2025-04-01\n"
              "ACME LTO4 V00003 flags= next_move_date=2025-05-01\n"
              "ACME LTO4 NEW001 flags= target_repository=LIBR current_repository=LIBR third_repository=LIBR "
              "target_slot=0 next_move_date=0\n",
              "ACME LTO4 V00002 0 Weekly\n"
              "ACME LTO4 V00003 0 \n"},
        // The first update is refused (the volume is move-locked): the rest of the inventory and
        // phase 2 go on; the run ends with 2 and says how many changes were refused. V00002 keeps
        // its location and move date; its description was written.
        Fault{"update_refused_in_phase1",
              {"--fault-return", "83:Update-Volume:1"},
              2,
              followedBy(kPhase1, kPhase2),
              "ZBT000W ZEPH10IRM_Sync finished, but the server refused 1 changes",
              std::string("ACME LTO4 V00002 flags=N\n") +
                  "ACME LTO4 V00003 flags= next_move_date=2025-05-01\n"
                  "ACME LTO4 NEW001 flags= target_repository=OFFS current_repository=LIBR third_repository=LIBR "
                  "target_slot=0 next_move_date=0\n"
                  "ACME LTO4 X-0C371826 flags=DN target_repository=OFFS current_repository=LIBR "
                  "third_repository=LIBR next_move_date=2025-07-01\n" +
                  kPhase2Volumes,
              kPhase1Attributes},
        // The first add is refused: NEW001 is not on the server and does not count toward -m (4
        // volumes are left; with -m 5 the run would stop before phase 2).
        Fault{"add_refused_in_phase1",
              {"--fault-return", "81:Add-Volume:1"},
              2,
              followedBy({"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume", "List-Attributes",
                          "Put-Attribute", "Get-Volume", "Update-Volume", "Put-Attribute",
                          "Add-Volume", "Add-Volume", "Get-Volume", "Update-Volume", "List-Attributes",
                          "Put-Attribute"},
                         kPhase2),
              "ZBT000W 1 inventory line(s) did not resolve to a volume of the server",
              std::string("ACME LTO4 V00002 flags=DN target_repository=OFFS next_move_date=2025-04-01\n"
                          "ACME LTO4 V00003 flags= next_move_date=2025-05-01\n"
                          "ACME LTO4 X-0C371826 flags=DN target_repository=OFFS current_repository=LIBR "
                          "third_repository=LIBR next_move_date=2025-07-01\n") +
                  kPhase2Volumes,
              kPhase1Attributes,
              {},
              "4"},
        // An answer about the volume asked for (its media unknown): the line does not resolve, the
        // run goes on and, nothing having been refused, ends with 0.
        Fault{"media_unknown_at_add_in_phase1",
              {"--fault-return", "3:Add-Volume:1"},
              0,
              followedBy({"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume", "List-Attributes",
                          "Put-Attribute", "Get-Volume", "Update-Volume", "Put-Attribute",
                          "Add-Volume", "Add-Volume", "Get-Volume", "Update-Volume", "List-Attributes",
                          "Put-Attribute"},
                         kPhase2),
              "ZBT000N Volume add failed: Unknown Media-ID",
              std::string("ACME LTO4 V00002 flags=DN target_repository=OFFS next_move_date=2025-04-01\n"
                          "ACME LTO4 V00003 flags= next_move_date=2025-05-01\n"
                          "ACME LTO4 X-0C371826 flags=DN target_repository=OFFS current_repository=LIBR "
                          "third_repository=LIBR next_move_date=2025-07-01\n") +
                  kPhase2Volumes,
              kPhase1Attributes,
              {},
              "4"},
        // "No update as data has not changed" is a success: no failure is told, the run ends with 0.
        Fault{"nothing_to_change_at_updates",
              {"--fault-return", "17:Update-Volume"},
              0,
              followedBy(kPhase1, kPhase2),
              "ZBT000N Volume (ACME.LTO4.V00006) updated OK",
              std::string(kPhase1Volumes) + kPhase2Volumes,
              kPhase1Attributes},
        // Phase 2's media list fails at the server: phase 1's work stands, no volume is returned.
        Fault{"cursor_failed_in_phase2_media_list",
              {"--fault-return", "57:List-Media"},
              1,
              followedBy(kPhase1, {"List-Customer", "List-Media"}),
              "ZBT000E The Spoolmark Server failed List-Media: Database Cursor Failed (57); the run stopped there",
              kPhase1Volumes,
              kPhase1Attributes},
        // Phase 2's first return is refused: the other goes on, the run ends with 2.
        Fault{"return_refused_in_phase2",
              {"--fault-return", "83:Update-Volume:5"},
              2,
              followedBy(kPhase1, kPhase2),
              "ZBT000E Volume (ACME.LTO4.V00004) update failed: Move failed. Volume is in a Move-Lock status",
              std::string(kPhase1Volumes) + "ACME LTO4 V00006 target_repository=LIBR\n",
              kPhase1Attributes},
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
        // The server's database cannot write the first description: a failure of the server, not
        // a refusal of this one value. Phase 1 stops there, no phase 2; the update before it stands.
        Fault{"database_write_failed_at_attribute",
              {"--fault-return", "27:Put-Attribute"},
              1,
              {"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume", "List-Attributes",
               "Put-Attribute"},
              "ZBT000E The Spoolmark Server failed Put-Attribute: Database Write operation failed (27); the run "
              "stopped there",
              "ACME LTO4 V00002 flags=D target_repository=OFFS next_move_date=2025-04-01\n",
              ""}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
