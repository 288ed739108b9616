// Faults met by a journal and an undo: the session lost in the middle of an undo (the run ends
// with 1, and the undo's own journal lists what was restored, which the catalogue holds), and a
// journal that cannot be created (the run changes nothing).
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/journal_files.h"

using namespace testsupport;

namespace {

RunResult RunSync(const E2EServer& server, RunOptions options = {}) {
    options.stdinText = readFile(sourcePath("examples/inventory.txt"));
    options.setEnv["TZ"] = "UTC";
    return server.runProgram("ZEPH10IRM_Sync", {"-d", sourcePath("examples/default.qxidef"), "-m", "5"}, options);
}

TEST(UndoSessionFaults, ASessionLostDuringTheUndoEndsWith1AndItsJournalListsWhatWasRestored) {
    // The run on one emulator; the undo on a second that starts from the catalogue the first saved
    // and drops the logon at the undo's third update.
    E2EServer first(sourcePath("examples/catalogue.json"));
    ASSERT_TRUE(first.ok());
    const RunResult sync = RunSync(first);
    ASSERT_EQ(0, sync.exitCode) << sync.err;
    const std::string journal = journalOfRun(sync);
    ASSERT_EQ(0, first.Stop());
    E2EServer second(first.savedCataloguePath(), false, {"--fault-return", "28:Update-Volume:3"});
    ASSERT_TRUE(second.ok());

    const RunResult undo = second.runProgram("ZEPH10IRM_Sync", {"--undo", journal});
    EXPECT_EQ(1, undo.exitCode) << undo.err;
    EXPECT_TRUE(logContains(undo.err, "The undo stopped with the session")) << undo.err;
    const std::string undoJournal = journalOfRun(undo);
    ASSERT_FALSE(undoJournal.empty()) << undo.err;
    std::string error;
    const std::vector<Json> lines = readJournal(undoJournal, &error);
    ASSERT_FALSE(lines.empty()) << error;
    // What was restored (rc 0), then the update the server never carried out, told with its code.
    size_t restored = 0;
    for (const Json& line : lines) restored += cJSON_GetObjectItemCaseSensitive(line.get(), "rc")->valueint == 0;
    EXPECT_EQ(lines.size() - 1, restored);
    EXPECT_EQ(28, cJSON_GetObjectItemCaseSensitive(lines.back().get(), "rc")->valueint);
    EXPECT_LT(lines.size(), readJournal(journal, &error).size());

    // The catalogue holds what the lines say was restored.
    ASSERT_EQ(0, second.Stop());
    const Json saved = second.savedCatalogue();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const cJSON* line = lines[i].get();
        const std::string customer = jsonString(line, "customer"), media = jsonString(line, "media"),
                          volume = jsonString(line, "volume");
        const cJSON* after = cJSON_GetObjectItemCaseSensitive(line, "after");
        if (jsonString(line, "request") == "Update-Volume") {
            const cJSON* now = findVolume(saved.get(), customer, media, volume);
            ASSERT_TRUE(now) << volume;
            EXPECT_EQ(jsonString(after, "target_repository"), jsonString(now, "target_repository")) << volume;
        }
    }
}

TEST(UndoSessionFaults, AJournalThatCannotBeCreatedChangesNothing) {
    E2EServer server(sourcePath("examples/catalogue.json"));
    ASSERT_TRUE(server.ok());
    RunOptions options;
    options.setEnv["ZEPHJOURNALDIR"] = server.dir().file("no-such-directory");
    const RunResult sync = RunSync(server, options);
    EXPECT_EQ(1, sync.exitCode) << sync.err;
    EXPECT_TRUE(logContains(sync.err, "The journal of this run's changes cannot be created in " +
                                          server.dir().file("no-such-directory") + ": No such file or directory"))
        << sync.err;
    for (const std::string& f : server.requestFunctions()) EXPECT_NE("Logon", f);
}

// A journal that fills the disk part way (here: the file size limit) fails the run: the lines
// written before stay, named in the log, and the run ends with 1 so that nobody takes it for a
// run that can be taken back whole.
TEST(UndoSessionFaults, AJournalThatCannotBeWrittenToItsEndFailsTheRun) {
    E2EServer server(sourcePath("examples/catalogue.json"));
    ASSERT_TRUE(server.ok());
    RunOptions options;
    options.fileSizeLimit = 3000;  // a few lines of the journal, not all of them
    const RunResult sync = RunSync(server, options);
    EXPECT_EQ(1, sync.exitCode) << sync.err;
    const std::string journal = journalOfRun(sync);
    ASSERT_FALSE(journal.empty()) << sync.err;
    EXPECT_TRUE(logContains(sync.err, "A line of the journal " + journal + " could not be written: File too large"))
        << sync.err;
    EXPECT_TRUE(logContains(sync.err, "Program ended with RC=1")) << sync.err;
    // Whole lines only, every one readable: the undo takes back what they tell.
    const std::string text = readFile(journal);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    std::string error;
    EXPECT_FALSE(readJournal(journal, &error).empty()) << error;
    const RunResult undo = server.runProgram("ZEPH10IRM_Sync", {"--undo", journal});
    EXPECT_EQ(0, undo.exitCode) << undo.err;
}

}  // namespace
