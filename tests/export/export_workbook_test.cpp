// Export's report as a workbook, read back with real readers (python3-xlrd for .xls,
// python3-openpyxl for .xlsx): the sheet carries the report's title, not a made-up number, and
// the sequence column holds numbers a spreadsheet can sort and sum, not texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"

using testsupport::binPath;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::sourcePath;
using testsupport::TempDir;

namespace {

// Prints every sheet as "sheet <name>" and the cells of its first two rows as
// "r,c:<type>:<value>" (n number, s text).
constexpr const char* kDump = R"(
import sys
path = sys.argv[1]
out = []
if path.endswith(".xlsx"):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    for sheet in book.worksheets:
        out.append("sheet " + sheet.title)
        for r, row in enumerate(sheet.iter_rows(values_only=True, max_row=2)):
            for c, value in enumerate(row):
                if value is None:
                    continue
                number = isinstance(value, (int, float))
                out.append("%d,%d:%s:%s" % (r, c, "n" if number else "s", int(value) if number else value))
else:
    import xlrd
    book = xlrd.open_workbook(path)
    for sheet in book.sheets():
        out.append("sheet " + sheet.name)
        for r in range(min(2, sheet.nrows)):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                number = cell.ctype == xlrd.XL_CELL_NUMBER
                out.append("%d,%d:%s:%s" % (r, c, "n" if number else "s", int(cell.value) if number else cell.value))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)";

TEST(ExportWorkbook, SheetIsNamedAfterTheTitleAndSequenceIsANumber) {
    for (const std::string& form : {std::string("excel"), std::string("xlsx")}) {
        TempDir dir;
        const std::string book = dir.file(form == "xlsx" ? "report.xlsx" : "report.xls");
        RunOptions options;
        options.clearEnv = true;
        options.setEnv["ZEPHREPORTFORMAT"] = form;
        options.setEnv["ZEPHEXCELOUTPUTPATH"] = book;
        options.stdinText = testsupport::readFile(sourcePath("examples/inventory.txt"));
        RunResult r = testsupport::run({binPath("ZEPH10IRM_Export"), "-d", sourcePath("examples/default.qxidef"), "-f",
                                        dir.file("inventory.qxexport")},
                                       options);
        ASSERT_EQ(0, r.exitCode) << form << "\n" << r.err;
        RunResult dump = testsupport::run({"/usr/bin/python3", "-c", kDump, book});
        ASSERT_EQ(0, dump.exitCode) << dump.err;
        // "Iron Mountain Inventory Import Report" cut to the 31 characters a sheet name may have.
        EXPECT_EQ(std::vector<std::string>({"sheet Iron Mountain Inventory Import", "0,0:s:Seq.", "0,1:s:Barcode",
                                            "0,2:s:Description", "1,0:n:2", "1,1:s:ACME.LTO7.A00001L7",
                                            "1,2:s:WEEKLY FULL BACKUP"}),
                  testsupport::lines(dump.out))
            << form;
    }
}

}  // namespace
