// ZEPH10IRM_Export's report where it cannot be written: standard output on a full device or
// under a file-size limit, a PDF or spreadsheet file that cannot be created or filled. A
// scheduler sees only the return code, so each of these must end the run with 1 and the log must
// say what failed, with the system's text. Also: the JSON on standard output is one document, and
// every report file written is named in the log.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "support/support.h"

using namespace testsupport;
using exporttest::ExportRunOptions;

namespace {

const char* const kImportReport = "Iron Mountain Inventory Import Report";
const char* const kDumpReport = "Import Dump Report";

// The bundled inventory with its volumes listed `times` times: a report of some size.
std::string Inventory(int times) {
    const std::vector<std::string> lines = testsupport::lines(readFile(sourcePath("examples/inventory.txt")));
    std::string text = lines.front() + "\n";
    for (int i = 0; i < times; ++i)
        for (size_t l = 1; l + 1 < lines.size(); ++l) text += lines[l] + "\n";
    return text + lines.back() + "\n";
}

// The error lines of a log ("ZBT000E-..."), one after the other.
std::string Errors(const std::string& log) {
    std::string errors;
    for (const std::string& line : testsupport::lines(log))
        if (line.size() > 7 && line[6] == 'E' && line[7] == '-') errors += line + "\n";
    return errors;
}

// The log line that holds `text`, or "" when none does.
std::string LogLine(const std::string& log, const std::string& text) {
    for (const std::string& line : testsupport::lines(log))
        if (line.find(text) != std::string::npos) return line;
    return "";
}

class ExportReportOutput : public ::testing::Test {
protected:
    // Runs the program with standard output sent to `out` (a path) under a file-size limit of
    // `blocks` 512-byte blocks ("unlimited" for none); SIGXFSZ is ignored, so a write past the
    // limit fails with EFBIG as a full disk fails with ENOSPC.
    RunResult Export(const std::map<std::string, std::string>& env, const std::string& out,
                     const std::string& blocks, std::vector<std::string> arguments) {
        writeFile(work.file("inventory.txt"), Inventory(20));
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         "ulimit -f \"$1\"; trap '' XFSZ; out=\"$2\"; shift 2; "
                                         "exec \"$@\" < inventory.txt > \"$out\"",
                                         "sh", blocks, out, binPath("ZEPH10IRM_Export"),
                                         "-d", sourcePath("examples/default.qxidef")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options = ExportRunOptions(work.path());
        for (const auto& [name, value] : env) options.setEnv[name] = value;
        return testsupport::run(argv, options);
    }

    TempDir work;
};

}  // namespace

TEST_F(ExportReportOutput, ReportThatCannotBeWrittenEndsWithOneAndTheSystemsText) {
    const std::string missing = work.file("no-such-directory/report");
    struct Case {
        const char* form;
        const char* pathVariable;  // the report file's variable, for PDF and spreadsheet
        std::string path;          // its value
        std::string out;           // standard output
        const char* blocks;
        bool dump;
        std::string target;        // where the message says the report went
        const char* text;
    } cases[] = {
        {"text", nullptr, "", "/dev/full", "unlimited", false, "standard output", "No space left on device"},
        {"text", nullptr, "", "report.out", "1", false, "standard output", "File too large"},
        {"csv", nullptr, "", "/dev/full", "unlimited", false, "standard output", "No space left on device"},
        {"csv", nullptr, "", "report.out", "1", false, "standard output", "File too large"},
        {"html", nullptr, "", "/dev/full", "unlimited", false, "standard output", "No space left on device"},
        {"html", nullptr, "", "report.out", "1", false, "standard output", "File too large"},
        {"json", nullptr, "", "/dev/full", "unlimited", false, "standard output", "No space left on device"},
        {"json", nullptr, "", "report.out", "1", false, "standard output", "File too large"},
        {"pdf", "ZEPHPDFOUTPUTPATH", missing + ".pdf", "/dev/null", "unlimited", false, missing + ".pdf",
         "No such file or directory"},
        {"pdf", "ZEPHPDFOUTPUTPATH", "/dev/full", "/dev/null", "unlimited", false, "/dev/full", "No space left on device"},
        {"pdf", "ZEPHPDFOUTPUTPATH", "report.pdf", "/dev/null", "1", false, "report.pdf", "File too large"},
        {"excel", "ZEPHEXCELOUTPUTPATH", missing + ".xls", "/dev/null", "unlimited", false, missing + ".xls",
         "No such file or directory"},
        {"excel", "ZEPHEXCELOUTPUTPATH", "/dev/full", "/dev/null", "unlimited", false, "/dev/full",
         "No space left on device"},
        {"excel", "ZEPHEXCELOUTPUTPATH", "book.xls", "/dev/null", "1", false, "book.xls", "File too large"},
        // Dump mode writes the engine's report (and the ruler lines of text input).
        {"text", nullptr, "", "/dev/full", "unlimited", true, "standard output", "No space left on device"},
        {"json", nullptr, "", "report.out", "1", true, "standard output", "File too large"},
        {"pdf", "ZEPHPDFOUTPUTPATH", "/dev/full", "/dev/null", "unlimited", true, "/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " out=" + c.out + " path=" + c.path + " blocks=" + c.blocks +
                     (c.dump ? " dump" : ""));
        std::map<std::string, std::string> env = {{"ZEPHREPORTFORMAT", c.form}};
        if (c.pathVariable) env[c.pathVariable] = c.path;
        std::vector<std::string> arguments = {"-f", "/dev/null"};
        if (c.dump) arguments = {"-M"};
        const RunResult r = Export(env, c.out, c.blocks, arguments);
        EXPECT_EQ(1, r.exitCode) << r.err;
        const std::string line = LogLine(r.err, std::string("Writing report \"") + (c.dump ? kDumpReport : kImportReport) +
                                                    "\" to " + c.target + " failed: " + c.text);
        EXPECT_NE("", line) << r.err;
        EXPECT_NE(std::string::npos, Errors(r.err).find(line)) << line;
        EXPECT_NE("", LogLine(r.err, "Program ended with RC=1")) << r.err;
    }
}

