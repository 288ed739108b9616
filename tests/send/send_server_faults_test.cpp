// ZEPH10IRM_Send when the server fails part way through the walk. A failure of the session (the
// connection lost, a malformed reply, no reply in time, the logon no longer known) or of the
// server (a list, read or change answered with a code of the failure class: a failed list is no
// empty list) ends the run with return code 1, never 100, and marks nothing the file does not
// carry. A refused mark leaves the volume in the file, unmarked, and the run ends with 2; an
// answer about one volume keeps the run going; 58 is a success. Each row runs the program against
// the emulator with one injected fault and checks the return code, every request the emulator
// received, the file written and the catalogue it saved.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "send_cases.h"
#include "support/catalogue_changes.h"
#include "support/child_wait.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

using sendtest::Catalogue;
using sendtest::kFirstMediaListed;

// The first media's sections as the default run writes them.
const char* kFirstMediaOutput =
    "StartHeaderText~P~70000~LTO4~EndHeaderText\n"
    "BIGS01           123456 \n"
    "OVER01           00004 \n"
    "OVRQ01           00011 \n"
    "PICK01           00005 A description that runs well past the fifty charac\n"
    "StartfooterText~P~70000~LTO4~EndFooterText\n"
    "StartHeaderText~D~70000~LTO4~EndHeaderText\n"
    "AUDT01           00009 \n"
    "DIST01           00017 Weekly\n"
    "StartfooterText~D~70000~LTO4~EndFooterText\n";

struct Fault {
    const char* name;
    std::vector<std::string> simArguments;  // the injected fault
    int rc;                                 // the program's return code
    std::vector<std::string> requests;      // every request the emulator received, in order
    const char* output;                     // the whole transmission file; "{default}": the default run's
    const char* message;                    // a log line (time removed) that must appear
    const char* volumes;                    // expected-volumes lines (catalogue_changes.h); "" = unchanged
    std::map<std::string, std::string> environment = {};  // set for the program
    const char* alsoMessage = nullptr;                     // a second log line that must appear
};

void PrintTo(const Fault& c, std::ostream* out) { *out << c.name; }

// The environment of a row on the default case's day (a Tuesday): the file it is compared with
// lists the overdue volume a Monday leaves out.
std::map<std::string, std::string> OnTheDefaultCasesDay(std::map<std::string, std::string> environment) {
    environment.emplace("TZ", "UTC");
    environment.emplace("ZEPHTESTNOW", "1736251200");
    return environment;
}

class SendServerFaults : public ::testing::TestWithParam<Fault> {};

// Send run with `arguments` against the row's emulator, on the default case's day: the row's
// return code, and a failed run ends with the end-of-run lines (and the notification a scheduler
// relies on).
RunResult RunRow(E2EServer& server, const Fault& f, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.setEnv = OnTheDefaultCasesDay(f.environment);
    RunResult run = server.runProgram("ZEPH10IRM_Send", arguments, options);
    EXPECT_EQ(f.rc, run.exitCode) << run.err;
    if (f.rc == 1 || f.rc == 2) {
        EXPECT_NE(std::string::npos, run.err.find("Program ended with RC=" + std::to_string(f.rc))) << run.err;
    }
    return run;
}

TEST_P(SendServerFaults, StopOnFailuresAndMarkOnlyWhatWasWritten) {
    const Fault& f = GetParam();
    E2EServer server(Catalogue(), false, f.simArguments);
    ASSERT_TRUE(WaitUntilServing(server));
    const RunResult run = RunRow(server, f, {});
    const std::string output = std::string(f.output) == "{default}"
                                   ? readFile(sourcePath("tests/send/cases/default/expected-stdout"))
                                   : std::string(f.output);
    EXPECT_EQ(output, run.out);
    EXPECT_TRUE(logContains(run.err, f.message)) << "missing: " << f.message << "\n" << run.err;
    if (f.alsoMessage) {
        EXPECT_TRUE(logContains(run.err, f.alsoMessage)) << "missing: " << f.alsoMessage << "\n" << run.err;
    }
    // Logon and ID-Server are never faulted; the request log holds everything after them.
    EXPECT_EQ(f.requests, server.requestFunctions());

    TempDir dir;
    writeFile(dir.file("expected-volumes"), f.volumes);
    Json saved = server.savedCatalogue();
    for (const std::string& problem : CatalogueChanges(CanonicalCatalogue(Catalogue()), saved.get(),
                                                       dir.file("expected-volumes"), ""))
        ADD_FAILURE() << problem;
}

