// Spreadsheet form and the workbook writer, read back with a real reader (python3-xlrd, run with
// the system interpreter the package installs into).
#include "report_fixture.h"
#include "reports/xls_book.h"
#include "support/log_capture.h"

using namespace reporttest;
using testsupport::run;

namespace {

// Prints every sheet as "sheet <name>" and its cells as "r,c:<type>:<value>" (n number, s text).
constexpr const char* kDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = []
for sheet in book.sheets():
    out.append("sheet " + sheet.name)
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            kind = "n" if cell.ctype == xlrd.XL_CELL_NUMBER else "s"
            value = repr(cell.value) if kind == "n" else cell.value
            out.append("%d,%d:%s:%s" % (r, c, kind, value))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)";

std::vector<std::string> Dump(const std::string& path) {
    auto result = run({"/usr/bin/python3", "-c", kDump, path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return testsupport::lines(result.out);
}

}  // namespace

class SheetReportTest : public ReportTest {
protected:
    SheetReportTest() {
        Env("ZEPHREPORTFORMAT", "excel");
        Env("ZEPHEXCELOUTPUTPATH", dir.file("book.xls"));
    }
    testsupport::TempDir dir;
};

TEST_F(SheetReportTest, OneSheetPerHeaderTitlesInRowZeroNumbersAsNumbers) {
    Env("ZEPHREPORTCOLUMNDELETE", "3");
    {
        OBQReport report;
        report.AddColumn(10, "Volume", 0);
        report.AddColumn(8, "Count", OBQCOL_NUMERIC | OBQCOL_RIGHT);
        report.AddColumn(8, "Hidden", 0);
        report.AddColumn(8, "Place", 0);
        report.reportId = 42;
        report.Header(nullptr, "First", nullptr);
        report.Row(" VOL1 |1234567|h|Zürich");
        report.Row("VOL2|?|h|東京");  // a numeric column without a number stays text
        report.EndSection();
        report.Header(nullptr, "Second", nullptr);
        report.Row("VOL3|-5|h|x");
        report.Close();
    }
    auto cells = Dump(dir.file("book.xls"));
    ASSERT_EQ(cells.size(), 17u) << testing::PrintToString(cells);
    EXPECT_EQ(cells[0], "sheet First");
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.begin() + 10),
              (std::vector<std::string>{"0,0:s:Volume", "0,1:s:Count", "0,2:s:Place", "1,0:s:VOL1", "1,1:n:1234567.0",
                                        "1,2:s:Zürich", "2,0:s:VOL2", "2,1:s:?", "2,2:s:東京"}));
    EXPECT_EQ(cells[10], "sheet Second");
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 11, cells.end()),
              (std::vector<std::string>{"0,0:s:Volume", "0,1:s:Count", "0,2:s:Place", "1,0:s:VOL3", "1,1:n:-5.0",
                                        "1,2:s:x"}));
}

// A sheet is named after its report's title; a second section of the same title takes a number,
// and a title that leaves nothing a sheet name can hold gives "Report <id> <n>". Counting
// columns are numbers in the cells while the text forms show them as they are.
TEST_F(SheetReportTest, SheetNamesFollowTheTitleAndCountsAreNumbers) {
    {
        OBQReport report;
        report.AddColumn(6, "Seq.", OBQCOL_RIGHT | OBQCOL_COUNT);
        report.AddColumn(10, "Volume", 0);
        report.reportId = 5;
        for (const char* title : {"Daily: tapes", "Daily: tapes", "''"}) {
            report.Header(nullptr, title, nullptr);
            report.Row("1234|VOL1");
            report.EndSection();
        }
        EXPECT_EQ(1, report.Close());
    }
    auto cells = Dump(dir.file("book.xls"));
    ASSERT_EQ(cells.size(), 15u) << testing::PrintToString(cells);
    EXPECT_EQ(cells[0], "sheet Daily_ tapes");
    EXPECT_EQ(cells[3], "1,0:n:1234.0");
    EXPECT_EQ(cells[5], "sheet Daily_ tapes (2)");
    EXPECT_EQ(cells[10].rfind("sheet Report 5 ", 0), 0u) << cells[10];
}

class CountColumnTest : public ReportTest {};

TEST_F(CountColumnTest, IsShownAsWrittenInText) {
    Captured c;
    c.report.AddColumn(6, "Seq.", OBQCOL_RIGHT | OBQCOL_COUNT);
    c.report.Header(nullptr, "Counts", nullptr);
    c.report.Row("12345");
    c.report.Row("0");
    c.report.Close();
    const std::string text = c.Text();
    // No thousands separator (12,345), and 0 is no blank.
    EXPECT_NE(std::string::npos, text.find("\n 12345 \n     0 \n")) << text;
}

