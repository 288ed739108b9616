// Text and CSV forms: exact layout, hidden columns, cut and aligned values, row splitting, quoting.
#include "report_fixture.h"

using namespace reporttest;

namespace {

// Widths 6, 8 and 4, each followed by one separator space, give the 21-byte report width:
// 6+1+8+1+4+1.
void ThreeColumns(OBQReport& report) {
    report.AddColumn(6, "Volume", 0);
    report.AddColumn(8, "Count", OBQCOL_NUMERIC | OBQCOL_RIGHT);
    report.AddColumn(4, "Flag", OBQCOL_RIGHT);
}

// Widths 3 to 8 plus six separators make 39 bytes; column 2 is 4 wide and column 5 is 7 wide,
// which the deletion tests rely on.
void SixColumns(OBQReport& report) {
    const char* titles[] = {"C1", "C2", "C3", "C4", "C5", "C6"};
    for (unsigned i = 0; i < 6; ++i) report.AddColumn(3 + i, titles[i], 0);
}

}  // namespace

// The heading block lists the set report ID and the notes formatted from "From %s", and the time
// comes from the fixed clock. Every line, including the titles and the rules, ends with the
// separator space of its last column.
TEST_F(ReportTest, TextReportHasHeadingColumnsCutValuesAndRules) {
    Captured c;
    ThreeColumns(c.report);
    c.report.reportId = 12;
    c.report.Header(nullptr, "Inventory", "From %s", "vault");
    c.report.Row("A00001|1234567|XY");          // grouped number longer than its column keeps its start
    c.report.Row("TOOLONGVOL|42|ABCDEF");       // cut on the left column, right-aligned fits, cut on the right
    c.report.EndSection();
    c.report.Close();
    // The dashed rule appears twice: once under the titles and once more where EndSection closes
    // the section.
    EXPECT_EQ(c.Text(),
              "\n"
              "             System: Spoolmark\n"
              "          Report ID: 12\n"
              " Report Description: Inventory\n"
              "       Report Notes: From vault\n"
              "    Production Time: Friday, March 14, 2025 - 13:45:30 (UTC)\n"
              "       Report Width: 21 bytes\n"
              "\n"
              "Volume Count    Flag \n"
              "------ -------- ---- \n"
              "A00001 1,234,56   XY \n"
              "TOOLON       42 ABCD \n"
              "------ -------- ---- \n");
}

// With reportId left unset and null notes, the "Report ID" and "Report Notes" lines are left out.
// The pre-header callback writes after the heading block and its blank line, and a blank line
// follows it before the titles.
TEST_F(ReportTest, TextHeadingWithoutIdOrNotesAndWithPreHeaderLines) {
    Captured c;
    c.report.AddColumn(3, "A", 0);
    // Close without EndSection writes no closing rule, so the expected text ends at the rule under
    // the titles.
    c.report.Header([](OBQReport& r) { fputs("extra line\n", r.output); }, "T", nullptr);
    c.report.Close();
    EXPECT_EQ(c.Text(),
              "\n"
              "             System: Spoolmark\n"
              " Report Description: T\n"
              "    Production Time: Friday, March 14, 2025 - 13:45:30 (UTC)\n"
              "       Report Width: 4 bytes\n"
              "\n"
              "extra line\n"
              "\n"
              "A   \n"
              "--- \n");
}

// Each case writes a single 12-wide column, so the last line is the data row followed by one
// separator space.
TEST_F(ReportTest, NumericColumnsFormatting) {
    struct Case {
        const char* value;
        uint32_t flags;
        const char* shown;  // the 12-character column, right-aligned
    };
    const Case cases[] = {
        {"1234567", OBQCOL_NUMERIC | OBQCOL_RIGHT, "   1,234,567"},
        {"999", OBQCOL_NUMERIC | OBQCOL_RIGHT, "         999"},
        {"0", OBQCOL_NUMERIC | OBQCOL_RIGHT, "           0"},
        {"0", OBQCOL_NUMERIC | OBQCOL_PLAIN | OBQCOL_RIGHT, "            "},
        {"1234567", OBQCOL_NUMERIC | OBQCOL_PLAIN | OBQCOL_RIGHT, "     1234567"},
        {"?unknown", OBQCOL_NUMERIC | OBQCOL_RIGHT, "    ?unknown"},
        {"-1500", OBQCOL_NUMERIC | OBQCOL_RIGHT, "      -1,500"},
        {"1234567", OBQCOL_NUMERIC, "1,234,567   "},
    };
    for (const Case& test : cases) {
        Captured c;
        c.report.AddColumn(12, "N", test.flags);
        c.report.Header(nullptr, "T", nullptr);
        c.report.Row("%s", test.value);
        c.report.Close();
        auto lines = testsupport::lines(c.Text());
        ASSERT_GE(lines.size(), 2u);
        // The cases show that a plain zero prints as blanks, that text starting with '?' prints
        // unchanged, and that a column without OBQCOL_RIGHT left-aligns even a grouped number.
        EXPECT_EQ(lines.back(), std::string(test.shown) + " ") << test.value << " flags " << test.flags;
    }
}

