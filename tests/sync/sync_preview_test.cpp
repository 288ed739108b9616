// ZEPH10IRM_Sync -N (preview): the run reads the inventory and the catalogue and writes its report,
// but sends nothing that changes the server; its report shows the rows of the real run that would
// follow it, in every report form, and the differences a run leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/catalogue_changes.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

std::string CasesDir() { return sourcePath("tests/sync/cases"); }

// The functions that change the catalogue.
bool Changes(const std::string& function) {
    return function.rfind("Add-", 0) == 0 || function.rfind("Update-", 0) == 0 || function.rfind("Put-", 0) == 0;
}

// Logon, the session's own requests, lists and reads: nothing else may reach the server.
std::vector<std::string> NotReads(const std::vector<std::string>& functions) {
    std::vector<std::string> out;
    for (const std::string& f : functions)
        if (Changes(f) || !(f == "Logon" || f == "ID-Server" || f.rfind("List-", 0) == 0 || f.rfind("Get-", 0) == 0))
            out.push_back(f);
    return out;
}

struct SyncInput {
    std::string catalogue, definition, inventory;
    std::vector<std::string> arguments;
};

SyncInput Demo() {
    return {sourcePath("examples/catalogue.json"), sourcePath("examples/default.qxidef"),
            readFile(sourcePath("examples/inventory.txt")), {"-m", "5"}};
}

SyncInput Fixture() {
    return {CasesDir() + "/catalogue.json", CasesDir() + "/inventory.qxidef", readFile(CasesDir() + "/inventory.csv"),
            {"-A", "5", "-m", "5"}};
}

RunResult RunSync(const E2EServer& server, const SyncInput& setup, bool preview, RunOptions options = {}) {
    std::vector<std::string> arguments = {"-d", setup.definition};
    arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
    if (preview) arguments.push_back("-N");
    options.stdinText = setup.inventory;
    options.setEnv["TZ"] = "UTC";
    return server.runProgram("ZEPH10IRM_Sync", arguments, options);
}

// The rows of a text report (the lines under the column titles that carry a phase).
std::vector<std::string> TextRows(const std::string& report) {
    static const std::regex row(R"(^ +[0-9,]+ +[0-9,]+ +[12] .*)");
    std::vector<std::string> out;
    for (const std::string& line : lines(report))
        if (std::regex_match(line, row)) out.push_back(line);
    return out;
}

// The rows of a text report as a real run writes them: without the [NEW] that only a preview
// shows, and with runs of spaces as one (a note left out shifts the columns after it).
std::vector<std::string> RunRows(const std::string& report) {
    std::vector<std::string> out;
    for (const std::string& row : TextRows(report))
        out.push_back(
            std::regex_replace(std::regex_replace(row, std::regex(R"(\[NEW\])"), ""), std::regex(" +"), " "));
    return out;
}

// The cells of every sheet of a workbook, one "row,column:value" a line, read with xlrd.
std::string SheetCells(const std::string& path) {
    static const char* const kDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
for sheet in book.sheets():
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            if sheet.cell(r, c).ctype != xlrd.XL_CELL_EMPTY:
                print("%d,%d:%s" % (r, c, sheet.cell(r, c).value))
)";
    const RunResult dump = run({"/usr/bin/python3", "-c", kDump, path});
    return dump.exitCode == 0 ? dump.out : "unreadable workbook: " + dump.err;
}