TEST_F(SheetReportTest, LargeWorkbookWithSplitStringsAndAnExtendedAllocationTable) {
    // 60,000 rows of numbers make a stream above the 109 allocation sectors the header can list;
    // long and wide strings cross the shared-string record boundaries.
    const std::string longText(3000, 'L');
    const std::string wide = "Ω" + std::string(100, 'w') + "東";
    BookHandle book = xlCreateBookCA();
    SheetHandle sheet = xlBookAddSheetA(book, "Data", nullptr);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(xlBookAddSheetA(book, "data", nullptr), nullptr);
    EXPECT_STREQ(xlBookErrorMessageA(book), "sheet name already exists");
    EXPECT_EQ(xlBookAddSheetA(book, "a name longer than thirty-one chars", nullptr), nullptr);
    for (int r = 0; r < 60000; ++r)
        for (int c = 0; c < 8; ++c) ASSERT_TRUE(xlSheetWriteNumA(sheet, r, c, r * 10 + c, nullptr));
    EXPECT_FALSE(xlSheetWriteNumA(sheet, 65536, 0, 1, nullptr));
    EXPECT_FALSE(xlSheetWriteNumA(sheet, 0, 256, 1, nullptr));
    SheetHandle texts = xlBookAddSheetA(book, "Texts", nullptr);
    for (int r = 0; r < 40; ++r) {
        xlSheetWriteStrA(texts, r, 0, (std::to_string(r) + longText).c_str(), nullptr);
        xlSheetWriteStrA(texts, r, 1, (std::to_string(r) + wide).c_str(), nullptr);
        xlSheetWriteStrA(texts, r, 2, "", nullptr);
    }
    ASSERT_TRUE(xlBookSaveA(book, dir.file("big.xls").c_str()));
    xlBookReleaseA(book);

    constexpr const char* kCheck = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
data, texts = book.sheets()
assert data.nrows == 60000 and data.ncols == 8, (data.nrows, data.ncols)
for r in (0, 1, 29999, 59999):
    for c in range(8):
        assert data.cell_value(r, c) == r * 10 + c, (r, c, data.cell_value(r, c))
long_text = "L" * 3000
wide = "\u03a9" + "w" * 100 + "\u6771"
for r in range(40):
    assert texts.cell_value(r, 0) == str(r) + long_text, r
    assert texts.cell_value(r, 1) == str(r) + wide, r
    assert texts.cell_value(r, 2) == "", r
print("ok")
)";
    auto result = run({"/usr/bin/python3", "-c", kCheck, dir.file("big.xls")});
    EXPECT_EQ(result.out, "ok\n") << result.err;
}

TEST_F(SheetReportTest, CgiModeStreamsHeadersAndTheWorkbook) {
    Env("REQUEST_URI", "/cgi-bin/report");
    Env("REQUEST_METHOD", "GET");
    Env("QUERY_STRING", "rpt=EXCEL");
    Env("ZEPHEXCELOUTPUTPATH", "vault.xls");
    StdoutCapture out;
    {
        OBQReport report;
        report.AddColumn(5, "A", OBQCOL_NUMERIC);
        report.Header(nullptr, "T", nullptr);
        report.Row("7");
        report.Close();
    }
    const std::string text = out.Text();
    const std::string head = "Content-type: application/vnd.ms-excel\r\n"
                             "Content-disposition: attachment; filename=\"vault.xls\"\r\nContent-Length: ";
    const std::string body = CgiBody(text, head);
    ASSERT_FALSE(body.empty());
    testsupport::writeFile(dir.file("cgi.xls"), body);
    auto cells = Dump(dir.file("cgi.xls"));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1], "0,0:s:A");
    EXPECT_EQ(cells[2], "1,0:n:7.0");
}

TEST_F(SheetReportTest, DefaultFileNameCarriesTheCreationTime) {
    testsupport::ScopedEnv unset("ZEPHEXCELOUTPUTPATH", std::nullopt);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    {
        OBQReport report;
        report.AddColumn(5, "A", 0);
        report.Header(nullptr, "T", nullptr);
        report.Close();
    }
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(Dump(dir.file("Sheet-2025-03-14-13-45-30.xls")).size(), 2u);
}

namespace {

// Reads every sheet of a book whose columns are a running number and a barcode: prints each
// sheet's name, its row 0 and its number of rows, then checks that the data rows of all sheets
// together are, section after section, the numbers from 1 to the section's size in order, each
// with its barcode. argv[2] lists the sizes of the sections ("65536,65537").
constexpr const char* kCheckRows = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sizes = [int(n) for n in sys.argv[2].split(",")]
section, expected = 0, 1
for sheet in book.sheets():
    print("%s|%s|%d" % (sheet.name, ",".join(str(v) for v in sheet.row_values(0)), sheet.nrows))
    for r in range(1, sheet.nrows):
        number, barcode = sheet.cell_value(r, 0), sheet.cell_value(r, 1)
        if section >= len(sizes) or number != expected or barcode != "ACME.LTO7.A%06d" % expected:
            print("row %d of %s holds %r %r" % (r, sheet.name, number, barcode))
            sys.exit(1)
        expected += 1
        if expected > sizes[section]:
            section, expected = section + 1, 1
print("sections %d, next row %d" % (section, expected))
)";

