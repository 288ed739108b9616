// The .xlsx form, read back with a real reader (python3-openpyxl, run with the system interpreter
// the package installs into).
#include <unistd.h>

#include "report_fixture.h"
#include "support/log_capture.h"

using namespace reporttest;
using testsupport::run;

namespace {

// Prints every sheet as "sheet <name>" and its cells as "r,c:<type>:<value>" (n number, s text).
constexpr const char* kDump = R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
out = []
for sheet in book.worksheets:
    out.append("sheet " + sheet.title)
    for r, row in enumerate(sheet.iter_rows(values_only=True)):
        for c, value in enumerate(row):
            if value is None:
                continue
            kind = "n" if isinstance(value, (int, float)) else "s"
            out.append("%d,%d:%s:%s" % (r, c, kind, repr(value) if kind == "n" else value))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)";

// Runs the kDump script on the workbook at path with the system python3 and returns its output
// split into lines. A nonzero exit is reported with the script's standard error, but the lines are
// still returned, so the size assertion that follows fails and prints the listing.
std::vector<std::string> Dump(const std::string& path) {
    auto result = run({"/usr/bin/python3", "-c", kDump, path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return testsupport::lines(result.out);
}

// Gives a report two columns: a numeric, right-aligned "Seq." and a text "Barcode". The tests read
// Seq. back as a number and Barcode as text.
void Columns(OBQReport& report) {
    report.AddColumn(7, "Seq.", OBQCOL_NUMERIC | OBQCOL_RIGHT);
    report.AddColumn(20, "Barcode", 0);
}

// Writes one section titled title with rows numbered from 1, each "i|ACME.LTO7.A" plus i padded to
// seven digits, so row 2 is "2|ACME.LTO7.A0000002".
void WriteRows(OBQReport& report, const char* title, unsigned rows) {
    report.Header(nullptr, title, nullptr);
    for (unsigned i = 1; i <= rows; ++i) report.Row("%u|ACME.LTO7.A%07u", i, i);
    report.EndSection();
}

}  // namespace

// Each test runs with the XLSX form selected and its workbook path inside its own temporary
// directory; log collects the report's messages so each test can match them exactly.
class XlsxReportTest : public ReportTest {
protected:
    // Members are built before this body runs, so dir.file already names a path inside the
    // temporary directory.
    XlsxReportTest() {
        Env("ZEPHREPORTFORMAT", "XLSX");
        Env("ZEPHEXCELOUTPUTPATH", dir.file("book.xlsx"));
    }
    testsupport::TempDir dir;
    testsupport::LogCapture log;
};

TEST_F(XlsxReportTest, OneSheetPerHeaderTitlesInRowZeroNumbersAsNumbers) {
    // Deleting column 3 drops "Hidden": its title and values appear nowhere in the dump, and the
    // columns after it move left, so Place reads back at column 2.
    Env("ZEPHREPORTCOLUMNDELETE", "3");
    {
        OBQReport report;
        report.AddColumn(10, "Volume", 0);
        report.AddColumn(8, "Count", OBQCOL_NUMERIC | OBQCOL_RIGHT);
        report.AddColumn(8, "Hidden", 0);
        report.AddColumn(8, "Place", 0);
        report.AddColumn(8, "Label", 0);
        report.reportId = 42;
        report.Header(nullptr, "First", nullptr);
        // Padding around a value is trimmed (" VOL1 " becomes VOL1), a digits-only value in the
        // numeric Count column becomes a number, and "<a & b>" comes back unchanged.
        report.Row(" VOL1 |1234567|h|Zürich|<a & b>");
        report.Row("VOL2|?|h|東京|12");  // a numeric column without a number stays text, and a text column text
        // 9007199254740993 cannot be held exactly in a double, so it reads back as
        // 9007199254740992. The byte \xE9 reads back as é and the control character as a space.
        // The empty Label writes no cell.
        report.Row("VOL\xE9|9007199254740993|h|a\x01z|");  // Latin-1, a control character, a large number
        report.EndSection();
        // A second Header opens a new sheet that repeats the column titles in its own row 0. Close
        // ends this open section and returns 1 on success.
        report.Header(nullptr, "Second", nullptr);
        report.Row("VOL3|-5|h|x|");
        EXPECT_EQ(1, report.Close());
    }
    auto cells = Dump(dir.file("book.xlsx"));
    // 24 lines: the First sheet line, then First's 15 cells (4 titles, then 4 + 4 + 3 values, with
    // the empty Label skipped). After that come the Second sheet line and its 7 cells.
    ASSERT_EQ(cells.size(), 24u) << testing::PrintToString(cells);
    EXPECT_EQ(cells[0], "sheet First");
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.begin() + 16),
              (std::vector<std::string>{"0,0:s:Volume", "0,1:s:Count", "0,2:s:Place", "0,3:s:Label", "1,0:s:VOL1",
                                        "1,1:n:1234567", "1,2:s:Zürich", "1,3:s:<a & b>", "2,0:s:VOL2", "2,1:s:?",
                                        "2,2:s:東京", "2,3:s:12", "3,0:s:VOLé", "3,1:n:9007199254740992",
                                        "3,2:s:a z"}))
        << testing::PrintToString(cells);
    EXPECT_EQ(cells[16], "sheet Second");
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 17, cells.end()),
              (std::vector<std::string>{"0,0:s:Volume", "0,1:s:Count", "0,2:s:Place", "0,3:s:Label", "1,0:s:VOL3",
                                        "1,1:n:-5", "1,2:s:x"}));
    // The single message names the workbook. No warning is logged for the text in the numeric
    // column or for the changed characters.
    EXPECT_EQ((std::vector<std::string>{"ZBT000I Report written to " + dir.file("book.xlsx")}), log.lines());
}

