// Standard output of ZEPH10IRM_Send is the transmission file that goes to the vault: whatever
// else a run reports (the load report of a scan file named in the configuration, the scan-file
// listings, traces of the volume rules) goes to the message log, never into that file.

#include <gtest/gtest.h>

#include "send_cases.h"
#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

TEST(SendStandardOutput, HoldsOnlyTheTransmissionWhenTheRulesReportAndTrace) {
    E2EServer server(sendtest::Catalogue());
    ASSERT_TRUE(WaitUntilServing(server));
    TempDir dir;
    writeFile(dir.file("scan.txt"), "ACME,LTO4,PICK01\n");
    writeFile(dir.file("send.cfg"), "traversal = { trace = true; scanfile = { file = \"" + dir.file("scan.txt") +
                                        "\"; list = true; }; customer = ( { id = \"*\"; media = ( { id = \"*\"; "
                                        "volume = ( { scanfile = true; skip = true; } ); } ); } ); };\n");
    RunResult run = server.runProgram("ZEPH10IRM_Send", {"-c", dir.file("send.cfg")});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("PICK")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Scan-File Load Report")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("TRACE:")) << run.out;
    // Nothing is lost: the report and the traces are in the log instead.
    EXPECT_NE(std::string::npos, run.err.find("Scan-File Load Report")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("TRACE:")) << run.err;
}

}  // namespace