TEST_F(ExportReportOutput, ReportThatIsWrittenEndsWithZero) {
    // The same runs with room enough: the cases above fail for the reason they name only.
    for (const char* form : {"text", "csv", "html", "json", "pdf", "excel"}) {
        const RunResult r = Export({{"ZEPHREPORTFORMAT", form}, {"ZEPHPDFOUTPUTPATH", "r.pdf"},
                                    {"ZEPHEXCELOUTPUTPATH", "r.xls"}},
                                   "report.out", "unlimited", {"-f", "/dev/null"});
        EXPECT_EQ(0, r.exitCode) << form << r.err;
        EXPECT_EQ("", Errors(r.err)) << form;
    }
}

TEST_F(ExportReportOutput, JsonOnStandardOutputIsOneDocument) {
    for (const bool dump : {false, true}) {
        SCOPED_TRACE(dump ? "dump mode" : "export");
        const RunResult r = Export({{"ZEPHREPORTFORMAT", "json"}}, "report.json", "unlimited",
                                   dump ? std::vector<std::string>{"-M"} : std::vector<std::string>{"-f", "/dev/null"});
        ASSERT_EQ(0, r.exitCode) << r.err;
        // A JSON reader takes the whole output as one document: one array, one report, every volume.
        const std::string check =
            "import json, sys\n"
            "document = json.load(open(sys.argv[1]))\n"
            "assert isinstance(document, list) and len(document) == 1, document\n"
            "print(document[0]['title'], len(document[0]['records']))\n";
        const RunResult parsed = testsupport::run({"python3", "-c", check, work.file("report.json")});
        EXPECT_EQ(0, parsed.exitCode) << parsed.err << readFile(work.file("report.json")).substr(0, 400);
        // 240 volumes; in dump mode a row per field that has a value.
        if (dump)
            EXPECT_EQ(0u, parsed.out.rfind(std::string(kDumpReport) + " ", 0)) << parsed.out;
        else
            EXPECT_EQ(std::string(kImportReport) + " 240\n", parsed.out);
    }
}

TEST_F(ExportReportOutput, ReportFileIsNamedInTheLog) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string path;  // as the log names it
    } cases[] = {
        {{{"ZEPHREPORTFORMAT", "pdf"}, {"ZEPHPDFOUTPUTPATH", work.file("vault.pdf")}}, work.file("vault.pdf")},
        {{{"ZEPHREPORTFORMAT", "excel"}, {"ZEPHEXCELOUTPUTPATH", "vault.xls"}}, "vault.xls"},
    };
    for (const Case& c : cases) {
        const RunResult r = Export(c.env, "/dev/null", "unlimited", {"-f", "/dev/null"});
        ASSERT_EQ(0, r.exitCode) << r.err;
        const std::string line = LogLine(r.err, "Report written to " + c.path);
        EXPECT_NE("", line) << r.err;
        EXPECT_NE(std::string::npos, line.find("I-")) << line;
    }
    // Without a path the PDF lands in the working directory under its creation time, and the
    // log names it so the operator can find it.
    const RunResult r = Export({{"ZEPHREPORTFORMAT", "pdf"}}, "/dev/null", "unlimited", {"-f", "/dev/null"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::string line = LogLine(r.err, "Report written to Report-");
    ASSERT_NE("", line) << r.err;
    const std::string name = line.substr(line.find("Report-"));
    EXPECT_EQ(".pdf", name.substr(name.size() - 4)) << name;
    const RunResult info = testsupport::run({"pdfinfo", work.file(name)});
    EXPECT_EQ(0, info.exitCode) << info.err;
    EXPECT_NE(std::string::npos, info.out.find("Pages:")) << info.out;
}