// What a report says about the catalogue, without what belongs to one run (production time,
// notes) and without the preview's note on descriptions a run leaves alone.
std::string Comparable(const std::string& form, const std::string& output) {
    std::string text = output;
    text = std::regex_replace(text, std::regex(R"(\(DESCRIPTION DIFFERS\))"), "");
    // Only a preview marks a volume it would add.
    text = std::regex_replace(text, std::regex(R"(\[NEW\])"), "");
    if (form == "json") {
        Json root = parseJson(text);
        if (!root || !cJSON_IsArray(root.get()) || !cJSON_GetArrayItem(root.get(), 0)) return "not JSON:\n" + output;
        char* printed = cJSON_Print(cJSON_GetObjectItem(cJSON_GetArrayItem(root.get(), 0), "records"));
        std::string records = printed ? printed : "";
        cJSON_free(printed);
        return records;
    }
    if (form == "html") {
        const size_t titles = text.find("<tr bgcolor=\"#EEEEEE\">");
        return titles == std::string::npos ? "no column titles:\n" + output : text.substr(titles);
    }
    // The PDF's text is laid out by the page: a longer notes line moves columns apart; in the
    // text form a note left out shifts the columns after it.
    if (form == "pdf" || form == "text") text = std::regex_replace(text, std::regex(" +"), " ");
    std::string kept;
    for (const std::string& line : lines(text))
        if (line.find("Production Time") == std::string::npos && line.find("Report Notes") == std::string::npos &&
            line.find("Preview, nothing was changed") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// The demo's inventory against the demo's catalogue: the preview changes nothing, and its report
// holds the rows of the real run that follows it.
TEST(SyncPreview, DemoPreviewChangesNothingAndReportsWhatTheRunThenDoes) {
    const SyncInput demo = Demo();
    {
        E2EServer server(demo.catalogue);
        ASSERT_TRUE(server.ok());
        const RunResult preview = RunSync(server, demo, true);
        ASSERT_EQ(0, preview.exitCode) << preview.err;
        EXPECT_EQ(std::vector<std::string>(), NotReads(server.requestFunctions()));
        Json saved = server.savedCatalogue();
        ASSERT_TRUE(saved);
        for (const std::string& f : CatalogueChanges(CanonicalCatalogue(demo.catalogue), saved.get(), "", ""))
            ADD_FAILURE() << f;
    }
    E2EServer server(demo.catalogue);
    ASSERT_TRUE(server.ok());
    const RunResult preview = RunSync(server, demo, true);
    const RunResult real = RunSync(server, demo, false);
    ASSERT_EQ(0, real.exitCode) << real.err;
    EXPECT_EQ(real.exitCode, preview.exitCode);
    EXPECT_FALSE(TextRows(real.out).empty());
    EXPECT_EQ(std::string::npos, real.out.find("[NEW]")) << real.out;
    EXPECT_NE(std::string::npos, preview.out.find("[NEW]")) << preview.out;
    EXPECT_EQ(RunRows(real.out), RunRows(preview.out));
    EXPECT_TRUE(logContains(preview.err, "Preview run: nothing is changed on the Spoolmark Server"));
    EXPECT_TRUE(logContains(preview.err, "Preview run ended: nothing was changed on the Spoolmark Server"));
    EXPECT_FALSE(logContains(real.err, "Preview run"));
    EXPECT_NE(std::string::npos, preview.out.find("Report Notes: Preview, nothing was changed"));
}

// The fixture's inventory adds volumes (one a long barcode), lists a volume twice, and leaves
// volumes of the vault unlisted: every report form of the preview shows the real run's rows,
// with the added volumes also among phase 2's walk of the catalogue.
TEST(SyncPreview, EveryReportFormShowsTheRowsOfTheRealRun) {
    const SyncInput fixture = Fixture();
    for (const std::string form : {"text", "csv", "html", "json", "pdf", "excel"}) {
        SCOPED_TRACE(form);
        E2EServer server(fixture.catalogue);
        ASSERT_TRUE(server.ok());
        RunOptions options;
        options.setEnv["ZEPHREPORTFORMAT"] = form;
        const std::string previewPdf = server.dir().file("preview.pdf"), realPdf = server.dir().file("real.pdf");
        const std::string previewBook = server.dir().file("preview.xls"), realBook = server.dir().file("real.xls");
        options.setEnv["ZEPHPDFOUTPUTPATH"] = previewPdf;
        options.setEnv["ZEPHEXCELOUTPUTPATH"] = previewBook;
        RunResult preview = RunSync(server, fixture, true, options);
        options.setEnv["ZEPHPDFOUTPUTPATH"] = realPdf;
        options.setEnv["ZEPHEXCELOUTPUTPATH"] = realBook;
        RunResult real = RunSync(server, fixture, false, options);
        ASSERT_EQ(0, real.exitCode) << real.err;
        ASSERT_EQ(0, preview.exitCode) << preview.err;
        if (form == "pdf") {
            preview.out = run({"pdftotext", "-layout", previewPdf, "-"}).out;
            real.out = run({"pdftotext", "-layout", realPdf, "-"}).out;
        } else if (form == "excel") {
            preview.out = SheetCells(previewBook);
            real.out = SheetCells(realBook);
        }
        EXPECT_NE(std::string::npos, preview.out.find("[NEW]")) << preview.out;
        EXPECT_EQ(std::string::npos, real.out.find("[NEW]")) << real.out;
        EXPECT_EQ(Comparable(form, real.out), Comparable(form, preview.out));
    }
}

// What the preview shows for each kind of difference between the inventory and the catalogue.
TEST(SyncPreview, ShowsEachKindOfDifference) {
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(server.ok());
    SyncInput setup = Fixture();
    setup.inventory =
        "ACME,LTO4,V00001,,2025-03-17,2024-12-01,\n"    // in line with the catalogue
        "ACME,LTO4,V00002,Weekly,,2024-12-01,\n"        // the catalogue has it in the library
        "ACME,LTO4,V00003,New text,2025-05-01,,\n"      // its description reads "Old text"
        "ACME,LTO4,V00004,,2025-07-01,,\n"              // another move date
        "ACME,LTO4,NEW001,Fresh,,,\n"                   // unknown to the catalogue
        "BETA,LTO4,B00001,,,,\n";                       // in line with the catalogue
    const RunResult preview = RunSync(server, setup, true);
    ASSERT_EQ(0, preview.exitCode) << preview.err;
    EXPECT_EQ(std::vector<std::string>(), NotReads(server.requestFunctions()));

    struct Expected {
        std::string barcode, changed;
    };
    const std::vector<Expected> table = {
        {"ACME.LTO4.V00001", ""},
        {"ACME.LTO4.V00002", "[LOCATION][ATTRIBUTE]"},
        {"ACME.LTO4.V00003", "(DESCRIPTION DIFFERS)"},
        {"ACME.LTO4.V00004", "[NEXTMOVE]"},
        {"ACME.LTO4.NEW001", "[NEW][LOCATION][ATTRIBUTE]"},
        {"BETA.LTO4.B00001", ""},
    };
    const std::vector<std::string> rows = TextRows(preview.out);
    for (const Expected& e : table) {
        SCOPED_TRACE(e.barcode);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
            return r.find("     1 " + e.barcode + " ") != std::string::npos;
        });
        ASSERT_NE(rows.end(), row) << preview.out;
        // Barcode column (20) and one space, then the Changed column (50).
        const size_t changed = row->find(e.barcode) + 21;
        std::string column = row->substr(changed, 50);
        column.erase(column.find_last_not_of(' ') + 1);
        EXPECT_EQ(e.changed, column) << *row;
    }
    // The vault's volume the inventory no longer lists would go back to the library, and the
    // volume it would add is among the volumes phase 2 walks.
    const auto phase2 = [&](const std::string& barcode) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
            return r.find("     2 " + barcode + " ") != std::string::npos;
        });
        return row == rows.end() ? std::string("(no row)") : *row;
    };
    EXPECT_NE(std::string::npos, phase2("ACME.LTO4.V00006").find("[LOCATION]")) << preview.out;
    EXPECT_EQ(std::string::npos, phase2("ACME.LTO4.NEW001").find("[")) << preview.out;
    EXPECT_NE("(no row)", phase2("ACME.LTO4.NEW001")) << preview.out;
    EXPECT_TRUE(logContains(preview.err, "Preview: Volume (ACME.LTO4.NEW001) not added"));
    EXPECT_FALSE(logContains(preview.err, "updated OK"));
}

