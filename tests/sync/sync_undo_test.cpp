// ZEPH10IRM_Sync's journal and --undo against the emulator: a run of the demo inventory taken
// back leaves the catalogue as it was in every field the programs write; a volume changed by hand
// between the run and the undo is left alone and reported; a preview journals what a run would
// do, and an undo previews what it would restore.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>

#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/journal_files.h"

using namespace testsupport;

namespace {

std::string DemoCatalogue() { return sourcePath("examples/catalogue.json"); }

RunResult RunSync(const E2EServer& server, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"-d", sourcePath("examples/default.qxidef"), "-m", "5"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    RunOptions options;
    options.stdinText = readFile(sourcePath("examples/inventory.txt"));
    options.setEnv["TZ"] = "UTC";
    return server.runProgram("ZEPH10IRM_Sync", arguments, options);
}

RunResult Undo(const E2EServer& server, const std::string& journal, bool preview = false) {
    std::vector<std::string> arguments = {"--undo", journal};
    if (preview) arguments.push_back("-N");
    return server.runProgram("ZEPH10IRM_Sync", arguments);
}

size_t ChangeRequests(const E2EServer& server) {
    size_t n = 0;
    for (const std::string& f : server.requestFunctions())
        n += f == "Update-Volume" || f == "Add-Volume" || f == "Put-Attribute";
    return n;
}

std::string Key(const cJSON* line) {
    return jsonString(line, "customer") + "." + jsonString(line, "media") + "." + jsonString(line, "volume");
}

// "request customer.media.volume" of every line.
std::vector<std::string> Changes(const std::vector<Json>& lines) {
    std::vector<std::string> out;
    for (const Json& line : lines) out.push_back(jsonString(line.get(), "request") + " " + Key(line.get()));
    return out;
}


TEST(SyncUndo, TakesTheDemoRunBackAfterItsPreviewInEveryFieldTheProgramsWrite) {
    E2EServer server(DemoCatalogue());
    ASSERT_TRUE(server.ok());
    const RunResult sync = RunSync(server);
    ASSERT_EQ(0, sync.exitCode) << sync.err;
    const std::string journal = journalOfRun(sync);
    ASSERT_FALSE(journal.empty()) << sync.err;
    EXPECT_EQ(std::vector<std::string>{journal}, journalFiles(server.dir().path()));
    struct stat st {};
    ASSERT_EQ(0, lstat(journal.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 0777u);

    // Every line reads as JSON, tells the server's answer, and holds no secret of the logon.
    std::string error;
    const std::vector<Json> lines = readJournal(journal, &error);
    ASSERT_FALSE(lines.empty()) << error;
    std::set<std::string> added;
    for (const Json& line : lines) {
        ASSERT_TRUE(line);
        EXPECT_EQ("ZEPH10IRM_Sync", jsonString(line.get(), "program"));
        EXPECT_EQ("Request OK", jsonString(line.get(), "result"));
        EXPECT_FALSE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(line.get(), "preview")));
        if (jsonString(line.get(), "request") == "Add-Volume") added.insert(Key(line.get()));
    }
    EXPECT_EQ(ChangeRequests(server), lines.size()) << "one line per change the run sent";
    const std::string text = readFile(journal);
    for (const std::string secret : {std::string("spoolmark"), server.logon(), server.passwordFile()})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;