void WriteRows(OBQReport& report, const char* title, unsigned rows) {
    report.Header(nullptr, title, nullptr);
    for (unsigned i = 1; i <= rows; ++i) report.Row("%u|ACME.LTO7.A%06u", i, i);
    report.EndSection();
}

}  // namespace

// A sheet holds 65,535 rows below its titles: a longer report goes on in further sheets named
// after its title (cut to the 31 characters a sheet name may have) and is told in the log.
TEST_F(SheetReportTest, RowsPastAFullSheetGoOnInFurtherSheets) {
    testsupport::LogCapture log;
    {
        OBQReport report;
        report.AddColumn(7, "Seq.", OBQCOL_NUMERIC | OBQCOL_RIGHT);
        report.AddColumn(20, "Barcode", 0);
        report.reportId = 63;
        WriteRows(report, "Iron Mountain Inventory Synchronization Report", 150000);
        EXPECT_EQ(1, report.Close());
    }
    auto result = run({"/usr/bin/python3", "-c", kCheckRows, dir.file("book.xls"), "150000"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    auto sheets = testsupport::lines(result.out);
    ASSERT_EQ(sheets.size(), 4u) << result.out;
    EXPECT_EQ(sheets[0], "Iron Mountain Inventory Synchro|Seq.,Barcode|65536");
    EXPECT_EQ(sheets[1], "Iron Mountain Inventory Syn (2)|Seq.,Barcode|65536");
    EXPECT_EQ(sheets[2], "Iron Mountain Inventory Syn (3)|Seq.,Barcode|18931");
    EXPECT_EQ(sheets[3], "sections 1, next row 1");  // every row, in order
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "ZBT000W Report \"Iron Mountain Inventory Synchronization Report\" is longer than a sheet "
                  "(65,535 rows): its rows go on in sheet \"Iron Mountain Inventory Syn (2)\" and further sheets "
                  "as needed",
                  "ZBT000I Report written to " + dir.file("book.xls")}));
}

// Names of further sheets: characters a sheet name cannot hold are replaced, the length is
// counted in characters, and a name the book already has takes the next number.
TEST_F(SheetReportTest, FurtherSheetNamesAreValidAndUniqueInTheBook) {
    testsupport::LogCapture log;
    {
        OBQReport report;
        report.AddColumn(7, "Seq.", OBQCOL_NUMERIC);
        report.AddColumn(20, "Barcode", 0);
        const char* title = "Tapes 2026/12/13 [Zürich] – ünïcödé";
        WriteRows(report, title, 65536);
        WriteRows(report, title, 65537);
        EXPECT_EQ(1, report.Close());
    }
    auto result = run({"/usr/bin/python3", "-c", kCheckRows, dir.file("book.xls"), "65536,65537"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    auto sheets = testsupport::lines(result.out);
    ASSERT_EQ(sheets.size(), 5u) << result.out;
    EXPECT_EQ(sheets[0], "Tapes 2026_12_13 _Zürich_ – ünï|Seq.,Barcode|65536");
    EXPECT_EQ(sheets[1], "Tapes 2026_12_13 _Zürich_ – (2)|Seq.,Barcode|2");
    EXPECT_EQ(sheets[2], "Tapes 2026_12_13 _Zürich_ – (3)|Seq.,Barcode|65536");
    EXPECT_EQ(sheets[3], "Tapes 2026_12_13 _Zürich_ – (4)|Seq.,Barcode|3");
    EXPECT_EQ(sheets[4], "sections 2, next row 1");
    size_t warnings = 0;
    for (const std::string& line : log.lines()) warnings += line.rfind("ZBT000W Report \"Tapes ", 0) == 0;
    EXPECT_EQ(2u, warnings) << log.text();
}

// Each column of a sheet is as wide as its widest value or title (plus a character of room), up
// to 80 characters, while the value itself stays whole in its cell; each sheet has its own widths.
TEST_F(SheetReportTest, ColumnsAreAsWideAsTheirWidestValue) {
    {
        OBQReport report;
        WriteColumnWidthReport(report);
        report.Close();
    }
    constexpr const char* kWidths = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for sheet in book.sheets():
    print(" ".join("%g" % (sheet.colinfo_map[c].width / 256) for c in range(sheet.ncols)))
print(len(book.sheet_by_index(0).cell_value(1, 2)))
)";
    auto result = run({"/usr/bin/python3", "-c", kWidths, dir.file("book.xls")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(testsupport::lines(result.out), (std::vector<std::string>{"8 21 80 9", "5 8 12 5", "150"}));
}
