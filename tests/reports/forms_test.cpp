// Choice of form, per-report settings, HTML and JSON forms, CGI headers.
#include <cjson/cJSON.h>

#include "report_fixture.h"

using namespace reporttest;

// ZEPHREPORTFORMAT is read when OBQReport is constructed, so each case sets it before declaring
// the report. Names match in any case, and "xml" or an empty value falls back to OBQRPT_TEXT
// rather than failing.
TEST_F(ReportTest, FormatNamesAnyCaseAndUnknownNamesSelectText) {
    const std::pair<const char*, int> cases[] = {
        {"JSON", OBQRPT_JSON}, {"csv", OBQRPT_CSV},     {"Html", OBQRPT_HTML}, {"pdf", OBQRPT_PDF},
        {"EXCEL", OBQRPT_EXCEL}, {"text", OBQRPT_TEXT}, {"xml", OBQRPT_TEXT},  {"", OBQRPT_TEXT},
    };
    for (const auto& [name, format] : cases) {
        // ScopedEnv holds the value only for one iteration, so no case sees the previous case's
        // format.
        testsupport::ScopedEnv env("ZEPHREPORTFORMAT", std::string(name));
        OBQReport report;
        EXPECT_EQ(report.format, format) << name;
    }
}

// ZEPHDROPREPORT108 applies only to the report whose id is 108. Ids 107 and 0 still write their
// CSV, so the variable does not switch every report off.
TEST_F(ReportTest, DropReportOneHundredEightDropsOnlyThatReport) {
    Env("ZEPHDROPREPORT108", "1");
    Env("ZEPHREPORTFORMAT", "csv");
    for (uint16_t id : {uint16_t(107), uint16_t(108), uint16_t(0)}) {
        Captured c;
        c.report.AddColumn(3, "A", 0);
        // reportId is assigned after construction, so the choice to drop must be made from Header
        // onward, not in the constructor.
        c.report.reportId = id;
        c.report.Header(nullptr, "T", nullptr);
        c.report.Row("v");
        c.report.EndSection();
        c.report.Rule();
        c.report.GroupHeading("g");
        c.report.Close();
        // A dropped report writes nothing from any of the calls above, and its format ends as
        // OBQRPT_DROPPED.
        if (id == 108) {
            EXPECT_EQ(c.Text(), "");
            EXPECT_EQ(c.report.format, OBQRPT_DROPPED);
        } else {
            // In CSV each field is followed by a comma, so the header "A" gives "A," and the row
            // "v" gives "v,". The two empty lines come from the calls after the row.
            EXPECT_EQ(c.Text(), "A,\nv,\n\n\n") << id;
        }
    }
}

// The per-report ZEPHREPORTTITLE108 replaces the title only for id 108. Id 5 gets the general
// ZEPHREPORTTITLE, and both override the "Program Title" passed to Header.
TEST_F(ReportTest, TitleOverridePerReportWinsOverGeneral) {
    Env("ZEPHREPORTTITLE", "General Title");
    Env("ZEPHREPORTTITLE108", "Vault 108 Title");
    for (auto [id, expected] : {std::pair<uint16_t, const char*>{108, "Vault 108 Title"}, {5, "General Title"}}) {
        Captured c;
        c.report.AddColumn(3, "A", 0);
        c.report.reportId = id;
        c.report.Header(nullptr, "Program Title", nullptr);
        c.report.Close();
        EXPECT_NE(c.Text().find(std::string(" Report Description: ") + expected + "\n"), std::string::npos) << id;
    }
}

// Ampersands, angle brackets and both quote marks are escaped as entities in the title, in the
// notes built from the "by %s" format and in cells. The OBQCOL_RIGHT column's cell gets
// align="right".
TEST_F(ReportTest, HtmlEscapesValuesAndTitlesAndAlignsRight) {
    Env("ZEPHREPORTFORMAT", "html");
    Captured c;
    c.report.AddColumn(20, "Value", 0);
    c.report.AddColumn(5, "N", OBQCOL_RIGHT);
    c.report.Header(nullptr, "Tom & Jerry", "by %s", "<me>");
    c.report.Row("see <b> here & \"q\" 'a'|42");
    c.report.EndSection();
    c.report.Close();
    // The production time line comes from the fixture's fixed clock, so the whole page can be
    // compared byte for byte.
    EXPECT_EQ(c.Text(),
              "<html><body>"
              "<table width=\"100%\"><tr><td width=\"20%\" bgcolor=\"#ffffff\"><h1>Report</h1></td><td width=\"80%\" "
              "bgcolor=\"#0A4169\"><font size=\"6\" color=\"#fff\">&nbsp; Tom &amp; Jerry</td>"
              "<tr><td width = \"20%\" bgcolor=\"#ffffff\"></td><td width = \"80%\" bgcolor=\"#ffffff\">"
              "Production Time: Friday, March 14, 2025 - 13:45:30 (UTC)</td>"
              "</tr><tr>\n<td width=\"20%\" bgcolor=\"#ffffff\"></td><td width=\"80%\" bgcolor=\"#ffffff\">"
              "Report Notes: by &lt;me&gt;</td></tr>"
              "</tr></table><table><tr bgcolor=\"#EEEEEE\"><th>Value</th><th>N</th></tr>"
              "<tr><td><tt>see &lt;b&gt; here &amp; &quot;q&quot; &apos;a&apos;</tt></td>"
              "<td align=\"right\"><tt>42</tt></td></tr>"
              "</table><p></p></body></html>");
}