// A volume the inventory lists again is seen as the run would have left it at its first line:
// changed, added, its description written, its long serial stored.
TEST(SyncPreview, ALineListedAgainSeesWhatTheRunWouldHaveWritten) {
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(server.ok());
    SyncInput input = Fixture();
    input.arguments = {"-A", "5", "-m", "0"};
    input.inventory =
        "ACME,LTO4,V00002,Weekly,2025-04-01,2024-12-01,\n"
        "ACME,LTO4,NEW001,Fresh,2025-05-01,,\n"
        "ACME,LTO4,V00003,,,,\n"
        "ACME,LTO4,LONGBARCODE12,,,,\n"
        "ACME,LTO4,V00002,Weekly,2025-04-01,2024-12-01,\n"
        "ACME,LTO4,NEW001,Fresh,2025-05-01,,\n"
        "ACME,LTO4,V00003,Back again,,,\n"
        "ACME,LTO4,LONGBARCODE12,,,,\n";
    const RunResult preview = RunSync(server, input, true);
    const RunResult real = RunSync(server, input, false);
    ASSERT_EQ(0, real.exitCode) << real.err;
    EXPECT_EQ(real.exitCode, preview.exitCode);
    EXPECT_EQ(RunRows(real.out), RunRows(preview.out)) << preview.out;
}

// A volume in a media the catalogue does not have would be refused by the server: the preview
// says so and writes no row for it, as the real run writes none.
TEST(SyncPreview, AVolumeOfAnUnknownMediaIsNotShownAsAdded) {
    E2EServer server(CasesDir() + "/catalogue.json");
    ASSERT_TRUE(server.ok());
    SyncInput setup = Fixture();
    setup.arguments = {"-m", "0"};
    setup.inventory = "ACME,LTO9,Z00001,,,,\n";
    const RunResult preview = RunSync(server, setup, true);
    const RunResult real = RunSync(server, setup, false);
    EXPECT_EQ(real.exitCode, preview.exitCode) << preview.err;
    EXPECT_TRUE(logContains(preview.err, "Preview: Volume would not be added: "));
    EXPECT_TRUE(logContains(real.err, "Volume add failed: "));
    EXPECT_EQ(TextRows(real.out), TextRows(preview.out));
}

}  // namespace