// A report whose master is another one writes its sheets into the master's workbook.
TEST_F(XlsxReportTest, ReportsSharingAMasterWriteOneWorkbook) {
    {
        OBQReport master;
        Columns(master);
        OBQReport second;
        second.AddColumn(10, "Volume", 0);
        // Setting master makes second write its sheet into master's workbook. second is closed
        // first, and master's Close then writes the one file, so only one "written" line appears.
        second.master = &master;
        second.reportId = 7;
        WriteRows(master, "Main", 2);
        second.Header(nullptr, "Other", nullptr);
        second.Row("VOL9");
        EXPECT_EQ(1, second.Close());
        EXPECT_EQ(1, master.Close());
    }
    auto cells = Dump(dir.file("book.xlsx"));
    // 10 lines: the Main sheet line, then 2 titles and 2 rows of 2 cells, ending at index 6 with
    // the second barcode. After that come the Other sheet line, its title and VOL9.
    ASSERT_EQ(cells.size(), 10u) << testing::PrintToString(cells);
    EXPECT_EQ(cells[0], "sheet Main");
    EXPECT_EQ(cells[6], "2,1:s:ACME.LTO7.A0000002") << testing::PrintToString(cells);
    EXPECT_EQ(cells[7], "sheet Other");
    EXPECT_EQ(cells[9], "1,0:s:VOL9");
    EXPECT_EQ((std::vector<std::string>{"ZBT000I Report written to " + dir.file("book.xlsx")}), log.lines());
}

// Without ZEPHEXCELOUTPUTPATH the file is named after the creation time, with the extension of
// its form: excel stays the binary workbook.
TEST_F(XlsxReportTest, DefaultFileNameCarriesTheCreationTimeAndTheFormsExtension) {
    // With the output path unset, the report chooses the name itself. The test therefore changes
    // into the temporary directory so the files land there, and returns to the former directory
    // before checking them.
    testsupport::ScopedEnv unset("ZEPHEXCELOUTPUTPATH", std::nullopt);
    // One entry per form: the value given to ZEPHREPORTFORMAT, the file name expected in the
    // directory, and the bytes the file must start with.
    struct Case {
        const char* form;
        const char* name;
        std::string magic;
    } cases[] = {
        {"xlsx", "Sheet-2025-03-14-13-45-30.xlsx", "PK\x03\x04"},
        {"excel", "Sheet-2025-03-14-13-45-30.xls", "\xD0\xCF\x11\xE0"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const Case& c : cases) {
        // The form is set for this report only; both files are expected to carry the same time in
        // their names, each with its own form's extension.
        testsupport::ScopedEnv form("ZEPHREPORTFORMAT", std::string(c.form));
        OBQReport report;
        report.AddColumn(5, "A", 0);
        report.Header(nullptr, "T", nullptr);
        report.Row("x");
        EXPECT_EQ(1, report.Close()) << c.form;
    }
    EXPECT_EQ(chdir(cwd), 0);
    for (const Case& c : cases)
        EXPECT_EQ(0u, testsupport::readFile(dir.file(c.name)).rfind(c.magic, 0)) << c.name;
    auto cells = Dump(dir.file(cases[0].name));
    // Only the xlsx file is read back, and the first dump line, the sheet name, is skipped.
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.end()), (std::vector<std::string>{"0,0:s:A", "1,0:s:x"}));
}