TEST_F(ReportTest, HtmlLogoAndLongValuesAreCut) {
    Env("ZEPHREPORTFORMAT", "html");
    // ZEPHREPORTHTMLLOGO goes into an img tag with a fixed width and height.
    Env("ZEPHREPORTHTMLLOGO", "https://example.invalid/logo.png");
    Captured c;
    c.report.AddColumn(20, "Value", 0);
    c.report.Header(nullptr, "T", nullptr);
    c.report.Row("%s", std::string(700, '&').c_str());
    c.report.Close();
    const std::string text = c.Text();
    EXPECT_NE(text.find("<img src=\"https://example.invalid/logo.png\" alt=\"Report Logo\" "
                        "style=\"width:237px;height:59px;border:0;\">"),
              std::string::npos);
    // start skips the four bytes of "<tt>", so end - start measures only the escaped text of the
    // cell, not the tags.
    size_t start = text.find("<tt>") + 4, end = text.find("</tt>");
    // 101 escapes of five bytes reach 505 bytes.
    EXPECT_EQ(end - start, 505u);
}

// ZEPHREPORTCOLUMNDELETE=3 removes the third column from every record. Member names are the column
// titles in lower case with hyphens, e.g. "Volume Id" becomes "volume-id".
TEST_F(ReportTest, JsonTwoHeadersGiveTwoObjectsWithTheirOwnRecords) {
    Env("ZEPHREPORTFORMAT", "json");
    Env("ZEPHREPORTCOLUMNDELETE", "3");
    Captured c;
    c.report.AddColumn(10, "Volume Id", 0);
    c.report.AddColumn(10, "Media Type", OBQCOL_NUMERIC);
    c.report.AddColumn(10, "Hidden One", 0);
    c.report.reportId = 42;
    c.report.Header(nullptr, "First", nullptr);
    // The spaces around " A00001 " are trimmed in the record, and the numeric column keeps the raw
    // digits "1234" as a string.
    c.report.Row(" A00001 |1234|h");
    c.report.Row("A00002|5|h");
    c.report.EndSection();
    // A second Header starts a new object in the top-level array, and that object holds only its
    // own rows.
    c.report.Header(nullptr, "Second", nullptr);
    c.report.Row("B00001|7|h");
    c.report.Close();
    const std::string text = c.Text();
    // A newline followed by a tab shows that the JSON is written indented, not on one line.
    EXPECT_NE(text.find("\n\t"), std::string::npos) << "formatted output expected";
    cJSON* root = cJSON_Parse(text.c_str());
    ASSERT_NE(root, nullptr) << text;
    ASSERT_TRUE(cJSON_IsArray(root));
    ASSERT_EQ(cJSON_GetArraySize(root), 2);
    cJSON* first = cJSON_GetArrayItem(root, 0);
    EXPECT_STREQ(cJSON_GetObjectItem(first, "title")->valuestring, "First");
    EXPECT_STREQ(cJSON_GetObjectItem(first, "creation_time")->valuestring, kNowText);
    EXPECT_EQ(cJSON_GetObjectItem(first, "report_id")->valueint, 42);
    cJSON* records = cJSON_GetObjectItem(first, "records");
    ASSERT_EQ(cJSON_GetArraySize(records), 2);
    cJSON* record = cJSON_GetArrayItem(records, 0);
    EXPECT_STREQ(cJSON_GetObjectItem(record, "volume-id")->valuestring, "A00001");
    EXPECT_STREQ(cJSON_GetObjectItem(record, "media-type")->valuestring, "1234");  // no numeric formatting
    EXPECT_EQ(cJSON_GetObjectItem(record, "hidden-one"), nullptr);
    cJSON* second = cJSON_GetArrayItem(root, 1);
    EXPECT_STREQ(cJSON_GetObjectItem(second, "title")->valuestring, "Second");
    ASSERT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(second, "records")), 1);
    cJSON_Delete(root);
}

