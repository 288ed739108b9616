// ZEPH10IRM_Sync against a generated catalogue of four customer/media pairs: the order of the
// inventory lines changes neither the requests (each media is listed once), nor the report rows,
// nor the catalogue left behind; a volume listed twice is seen as the server holds it after the
// first line; and a second run over the same inventory changes nothing and sends only the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "support/e2e.h"

using namespace testsupport;

namespace {

const std::vector<std::string> kGenerate = {"--generate", "customers=2,media=2,volumes=40"};

std::string DefinitionPath() { return sourcePath("tests/sync/cases/inventory.qxidef"); }

// Generated volume n belongs to pair n % 4: customer C00(p/2), media M00(p%2).
std::string Line(unsigned pair, const std::string& volume, const std::string& description, const std::string& move) {
    std::ostringstream out;
    out << "C00" << pair / 2 << ",M00" << pair % 2 << "," << volume << "," << description << "," << move << ",,\n";
    return out.str();
}

std::string Volume(unsigned n) {
    char id[16];
    std::snprintf(id, sizeof id, "V%07u", n);
    return id;
}

// Per pair: five known volumes (some without description or move date) and one the server does
// not know.
std::vector<std::vector<std::string>> LinesByPair() {
    std::vector<std::vector<std::string>> pairs(4);
    for (unsigned p = 0; p < 4; ++p) {
        for (unsigned j = 0; j < 5; ++j)
            pairs[p].push_back(Line(p, Volume(p + 4 * j), j % 2 ? "" : "Set " + std::to_string(j),
                                    j == 3 ? "" : "2025-03-1" + std::to_string(j)));
        pairs[p].push_back(Line(p, "N00000" + std::to_string(p), "New " + std::to_string(p), "2025-04-01"));
    }
    return pairs;
}

std::string Grouped() {
    std::string text;
    for (const auto& pair : LinesByPair())
        for (const std::string& line : pair) text += line;
    return text;
}

std::string Alternating() {
    const auto pairs = LinesByPair();
    std::string text;
    for (size_t j = 0; j < pairs[0].size(); ++j)
        for (const auto& pair : pairs) text += pair[j];
    return text;
}

// A fixed scramble: every seventh line of the grouped inventory, wrapping around.
std::string Scrambled() {
    std::vector<std::string> lines;
    for (const auto& pair : LinesByPair()) lines.insert(lines.end(), pair.begin(), pair.end());
    std::string text;
    for (size_t i = 0, at = 0; i < lines.size(); ++i, at = (at + 7) % lines.size()) text += lines[at];
    return text;
}

RunResult RunSync(const E2EServer& server, const std::string& inventory) {
    RunOptions options;
    options.stdinText = inventory;
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHREPORTFORMAT"] = "CSV";
    options.setEnv["ZEPHPROGRESSDISABLE"] = "1";
    // These inventories name a few volumes of a large generated vault: phase 2 returns most of it,
    // which -R 100 allows (the order of phase 1 is what is looked at here).
    return server.runProgram("ZEPH10IRM_Sync", {"-d", DefinitionPath(), "-O", "VLT", "-L", "LIB", "-m", "1", "-R", "100"},
                             options);
}

// The CSV rows of the report without the two sequence columns, which follow the input order.
std::vector<std::string> RowsApartFromOrder(const std::string& report) {
    std::vector<std::string> rows;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        size_t second = line.find(',', line.find(',') + 1);
        if (second == std::string::npos || line.compare(second, 3, ",1,") != 0) continue;  // phase 1 rows only
        rows.push_back(line.substr(second + 1));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Phase 1 List-Volume requests (those before the walk's List-Customer), by customer.media.
std::map<std::string, int> PhaseOneLists(const std::vector<LoggedRequest>& requests, size_t from = 0) {
    std::map<std::string, int> lists;
    for (size_t i = from; i < requests.size() && requests[i].function != "List-Customer"; ++i)
        if (requests[i].function == "List-Volume")
            ++lists[fieldText(requests[i].payload, 0, 4) + "." + fieldText(requests[i].payload, 4, 4)];
    return lists;
}

std::vector<std::string> SortedFunctions(const std::vector<LoggedRequest>& requests) {
    std::vector<std::string> names;
    for (const LoggedRequest& r : requests) names.push_back(r.function);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Section(const cJSON* catalogue, const char* name) {
    char* text = cJSON_PrintUnformatted(cJSON_GetObjectItem(catalogue, name));
    std::string out = text ? text : "";
    cJSON_free(text);
    return out;
}

struct OrderOutcome {
    std::vector<std::string> rows, functions;
    std::map<std::string, int> lists;
    std::string volumes, attributes;
};

OrderOutcome SyncInOrder(const std::string& inventory) {
    OrderOutcome outcome;
    E2EServer server("", false, kGenerate);
    EXPECT_TRUE(server.ok()) << server.errors();
    RunResult run = RunSync(server, inventory);
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<LoggedRequest> requests = server.requests();
    outcome.rows = RowsApartFromOrder(run.out);
    outcome.functions = SortedFunctions(requests);
    outcome.lists = PhaseOneLists(requests);
    Json saved = server.savedCatalogue();
    EXPECT_TRUE(saved);
    if (saved) {
        outcome.volumes = Section(saved.get(), "volumes");
        outcome.attributes = Section(saved.get(), "attributes");
    }
    return outcome;
}

TEST(SyncInventoryOrder, ListsEachMediaOnceAndEndsAlikeInAnyOrder) {
    const OrderOutcome grouped = SyncInOrder(Grouped());
    ASSERT_EQ(24u, grouped.rows.size());
    const std::map<std::string, int> oncePerPair = {{"C000.M000", 1}, {"C000.M001", 1}, {"C001.M000", 1}, {"C001.M001", 1}};
    EXPECT_EQ(oncePerPair, grouped.lists);
    const std::pair<const char*, std::string> orders[] = {{"alternating", Alternating()}, {"scrambled", Scrambled()}};
    for (const auto& [name, inventory] : orders) {
        SCOPED_TRACE(name);
        const OrderOutcome other = SyncInOrder(inventory);
        EXPECT_EQ(oncePerPair, other.lists);
        EXPECT_EQ(grouped.functions, other.functions);
        EXPECT_EQ(grouped.rows, other.rows);
        EXPECT_EQ(grouped.volumes, other.volumes);
        EXPECT_EQ(grouped.attributes, other.attributes);
    }
}

// A volume listed twice, the second time after lines of other media: the second line sees what
// the first one left on the server (no second add, nothing left to change).
TEST(SyncInventoryOrder, RepeatedVolumeSeesTheFirstLinesChanges) {
    E2EServer server("", false, kGenerate);
    ASSERT_TRUE(server.ok()) << server.errors();
    const std::string known = Line(0, Volume(0), "Weekly", "2025-03-17");
    const std::string added = Line(0, "N000009", "From the vault", "2025-03-18");
    const std::string inventory = known + added + Line(1, Volume(1), "Other", "") + known + added;
    RunResult run = RunSync(server, inventory);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\n1,1,1,C000.M000.V0000000,[")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\n2,2,1,C000.M000.N000009,[LOCATION][NEXTMOVE][ATTRIBUTE],")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\n4,4,1,C000.M000.V0000000,,2025-03-17,Weekly")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\n5,5,1,C000.M000.N000009,,2025-03-18,From the vault")) << run.out;
    const std::vector<std::string> functions = server.requestFunctions();
    EXPECT_EQ(1, std::count(functions.begin(), functions.end(), "Add-Volume"));
    EXPECT_FALSE(logContains(run.err, "Volume add failed")) << run.err;
}

// The second run of the same inventory finds every volume as the first run left it.
TEST(SyncInventoryOrder, SecondRunChangesNothingAndSendsOnlyTheLists) {
    E2EServer server("", false, kGenerate);
    ASSERT_TRUE(server.ok()) << server.errors();
    RunResult first = RunSync(server, Alternating());
    ASSERT_EQ(0, first.exitCode) << first.err;
    const size_t firstRequests = server.requests().size();
    RunResult second = RunSync(server, Alternating());
    ASSERT_EQ(0, second.exitCode) << second.err;
    const std::vector<LoggedRequest> requests = server.requests();
    std::map<std::string, int> sent;
    for (size_t i = firstRequests; i < requests.size(); ++i) ++sent[requests[i].function];
    const std::map<std::string, int> onlyLists = {{"Logon", 1}, {"ID-Server", 1}, {"List-Volume", 8},
                                                  {"List-Customer", 1}, {"List-Media", 2}};
    EXPECT_EQ(onlyLists, sent);
    std::istringstream report(second.out);
    std::string line;
    int rows = 0;
    while (std::getline(report, line)) {
        if (line.find(",1,C00") == std::string::npos && line.find(",2,C00") == std::string::npos) continue;
        ++rows;
        EXPECT_EQ(std::string::npos, line.find('[')) << line;
    }
    EXPECT_GT(rows, 24);
}

}  // namespace