TEST_F(XlsxReportTest, CgiModeStreamsHeadersAndTheWorkbook) {
    // These variables put the report into CGI mode, where it writes HTTP headers and the workbook
    // to standard output.
    Env("REQUEST_URI", "/cgi-bin/report");
    Env("REQUEST_METHOD", "GET");
    Env("QUERY_STRING", "rpt=xlsx");
    // In CGI mode this path only supplies the download name in the Content-disposition header.
    Env("ZEPHEXCELOUTPUTPATH", "vault.xlsx");
    StdoutCapture out;
    {
        OBQReport report;
        report.AddColumn(5, "A", OBQCOL_NUMERIC);
        report.Header(nullptr, "T", nullptr);
        report.Row("7");
        EXPECT_EQ(1, report.Close());
    }
    const std::string text = out.Text();
    const std::string head = "Content-type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\r\n"
                             "Content-disposition: attachment; filename=\"vault.xlsx\"\r\nContent-Length: ";
    // CgiBody yields the bytes after the expected header prefix. An empty result stops the test
    // before the reader runs.
    const std::string body = CgiBody(text, head);
    ASSERT_FALSE(body.empty());
    testsupport::writeFile(dir.file("cgi.xlsx"), body);
    auto cells = Dump(dir.file("cgi.xlsx"));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1], "0,0:s:A");
    // The column is numeric, so "7" comes back as a number.
    EXPECT_EQ(cells[2], "1,0:n:7");
    // The workbook was only streamed: no vault.xlsx exists in the temporary directory.
    EXPECT_NE(0, access(dir.file("vault.xlsx").c_str(), F_OK));
}