// A record is on the output once its row is written, so a report of any length holds no more than
// one row; Close ends the document.
TEST_F(ReportTest, JsonRecordsAreWrittenAsTheRowsCome) {
    Env("ZEPHREPORTFORMAT", "json");
    Captured c;
    c.report.AddColumn(10, "Volume", 0);
    c.report.Header(nullptr, "T", nullptr);
    for (int i = 1; i <= 3; ++i) c.report.Row("A%05d", i);
    // Before Close the text already holds the third record but is not valid JSON. This shows rows
    // are written as they come and the closing brackets wait for Close.
    const std::string early = c.Text();
    EXPECT_NE(early.find("\"A00003\""), std::string::npos) << early;
    EXPECT_EQ(cJSON_Parse(early.c_str()), nullptr);  // not complete yet
    // Close returns 1 for a report that ended normally here.
    EXPECT_EQ(1, c.report.Close());
    cJSON* root = cJSON_Parse(c.Text().c_str());
    ASSERT_NE(root, nullptr) << c.Text();
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(cJSON_GetArrayItem(root, 0), "records")), 3);
    cJSON_Delete(root);
}

// reportId is never set, so the object has no report_id member at all.
TEST_F(ReportTest, JsonWithoutReportIdHasNoIdMember) {
    Env("ZEPHREPORTFORMAT", "json");
    Captured c;
    c.report.AddColumn(3, "A", 0);
    c.report.Header(nullptr, "T", nullptr);
    c.report.Close();
    cJSON* root = cJSON_Parse(c.Text().c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(root, 0), "report_id"), nullptr);
    cJSON_Delete(root);
}

// In CGI mode the RPT key of QUERY_STRING, in any case and among other keys, selects the form.
// OBQRPTF_CGI is set at construction.
TEST_F(ReportTest, CgiModeTakesFormFromRptAndWritesContentTypeToStandardOutput) {
    struct Case {
        const char* query;
        int format;
        const char* header;
    };
    const Case cases[] = {
        {"x=1&rpt=csv", OBQRPT_CSV, "Content-Type: text/plain;\n\r\n"},
        {"RPT=Json", OBQRPT_JSON, "Content-Type: application/json;\n\r\n"},
        {"Rpt=html", OBQRPT_HTML, "Content-Type: text/html;\n\r\n"},
        {"RPT=", OBQRPT_TEXT, "Content-Type: text/plain;\n\r\n"},  // empty value counts as none
    };
    Env("ZEPHREPORTFORMAT", "pdf");  // not used in CGI mode
    Env("REQUEST_URI", "/cgi-bin/report");
    Env("REQUEST_METHOD", "GET");
    for (const Case& test : cases) {
        testsupport::ScopedEnv query("QUERY_STRING", std::string(test.query));
        OBQCgiAnswer_Reset();  // each case is a request of its own
        Captured c;
        EXPECT_EQ(c.report.format, test.format) << test.query;
        EXPECT_TRUE(c.report.flags & OBQRPTF_CGI);
        c.report.AddColumn(3, "A", 0);
        // Capture starts after construction and AddColumn, so the expected text is exactly what
        // the two Header calls write.
        StdoutCapture out;
        c.report.Header(nullptr, "T", nullptr);
        c.report.Header(nullptr, "T", nullptr);  // written once, at the first header
        EXPECT_EQ(out.Text(), test.header) << test.query;
        c.report.Close();
    }
}

TEST_F(ReportTest, ReportAllocatedByInitIsFreedByClose) {
    Env("ZEPHREPORTFORMAT", "csv");
    // Passing nullptr makes OBQReport_Init allocate the report itself, and OBQRPTF_ALLOCATED marks
    // it for Close to free.
    OBQReport* report = OBQReport_Init(nullptr);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->flags & OBQRPTF_ALLOCATED);
    FILE* file = tmpfile();
    // The test owns this tmpfile and closes it only after the report's Close, the last call that
    // uses the report.
    report->output = file;
    report->AddColumn(3, "A", 0);
    report->Header(nullptr, "T", nullptr);
    report->Row("v");
    // One Row moves both the row count and the progress total to 1.
    EXPECT_EQ(report->rows, 1u);
    EXPECT_EQ(report->progress.total, 1u);
    report->Close();  // frees it; the sanitizer builds would see a leak otherwise
    fclose(file);
}