// The numeric text whole (the column above cuts it): how the value is read at its edges.
TEST_F(ReportTest, NumericTextReadsLikeStrtollAndGroupsEveryThirdDigit) {
    const struct {
        const char* value;
        const char* grouped;
        const char* plain;
    } cases[] = {
        {"7", "7", "7"},
        {"1000", "1,000", "1000"},
        {"999999999999999999", "999,999,999,999,999,999", "999999999999999999"},
        {"9223372036854775807", "9,223,372,036,854,775,807", "9223372036854775807"},
        {"99999999999999999999", "9,223,372,036,854,775,807", "9223372036854775807"},  // saturated
        {"-9223372036854775808", "-9,223,372,036,854,775,808", "-9223372036854775808"},
        {"-99999999999999999999", "-9,223,372,036,854,775,808", "-9223372036854775808"},
        {"000123", "123", "123"},
        {"12abc", "12", "12"},
        {"  +42 ", "42", "42"},
        {"-0", "0", " "},
        {"abc", "0", " "},
        {"", "0", " "},
        {"?", "?", "?"},
    };
    // NumericText is called directly, so no column width cuts the result. Out-of-range values
    // saturate at the 64-bit limits, and a zero in plain form becomes a single space.
    OBQReport report;
    for (const auto& test : cases) {
        EXPECT_EQ(report.NumericText(test.value, OBQCOL_NUMERIC), test.grouped) << test.value;
        EXPECT_EQ(report.NumericText(test.value, OBQCOL_NUMERIC | OBQCOL_PLAIN), test.plain) << test.value;
    }
}

// ZEPHREPORTCOLUMNDELETE counts columns from 1. "2,5" removes C2 and C5, and their widths 4+7 are
// reported as 11 hidden bytes, separators not included.
TEST_F(ReportTest, DeletedColumnsTwoAndFiveShortenTextLinesAndCsvRows) {
    Env("ZEPHREPORTCOLUMNDELETE", "2,5");
    {
        Captured c;
        SixColumns(c.report);
        c.report.Header(nullptr, "T", nullptr);
        c.report.Row("a|b|c|d|e|f");
        c.report.Close();
        const std::string text = c.Text();
        EXPECT_NE(text.find("       Report Width: 39 bytes\n      Report Hidden: 11 bytes\n"), std::string::npos);
        auto lines = testsupport::lines(text);
        // Full line 39 characters, less the widths 4 and 7 and their two separators.
        EXPECT_EQ(lines.back(), "a   c     d      f        ");
        EXPECT_EQ(lines.back().size(), 39u - 11u - 2u);
        // The last three lines are titles, dashes and the row, so size()-3 is the title line.
        EXPECT_EQ(lines[lines.size() - 3], "C1  C3    C4     C6       ");
    }
    {
        // The deletion setting from above is still in force here. Each CSV row ends with a comma
        // after its last value.
        Env("ZEPHREPORTFORMAT", "csv");
        Captured c;
        SixColumns(c.report);
        c.report.Header(nullptr, "T", nullptr);
        c.report.Row("a|b|c|d|e|f");
        c.report.Close();
        EXPECT_EQ(c.Text(), "C1,C3,C4,C6,\na,c,d,f,\n");
    }
}

// The per-report name adds the report id as three digits ("007" for id 7), and it replaces the
// general setting rather than adding to it. Entries 0, 32 and "x" select no column.
TEST_F(ReportTest, PerReportColumnDeletionWinsAndOutOfRangeNumbersAreIgnored) {
    Env("ZEPHREPORTCOLUMNDELETE", "1");
    Env("ZEPHREPORTCOLUMNDELETE007", "3,0,32,x,3");
    Env("ZEPHREPORTFORMAT", "csv");
    Captured c;
    SixColumns(c.report);
    c.report.reportId = 7;
    c.report.Header(nullptr, "T", nullptr);
    c.report.Row("a|b|c|d|e|f");
    c.report.Close();
    EXPECT_EQ(c.Text(), "C1,C2,C4,C5,C6,\na,b,d,e,f,\n");
    // hiddenWidth is column 3's width of 5 alone; the repeated "3" does not add it twice.
    EXPECT_EQ(c.report.hiddenWidth, 5u);  // column 3 once, although listed twice
}

