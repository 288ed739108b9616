// The JSON form's exact bytes: the formatted document that readers and stored outputs rely on,
// kept as golden files in tests/reports/golden/. Each case is a small scenario; the bytes must
// be the golden file's, and the document must read back with a JSON reader (python's json) to
// the same values.
//
// A deliberate change of the form regenerates the files: SPOOLMARK_WRITE_GOLDEN=1 reports_tests.
#include <cjson/cJSON.h>

#include <functional>

#include "report_fixture.h"

using namespace reporttest;

namespace {

void Columns(OBQReport& report) {
    report.AddColumn(6, "Seq.", OBQCOL_RIGHT | OBQCOL_NUMERIC);
    report.AddColumn(20, "Volume Id", 0);
    report.AddColumn(30, "Description", 0);
}

struct Scenario {
    const char* name;
    std::function<void(FILE* output)> write;
};

const Scenario kScenarios[] = {
    {"one_header",
     [](FILE* output) {
         OBQReport report;
         report.output = output;
         Columns(report);
         report.reportId = 108;
         report.Header(nullptr, "Iron Mountain Inventory Import Report", "%s", "");
         report.Row("1|ACME.LTO7.A00001 |WEEKLY FULL");
         report.Row("  2  |ACME.LTO7.A00002|  padded  ");
         report.Row("3");  // missing values are empty strings
         report.EndSection();
         report.Close();
     }},
    {"several_headers",
     [](FILE* output) {
         OBQReport report;
         report.output = output;
         Columns(report);
         report.Header(nullptr, "First", nullptr);
         report.Row("1|A1|one");
         report.EndSection();
         report.Header(nullptr, "Empty Section", "notes %d", 2);
         report.EndSection();
         report.Header(nullptr, "Third", nullptr);
         report.Row("1|C1|three");
         report.Row("2|C2|three again");
         report.EndSection();
         report.Close();
     }},
    {"empty_report",
     [](FILE* output) {
         OBQReport report;
         report.output = output;
         Columns(report);
         report.Header(nullptr, nullptr, nullptr);
         report.Close();
     }},
    {"no_visible_column",
     [](FILE* output) {
         testsupport::ScopedEnv hide("ZEPHREPORTCOLUMNDELETE", std::string("1,2,3"));
         OBQReport report;
         report.output = output;
         Columns(report);
         report.Header(nullptr, "Hidden", nullptr);
         report.Row("1|A|a");
         report.Row("2|B|b");
         report.Close();
     }},
    {"escapes",
     [](FILE* output) {
         OBQReport report;
         report.output = output;
         report.AddColumn(10, "Say \"Hi\"", 0);
         report.AddColumn(10, "Back\\Slash Tab\t", 0);
         report.AddColumn(10, "Bar", 0);
         report.reportId = 7;
         report.Header(nullptr, "Quote \" backslash \\ tab \t line \n return \r bell \x07 del \x7f / end", nullptr);
         char bar[] = "a|b";
         report.Row("in\"side|c:\\dir\\file\bx\fy|%s", OBQReport::EscapeBars(bar, sizeof bar));
         report.Row("ctl\x01\x1f mid|tab\tin|</script>");
         report.Close();
     }},
    {"non_ascii",
     [](FILE* output) {
         OBQReport report;
         report.output = output;
         report.AddColumn(10, "Ort Zürich", 0);
         report.AddColumn(10, "Bytes", 0);
         report.Header(nullptr, "Inventar für 東京 \xc3", nullptr);
         report.Row("Zürich|\xff\xfe raw \x80");
         report.Row("東京|€ ✓ \xf0\x9f\x93\xbc");
         report.Close();
     }},
    {"open_together",
     [](FILE* output) {
         // A program's report with the reports of the parts it calls open on the same output.
         OBQReport outer;
         outer.output = output;
         Columns(outer);
         outer.reportId = 101;
         outer.Header(nullptr, "Outer", nullptr);
         outer.Row("1|ACME.LTO7.A1|first");
         {
             OBQReport unheaded;  // never writes a header: no part of the document
             unheaded.output = output;
             Columns(unheaded);
             OBQReport inner;
             inner.output = output;
             inner.AddColumn(10, "Statistic", 0);
             inner.AddColumn(10, "Total", OBQCOL_NUMERIC);
             inner.Header(nullptr, "Inner", nullptr);
             inner.Row("Loaded|7");
             outer.Row("2|ACME.LTO7.A2|between");  // the outer section goes on while the inner is open
             inner.EndSection();
             inner.Header(nullptr, "Inner Again", nullptr);
             inner.Row("Returned|3");
             inner.Close();
             unheaded.Close();
         }
         outer.Row("3|ACME.LTO7.A3|after");
         OBQReport late;  // opened while the outer is still open: joins its document
         late.output = output;
         late.AddColumn(10, "Note", 0);
         late.Header(nullptr, "Late", nullptr);
         outer.EndSection();
         outer.Header(nullptr, "Outer Second", nullptr);
         outer.Row("4|ACME.LTO7.A4|second section");
         outer.Close();
         late.Row("written after the outer closed");
         late.Close();

         // A report after all of them were closed writes a document of its own.
         OBQReport next;
         next.output = output;
         Columns(next);
         next.Header(nullptr, "Next", nullptr);
         next.Row("1|N1|next");
         next.Close();
     }},
};

std::string GoldenPath(const char* name) { return testsupport::sourcePath(std::string("tests/reports/golden/") + name + ".json"); }

// The document read by python's json and written back as one line of plain ASCII.
std::string Reread(const std::string& text) {
    constexpr const char* kReread = R"(
import json, sys
data = sys.stdin.buffer.read().decode("utf-8", "surrogateescape")
decoder = json.JSONDecoder()
at, out = 0, []
while at < len(data):
    if data[at].isspace():
        at += 1
        continue
    value, at = decoder.raw_decode(data, at)
    out.append(json.dumps(value, ensure_ascii=True, sort_keys=False))
print("\n".join(out))
)";
    testsupport::RunOptions options;
    options.stdinText = text;
    auto result = testsupport::run({"/usr/bin/python3", "-c", kReread}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

}  // namespace

class JsonBytesTest : public ReportTest {
protected:
    JsonBytesTest() { Env("ZEPHREPORTFORMAT", "json"); }
};

TEST_F(JsonBytesTest, OutputIsTheGoldenDocument) {
    const bool writeGolden = getenv("SPOOLMARK_WRITE_GOLDEN") != nullptr;
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        FILE* output = tmpfile();
        ASSERT_NE(output, nullptr);
        scenario.write(output);
        const std::string text = testsupport::streamText(output);
        fclose(output);
        if (writeGolden) testsupport::writeFile(GoldenPath(scenario.name), text);
        const std::string golden = testsupport::readFile(GoldenPath(scenario.name));
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(golden, text);
        EXPECT_EQ(Reread(golden), Reread(text));
    }
}