    // The preview of the undo sends nothing and journals what it would restore, marked as such.
    const size_t changesBefore = ChangeRequests(server);
    const RunResult preview = Undo(server, journal, true);
    EXPECT_EQ(0, preview.exitCode) << preview.err;
    EXPECT_EQ(changesBefore, ChangeRequests(server));
    EXPECT_NE(std::string::npos, preview.out.find("Undo Report")) << preview.out;
    const std::string previewJournal = journalOfRun(preview);
    ASSERT_NE(std::string::npos, previewJournal.find("-preview-journal.jsonl")) << preview.err;
    for (const Json& line : readJournal(previewJournal, &error))
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(line.get(), "preview")));

    const RunResult undo = Undo(server, journal);
    ASSERT_EQ(0, undo.exitCode) << undo.err;
    EXPECT_EQ(occurrences(preview.out, "would restore"), occurrences(undo.out, " restored ")) << preview.out << undo.out;
    EXPECT_EQ(added.size(), occurrences(undo.out, "added, stays")) << undo.out;
    for (const std::string& volume : added)
        EXPECT_TRUE(logContains(undo.err, "Volume (" + volume + ") was added by the run and stays")) << volume;
    // The undo journals its own writes: it can be taken back in turn.
    const std::string undoJournal = journalOfRun(undo);
    ASSERT_FALSE(undoJournal.empty()) << undo.err;
    EXPECT_EQ(occurrences(undo.out, " restored "), readJournal(undoJournal, &error).size()) << error;

    ASSERT_EQ(0, server.Stop());
    const Json saved = server.savedCatalogue();
    std::vector<std::string> addedNow;
    EXPECT_EQ(std::vector<std::string>{}, catalogueDifferences(CanonicalCatalogue(DemoCatalogue()), saved.get(), &addedNow));
    EXPECT_EQ(added, std::set<std::string>(addedNow.begin(), addedNow.end()));
}

TEST(SyncUndo, LeavesAVolumeChangedByHandSinceTheRunAndReportsTheConflict) {
    E2EServer server(DemoCatalogue());
    ASSERT_TRUE(server.ok());
    const RunResult sync = RunSync(server);
    ASSERT_EQ(0, sync.exitCode) << sync.err;
    const std::string journal = journalOfRun(sync);
    std::string error;
    const std::vector<Json> journalLines = readJournal(journal, &error);
    // A volume the run retargeted (phase 2 sends it to the library).
    std::string customer, media, volume;
    for (const Json& line : journalLines) {
        const cJSON* before = cJSON_GetObjectItemCaseSensitive(line.get(), "before");
        const cJSON* after = cJSON_GetObjectItemCaseSensitive(line.get(), "after");
        if (jsonString(line.get(), "request") == "Update-Volume" && jsonString(after, "target_repository") == "LIBR" &&
            jsonString(before, "target_repository") == "OFFS") {
            customer = jsonString(line.get(), "customer");
            media = jsonString(line.get(), "media");
            volume = jsonString(line.get(), "volume");
        }
    }
    ASSERT_FALSE(volume.empty()) << readFile(journal);
    ASSERT_TRUE(setTargetByHand(server, customer, media, volume, "HAND"));

    const RunResult undo = Undo(server, journal);
    EXPECT_EQ(2, undo.exitCode) << undo.err;
    const std::string identity = customer + "." + media + "." + volume;
    EXPECT_TRUE(logContains(undo.err, "Volume (" + identity + ") was changed since the run and is left as it is: "
                                      "target_repository is HAND, the run left LIBR"))
        << undo.err;
    bool reported = false;
    for (const std::string& row : lines(undo.out))
        reported |= row.find(identity) != std::string::npos && row.find("conflict") != std::string::npos;
    EXPECT_TRUE(reported) << undo.out;

    // Everything else is back; that volume keeps the hand's change.
    ASSERT_EQ(0, server.Stop());
    const Json saved = server.savedCatalogue();
    const std::vector<std::string> differences =
        catalogueDifferences(CanonicalCatalogue(DemoCatalogue()), saved.get(), nullptr);
    std::string told;
    for (const std::string& d : differences) told += d + "\n";
    ASSERT_EQ(1u, differences.size()) << told;
    EXPECT_NE(std::string::npos, differences[0].find("volume " + identity + " was")) << told;
    EXPECT_EQ("HAND", jsonString(findVolume(saved.get(), customer, media, volume), "target_repository"));
}

