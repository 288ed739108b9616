// ZEPH10IRM_Reconcile with several sessions (-j): against the emulator answering every request a
// little late, the scan file is the one a single session writes, byte for byte, and the log holds
// the same lines of the work (in another order); each session's statistics and a total close the
// run. The demo catalogue with its inventory, and a generated catalogue with an inventory that
// mixes found, unknown, returned and unmatched volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/e2e.h"

using namespace testsupport;

namespace {

struct ProgramRun {
    int rc;
    std::string out, err;
};

// The log lines of the work: from "Loading ..." to the closing of the sessions,
// with the time removed, sorted (the sessions interleave them).
std::vector<std::string> WorkLines(const std::string& err) {
    std::vector<std::string> lines, work;
    bool inWork = false;
    for (const std::string& line : logLines(err)) {
        if (line.find("Loading Iron Mountain Inventory file from stdin") != std::string::npos) inWork = true;
        if (line.find("Closing connection to Spoolmark Server") != std::string::npos ||
            line.find("Server session 1 of") != std::string::npos)
            inWork = false;
        if (inWork) work.push_back(line);
    }
    std::sort(work.begin(), work.end());
    return work;
}

// A generated inventory for a catalogue of 4 customers (accounts 100000..100003) with 2 media
// each and volumes V0000000..: lines naming volumes that exist under their account, volumes that
// do not exist, accounts no customer has, a returned volume (out date before in date), and a
// customer listed through the map.
std::string GeneratedInventory(unsigned lines) {
    std::string text = "ACCT   VOLUME SERIAL\n";
    for (unsigned n = 0; n < lines; ++n) {
        std::string line(230, ' ');
        char field[32];
        const unsigned customer = (n % 8) / 2;  // the generator's pair n % 8 belongs to customer (n % 8) / 2
        const unsigned account = n % 11 == 5 ? 900000 : 100000 + customer;
        std::snprintf(field, sizeof field, "%06u", account);
        line.replace(0, 6, field);
        std::snprintf(field, sizeof field, "V%07u", n % 13 == 7 ? n + 5000 : n);
        line.replace(7, std::string(field).size(), field);
        line.replace(163, 8, "03022025");
        if (n % 9 == 4) line.replace(209, 8, "24022025");  // returned: out date after in date
        if (n % 9 == 6) line.replace(209, 8, "01022025");  // in date after out date: in the vault
        text += line + "\n";
    }
    return text;
}

struct Catalogue {
    const char* name;
    std::string catalogue;               // a file, or empty for a generated one
    std::vector<std::string> simArguments;
    std::string inventory;
    std::string map;                     // -m
};

std::vector<Catalogue> Catalogues() {
    return {
        {"demo", sourcePath("examples/catalogue.json"), {"--delay-ms", "2"}, readFile(sourcePath("examples/inventory.txt")),
         sourcePath("examples/customers.map")},
        {"generated", "", {"--generate", "customers=4,media=2,volumes=300,seed=5", "--delay-ms", "2"},
         GeneratedInventory(400), "NUL"},
    };
}

class ReconcileSessions : public ::testing::TestWithParam<Catalogue> {};

TEST_P(ReconcileSessions, SameScanFileAndWorkLogForAnyNumberOfSessions) {
    const Catalogue& c = GetParam();
    E2EServer server(c.catalogue, false, c.simArguments);
    ASSERT_TRUE(server.ok()) << server.errors();
    std::map<unsigned, ProgramRun> runs;
    for (unsigned sessions : {1u, 3u, 8u}) {
        RunOptions options;
        options.stdinText = c.inventory;
        options.setEnv = {{"TZ", "UTC"}, {"ZEPHTESTNOW", "1741860000"}};
        RunResult r = server.runProgram("ZEPH10IRM_Reconcile", {"-j", std::to_string(sessions), "-m", c.map}, options);
        runs[sessions] = {r.exitCode, r.out, r.err};
        EXPECT_EQ(0, r.exitCode) << sessions << " sessions\n" << r.err;
        if (sessions > 1) {
            EXPECT_TRUE(logContains(r.err, "Server session " + std::to_string(sessions) + " of " +
                                               std::to_string(sessions)))
                << r.err;
            EXPECT_TRUE(logContains(r.err, "All " + std::to_string(sessions) + " server sessions: ")) << r.err;
        }
    }
    const ProgramRun& serial = runs[1];
    ASSERT_NE(std::string::npos, serial.out.find("# End of Scan-File")) << serial.out;
    ASSERT_NE(std::string::npos, serial.out.find("# Volume is OK")) << serial.out;
    const std::vector<std::string> serialWork = WorkLines(serial.err);
    for (unsigned sessions : {3u, 8u}) {
        EXPECT_EQ(serial.out, runs[sessions].out) << sessions << " sessions";
        EXPECT_EQ(serialWork, WorkLines(runs[sessions].err)) << sessions << " sessions";
    }
    // Every Logon the server saw came from one of the runs' sessions: 1 + 3 + 8.
    const std::vector<std::string> functions = server.requestFunctions();
    EXPECT_EQ(12, std::count(functions.begin(), functions.end(), "Logon"));
    // Only the first session of each run loads the customer list.
    EXPECT_EQ(3, std::count(functions.begin(), functions.end(), "List-Customer"));
}

INSTANTIATE_TEST_SUITE_P(Catalogues, ReconcileSessions, ::testing::ValuesIn(Catalogues()),
                         [](const ::testing::TestParamInfo<Catalogue>& info) { return info.param.name; });

// -j and ZEPHSERVERSESSIONS take 1 to 16; outside that the run ends with 1 before it talks to the
// server. The variable is the default that -j overrides.
TEST(ReconcileSessionsOption, CountOutsideOneToSixteenEndsTheRunBeforeTheServer) {
    E2EServer server(sourcePath("examples/catalogue.json"));
    ASSERT_TRUE(server.ok());
    struct Row {
        std::vector<std::string> arguments;
        std::string variable;  // ZEPHSERVERSESSIONS, "" unset
        int rc;
        unsigned logons;
    };
    const std::vector<Row> rows = {
        {{"-j", "0"}, "", 1, 0},   {{"-j", "17"}, "", 1, 0}, {{"-j", "x"}, "", 1, 0},
        {{}, "17", 1, 0},          {{}, "abc", 1, 0},        {{}, "2", 0, 2},
        {{"-j", "3"}, "17", 0, 3}, {{"-j", "16"}, "", 0, 16},
    };
    size_t seen = 0;
    for (const Row& row : rows) {
        RunOptions options;
        options.stdinText = readFile(sourcePath("examples/inventory.txt"));
        if (!row.variable.empty()) options.setEnv["ZEPHSERVERSESSIONS"] = row.variable;
        RunResult r = server.runProgram("ZEPH10IRM_Reconcile", row.arguments, options);
        const std::string label = (row.arguments.empty() ? "" : row.arguments[1]) + "/" + row.variable;
        EXPECT_EQ(row.rc, r.exitCode) << label << "\n" << r.err;
        if (row.rc != 0) EXPECT_TRUE(r.out.empty()) << label;
        const std::vector<std::string> functions = server.requestFunctions();
        EXPECT_EQ(row.logons, std::count(functions.begin() + seen, functions.end(), "Logon")) << label;
        seen = functions.size();
    }
}

}  // namespace