// EscapeBars rewrites bars inside the buffer so the row splitter passes over them, and output
// shows them as bars again. It returns the buffer, so it can feed the %s directly.
TEST_F(ReportTest, RowSplittingSkipsEmptyValuesAndRestoresEscapedBars) {
    Env("ZEPHREPORTFORMAT", "csv");
    Captured c;
    c.report.AddColumn(10, "A", 0);
    c.report.AddColumn(10, "B", 0);
    c.report.AddColumn(10, "C", 0);
    c.report.Header(nullptr, "T", nullptr);
    c.report.Row("first||second");     // separators next to each other count as one
    c.report.Row("|lead");             // a leading separator is skipped
    char value[] = "x|y||w";
    c.report.Row("%s|z|extra|more", OBQReport::EscapeBars(value, sizeof value));  // values past the last column are ignored
    c.report.Close();
    // Missing trailing values still produce empty CSV fields up to the column count.
    EXPECT_EQ(c.Text(), "A,B,C,\nfirst,second,,\nlead,,,\nx|y||w,z,extra,\n");
}

// The 65th AddColumn is dropped: 64 columns of width 1 plus a separator each give 128.
TEST_F(ReportTest, ColumnsBeyondSixtyFourAreIgnored) {
    OBQReport report;
    for (int i = 0; i < 65; ++i) report.AddColumn(1, "c", 0);
    EXPECT_EQ(report.columnCount, 64u);
    EXPECT_EQ(report.width, 128u);
    report.Close();
}

// Only the comma, the quote, the newline and the carriage return cause quoting, and an inner quote
// is doubled. Spaces around a value are trimmed.
TEST_F(ReportTest, CsvQuotesOnlyValuesThatWouldBreakTheColumns) {
    Env("ZEPHREPORTFORMAT", "csv");
    Captured c;
    c.report.AddColumn(10, "Name, full", 0);
    c.report.AddColumn(10, "Note", 0);
    c.report.AddColumn(10, "Plain", 0);
    c.report.Header(nullptr, "T", nullptr);
    c.report.Row("Smith, John|say \"hi\"|  trimmed  ");
    c.report.Row("two\nlines|a\rb|x");
    c.report.EndSection();
    c.report.Rule();
    c.report.Close();
    // After EndSection and Rule the CSV ends with two empty lines.
    EXPECT_EQ(c.Text(),
              "\"Name, full\",Note,Plain,\n"
              "\"Smith, John\",\"say \"\"hi\"\"\",trimmed,\n"
              "\"two\nlines\",\"a\rb\",x,\n"
              "\n"
              "\n");
}

TEST_F(ReportTest, CsvWithoutHeadingLine) {
    // "CSV" in capitals selects the CSV form.
    Env("ZEPHREPORTFORMAT", "CSV");
    // An empty ZEPHCSVNOHEADER still turns off the title line, so only being set counts.
    Env("ZEPHCSVNOHEADER", "");
    Captured c;
    c.report.AddColumn(3, "A", 0);
    c.report.Header(nullptr, "T", nullptr);
    c.report.Row("v");
    c.report.Close();
    EXPECT_EQ(c.Text(), "v,\n");
}

// RowValues is checked against RowText given the same values after escaping and joining with bars.
// This covers both forms, and both fewer and as many columns as values.
TEST_F(ReportTest, RowValuesWritesWhatRowTextWritesOfTheEscapedJoinedValues) {
    struct Case {
        std::string a, b, c;
    };
    // 700+1+700 characters pass the 1023 cut inside the second value, so the third value never
    // arrives.
    const std::string longValue(700, 'L');
    const std::vector<Case> cases = {
        {"1", "ACME.LTO7.A00001", "WEEKLY"},
        {"2", "A|B", "with | bars |"},          // bars inside values stay in their column
        {"3", "x\x02y", "\x02"},                // 0x02 shows as a bar, as after RowText
        {"", "second", "third"},                // empty values are skipped, the rest move left
        {"4", "", "third"},
        {"5", "second", ""},
        {"", "", ""},
        {longValue, longValue, "gone"},         // the joined text would be cut at 1023 characters
        {std::string(1022, 'M'), "b", "c"},     // the cut falls on the bar
        {std::string(1023, 'N'), "b", "c"},
    };
    // Env inside the loop sets the format on each pass, and each Captured reads it when it is
    // built.
    for (const char* form : {"text", "csv"}) {
        Env("ZEPHREPORTFORMAT", form);
        for (unsigned columns : {2u, 3u}) {
            Captured joined, given;
            for (Captured* c : {&joined, &given}) {
                for (unsigned i = 0; i < columns; ++i) c->report.AddColumn(12, "Column", 0);
                c->report.Header(nullptr, "Rows", nullptr);
            }
            for (const Case& row : cases) {
                // Copies are escaped because EscapeBars rewrites in place, and RowValues must get
                // the raw values.
                std::string a = row.a, b = row.b, cc = row.c;
                OBQReport::EscapeBars(a.data(), a.size());
                OBQReport::EscapeBars(b.data(), b.size());
                OBQReport::EscapeBars(cc.data(), cc.size());
                joined.report.RowText(a + "|" + b + "|" + cc);
                given.report.RowValues({row.a, row.b, row.c});
            }
            for (Captured* c : {&joined, &given}) {
                c->report.EndSection();
                c->report.Close();
            }
            EXPECT_EQ(joined.Text(), given.Text()) << form << " with " << columns << " columns";
        }
    }
}
