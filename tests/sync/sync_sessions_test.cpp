// ZEPH10IRM_Sync with several sessions (-j): against the emulator answering every request a little
// late, the report (in several forms, and in a preview) and the catalogue left behind are those of
// a single session, byte for byte; the lines of one customer/media pair reach the server in
// inventory order (a volume listed twice is changed twice, in order); each session's statistics
// and a total close the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CsvDefinition() { return sourcePath("tests/sync/cases/inventory.qxidef"); }

// A generated inventory for customers C000..C002 with media M000 and M001 (6 pairs, generated
// volume n in pair n % 6): known volumes with and without description and move date, volumes the
// server does not know, a long barcode, a volume that has left the vault, and volumes listed a
// second time with other values, the lines of the pairs mixed.
std::string GeneratedInventory(unsigned lines) {
    std::ostringstream out;
    for (unsigned i = 0; i < lines; ++i) {
        const unsigned pair = (i * 7) % 6;
        char volume[32];
        if (i % 23 == 11)
            std::snprintf(volume, sizeof volume, "N%05u", i);  // unknown: added
        else if (i % 31 == 17)
            std::snprintf(volume, sizeof volume, "LONGBARCODE%04u", i);
        else
            std::snprintf(volume, sizeof volume, "V%07u", pair + 6 * ((i / 6) % 20));  // repeats after 120 lines
        const std::string description = i % 5 == 2 ? "" : "Set " + std::to_string(i % 9);
        const std::string move = i % 7 == 3 ? "" : "2025-03-" + std::to_string(10 + i % 19);
        out << "C00" << pair / 2 << ",M00" << pair % 2 << "," << volume << "," << description << "," << move;
        if (i % 13 == 6)
            out << ",2025-02-01,2025-02-20\n";  // out after in: returned, no row
        else
            out << ",,\n";
    }
    return out.str();
}

struct Catalogue {
    const char* name;
    std::string catalogue;                 // a file, or empty for a generated one
    std::vector<std::string> simArguments;
    std::string definition;
    std::string inventory;
    std::vector<std::string> arguments;    // besides -d and -j
    const char* form;                      // ZEPHREPORTFORMAT, "" = text
};

void PrintTo(const Catalogue& c, std::ostream* out) { *out << c.name; }

std::vector<Catalogue> Catalogues() {
    const std::string demo = sourcePath("examples/catalogue.json");
    const std::string demoInventory = readFile(sourcePath("examples/inventory.txt"));
    const std::vector<std::string> generate = {"--generate", "customers=3,media=2,volumes=240,seed=7"};
    const std::vector<std::string> generatedArguments = {"-O", "VLT", "-L", "LIB", "-m", "1", "-R", "100", "-A", "4"};
    std::vector<std::string> preview = generatedArguments;
    preview.push_back("-N");
    return {
        {"demo_text", demo, {}, sourcePath("examples/default.qxidef"), demoInventory, {"-m", "5"}, ""},
        {"demo_json_preview", demo, {}, sourcePath("examples/default.qxidef"), demoInventory, {"-m", "5", "-N"}, "JSON"},
        {"generated_csv", "", generate, CsvDefinition(), GeneratedInventory(300), generatedArguments, "CSV"},
        {"generated_html_preview", "", generate, CsvDefinition(), GeneratedInventory(300), preview, "HTML"},
    };
}

DelayedServerRun RunSync(const Catalogue& c, unsigned sessions) {
    RunOptions options;
    options.stdinText = c.inventory;
    options.setEnv = {{"TZ", "UTC"}, {"ZEPHTESTNOW", "1741860000"}, {"ZEPHPROGRESSDISABLE", "1"}};
    if (*c.form) options.setEnv["ZEPHREPORTFORMAT"] = c.form;
    std::vector<std::string> arguments = {"-d", c.definition, "-j", std::to_string(sessions)};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    return RunWithDelayedServer(c.catalogue, c.simArguments, "ZEPH10IRM_Sync", arguments, options);
}