// The volumes whose flags gained "r" (marked requested), as "VOLUME-ID".
std::vector<std::string> MarkedVolumes(const cJSON* original, const cJSON* saved) {
    std::vector<std::string> marked;
    const cJSON* volume = nullptr;
    cJSON_ArrayForEach(volume, cJSON_GetObjectItem(saved, "volumes")) {
        if (jsonString(volume, "flags").find('r') == std::string::npos) continue;
        const cJSON* before = findVolume(original, jsonString(volume, "customer_id"), jsonString(volume, "media_id"),
                                         jsonString(volume, "volume_id"));
        if (before && jsonString(before, "flags").find('r') != std::string::npos) continue;
        marked.push_back(jsonString(volume, "volume_id"));
    }
    return marked;
}

// The same rows with four sessions, the media walked at once. The return code is the single
// session's; a run that failed wrote a part of the file the default run writes, whole sections
// of it, and marked no volume the file does not carry (it may have marked fewer than one
// session: media walked at once with the one that failed are not written, and after a failure
// nothing is marked); a run that did not fail wrote the whole file and marked as many volumes.
TEST_P(SendServerFaults, FourSessionsKeepTheGuarantees) {
    const Fault& f = GetParam();
    E2EServer server(Catalogue(), false, f.simArguments);
    ASSERT_TRUE(WaitUntilServing(server));
    const RunResult run = RunRow(server, f, {"-j", "4"});
    const std::string whole = readFile(sourcePath("tests/send/cases/default/expected-stdout"));
    Json saved = server.savedCatalogue();
    ASSERT_TRUE(saved);
    const std::vector<std::string> marked = MarkedVolumes(CanonicalCatalogue(Catalogue()), saved.get());
    for (const std::string& volume : marked)
        EXPECT_NE(std::string::npos, run.out.find("\n" + volume + " ")) << volume << " marked, not in the file\n" << run.out;
    if (f.rc == 1) {
        EXPECT_EQ(0u, whole.compare(0, run.out.size(), run.out)) << run.out;
        EXPECT_TRUE(run.out.empty() || run.out.size() == whole.size() ||
                    run.out.compare(run.out.size() - 14, 14, "EndFooterText\n") == 0)
            << run.out;
        EXPECT_TRUE(logContains(run.err, "ZBT000E ")) << run.err;
    } else {
        EXPECT_EQ(whole, run.out);
        size_t expectedMarks = 0;
        for (const std::string& line : lines(f.volumes))
            if (line.find("flags=") != std::string::npos && line.substr(line.find("flags=")).find('r') != std::string::npos)
                ++expectedMarks;
        EXPECT_EQ(expectedMarks, marked.size()) << run.err;
    }
}

