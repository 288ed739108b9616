// Shared set-up of the report tests: a fixed clock in UTC, a clean report environment, and the
// report's output (or standard output) captured into a string.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "reports/report.h"
#include "runtime/cgi_answer.h"
#include "support/support.h"
#include "text/clock.h"

namespace reporttest {

// Friday, March 14, 2025 - 13:45:30 UTC.
constexpr time_t kNow = 1741959930;
constexpr const char* kNowText = "Friday, March 14, 2025 - 13:45:30 (UTC)";

// Every setting the report reads, cleared so the machine's environment cannot leak in.
inline const std::vector<std::string>& ReportVariables() {
    static const std::vector<std::string> names = {
        "REQUEST_URI", "QUERY_STRING", "REQUEST_METHOD", "ZEPHREPORTFORMAT", "ZEPHREPORTCOLUMNDELETE",
        "ZEPHREPORTTITLE", "ZEPHCSVNOHEADER", "ZEPHREPORTHTMLLOGO", "ZEPHPDFENCODING", "ZEPHPDFLOGOPATH",
        "ZEPHPDFOUTPUTPATH", "ZEPHPDFORIENTATION", "ZEPHPDFPAGESIZE", "ZEPHPDFCOLORHDR", "ZEPHPDFFONTTITLE",
        "ZEPHPDFFONTBODY", "ZEPHPDFFONTTT", "ZEPHPDFBLANKPAGETEXT", "ZEPHEXCELOUTPUTPATH"};
    return names;
}

class ReportTest : public ::testing::Test {
protected:
    ReportTest() : tz_("TZ", std::string("UTC")) {
        tzset();
        for (const std::string& name : ReportVariables()) cleared_.push_back(std::make_unique<testsupport::ScopedEnv>(name, std::nullopt));
        OBQClock_Set([] { return kNow; });
        OBQCgiAnswer_Reset();  // each test stands for a run of its own
    }
    ~ReportTest() override { OBQClock_Set(nullptr); }

    void Env(const std::string& name, const std::string& value) {
        cleared_.push_back(std::make_unique<testsupport::ScopedEnv>(name, value));
    }

    // A report whose output goes to a temporary file; Text() reads what was written.
    struct Captured {
        Captured() : file(tmpfile()) { report.output = file; }
        ~Captured() {
            if (file) fclose(file);
        }
        std::string Text() { return testsupport::streamText(file); }
        FILE* file;
        OBQReport report;
    };

    testsupport::ScopedEnv tz_;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> cleared_;
};

// Captures what is written to file descriptor 1 while it lives.
class StdoutCapture {
public:
    StdoutCapture() : file_(tmpfile()) {
        fflush(stdout);
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~StdoutCapture() { Restore(); fclose(file_); }
    std::string Text() {
        Restore();
        return testsupport::readFile("/proc/self/fd/" + std::to_string(fileno(file_)));
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_;
    int saved_ = -1;
};

// The body of a CGI answer that starts with `head` (the header lines up to "Content-Length: "),
// checked against the length the answer announces; empty (after a test failure) when it is not
// such an answer.
inline std::string CgiBody(const std::string& text, const std::string& head) {
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 200);
    if (text.compare(0, head.size(), head) != 0) return std::string();
    const size_t end = text.find("\n\r\n", head.size());
    EXPECT_NE(end, std::string::npos);
    if (end == std::string::npos) return std::string();
    const std::string body = text.substr(end + 3);
    EXPECT_EQ(body.size(), std::stoul(text.substr(head.size(), end - head.size())));
    return body;
}

// A report for the column widths of the workbook forms: its columns hold a number, a long
// barcode, a description longer than any column is made, and text of a wide script; its second
// section holds only short values.
inline void WriteColumnWidthReport(OBQReport& report) {
    report.AddColumn(7, "Seq.", OBQCOL_NUMERIC | OBQCOL_RIGHT);
    report.AddColumn(20, "Barcode", 0);
    report.AddColumn(100, "Description", 0);
    report.AddColumn(4, "Site", 0);
    report.Header(nullptr, "Wide", nullptr);
    report.Row("1234567|0031.LTO9.X-5DE3C1DC|%s|東京本社", std::string(150, 'd').c_str());
    report.Row("8|A1| d |x");
    report.EndSection();
    report.Header(nullptr, "Narrow", nullptr);
    report.Row("9|A2|d|x");
    report.EndSection();
}

}  // namespace reporttest
