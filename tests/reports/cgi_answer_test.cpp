// The one HTTP answer of a CGI run, as the reports and the end of the run give it: reports open
// together share one body, a document form sends one document with its exact length, and a run
// that fails before its report has answered gets "Status: 500" with its error lines.
#include <cjson/cJSON.h>

#include "report_fixture.h"

using namespace reporttest;
using testsupport::run;

namespace {

class CgiAnswerTest : public ReportTest {
protected:
    void Request(const std::string& rpt) {
        Env("REQUEST_URI", "/cgi-bin/report");
        Env("REQUEST_METHOD", "GET");
        Env("QUERY_STRING", "RPT=" + rpt);
    }

    // A report of two columns on standard output with one section of `rows` rows, closed.
    static void Write(OBQReport& report, const char* title, int rows) {
        report.AddColumn(20, "Volume", 0);
        report.AddColumn(6, "Place", 0);
        report.Header(nullptr, title, nullptr);
        for (int i = 0; i < rows; ++i) report.Row("%s-%d|VAULT", title, i);
        report.EndSection();
    }

    testsupport::TempDir dir;
};

}  // namespace

// Two reports open at the same time make one body under one set of headers; a report begun
// after the body ended has no place in the answer and writes nothing there.
TEST_F(CgiAnswerTest, ReportsOpenTogetherShareOneBodyAndALaterOneIsLeftOut) {
    struct Case {
        const char* rpt;
        const char* header;
    };
    const Case cases[] = {
        {"text", "Content-Type: text/plain;\n\r\n"},
        {"csv", "Content-Type: text/plain;\n\r\n"},
        {"html", "Content-Type: text/html;\n\r\n"},
        {"json", "Content-Type: application/json;\n\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rpt);
        Request(test.rpt);
        OBQCgiAnswer_Reset();
        StdoutCapture out;
        {
            OBQReport main, inner, later;
            main.AddColumn(20, "Volume", 0);
            main.AddColumn(6, "Place", 0);
            main.Header(nullptr, "MainReport", nullptr);
            main.Row("MAIN-0|VAULT");
            Write(inner, "InnerReport", 2);  // opens and closes while the main report is open
            inner.Close();
            main.Row("MAIN-1|VAULT");
            main.EndSection();
            main.Close();
            Write(later, "LaterReport", 1);
            later.Close();
        }
        const std::string text = out.Text();
        EXPECT_EQ(text.rfind(test.header, 0), 0u) << text.substr(0, 100);
        EXPECT_EQ(testsupport::occurrences(text, "Content-Type"), 1u) << text;
        for (const char* value : {"MAIN-0", "MAIN-1", "InnerReport-0", "InnerReport-1"})
            EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
        EXPECT_EQ(text.find("LaterReport"), std::string::npos) << text;
        const std::string body = text.substr(strlen(test.header));
        if (std::string(test.rpt) == "html") {
            EXPECT_EQ(body.rfind("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>MainReport</title>", 0), 0u)
                << body.substr(0, 200);
            EXPECT_EQ(testsupport::occurrences(body, "<html"), 1u);
            EXPECT_EQ(testsupport::occurrences(body, "</body></html>"), 1u);
            EXPECT_EQ(body.size() - body.rfind("</body></html>"), strlen("</body></html>"));
        }
        if (std::string(test.rpt) == "json") {
            cJSON* root = cJSON_Parse(body.c_str());
            ASSERT_NE(root, nullptr) << body;
            EXPECT_EQ(cJSON_GetArraySize(root), 2);
            cJSON_Delete(root);
        }
    }
}

// PDF and workbooks are documents: the first report's is the answer, with its exact length;
// a second document cannot be joined to it and is not sent (nor left as a file on the server).
TEST_F(CgiAnswerTest, OneDocumentPerAnswer) {
    struct Case {
        const char* rpt;
        const char* type;
        const char* check;      // a reader that opens the body (the file name follows)
        const char* extension;  // of the file the reader is given
    };
    const Case cases[] = {
        {"pdf", "application/pdf", "pdfinfo", "pdf"},
        {"excel", "application/vnd.ms-excel", "import sys, xlrd; b = xlrd.open_workbook(sys.argv[1]); print(b.nsheets)",
         "xls"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
         "import sys, openpyxl; b = openpyxl.load_workbook(sys.argv[1]); print(len(b.worksheets))", "xlsx"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rpt);
        Request(test.rpt);
        Env("ZEPHPDFOUTPUTPATH", "/srv/reports/vault.pdf");  // no directory of the server is shown
        Env("ZEPHEXCELOUTPUTPATH", "/srv/reports/vault.book");
        OBQCgiAnswer_Reset();
        StdoutCapture out;
        {
            OBQReport first, second;
            Write(first, "First", 3);
            Write(second, "Second", 2);
            second.Close();
            first.Close();
        }
        const std::string text = out.Text();
        const std::string name = std::string(test.rpt) == "pdf" ? "vault.pdf" : "vault.book";
        const std::string body = CgiBody(text, std::string("Content-type: ") + test.type +
                                                   "\r\nContent-disposition: attachment; filename=\"" + name +
                                                   "\"\r\nContent-Length: ");
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(testsupport::occurrences(text, "Content-type"), 1u);
        const std::string saved = std::string("answer.") + test.extension;
        testsupport::writeFile(dir.file(saved), body);
        const bool pdf = std::string(test.check) == "pdfinfo";
        auto opened = pdf ? run({"pdfinfo", dir.file(saved)}) : run({"/usr/bin/python3", "-c", test.check, dir.file(saved)});
        EXPECT_EQ(opened.exitCode, 0) << opened.err;
        if (!pdf) {
            EXPECT_EQ(opened.out, "1\n");  // the first report's one sheet
        }
        EXPECT_EQ(run({"ls", "-A", dir.path()}).out, saved + "\n");  // no document left as a file
        unlink(dir.file(saved).c_str());
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// A report without rows is still a whole document of its form.
TEST_F(CgiAnswerTest, ReportWithoutRowsIsAWholeDocument) {
    Request("pdf");
    StdoutCapture out;
    {
        OBQReport report;
        Write(report, "Empty", 0);
        report.Close();
    }
    const std::string body =
        CgiBody(out.Text(), "Content-type: application/pdf\r\nContent-disposition: attachment; filename=\"" +
                                std::string("Report-2025-03-14-13-45-30.pdf") + "\"\r\nContent-Length: ");
    ASSERT_FALSE(body.empty());
    testsupport::writeFile(dir.file("empty.pdf"), body);
    auto info = run({"pdfinfo", dir.file("empty.pdf")});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           1"), std::string::npos) << info.out;
}

// A run that fails while its document is still being made answers with its failure: the
// document that its report closes afterwards does not reach the web server.
TEST_F(CgiAnswerTest, FailureBeforeTheDocumentIsSentAnswersServerError) {
    Request("pdf");
    StdoutCapture out;
    {
        OBQReport report;
        Write(report, "Vault", 2);
        OBQCgiAnswer_NoteError("ZBT000E-13:45:30 Unable to open definition file 'missing.qxidef'\n");
        OBQCgiAnswer_Finish("ZEPH10IRM_Export", 1);
        report.Close();
        fputs("a late line", stdout);  // anything after the answer goes nowhere
    }
    const std::string lines =
        "ZEPH10IRM_Export ended with RC=1 (Failure).\n"
        "ZBT000E-13:45:30 Unable to open definition file 'missing.qxidef'\n";
    EXPECT_EQ(out.Text(), "Status: 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Length: " + std::to_string(lines.size()) + "\r\n\r\n" + lines);
}

// Once a streamed report has sent its headers the status stands: the end of a failing run adds
// nothing to the body; a run that ends well without any report still answers.
TEST_F(CgiAnswerTest, EndOfRunAnswersOnlyWhenNothingWasAnswered) {
    Request("text");
    {
        StdoutCapture out;
        OBQReport report;
        Write(report, "Vault", 1);
        OBQCgiAnswer_Finish("ZEPH10IRM_Export", 1);
        report.Close();
        const std::string text = out.Text();
        EXPECT_EQ(text.find("Status:"), std::string::npos) << text;
        EXPECT_EQ(testsupport::occurrences(text, "Content-Type"), 1u);
    }
    OBQCgiAnswer_Reset();
    {
        StdoutCapture out;
        OBQCgiAnswer_Finish("ZEPH10IRM_Export", 0);
        const std::string body = "ZEPH10IRM_Export ended with RC=0 (Success) and sent no report.\n";
        EXPECT_EQ(out.Text(), "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    }
}
