// ZEPH10IRM_Send's journal and --undo against the emulator: the marks a run set ("requested") are
// journalled one line per volume and taken back by --undo, after which the catalogue is what it
// was before the run; a preview journals the marks it would set.
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/journal_files.h"

using namespace testsupport;

namespace {

std::string DemoCatalogue() { return sourcePath("examples/catalogue.json"); }

size_t Updates(const E2EServer& server) {
    size_t n = 0;
    for (const std::string& f : server.requestFunctions()) n += f == "Update-Volume";
    return n;
}

TEST(SendUndo, TakesBackTheMarksOfARunAndItsPreviewJournalsThem) {
    E2EServer server(DemoCatalogue());
    ASSERT_TRUE(server.ok());
    RunOptions options;
    options.setEnv["ZEPHTESTNOW"] = "1741096800";  // a Tuesday: no Monday rule
    const RunResult preview = server.runProgram("ZEPH10IRM_Send", {"-N"}, options);
    ASSERT_EQ(0, preview.exitCode) << preview.err;
    EXPECT_EQ(0u, Updates(server));
    const RunResult send = server.runProgram("ZEPH10IRM_Send", {}, options);
    ASSERT_EQ(0, send.exitCode) << send.err;
    EXPECT_EQ(preview.out, send.out);
    const size_t marks = Updates(server);
    ASSERT_GT(marks, 0u);

    std::string error;
    const std::vector<Json> previewLines = readJournal(journalOfRun(preview), &error);
    const std::vector<Json> lines = readJournal(journalOfRun(send), &error);
    ASSERT_EQ(marks, lines.size()) << error;
    ASSERT_EQ(marks, previewLines.size()) << error;
    for (size_t i = 0; i < lines.size(); ++i) {
        const cJSON* line = lines[i].get();
        EXPECT_EQ("Update-Volume", jsonString(line, "request"));
        EXPECT_EQ("ZEPH10IRM_Send", jsonString(line, "program"));
        // The run set r and nothing else.
        const cJSON* before = cJSON_GetObjectItemCaseSensitive(line, "before");
        const cJSON* after = cJSON_GetObjectItemCaseSensitive(line, "after");
        EXPECT_EQ(jsonString(before, "flag_letters").find('r'), std::string::npos);
        EXPECT_NE(jsonString(after, "flag_letters").find('r'), std::string::npos);
        EXPECT_EQ(0.0, cJSON_GetObjectItemCaseSensitive(line, "rc")->valuedouble);
        EXPECT_EQ(jsonString(line, "volume"), jsonString(previewLines[i].get(), "volume"));
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(previewLines[i].get(), "preview")));
    }

    // The undo's report goes to standard output, as Sync's does.
    const RunResult undo = server.runProgram("ZEPH10IRM_Send", {"--undo", journalOfRun(send)});
    ASSERT_EQ(0, undo.exitCode) << undo.err;
    EXPECT_NE(std::string::npos, undo.out.find("Undo Report")) << undo.out;
    EXPECT_TRUE(logContains(undo.err, "Undo ended: " + std::to_string(marks) + " restored, 0 already restored, "
                                      "0 in conflict"))
        << undo.err;
    EXPECT_EQ(2 * marks, Updates(server));

    ASSERT_EQ(0, server.Stop());
    const Json saved = server.savedCatalogue();
    std::vector<std::string> added;
    EXPECT_EQ(std::vector<std::string>{}, catalogueDifferences(CanonicalCatalogue(DemoCatalogue()), saved.get(), &added));
    EXPECT_TRUE(added.empty());
}

}  // namespace