// A journal the undo cannot trust changes nothing and ends with 1.
TEST(SyncUndo, RefusesAJournalThatIsNoRunOfThisProgram) {
    E2EServer server(DemoCatalogue());
    ASSERT_TRUE(server.ok());
    const RunResult preview = RunSync(server, {"-N"});
    ASSERT_EQ(0, preview.exitCode) << preview.err;
    const std::string previewJournal = journalOfRun(preview);
    ASSERT_NE(std::string::npos, previewJournal.find("-preview-journal.jsonl")) << preview.err;
    const RunResult sync = RunSync(server);
    ASSERT_EQ(0, sync.exitCode) << sync.err;
    const std::string journal = journalOfRun(sync);
    // The preview journalled the changes the run then made, in the same order.
    std::string error;
    EXPECT_EQ(Changes(readJournal(journal, &error)), Changes(readJournal(previewJournal, &error)));

    const std::string text = readFile(journal);
    const std::string firstLine = text.substr(0, text.find('\n') + 1);
    const std::string sendLine = std::regex_replace(firstLine, std::regex("ZEPH10IRM_Sync"), "ZEPH10IRM_Send");
    struct Case {
        const char* name;
        std::string contents;  // empty: the file is not there
        const char* log;
    };
    const std::vector<Case> cases = {
        {"preview", readFile(previewJournal), "is the journal of a preview, whose changes were never made"},
        {"send", sendLine, "is a journal of ZEPH10IRM_Send, not of ZEPH10IRM_Sync"},
        {"cut_within", firstLine.substr(0, firstLine.size() / 2) + "\n" + text, "is not a journal line"},
        {"missing", "", "cannot be read"},
    };
    for (const Case& c : cases) {
        const std::string path = server.dir().file(std::string(c.name) + ".jsonl");
        if (!c.contents.empty()) writeFile(path, c.contents);
        const size_t changes = ChangeRequests(server);
        const RunResult undo = Undo(server, path);
        EXPECT_EQ(1, undo.exitCode) << c.name << undo.err;
        EXPECT_TRUE(logContains(undo.err, c.log)) << c.name << undo.err;
        EXPECT_EQ(changes, ChangeRequests(server)) << c.name;
    }
}

// The undo's own journal takes the undo back: the catalogue is then as the run left it, which a
// run of the same inventory finds in line (it changes nothing and writes no journal).
TEST(SyncUndo, AnUndoIsTakenBackByItsOwnJournal) {
    E2EServer server(DemoCatalogue());
    ASSERT_TRUE(server.ok());
    const RunResult sync = RunSync(server);
    ASSERT_EQ(0, sync.exitCode) << sync.err;
    const RunResult undo = Undo(server, journalOfRun(sync));
    ASSERT_EQ(0, undo.exitCode) << undo.err;
    const RunResult redo = Undo(server, journalOfRun(undo));
    ASSERT_EQ(0, redo.exitCode) << redo.err;
    EXPECT_EQ(occurrences(undo.out, " restored "), occurrences(redo.out, " restored ")) << undo.out << redo.out;
    const RunResult again = RunSync(server);
    ASSERT_EQ(0, again.exitCode) << again.err;
    EXPECT_EQ("", journalOfRun(again)) << again.err;
}

// A run stopped while it wrote its last line (a crash, a full disk) left the lines before whole:
// those are taken back, and the log says that the last one is not.
TEST(SyncUndo, AJournalCutWithinItsLastLineIsTakenBackToThatLine) {
    E2EServer server(DemoCatalogue());
    ASSERT_TRUE(server.ok());
    const RunResult sync = RunSync(server);
    ASSERT_EQ(0, sync.exitCode) << sync.err;
    const std::string text = readFile(journalOfRun(sync));
    const std::string cut = server.dir().file("cut.jsonl");
    writeFile(cut, text + text.substr(0, text.find('\n') / 2));
    const RunResult undo = Undo(server, cut);
    EXPECT_EQ(0, undo.exitCode) << undo.err;
    EXPECT_TRUE(logContains(undo.err, "W The last line of " + cut + " is incomplete")) << undo.err;
    EXPECT_TRUE(logContains(undo.err, "Taking back the " + std::to_string(occurrences(text, "\n")) + " change(s)"))
        << undo.err;
}

TEST(SyncUndo, ARunThatChangesNothingWritesNoJournal) {
    E2EServer server(DemoCatalogue());
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(0, RunSync(server).exitCode);
    const size_t journals = journalFiles(server.dir().path()).size();
    // The same inventory again: the catalogue is already in line with it.
    const RunResult again = RunSync(server);
    ASSERT_EQ(0, again.exitCode) << again.err;
    EXPECT_EQ("", journalOfRun(again)) << again.err;
    EXPECT_EQ(journals, journalFiles(server.dir().path()).size());
}

}  // namespace