// A file that cannot be created or filled fails the report with the system's text, told once;
// it is not named as written.
TEST_F(XlsxReportTest, WorkbookThatCannotBeWrittenIsAnError) {
    // Each path fails in its own way: a parent folder that does not exist, a device that takes no
    // data, and a directory where a file is expected. text is the system message expected for
    // each.
    struct Case {
        std::string path;
        const char* text;
    } cases[] = {
        {dir.file("missing/book.xlsx"), "No such file or directory"},
        {"/dev/full", "No space left on device"},
        {dir.path(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The capture spans the whole test, so it is cleared for each case; this lets the check
        // prove that each failure is told exactly once.
        log.clear();
        testsupport::ScopedEnv path("ZEPHEXCELOUTPUTPATH", c.path);
        OBQReport report;
        Columns(report);
        WriteRows(report, "Inventory", 40);
        // Rows are written before Close, so the failure surfaces at Close, which must return 0 and
        // leave the report marked failed.
        EXPECT_EQ(0, report.Close());
        EXPECT_TRUE(report.failed());
        // The error names the section title and the path, and no "Report written" line follows.
        EXPECT_EQ((std::vector<std::string>{"ZBT000E Writing report \"Inventory\" to " + c.path + " failed: " + c.text}),
                  log.lines());
    }
}

// A temporary directory that does not exist: the workbook cannot be made, which is the report's failure.
TEST_F(XlsxReportTest, WorkbookThatCannotBeMadeIsAnError) {
    // TMPDIR points at a missing directory, so making the workbook fails even though the output
    // directory exists. The error is still told against the output path, with the system's text.
    testsupport::ScopedEnv tmp("TMPDIR", dir.file("no-such-dir"));
    {
        OBQReport report;
        Columns(report);
        WriteRows(report, "Inventory", 3);
        EXPECT_EQ(0, report.Close());
    }
    EXPECT_EQ((std::vector<std::string>{"ZBT000E Writing report \"Inventory\" to " + dir.file("book.xlsx") +
                                        " failed: No such file or directory"}),
              log.lines());
    // No partial workbook is left at the output path.
    EXPECT_NE(0, access(dir.file("book.xlsx").c_str(), F_OK));
}

// A sheet holds 1,048,575 rows below its titles: a longer section goes on in a further sheet
// named after its title, told once in the log, and no row is lost.
TEST_F(XlsxReportTest, RowsPastAFullSheetGoOnInFurtherSheets) {
    // 1,048,575 data rows plus the title row fill the first sheet's 1,048,576 rows; the 3 extra
    // rows must go to a second sheet.
    constexpr unsigned kRows = 1048575 + 3;
    {
        OBQReport report;
        Columns(report);
        report.reportId = 63;
        // The title contains '/', '[' and ']', which sheet names cannot hold, and is longer than
        // 31 characters, the sheet-name limit, so both rules are exercised.
        WriteRows(report, "Tapes 2026/12/13 [Zürich] – ünïcödé", kRows);
        EXPECT_EQ(1, report.Close());
    }
    // Walks every sheet and checks that each data row holds the next number and its barcode, in
    // order across sheets. For each sheet it prints the title, the column titles and the row count
    // including the title row, then prints the next number expected.
    constexpr const char* kCheck = R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
expected = 1
for sheet in book.worksheets:
    rows = sheet.iter_rows(values_only=True)
    titles = next(rows)
    count = 1
    for number, barcode in rows:
        count += 1
        if number != expected or barcode != "ACME.LTO7.A%07d" % expected:
            print("row %d of %s holds %r %r" % (count, sheet.title, number, barcode))
            sys.exit(1)
        expected += 1
    print("%s|%s|%d" % (sheet.title, ",".join(titles), count))
print("next %d" % expected)
)";
    auto result = run({"/usr/bin/python3", "-c", kCheck, dir.file("book.xlsx")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    auto sheets = testsupport::lines(result.out);
    ASSERT_EQ(sheets.size(), 3u) << result.out;
    // '/', '[' and ']' become '_' and the name is cut to 31 characters, giving "Tapes 2026_12_13
    // _Zürich_ – ünï". The continuation keeps the first 28 characters and adds "(2)", which is
    // also 31.
    EXPECT_EQ(sheets[0], "Tapes 2026_12_13 _Zürich_ – ünï|Seq.,Barcode|1048576");
    EXPECT_EQ(sheets[1], "Tapes 2026_12_13 _Zürich_ – (2)|Seq.,Barcode|4");
    // kRows + 1 = 1048579 shows that all 1,048,578 rows were found, in order, with none lost.
    EXPECT_EQ(sheets[2], "next " + std::to_string(kRows + 1));
    // The warning quotes the full title and the first continuation sheet's name; the usual written
    // line follows.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "ZBT000W Report \"Tapes 2026/12/13 [Zürich] – ünïcödé\" is longer than a sheet (1,048,575 rows): "
                  "its rows go on in sheet \"Tapes 2026_12_13 _Zürich_ – (2)\" and further sheets as needed",
                  "ZBT000I Report written to " + dir.file("book.xlsx")}));
}

// Each column of a sheet is as wide as its widest value or title (plus a character of room), up
// to 80 characters, while the value itself stays whole in its cell; each sheet has its own widths.
TEST_F(XlsxReportTest, ColumnsAreAsWideAsTheirWidestValue) {
    {
        OBQReport report;
        // WriteColumnWidthReport fills two sheets whose values determine the widths checked below.
        WriteColumnWidthReport(report);
        report.Close();
    }
    // Prints each sheet's column widths, with int() dropping the library's margin, then the length
    // of the value at row 2, column 3 of the first sheet.
    constexpr const char* kWidths = R"(
import sys, openpyxl
from openpyxl.utils import get_column_letter
book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    # The library stores a width with the cell margin (0.71 of a character) added.
    print(" ".join("%g" % int(sheet.column_dimensions[get_column_letter(c)].width) for c in range(1, sheet.max_column + 1)))
print(len(book.worksheets[0].cell(2, 3).value))
)";
    auto result = run({"/usr/bin/python3", "-c", kWidths, dir.file("book.xlsx")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The first sheet's third column stops at the 80 cap while its 150-character value is kept
    // whole. The second sheet's widths are computed from its own values.
    EXPECT_EQ(testsupport::lines(result.out), (std::vector<std::string>{"8 21 80 9", "5 8 12 5", "150"}));
}
