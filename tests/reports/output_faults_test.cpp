// Reports whose output cannot be written: a stream that refuses bytes (a full disk, a file-size
// limit) and report files that cannot be created or filled. Every such failure makes Close
// return 0, is told once in the log with the system's text, and a written report file is named.
#include <cjson/cJSON.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "report_fixture.h"
#include "support/log_capture.h"

using namespace reporttest;

namespace {

// A stream that takes `room` bytes and then fails every write with `error`, as a disk that
// fills up or a file that reaches its size limit does. A write that does not fit whole reports
// the bytes it took with the reason in errno: the stream library counts any short write as its
// failure (and is not made for a count of -1 from such a stream).
struct FailingSink {
    size_t room;
    int error;
    std::string taken;
};

FILE* FailingStream(FailingSink& sink) {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        auto& s = *static_cast<FailingSink*>(cookie);
        const size_t n = std::min(size, s.room);
        s.taken.append(data, n);
        s.room -= n;
        if (n < size) errno = s.error;
        return ssize_t(n);
    };
    return fopencookie(&sink, "w", io);
}

void Columns(OBQReport& report) {
    report.AddColumn(8, "Seq.", OBQCOL_RIGHT);
    report.AddColumn(20, "Barcode", 0);
    report.AddColumn(40, "Description", 0);
}

void Fill(OBQReport& report, unsigned rows) {
    report.Header(nullptr, "Inventory", nullptr);
    for (unsigned i = 1; i <= rows; ++i) report.Row("%u|ACME.LTO7.A%05u|WEEKLY FULL BACKUP", i, i);
    report.EndSection();
}

size_t ErrorLines(testsupport::LogCapture& log) {
    size_t n = 0;
    for (const std::string& line : log.lines())
        if (line.rfind("ZBT000E ", 0) == 0) ++n;
    return n;
}

}  // namespace

class ReportOutputFaults : public ReportTest {
protected:
    testsupport::LogCapture log;
    testsupport::TempDir dir;
};

// The forms written to a stream: failing at once (nothing fits) and part way through a long
// report (the stream's buffer was flushed several times before the disk filled up).
TEST_F(ReportOutputFaults, StreamFormsFailOnceWithTheSystemsText) {
    struct Case {
        const char* form;
        size_t room;
        int error;
        const char* text;
    } cases[] = {
        {"text", 0, ENOSPC, "No space left on device"},   {"text", 100000, EFBIG, "File too large"},
        {"csv", 0, ENOSPC, "No space left on device"},    {"csv", 50000, EFBIG, "File too large"},
        {"html", 0, ENOSPC, "No space left on device"},   {"html", 100000, EFBIG, "File too large"},
        {"json", 0, ENOSPC, "No space left on device"},   {"json", 100000, EFBIG, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " room " + std::to_string(c.room));
        log.clear();
        testsupport::ScopedEnv form("ZEPHREPORTFORMAT", std::string(c.form));
        FailingSink sink{c.room, c.error, {}};
        FILE* stream = FailingStream(sink);
        ASSERT_NE(stream, nullptr);
        {
            OBQReport report;
            report.output = stream;
            Columns(report);
            Fill(report, 3000);
            EXPECT_EQ(0, report.Close());
            EXPECT_TRUE(report.failed());
            EXPECT_EQ(0, report.Close());  // a second Close still says so, and tells nothing new
        }
        fclose(stream);
        EXPECT_EQ(1u, ErrorLines(log)) << log.text();
        EXPECT_TRUE(log.has(std::string("ZBT000E Writing report \"Inventory\" to the report output failed: ") + c.text))
            << log.text();
    }
}

