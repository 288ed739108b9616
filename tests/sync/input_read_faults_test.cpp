// ZEPH10IRM_Sync when its inventory cannot be read to the end: a terminal (or the pipe of a
// producer) that goes away part way. The volumes read before the failure are still brought in
// line in phase 1, but no volume is sent back to the library: the lines the inventory did not
// deliver would otherwise look like volumes that left the vault.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/catalogue_changes.h"
#include "support/e2e.h"
#include "support/pty_input.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/sync/cases"); }

// The first three lines of the sample inventory: V00001 already as the inventory says, V00002
// and V00003 to be changed.
const std::string kLines =
    "ACME,LTO4,V00001,,2025-03-17,2024-12-01,\n"
    "ACME,LTO4,V00002,Weekly,2025-04-01,2024-12-01,\n"
    "ACME,LTO4,V00003,,,2024-12-01,\n";

// Phase 1 for those three lines, and nothing after it: no walk over the server (phase 2 starts
// with List-Customer) and no volume added for a line the failure cut short.
const std::vector<std::string> kPhaseOneOnly = {"Logon", "ID-Server", "List-Volume", "Get-Volume", "Update-Volume",
                                                "List-Attributes", "Put-Attribute", "Get-Volume", "Update-Volume",
                                                "Put-Attribute"};

class SyncInputFaults : public ::testing::TestWithParam<BrokenInventory> {};

TEST_P(SyncInputFaults, KeepPhaseOneAndReturnNothingToTheLibrary) {
    const BrokenInventory& c = GetParam();
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir work;
    PtyInput terminal;
    ASSERT_TRUE(terminal.ok());
    std::string definition = CasesDir() + "/inventory.qxidef";
    if (c.source == InventorySource::kSetFile) {
        definition = work.file("terminal.qxidef");
        writeFile(definition, "SETFILE(\"" + terminal.path() + "\");\nEMBED(\"" + CasesDir() + "/inventory.qxidef\");\n");
    }
    // A minimum of 0 would let phase 2 run on any inventory that was read to its end.
    std::vector<std::string> argv = {binPath("ZEPH10IRM_Sync"), "-S", server.logon(), "-d", definition,
                                     "-V", "ACME.*.*", "-A", "5", "-m", "0"};
    if (c.source == InventorySource::kStandardInput) argv = withStandardInput(terminal.path(), argv);
    RunOptions options;
    options.unsetEnv = programVariablesInEnvironment();
    options.setEnv["TZ"] = "UTC";
    options.setEnv["ZEPHREPORTFORMAT"] = "CSV";

    ASSERT_TRUE(terminal.Write(c.bytes));
    terminal.HangUpOnceRead();
    RunResult r = run(argv, options);
    ASSERT_TRUE(terminal.HungUpWhileReading()) << r.err;
    server.Stop();

    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_TRUE(logContains(r.err, "E Error reading file: Input/output error")) << r.err;
    EXPECT_TRUE(logContains(r.err, "ZBT000E The inventory was not read completely: no volume is returned to the library"))
        << r.err;
    EXPECT_EQ(kPhaseOneOnly, server.requestFunctions()) << r.err;
    // The report shows the three volumes of phase 1 and no row of phase 2.
    EXPECT_NE(std::string::npos, r.out.find("3,3,1,ACME.LTO4.V00003,[NEXTMOVE][ATTRIBUTE],,,")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(",2,ACME.")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, SyncInputFaults,
    ::testing::ValuesIn(brokenInventories(kLines, "ACME,LTO4,NEW0")),
    [](const ::testing::TestParamInfo<BrokenInventory>& info) { return std::string(info.param.name); });

}  // namespace
