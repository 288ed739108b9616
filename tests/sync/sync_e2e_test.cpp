// ZEPH10IRM_Sync end to end: the emulator on a catalogue fixture, an inventory on standard input
// read through a definition, and the synchronisation report, the requests and the catalogue left
// behind checked. Each directory under cases/ is one run (support/e2e.h, support/catalogue_changes.h).
#include <gtest/gtest.h>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/sync/cases"); }

struct SyncCase {
    std::string name;
    bool encrypt;
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

class SyncCases : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncCases, RunsAsDescribed) {
    const std::string dir = CasesDir() + "/" + GetParam().name;
    E2ECaseResult result = RunE2ECase("ZEPH10IRM_Sync", dir, GetParam().encrypt, CasesDir() + "/catalogue.json");
    for (const std::string& f : result.failures) ADD_FAILURE() << f;
    for (const std::string& f : CatalogueChanges(CanonicalCatalogue(CasesDir() + "/catalogue.json"), result.saved.get(),
                                                 dir + "/expected-volumes", dir + "/expected-attributes"))
        ADD_FAILURE() << f << " (case " << GetParam().name << ")";
}

std::vector<SyncCase> AllCases() {
    std::vector<SyncCase> out;
    for (bool encrypt : {false, true})
        for (const std::string& name : caseNames(CasesDir())) out.push_back({name, encrypt});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncCases, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SyncCase>& info) {
                             std::string name = info.param.name + (info.param.encrypt ? "_encrypted" : "");
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The text form of the report (the operator's default) carries the same rows under its title.
TEST(SyncReport, TextFormHasTitleColumnsAndRows) {
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(server.ok());
    RunOptions options;
    options.stdinText = readFile(CasesDir() + "/inventory.csv");
    options.setEnv["TZ"] = "UTC";
    RunResult run = server.runProgram(
        "ZEPH10IRM_Sync", {"-d", CasesDir() + "/inventory.qxidef", "-V", "ACME.*.*", "-A", "5", "-m", "5"}, options);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(" Report Description: Iron Mountain Inventory Synchronization Report\n"));
    EXPECT_NE(std::string::npos,
              run.out.find(" Seq.     FileSeq. Phase Barcode              Changed                                   "
                           "         Expiry     Description"));
    EXPECT_NE(std::string::npos,
              run.out.find("        2        2     1 ACME.LTO4.V00002     [LOCATION][NEXTMOVE][ATTRIBUTE]        "
                           "            2025-04-01 Weekly"));
    EXPECT_NE(std::string::npos, run.out.find("        5        5     2 ACME.LTO4.V00004     [LOCATION]"));
}

}  // namespace