TEST_F(ReportOutputFaults, WrittenStreamReportClosesWithOneAndTellsNothing) {
    for (const char* form : {"text", "csv", "html", "json"}) {
        testsupport::ScopedEnv format("ZEPHREPORTFORMAT", std::string(form));
        Captured c;
        Columns(c.report);
        Fill(c.report, 10);
        EXPECT_EQ(1, c.report.Close()) << form;
        EXPECT_FALSE(c.report.failed()) << form;
        EXPECT_FALSE(c.Text().empty()) << form;
    }
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// PDF and spreadsheet files: a directory that does not exist, a full device; each is an error.
TEST_F(ReportOutputFaults, ReportFilesThatCannotBeWrittenAreErrors) {
    struct Case {
        const char* form;
        const char* variable;
        std::string path;
        const char* text;
    } cases[] = {
        {"pdf", "ZEPHPDFOUTPUTPATH", dir.file("missing/report.pdf"), "No such file or directory"},
        {"pdf", "ZEPHPDFOUTPUTPATH", "/dev/full", "No space left on device"},
        {"excel", "ZEPHEXCELOUTPUTPATH", dir.file("missing/book.xls"), "No such file or directory"},
        {"excel", "ZEPHEXCELOUTPUTPATH", "/dev/full", "No space left on device"},
        {"pdf", "ZEPHPDFOUTPUTPATH", dir.path(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.path);
        log.clear();
        testsupport::ScopedEnv form("ZEPHREPORTFORMAT", std::string(c.form));
        testsupport::ScopedEnv path(c.variable, c.path);
        OBQReport report;
        Columns(report);
        Fill(report, 40);
        EXPECT_EQ(0, report.Close());
        EXPECT_TRUE(report.failed());
        EXPECT_EQ(1u, ErrorLines(log)) << log.text();
        EXPECT_TRUE(log.has("ZBT000E Writing report \"Inventory\" to " + c.path + " failed: " + c.text)) << log.text();
        EXPECT_FALSE(log.has("ZBT000I Report written to " + c.path)) << log.text();
    }
}

TEST_F(ReportOutputFaults, WrittenReportFileIsNamedInTheLog) {
    struct Case {
        const char* form;
        const char* variable;
        const char* name;
        const char* magic;
    } cases[] = {
        {"pdf", "ZEPHPDFOUTPUTPATH", "inventory.pdf", "%PDF-"},
        {"excel", "ZEPHEXCELOUTPUTPATH", "inventory.xls", "\xD0\xCF\x11\xE0"},
    };
    for (const Case& c : cases) {
        log.clear();
        testsupport::ScopedEnv form("ZEPHREPORTFORMAT", std::string(c.form));
        testsupport::ScopedEnv path(c.variable, dir.file(c.name));
        OBQReport report;
        Columns(report);
        Fill(report, 5);
        EXPECT_EQ(1, report.Close()) << c.form;
        EXPECT_EQ(0u, testsupport::readFile(dir.file(c.name)).rfind(c.magic, 0)) << c.form;
        EXPECT_EQ((std::vector<std::string>{"ZBT000I Report written to " + dir.file(c.name)}), log.lines());
    }
}

// A report that never wrote a header has no document: in JSON it writes nothing at all, so the
// report that follows it on the same output is the only document there.
TEST_F(ReportOutputFaults, JsonReportWithoutHeaderWritesNothing) {
    Env("ZEPHREPORTFORMAT", "json");
    Captured c;
    Columns(c.report);
    EXPECT_EQ(1, c.report.Close());
    EXPECT_EQ("", c.Text());
}

// Reports open at the same time on one output (a program's report and the reports of the
// framework parts it calls) write one JSON document: the sections in the order of their headers.
TEST_F(ReportOutputFaults, JsonReportsOpenTogetherOnOneOutputWriteOneDocument) {
    Env("ZEPHREPORTFORMAT", "json");
    Captured outer;
    Columns(outer.report);
    outer.report.Header(nullptr, "Outer", nullptr);
    outer.report.Row("1|ACME.LTO7.A1|first");
    {
        OBQReport unheaded;  // never writes a header: no part of the document
        unheaded.output = outer.file;
        Columns(unheaded);
        OBQReport inner;
        inner.output = outer.file;
        inner.AddColumn(10, "Statistic", 0);
        inner.AddColumn(10, "Total", OBQCOL_NUMERIC);
        inner.Header(nullptr, "Inner", nullptr);
        inner.Row("Loaded|7");
        EXPECT_EQ(1, inner.Close());
        EXPECT_EQ(1, unheaded.Close());
    }
    // The outer section is written as it comes; the inner ones wait until it is finished.
    const std::string early = outer.Text();
    EXPECT_EQ(0u, early.rfind("[{\n\t\t\"title\":\t\"Outer\"", 0)) << early;
    EXPECT_NE(std::string::npos, early.find("\"first\"")) << early;
    EXPECT_EQ(std::string::npos, early.find("Inner")) << early;
    outer.report.Row("2|ACME.LTO7.A2|second");
    EXPECT_EQ(1, outer.report.Close());
    const std::string text = outer.Text();
    cJSON* root = cJSON_Parse(text.c_str());
    ASSERT_NE(root, nullptr) << text;
    ASSERT_EQ(2, cJSON_GetArraySize(root)) << text;
    cJSON* first = cJSON_GetArrayItem(root, 0);
    EXPECT_STREQ("Outer", cJSON_GetObjectItem(first, "title")->valuestring);
    cJSON* records = cJSON_GetObjectItem(first, "records");
    ASSERT_EQ(2, cJSON_GetArraySize(records));
    EXPECT_STREQ("second", cJSON_GetObjectItem(cJSON_GetArrayItem(records, 1), "description")->valuestring);
    cJSON* second = cJSON_GetArrayItem(root, 1);
    EXPECT_STREQ("Inner", cJSON_GetObjectItem(second, "title")->valuestring);
    EXPECT_STREQ("7", cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(second, "records"), 0), "total")
                          ->valuestring);
    cJSON_Delete(root);

    // Reports one after the other each write their own document, as before.
    Captured next;
    Columns(next.report);
    next.report.Header(nullptr, "Next", nullptr);
    EXPECT_EQ(1, next.report.Close());
    cJSON* alone = cJSON_Parse(next.Text().c_str());
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(1, cJSON_GetArraySize(alone));
    cJSON_Delete(alone);
}

// A JSON document shared by reports open together fails once: the report whose write failed
// tells it, and a report whose part was lost with it closes with 0 without telling it again.
TEST_F(ReportOutputFaults, SharedJsonDocumentFailsOnceForAllItsReports) {
    Env("ZEPHREPORTFORMAT", "json");
    FailingSink sink{0, ENOSPC, {}};
    FILE* stream = FailingStream(sink);
    ASSERT_NE(stream, nullptr);
    {
        OBQReport outer;
        outer.output = stream;
        Columns(outer);
        outer.Header(nullptr, "Inventory", nullptr);
        OBQReport inner;
        inner.output = stream;
        inner.AddColumn(10, "Statistic", 0);
        inner.Header(nullptr, "Statistics", nullptr);
        inner.Row("Loaded");
        for (unsigned i = 1; i <= 3000; ++i) outer.Row("%u|ACME.LTO7.A%05u|WEEKLY FULL BACKUP", i, i);
        EXPECT_TRUE(outer.failed());
        EXPECT_EQ(0, inner.Close());
        EXPECT_EQ(0, outer.Close());
    }
    fclose(stream);
    EXPECT_EQ(1u, ErrorLines(log)) << log.text();
    EXPECT_TRUE(log.has("ZBT000E Writing report \"Inventory\" to the report output failed: No space left on device"))
        << log.text();
}
