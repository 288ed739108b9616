// The journal file of a run's changes under the faults it must stand: sessions writing at once
// (lines never mix), a name already taken or planted as a symbolic link (never written through),
// a run that changes nothing (no file left), a directory where no file can be made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include "server/change_journal.h"
#include "support/journal_files.h"
#include "support/support.h"

using namespace testsupport;

namespace {

// The name a journal of this program started at `when` gets first.
std::string FirstName(const std::string& dir, const std::string& program, time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return dir + "/" + program + "-" + stamp + "-journal.jsonl";
}

TEST(ChangeJournalFaults, LinesOfSessionsWritingAtOnceNeverMix) {
    TempDir dir;
    ScopedEnv journalDir("ZEPHJOURNALDIR", dir.path());
    ZEPH10ChangeJournal journal(nullptr, "ZEPH10IRM_Sync", 1741096800, false);
    ASSERT_TRUE(journal.Prepare());
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&journal, t] {
            for (int i = 0; i < kLines; ++i)
                journal.Append("{\"thread\":" + std::to_string(t) + ",\"line\":" + std::to_string(i) +
                               ",\"fill\":\"" + std::string(500, char('a' + t)) + "\"}");
        });
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(journal.Finish());
    const std::string path = journal.path();
    EXPECT_EQ(FirstName(dir.path(), "ZEPH10IRM_Sync", 1741096800), path);
    struct stat st {};
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);

    std::string error;
    const std::vector<Json> lines = readJournal(path, &error);
    ASSERT_EQ(size_t(kThreads * kLines), lines.size()) << error;
    std::set<std::pair<int, int>> seen;
    for (const Json& line : lines) {
        const int t = cJSON_GetObjectItemCaseSensitive(line.get(), "thread")->valueint;
        seen.insert({t, cJSON_GetObjectItemCaseSensitive(line.get(), "line")->valueint});
        EXPECT_EQ(std::string(500, char('a' + t)), jsonString(line.get(), "fill"));
    }
    EXPECT_EQ(size_t(kThreads * kLines), seen.size());
    // Only the journal is left in the directory (no temporary file).
    EXPECT_EQ(std::vector<std::string>{path}, journalFiles(dir.path()));
}

TEST(ChangeJournalFaults, ANameTakenOrPlantedAsALinkIsNeverWrittenThrough) {
    TempDir dir, elsewhere;
    ScopedEnv journalDir("ZEPHJOURNALDIR", dir.path());
    const std::string target = elsewhere.file("target");
    writeFile(target, "keep\n");
    ASSERT_EQ(0, symlink(target.c_str(), FirstName(dir.path(), "ZEPH10IRM_Send", 1741096800).c_str()));
    ZEPH10ChangeJournal journal(nullptr, "ZEPH10IRM_Send", 1741096800, false);
    ASSERT_TRUE(journal.Prepare());
    journal.Append("{\"line\":1}");
    ASSERT_TRUE(journal.Finish());
    const std::string first = FirstName(dir.path(), "ZEPH10IRM_Send", 1741096800);
    EXPECT_EQ(first.substr(0, first.size() - 6) + "-2.jsonl", journal.path());
    EXPECT_EQ("{\"line\":1}\n", readFile(journal.path()));
    EXPECT_EQ("keep\n", readFile(target));
}

TEST(ChangeJournalFaults, ARunWithoutChangesLeavesNoFileAndAMissingDirectoryIsRefused) {
    TempDir dir;
    {
        ScopedEnv journalDir("ZEPHJOURNALDIR", dir.path());
        ZEPH10ChangeJournal journal(nullptr, "ZEPH10IRM_Sync", 1741096800, true);
        ASSERT_TRUE(journal.Prepare());
        ASSERT_TRUE(journal.Finish());
        EXPECT_EQ("", journal.path());
        EXPECT_EQ("", run({"ls", "-A", dir.path()}).out) << "nothing is left in the directory";
    }
    ScopedEnv journalDir("ZEPHJOURNALDIR", dir.file("missing"));
    ZEPH10ChangeJournal journal(nullptr, "ZEPH10IRM_Sync", 1741096800, false);
    EXPECT_FALSE(journal.Prepare());
    journal.Append("{\"line\":1}");
    EXPECT_FALSE(journal.Finish());
}

}  // namespace