// Ctrl-C while four sessions mark volumes, each mark answered slowly, ends the whole run at once
// with 130; the file holds whole sections of the default run's from its start (all of them when
// the walks were done before the marks), and every volume marked before the end is in it.
TEST(SendSessionsInterrupt, ControlCEndsEverySessionAndMarksOnlyWhatWasWritten) {
    E2EServer server(Catalogue(), false, {"--delay-ms", "3000:Update-Volume"});
    ASSERT_TRUE(WaitUntilServing(server));
    const std::string file = server.dir().file("request.txt");
    const InterruptedRun r = InterruptOnceLogged({binPath("ZEPH10IRM_Send"), "-S", server.logon(), "-j", "4"}, "", file,
                                                 OnTheDefaultCasesDay({}), "updated OK");
    ASSERT_TRUE(r.reached) << r.log;
    EXPECT_EQ(130, r.code) << r.log;
    EXPECT_LT(r.took, std::chrono::seconds(2));  // the next mark's reply was 3 s away
    EXPECT_NE(std::string::npos, r.log.find("Control-C Entered Program Terminating")) << r.log;

    const std::string out = readFile(file);
    const std::string whole = readFile(sourcePath("tests/send/cases/default/expected-stdout"));
    ASSERT_GE(out.size(), 14u);  // a mark comes only after its media's sections
    EXPECT_EQ(0u, whole.compare(0, out.size(), out)) << out;
    EXPECT_EQ(0u, out.compare(out.size() - 14, 14, "EndFooterText\n")) << out;
    Json saved = server.savedCatalogue();
    ASSERT_TRUE(saved);
    const std::vector<std::string> marked = MarkedVolumes(CanonicalCatalogue(Catalogue()), saved.get());
    EXPECT_FALSE(marked.empty());
    for (const std::string& volume : marked)
        EXPECT_NE(std::string::npos, out.find("\n" + volume + " ")) << volume << " marked, not in the file\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SendServerFaults,
    ::testing::Values(
        // The customer list breaks off: nothing is listed, nothing written, rc 1 (not 100).
        Fault{"connection_lost_in_customer_list",
              {"--fault-close-after", "20:List-Customer"},
              1,
              {"Logon", "ID-Server", "List-Customer"},
              "",
              "ZBT000E Customer List Failed: Received failed",
              ""},
        // A malformed volume list must not pass for an empty one, nor end only this customer.
        Fault{"malformed_volume_list",
              {"--fault-frame-length", "43:List-Volume"},
              1,
              {"Logon", "ID-Server", "List-Customer", "List-Media", "List-Volume"},
              "",
              "ZBT000E The session with the Spoolmark Server failed: Received failed",
              ""},
        // The description lookup loses the connection: the media's lists rest on a failed lookup
        // and are not written.
        Fault{"connection_lost_in_attribute_list",
              {"--fault-close-after", "30:List-Attributes"},
              1,
              {"Logon", "ID-Server", "List-Customer", "List-Media", "List-Volume", "List-Repository",
               "Get-AttributeType", "List-Attributes"},
              "",
              "ZBT000E Cache Refresh failed: Received failed",
              ""},
        // The server answers the description lookup later than the client waits: the first
        // media's lists are not written, and what was not written is not marked.
        Fault{"no_reply_in_time_to_attribute_list",
              {"--delay-ms", "2500:List-Attributes"},
              1,
              kFirstMediaListed,
              "",
              "ZBT000E No reply from the server within 1 seconds",
              "",
              {{"ZEPHSERVERTIMEOUT", "1"}}},
        // The server no longer holds the logon when the repositories are asked for.
        Fault{"logon_lost_at_repository_list",
              {"--fault-return", "28:List-Repository"},
              1,
              {"Logon", "ID-Server", "List-Customer", "List-Media", "List-Volume", "List-Repository"},
              "",
              "ZBT000E The session with the Spoolmark Server failed: Operation was denied as no logon has been "
              "performed",
              ""},
        // The first mark loses the connection: the first media's file is written (it was flushed
        // before any mark), nothing is marked, nothing more is asked for.
        Fault{"connection_lost_at_first_mark",
              {"--fault-close-after", "10:Get-Volume"},
              1,
              followedBy(kFirstMediaListed, {"Get-Volume"}),
              kFirstMediaOutput,
              "ZBT000E Read of Volume failed (ACME.LTO4.AUDT01): Received failed",
              ""},
        // The server answers the first update with a garbled frame: the volumes before it that
        // were written and marked stay marked; the walk ends there.
        Fault{"malformed_update_reply",
              {"--fault-frame-length", "43:Update-Volume"},
              1,
              followedBy(kFirstMediaListed, {"Get-Volume", "Update-Volume"}),
              kFirstMediaOutput,
              "ZBT000E Volume (ACME.LTO4.AUDT01) update failed: Received failed",
              // The emulator applied the update before its reply was garbled.
              "ACME LTO4 AUDT01 flags=Oar\n"},
        // The server cannot open its database for the customer list: nothing is listed, nothing
        // written, and the run fails (not 100, which a scheduler takes for "nothing to do").
        Fault{"database_open_failed_at_customer_list",
              {"--fault-return", "56:List-Customer"},
              1,
              {"Logon", "ID-Server", "List-Customer"},
              "",
              "ZBT000E The Spoolmark Server failed List-Customer: Database Open Failed (56); the run stopped there",
              ""},
        // The first media list fails at the server: nothing written, nothing marked.
        Fault{"database_read_failed_at_first_media_list",
              {"--fault-return", "44:List-Media:1"},
              1,
              {"Logon", "ID-Server", "List-Customer", "List-Media"},
              "",
              "ZBT000E The Spoolmark Server failed List-Media: Database Read Failed (44); the run stopped there",
              ""},
        // The first volume list fails at the server: the walk does not go on to the other media.
        Fault{"out_of_memory_at_first_volume_list",
              {"--fault-return", "75:List-Volume:1"},
              1,
              {"Logon", "ID-Server", "List-Customer", "List-Media", "List-Volume"},
              "",
              "ZBT000E The Spoolmark Server failed List-Volume: Server out of memory (75); the run stopped there",
              ""},
        // A code that would refuse a change fails a read: the second media's volume list. The first
        // media's file is written and its volumes marked; nothing after.
        Fault{"refusal_code_at_second_volume_list",
              {"--fault-return", "40:List-Volume:2"},
              1,
              followedBy(kFirstMediaListed, {"Get-Volume", "Update-Volume", "Get-Volume", "Update-Volume", "Get-Volume",
                                             "Update-Volume", "Get-Volume", "Update-Volume", "Get-Volume",
                                             "Update-Volume", "List-Volume"}),
              kFirstMediaOutput,
              "ZBT000E The Spoolmark Server failed List-Volume: Security does not allow this operation (40); the run "
              "stopped there",
              "ACME LTO4 AUDT01 flags=Oar\n"
              "ACME LTO4 BIGS01 flags=Mr\n"
              "ACME LTO4 DIST01 flags=MUr\n"
              "ACME LTO4 OVER01 flags=or\n"
              "ACME LTO4 PICK01 flags=Mr\n"},
        // The repositories cannot be listed: which list a volume belongs on is not known.
        Fault{"cursor_failed_at_repository_list",
              {"--fault-return", "57:List-Repository"},
              1,
              {"Logon", "ID-Server", "List-Customer", "List-Media", "List-Volume", "List-Repository"},
              "",
              "ZBT000E The Spoolmark Server failed List-Repository: Database Cursor Failed (57); the run stopped there",
              ""},
        // The descriptions cannot be listed: the lines would lose them.
        Fault{"database_read_failed_at_attribute_list",
              {"--fault-return", "44:List-Attributes"},
              1,
              kFirstMediaListed,
              "",
              "ZBT000E The Spoolmark Server failed List-Attributes: Database Read Failed (44); the run stopped there",
              ""},
        // The read before the first mark fails at the server: the first media's file stands,
        // nothing is marked, nothing more is asked for.
        Fault{"database_read_failed_at_first_mark",
              {"--fault-return", "44:Get-Volume:1"},
              1,
              followedBy(kFirstMediaListed, {"Get-Volume"}),
              kFirstMediaOutput,
              "ZBT000E The Spoolmark Server failed Get-Volume: Database Read Failed (44); the run stopped there",
              ""},
        // The server cannot write the first mark: a failure of the server, the run stops.
        Fault{"database_write_failed_at_first_mark",
              {"--fault-return", "27:Update-Volume:1"},
              1,
              followedBy(kFirstMediaListed, {"Get-Volume", "Update-Volume"}),
              kFirstMediaOutput,
              "ZBT000E The Spoolmark Server failed Update-Volume: Database Write operation failed (27); the run "
              "stopped there",
              ""},
        // The first mark is refused (the volume is move-locked): the volume stays in the file, the
        // log says it will be asked for again, the rest is marked, and the run ends with 2.
        Fault{"first_mark_refused",
              {"--fault-return", "83:Update-Volume:1"},
              2,
              lines(readFile(sourcePath("tests/send/cases/default/expected-requests"))),
              "{default}",
              "ZBT000W Volume (ACME.LTO4.AUDT01) is in the file but was not marked requested: the next run asks for it "
              "again",
              "ACME LTO4 BIGS01 flags=Mr\n"
              "ACME LTO4 DIST01 flags=MUr\n"
              "ACME LTO4 OVER01 flags=or\n"
              "ACME LTO4 PICK01 flags=Mr\n"
              "ACME LTO6 L6DST1 flags=Mr\n"
              "BETA LTO4 BPICK1 flags=Mr\n",
              {},
              "ZBT000W ZEPH10IRM_Send finished, but the server refused 1 changes"},
        // "Update OK, but marked for followup" is a success: every volume is marked, the run ends with 0.
        Fault{"marks_applied_for_followup",
              {"--fault-return", "58:Update-Volume"},
              0,
              lines(readFile(sourcePath("tests/send/cases/default/expected-requests"))),
              "{default}",
              "ZBT000N Volume (ACME.LTO4.AUDT01) updated OK",
              "ACME LTO4 AUDT01 flags=Oar\n"
              "ACME LTO4 BIGS01 flags=Mr\n"
              "ACME LTO4 DIST01 flags=MUr\n"
              "ACME LTO4 OVER01 flags=or\n"
              "ACME LTO4 PICK01 flags=Mr\n"
              "ACME LTO6 L6DST1 flags=Mr\n"
              "BETA LTO4 BPICK1 flags=Mr\n"},
        // An ordinary answer about one volume: the mark fails, the run goes on to its end; the
        // volume is asked for again next time.
        Fault{"volume_unknown_when_marking",
              {"--fault-return", "4:Get-Volume"},
              0,
              followedBy(kFirstMediaListed,
                         {"Get-Volume", "Get-Volume", "Get-Volume", "Get-Volume", "Get-Volume", "List-Volume",
                          "List-Repository", "List-Attributes", "Get-Volume", "List-Media", "List-Volume",
                          "List-Repository", "Get-AttributeType", "List-Attributes", "Get-Volume"}),
              "{default}",
              "ZBT000E Read of Volume failed (ACME.LTO4.AUDT01): Unknown Volume-ID",
              ""}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
