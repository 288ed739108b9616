// ZEPH10IRM_Sync fed an inventory that does not describe the vault: a CSV inventory read through a
// fixed-width definition (every line junk), or one that lists too few of the vault's volumes.
// Phase 2 would send the vault back to the library; the minimum -m counts only the volumes phase 1
// found or added, and -R stops the run before phase 2 changes anything when it would return more
// than that share of the offsite repository's volumes. The vault is ten volumes of ACME.LTO4
// targeted at OFFS.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string VaultDir() { return sourcePath("tests/sync/vault"); }
std::string CsvDefinition() { return sourcePath("tests/sync/cases/inventory.qxidef"); }

// Inventory lines in CSV for volumes first..last of the vault, each listed `times` times.
std::string CsvLines(int first, int last, int times = 1) {
    std::string text;
    for (int t = 0; t < times; ++t)
        for (int i = first; i <= last; ++i) {
            char line[64];
            snprintf(line, sizeof line, "ACME,LTO4,V%05d,,,,\n", i);
            text += line;
        }
    return text;
}

// The volumes of the vault phase 2 returns to the library.
std::string Returned(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) {
        char line[64];
        snprintf(line, sizeof line, "ACME LTO4 V%05d target_repository=LIBR\n", i);
        text += line;
    }
    return text;
}

struct Inventory {
    const char* name;
    std::string definition;
    std::string inventory;
    std::vector<std::string> arguments;  // besides -d and -V
    int rc;
    std::vector<std::string> messages;   // log lines (time removed) that must appear
    bool phase2Walked;                   // whether the server's volumes were walked (List-Customer)
    std::string volumes;                 // expected-volumes lines; "" = unchanged
};

void PrintTo(const Inventory& c, std::ostream* out) { *out << c.name; }

class SyncInventoryShare : public ::testing::TestWithParam<Inventory> {};

TEST_P(SyncInventoryShare, PhaseTwoOnlyOnAnInventoryThatWasUnderstood) {
    const Inventory& c = GetParam();
    E2EServer server(VaultDir() + "/catalogue.json");
    ASSERT_TRUE(WaitUntilServing(server));
    RunOptions options;
    options.stdinText = c.inventory;
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHREPORTFORMAT"] = "CSV";
    std::vector<std::string> arguments = {"-d", c.definition, "-V", "ACME.*.*"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    RunResult run = server.runProgram("ZEPH10IRM_Sync", arguments, options);

    EXPECT_EQ(c.rc, run.exitCode) << run.err;
    for (const std::string& m : c.messages) EXPECT_TRUE(logContains(run.err, m)) << "missing: " << m << "\n" << run.err;
    const std::vector<std::string> functions = server.requestFunctions();
    EXPECT_EQ(c.phase2Walked, std::count(functions.begin(), functions.end(), "List-Customer") > 0);
    // Nothing is changed unless phase 2 is let through.
    if (c.volumes.empty()) {
        EXPECT_EQ(0, std::count(functions.begin(), functions.end(), "Update-Volume"));
    }

    TempDir dir;
    writeFile(dir.file("expected-volumes"), c.volumes);
    Json saved = server.savedCatalogue();
    for (const std::string& problem : CatalogueChanges(CanonicalCatalogue(VaultDir() + "/catalogue.json"), saved.get(),
                                                       dir.file("expected-volumes"), ""))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Inventories, SyncInventoryShare,
    ::testing::Values(
        // Twenty CSV lines read in fixed columns: no line names a volume the server knows or takes
        // (the media is read from past the end of the line), so none counts toward -m.
        Inventory{"csv_read_as_fixed_width",
                  VaultDir() + "/fixed-width.qxidef",
                  CsvLines(1, 10, 2),
                  {},
                  1,
                  {"ZBT000W 20 inventory line(s) did not resolve to a volume of the server",
                   "ZBT000E There are insufficient Scan-File items to continue. Expected at least 10, got 0"},
                  false,
                  ""},
        // Without the minimum, the share stops it: phase 2 would return the whole vault.
        Inventory{"csv_read_as_fixed_width_without_minimum",
                  VaultDir() + "/fixed-width.qxidef",
                  CsvLines(1, 10, 2),
                  {"-m", "0"},
                  1,
                  {"ZBT000I Phase 2 would return 10 of the 10 volumes targeted at OFFS to the library (100%)",
                   "ZBT000E Phase 2 would return 10 of the 10 volumes targeted at OFFS, more than -R 50% allows: "
                   "nothing was returned to the library. If the inventory is right, run again with -R 100 (with -N "
                   "first to see them)"},
                  true,
                  ""},
        // An inventory of four of the ten volumes: phase 2 would return 60 % of the vault.
        Inventory{"sixty_percent_of_the_vault",
                  CsvDefinition(),
                  CsvLines(1, 4),
                  {"-m", "4"},
                  1,
                  {"ZBT000I Phase 2 would return 6 of the 10 volumes targeted at OFFS to the library (60%)",
                   "ZBT000E Phase 2 would return 6 of the 10 volumes targeted at OFFS, more than -R 50% allows: "
                   "nothing was returned to the library. If the inventory is right, run again with -R 100 (with -N "
                   "first to see them)"},
                  true,
                  ""},
        // A preview shows the same figure and stops as the run would.
        Inventory{"sixty_percent_of_the_vault_previewed",
                  CsvDefinition(),
                  CsvLines(1, 4),
                  {"-m", "4", "-N"},
                  1,
                  {"ZBT000I Phase 2 would return 6 of the 10 volumes targeted at OFFS to the library (60%)",
                   "ZBT000E Phase 2 would return 6 of the 10 volumes targeted at OFFS, more than -R 50% allows: "
                   "nothing was returned to the library. If the inventory is right, run again with -R 100 (with -N "
                   "first to see them)"},
                  true,
                  ""},
        // -R 100 lets it through: the six go back to the library.
        Inventory{"sixty_percent_of_the_vault_allowed",
                  CsvDefinition(),
                  CsvLines(1, 4),
                  {"-m", "4", "-R", "100"},
                  0,
                  {"ZBT000N 0 inventory line(s) did not resolve to a volume of the server"},
                  true,
                  Returned(5, 10)},
        // Half the vault is as much as the default allows.
        Inventory{"half_of_the_vault",
                  CsvDefinition(),
                  CsvLines(1, 5),
                  {"-m", "5"},
                  0,
                  {"ZBT000I Phase 2 would return 5 of the 10 volumes targeted at OFFS to the library (50%)"},
                  true,
                  Returned(6, 10)}),
    [](const ::testing::TestParamInfo<Inventory>& info) { return std::string(info.param.name); });

}  // namespace