class SyncSessions : public ::testing::TestWithParam<Catalogue> {};

TEST_P(SyncSessions, SameReportAndCatalogueForAnyNumberOfSessions) {
    const Catalogue& c = GetParam();
    const DelayedServerRun serial = RunSync(c, 1);
    ASSERT_EQ(0, serial.run.exitCode) << serial.run.err;
    ASSERT_FALSE(serial.catalogue.empty());
    ASSERT_NE(std::string::npos, serial.run.out.find("[LOCATION]")) << serial.run.out;
    for (unsigned sessions : {3u, 8u}) {
        const DelayedServerRun parallel = RunSync(c, sessions);
        const std::string label = std::to_string(sessions) + " sessions";
        EXPECT_EQ(serial.run.exitCode, parallel.run.exitCode) << label << "\n" << parallel.run.err;
        EXPECT_EQ(serial.run.out, parallel.run.out) << label;
        EXPECT_EQ(serial.catalogue, parallel.catalogue) << label;
        const std::string count = std::to_string(sessions);
        EXPECT_TRUE(logContains(parallel.run.err, "Server session " + count + " of " + count)) << parallel.run.err;
        EXPECT_TRUE(logContains(parallel.run.err, "All " + count + " server sessions: ")) << parallel.run.err;
        // Every session logged on; besides those logons the server saw as many requests.
        const auto logons = std::count_if(parallel.requests.begin(), parallel.requests.end(),
                                          [](const LoggedRequest& r) { return r.function == "Logon"; });
        EXPECT_EQ(static_cast<long>(sessions), logons) << label;
        EXPECT_EQ(serial.requests.size() + 2 * (sessions - 1), parallel.requests.size()) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogues, SyncSessions, ::testing::ValuesIn(Catalogues()),
                         [](const ::testing::TestParamInfo<Catalogue>& info) { return info.param.name; });

// The requests about one customer/media pair (lists, reads, changes: their payload starts with the
// customer-id and media-id), in the order the server received them, payloads included.
std::map<std::string, std::vector<std::string>> RequestsByPair(const std::vector<LoggedRequest>& requests) {
    std::map<std::string, std::vector<std::string>> pairs;
    for (const LoggedRequest& r : requests) {
        if (r.function != "List-Volume" && r.function != "Get-Volume" && r.function != "Update-Volume" &&
            r.function != "Add-Volume" && r.function != "Put-Attribute")
            continue;
        pairs[fieldText(r.payload, 0, 4) + "." + fieldText(r.payload, 4, 4)].push_back(r.function + " " + hex(r.payload));
    }
    return pairs;
}

// With eight sessions each pair's requests are the serial run's, in the serial run's order: the
// lines of a pair went out in inventory order on one session (a volume listed twice was changed
// with the first line's values, then the second's), and each pair's list was read once.
TEST(SyncSessionsOrder, LinesOfOnePairReachTheServerInInventoryOrder) {
    const Catalogue c = Catalogues()[2];
    const DelayedServerRun serial = RunSync(c, 1);
    const DelayedServerRun parallel = RunSync(c, 8);
    ASSERT_EQ(0, serial.run.exitCode) << serial.run.err;
    ASSERT_EQ(0, parallel.run.exitCode) << parallel.run.err;
    const auto serialPairs = RequestsByPair(serial.requests);
    const auto parallelPairs = RequestsByPair(parallel.requests);
    ASSERT_EQ(6u, serialPairs.size());
    for (const auto& [pair, requests] : serialPairs) {
        // The inventory lists volumes of every pair a second time: each pair changes some twice.
        EXPECT_GT(std::count_if(requests.begin(), requests.end(),
                                [](const std::string& r) { return r.rfind("Update-Volume", 0) == 0; }),
                  20)
            << pair;
        const auto found = parallelPairs.find(pair);
        ASSERT_NE(found, parallelPairs.end()) << pair;
        EXPECT_EQ(requests, found->second) << pair;
    }
    EXPECT_EQ(serialPairs.size(), parallelPairs.size());
}

}  // namespace