// Independent of the golden files: each document is exactly what cJSON prints for its own tree,
// and python's json reads the values the scenario wrote.
TEST_F(JsonBytesTest, GoldenDocumentsAreFormattedJson) {
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        const std::string golden = testsupport::readFile(GoldenPath(scenario.name));
        size_t at = 0;
        while (at < golden.size()) {
            const char* end = nullptr;
            cJSON* document = cJSON_ParseWithOpts(golden.c_str() + at, &end, false);
            ASSERT_NE(document, nullptr) << golden.substr(at, 200);
            char* printed = cJSON_Print(document);
            const std::string expected = std::string(printed) + "\n";
            cJSON_free(printed);
            cJSON_Delete(document);
            EXPECT_EQ(golden.substr(at, expected.size()), expected);
            at += expected.size();
        }
    }
    const std::string escapes = Reread(testsupport::readFile(GoldenPath("escapes")));
    EXPECT_NE(escapes.find(R"("title": "Quote \" backslash \\ tab \t line \n return \r bell \u0007 del \u007f / end")"),
              std::string::npos)
        << escapes;
    EXPECT_NE(escapes.find(R"({"say-\"hi\"": "in\"side", "back\\slash-tab\t": "c:\\dir\\file\bx\fy", "bar": "a|b"})"),
              std::string::npos)
        << escapes;
    const std::string together = Reread(testsupport::readFile(GoldenPath("open_together")));
    const std::string titles[] = {"Outer", "Inner", "Inner Again", "Late", "Outer Second", "Next"};
    size_t last = 0;
    for (const std::string& title : titles) {
        const size_t found = together.find("\"title\": \"" + title + "\"", last);
        EXPECT_NE(found, std::string::npos) << title << "\n" << together;
        last = found;
    }
    EXPECT_EQ(2u, testsupport::lines(together).size()) << together;
}
