// ZEPH10IRM_Export when its inventory cannot be read to the end: a terminal (or the pipe of a
// producer) that goes away part way, a directory named as the inventory. The run ends with
// return code 1 and the system's text, and the export file of an earlier run stays as it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "support/e2e.h"
#include "support/pty_input.h"
#include "support/support.h"

using namespace testsupport;
using exporttest::ExportRunOptions;
using exporttest::Files;

namespace {

const char kPreviousBytes[] = "previous export\n\x00\x01\xFF keep me";
const std::string kPrevious(kPreviousBytes, sizeof kPreviousBytes - 1);

const std::string kLines =
    "ACME,LTO4,V00001,first\n"
    "ACME,LTO4,V00002,second\n";

class ExportInputFaults : public ::testing::Test {
protected:
    // The previous export, byte for byte, and a definition that reads CSV (from the terminal
    // when SETFILE names it).
    void SetUp() override {
        writeFile(work.file("out.qxexport"), kPrevious);
    }
    std::string Definition(const std::string& setFile) {
        std::string text;
        if (!setFile.empty()) text += "SETFILE(\"" + setFile + "\");\n";
        text +=
            "SETCSVDELIMITER(\",\");\nEXTRACT(CUSTOMER,1,4,0);\nEXTRACT(MEDIA,2,4,0);\n"
            "EXTRACT(VOLUME,3,64,0);\nEXTRACT(DESCRIPTION,4,256,0);\n";
        writeFile(work.file("inventory.qxidef"), text);
        return work.file("inventory.qxidef");
    }
    RunResult Export(std::vector<std::string> argv, const std::string& standardInput = "") {
        argv.insert(argv.begin(), binPath("ZEPH10IRM_Export"));
        if (!standardInput.empty()) argv = withStandardInput(standardInput, argv);
        return run(argv, ExportRunOptions(work.path()));
    }
    void ExpectPreviousExportKept(const RunResult& r) {
        EXPECT_EQ(kPrevious, readFile(work.file("out.qxexport")));
        // No temporary export left beside it.
        EXPECT_EQ((std::vector<std::string>{"inventory.qxidef", "out.qxexport"}), Files(work.path())) << r.err;
    }

    TempDir work;
};

class ExportTerminalFaults : public ExportInputFaults, public ::testing::WithParamInterface<BrokenInventory> {};

TEST_P(ExportTerminalFaults, EndWithOneAndKeepThePreviousExport) {
    const BrokenInventory& c = GetParam();
    PtyInput terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.Write(c.bytes));
    terminal.HangUpOnceRead();
    RunResult r = c.source == InventorySource::kSetFile
                      ? Export({"-d", Definition(terminal.path()), "-f", "out.qxexport"})
                      : Export({"-d", Definition(""), "-f", "out.qxexport"}, terminal.path());
    ASSERT_TRUE(terminal.HungUpWhileReading()) << r.err;
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_TRUE(logContains(r.err, "E Error reading file: Input/output error")) << r.err;
    EXPECT_TRUE(logContains(r.err, "ZBT999N Program ended with RC=1 (Failure)")) << r.err;
    ExpectPreviousExportKept(r);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ExportTerminalFaults,
    ::testing::ValuesIn(brokenInventories(kLines, "ACME,LTO4,V0")),
    [](const ::testing::TestParamInfo<BrokenInventory>& info) { return std::string(info.param.name); });

TEST_F(ExportInputFaults, ADirectoryAsTheInventoryEndsWithOne) {
    RunResult r = Export({"-d", Definition(work.path()), "-f", "out.qxexport"});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_TRUE(logContains(r.err, "E Error reading file: Is a directory")) << r.err;
    ExpectPreviousExportKept(r);
}

}  // namespace
