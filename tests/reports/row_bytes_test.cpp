// The text, CSV and HTML forms byte for byte on reports that go through every step of a row:
// column widths and alignment, numeric columns, hidden and deleted columns, values longer than
// their column, empty and missing values, escaped bars, CSV quoting, HTML escaping and cutting,
// several headers with notes and a title override. The bytes are kept as golden files in
// tests/reports/golden/; a deliberate change of a form regenerates them:
// SPOOLMARK_WRITE_GOLDEN=1 reports_tests.
#include "report_fixture.h"

using namespace reporttest;

namespace {

void Columns(OBQReport& report) {
    report.AddColumn(6, "Volume", 0);
    report.AddColumn(9, "Bytes", OBQCOL_NUMERIC | OBQCOL_RIGHT);
    report.AddColumn(5, "Plain", OBQCOL_NUMERIC | OBQCOL_PLAIN);
    report.AddColumn(4, "Hid", OBQCOL_HIDDEN);
    report.AddColumn(12, "Desc, \"quoted\" <t>", 0);
    report.AddColumn(3, "Del", 0);
    report.AddColumn(7, "Flags", OBQCOL_RIGHT);
    report.AddColumn(1, "", 0);
}

// Rows as Row, RowText and RowValues write them.
void Rows(OBQReport& report) {
    report.Row("A00001|1234567|42|h|Offsite copy|d|aBcD|x");
    report.Row("TOOLONGVOLUME|-98765432109|123456|hidden|a value much longer than twelve|del|TOOLONGFLAG|yz");
    report.Row("B||||7");                              // empty values do not exist: the rest shift left
    report.Row("C1|?|?x|\x02|bar\x02in\x02value|\x02|  pad  |");
    report.Row("   |  12  |0|h| lead and trail  |d|\t|");
    report.Row("%s|1|2|3|%s|5|%s|7", std::string(40, 'V').c_str(), std::string(120, '&').c_str(),
               "<a href=\"x\">'q'</a>");
    report.Row("Q\"1|1|1|1|say \"hi\", then\nnew line\r|1|a,b|\"");
    report.RowText("D|abc|def|g|tags <b>&</b>|h|>|<");
    report.RowValues({"E|bar", "5000", "", "h", "v\x02w", "d", "f", "&"});
    report.RowValues({"F"});
    report.Row("%s", "");
    report.Row("G|1|2|3|4|5|6|7|8|9|10");  // more values than columns
}

void WriteReport(FILE* output) {
    OBQReport report;
    report.output = output;
    report.reportId = 7;
    Columns(report);
    report.Header(nullptr, "Vault & Library <inventory>", "%d rows, \"first\" part", 12);
    Rows(report);
    report.EndSection();
    report.Rule();
    report.Header([](OBQReport& r) { r.Write("pre-header line\n"); }, "Second", nullptr);
    report.Row("H|1");
    report.GroupHeading("group");
    report.Row("I|2|3|4|5|6|7|8");
    report.EndSection();
    report.Close();
}

struct Case {
    const char* name;
    const char* format;
    const char* extension;
    const char* deletions;
    const char* title;
};
constexpr Case kCases[] = {
    {"row_path", "text", "txt", nullptr, nullptr},
    {"row_path", "csv", "csv", nullptr, nullptr},
    {"row_path", "html", "html", nullptr, nullptr},
    {"row_path_deleted", "text", "txt", "6,1,9,6", "Title override"},
    {"row_path_deleted", "csv", "csv", "6,1,9,6", "Title override"},
    {"row_path_deleted", "html", "html", "6,1,9,6", "Title override"},
};

}  // namespace

TEST_F(ReportTest, TextCsvAndHtmlRowsAreTheGoldenBytes) {
    const bool writeGolden = getenv("SPOOLMARK_WRITE_GOLDEN") != nullptr;
    for (const Case& test : kCases) {
        const std::string file = std::string(test.name) + "." + test.extension;
        SCOPED_TRACE(file);
        testsupport::ScopedEnv format("ZEPHREPORTFORMAT", std::string(test.format));
        testsupport::ScopedEnv deletions("ZEPHREPORTCOLUMNDELETE",
                                         test.deletions ? std::optional<std::string>(test.deletions) : std::nullopt);
        testsupport::ScopedEnv title("ZEPHREPORTTITLE",
                                     test.title ? std::optional<std::string>(test.title) : std::nullopt);
        FILE* output = tmpfile();
        ASSERT_NE(output, nullptr);
        WriteReport(output);
        const std::string text = testsupport::streamText(output);
        fclose(output);
        const std::string path = testsupport::sourcePath("tests/reports/golden/" + file);
        if (writeGolden) testsupport::writeFile(path, text);
        const std::string golden = testsupport::readFile(path);
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(golden, text);
    }
}
