// ZEPH10IRM_Send with several sessions (-j): against the emulator answering every request a little
// late, the transmission file (fixed and CSV, and in a preview) and the catalogue left behind (the
// volumes marked requested) are those of a single session, byte for byte; each session's
// statistics and a total close the run.
#include <gtest/gtest.h>

#include <algorithm>

#include "send_cases.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

struct Catalogue {
    const char* name;
    std::string catalogue;                 // a file, or empty for a generated one
    std::vector<std::string> simArguments;
    std::vector<std::string> arguments;    // besides -j
};

void PrintTo(const Catalogue& c, std::ostream* out) { *out << c.name; }

std::vector<Catalogue> Catalogues() {
    const std::vector<std::string> generate = {"--generate", "customers=4,media=3,volumes=2400,seed=3"};
    return {
        {"demo", sourcePath("examples/catalogue.json"), {}, {"-m", sourcePath("examples/customers.map"), "-M"}},
        {"cases", sendtest::Catalogue(), {}, {}},
        {"cases_csv_preview", sendtest::Catalogue(), {}, {"-C", "-N", "-r"}},
        {"generated", "", generate, {"-M"}},
        {"generated_edited_overdue_excluded", "", generate, {"-d", "-E", "~~~~~~~~L4", "-o", "V*"}},
        // Media whose lists are megabytes: walked one at a time, marked side by side (a few of
        // their volumes, so that the run stays short).
        {"generated_large_media", "", {"--generate", "customers=1,media=3,volumes=24000,seed=5"},
         {"-M", "-V", "*.*.*77"}},
    };
}

DelayedServerRun RunSend(const Catalogue& c, unsigned sessions) {
    RunOptions options;
    options.setEnv = {{"TZ", "UTC"}, {"ZEPHTESTNOW", "1741860000"}};
    std::vector<std::string> arguments = {"-j", std::to_string(sessions)};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    return RunWithDelayedServer(c.catalogue, c.simArguments, "ZEPH10IRM_Send", arguments, options);
}

class SendSessions : public ::testing::TestWithParam<Catalogue> {};

TEST_P(SendSessions, SameFileAndCatalogueForAnyNumberOfSessions) {
    const Catalogue& c = GetParam();
    const DelayedServerRun serial = RunSend(c, 1);
    ASSERT_EQ(0, serial.run.exitCode) << serial.run.err;
    ASSERT_FALSE(serial.run.out.empty());
    ASSERT_FALSE(serial.catalogue.empty());
    for (unsigned sessions : {3u, 8u}) {
        const DelayedServerRun parallel = RunSend(c, sessions);
        const std::string label = std::to_string(sessions) + " sessions";
        EXPECT_EQ(serial.run.exitCode, parallel.run.exitCode) << label << "\n" << parallel.run.err;
        EXPECT_EQ(serial.run.out, parallel.run.out) << label;
        EXPECT_EQ(serial.catalogue, parallel.catalogue) << label;
        const std::string count = std::to_string(sessions);
        EXPECT_TRUE(logContains(parallel.run.err, "All " + count + " server sessions: ")) << parallel.run.err;
        // Each further session logs on (Logon, ID-Server); the rest is the serial run's: the
        // lists, attribute types included, are read once whichever sessions walk the media.
        EXPECT_EQ(serial.requests.size() + 2 * (sessions - 1), parallel.requests.size()) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogues, SendSessions, ::testing::ValuesIn(Catalogues()),
                         [](const ::testing::TestParamInfo<Catalogue>& info) { return info.param.name; });

// Small media are walked side by side; media whose lists are megabytes one at a time, as a single
// session holds them, so that memory stays near a single session's whatever the sessions.
TEST(SendSessionsMemory, LargeMediaAreWalkedOneAtATime) {
    const struct {
        const char* generate;
        bool oneAtATime;
    } rows[] = {
        {"customers=4,media=3,volumes=2400,seed=3", false},   // 200 volumes a media
        {"customers=1,media=3,volumes=24000,seed=5", true},   // 8,000 volumes a media, 2.5 MB lists
    };
    for (const auto& row : rows) {
        E2EServer server("", false, {"--generate", row.generate, "--delay-ms", "2"});
        ASSERT_TRUE(server.ok()) << server.errors();
        RunOptions options;
        options.setEnv = {{"TZ", "UTC"}, {"ZEPHTESTNOW", "1741860000"}};
        // A few volumes to mark: the lists are listed whole all the same.
        const RunResult r = server.runProgram("ZEPH10IRM_Send", {"-j", "4", "-M", "-V", "*.*.*77"}, options);
        EXPECT_EQ(0, r.exitCode) << r.err;
        const size_t at = r.err.find("Media walked at once: at most ");
        ASSERT_NE(std::string::npos, at) << r.err;
        const unsigned most = static_cast<unsigned>(std::stoul(r.err.substr(at + 30)));
        if (row.oneAtATime)
            EXPECT_EQ(1u, most) << row.generate;
        else
            EXPECT_GE(most, 2u) << row.generate;
    }
}

// The server takes two connections and closes the third at once: with -j 4 the run ends with 1
// before the walk starts; nothing is written or marked.
TEST(SendSessionsLogon, ASessionRefusedEndsTheRunBeforeWork) {
    E2EServer server(sendtest::Catalogue(), false, {"--max-connections", "2"});
    ASSERT_TRUE(server.ok()) << server.errors();
    const RunResult r = server.runProgram("ZEPH10IRM_Send", {"-j", "4"});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(logContains(r.err, "Program ended with RC=1")) << r.err;
    const std::vector<std::string> functions = server.requestFunctions();
    EXPECT_EQ(2, std::count(functions.begin(), functions.end(), "Logon"));
    EXPECT_EQ(0, std::count(functions.begin(), functions.end(), "List-Customer"));
}

}  // namespace
