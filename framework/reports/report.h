// OBQReport: one tabular report written as text, CSV, HTML, JSON, PDF or spreadsheet
// (binary .xls or .xlsx).
//
// A program declares its columns, optionally sets the report ID, then writes sections: Header, Row...,
// EndSection; finally Close. Rows are one text whose values are separated by "|" (a value that may
// hold "|" goes through EscapeBars first). The output form is chosen by ZEPHREPORTFORMAT (or the CGI
// parameter RPT); per-report environment settings carry the report ID in three digits.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "runtime/cgi_answer.h"
#include "runtime/progress.h"

class OBQProgram;
struct OBQReportPdf;
struct OBQReportSheet;
struct OBQReportXlsx;
class OBQReportForm;

// Column flags.
enum : uint32_t {
    OBQCOL_RIGHT = 0x1,      // right-aligned
    OBQCOL_NUMERIC = 0x2,    // formatted with thousands separators (text, PDF), a number (spreadsheet)
    OBQCOL_HIDDEN = 0x4,
    OBQCOL_TAGS = 0x10,      // "[tag][tag]" drawn as boxes (PDF)
    OBQCOL_FIXED = 0x20,     // fixed-pitch font (PDF)
    OBQCOL_PLAIN = 0x40,     // numeric without thousands separators; 0 shows as a space
    OBQCOL_COUNT = 0x80,     // a whole number shown as given (text forms), a number in a workbook
};

// Output forms.
enum : int {
    OBQRPT_TEXT = 0,
    OBQRPT_CSV = 2,
    OBQRPT_HTML = 3,
    OBQRPT_PDF = 4,
    OBQRPT_EXCEL = 5,
    OBQRPT_JSON = 6,
    OBQRPT_XLSX = 7,
    OBQRPT_DROPPED = 100,
};

// Report flags.
enum : uint32_t {
    OBQRPTF_SETUP = 0x01,         // first header done
    OBQRPTF_NOCSVHEADER = 0x02,
    OBQRPTF_DROPPED = 0x08,
    OBQRPTF_PDFBORROWED = 0x10,   // PDF document belongs to the master
    OBQRPTF_SHEETBORROWED = 0x20, // workbook belongs to the master
    OBQRPTF_CGI = 0x80,
    OBQRPTF_ALLOCATED = 0x100,    // allocated by OBQReport_Init, freed by Close
};

struct OBQReportColumn {
    uint64_t width = 0;
    uint64_t offset = 0;     // first character in a full text line
    uint32_t flags = 0;
    float position = 0;      // PDF: horizontal position on the page
    float pageWidth = 0;     // PDF: width on the page
    std::string title;       // at most 63 characters
};

class OBQReport {
public:
    static constexpr unsigned kMaxColumns = 64;
    static constexpr size_t kMaxRowText = 1023;

    OBQReport();
    ~OBQReport();
    OBQReport(const OBQReport&) = delete;
    OBQReport& operator=(const OBQReport&) = delete;

    using PreHeader = std::function<void(OBQReport&)>;

    // --- operations -----------------------------------------------------------------------
    void AddColumn(unsigned width, const char* title, uint32_t flags);
    void Row(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes what is pending and releases everything; deletes the report when OBQReport_Init allocated it.
    // 1 when all of the report's output was written, 0 when any of it failed (told once in the log).
    int Close();
    // Starts a section. preHeader (text form only) prints extra heading lines; notes may be null.
    void Header(const PreHeader& preHeader, const char* title, const char* notes, ...)
        __attribute__((format(printf, 4, 5)));
    void EndSection();
    void Rule();
    void ResetPage();
    void SetOrientation(int value);  // 0 portrait, 1 landscape
    void SetPageSize(int value);     // 0 letter, 1 legal, 2 A3, 3 A4, 4 A5, 5 B4, 6 B5, 7 executive
    void SetPdfPath(const char* path);
    // 0 when path names a regular file (then stored as the logo), else the errno of the check.
    int SetPdfLogo(const char* path);
    void GroupHeading(const char* text);
    // Replaces every "|" among the first length characters by 0x02 (restored to "|" on output).
    static char* EscapeBars(char* text, size_t length);

    // Row with its text already formatted (the values separated by "|").
    void RowText(std::string_view text);
    // Row of the given values, without joining and splitting them: the same as RowText of the
    // values after EscapeBars, joined with "|" (values without NUL bytes; empty values are
    // skipped as RowText skips them).
    void RowValues(std::initializer_list<std::string_view> rowValues);
    // The setting `name`, per report ("%s%3.3u" with the report ID) before the general one.
    const char* Setting(const char* name, bool perReportOnly = false) const;

    // True once some output of the report could not be written; kept until the report is
    // initialised again, so it can be asked after Close.
    bool failed() const { return writeFailed_; }

    // The forms' output: written to `stream` (the report's output when none) and checked. After
    // the first failure nothing more is written; the failure is told once in the log.
    bool Write(std::string_view data, FILE* stream = nullptr);
    bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A whole report file (PDF, spreadsheet): created or replaced, written, closed and named in
    // the log; false (told in the log) when any step fails.
    bool WriteFile(const std::string& path, std::string_view data);
    // Tells that the report could not be written to `target` and why; only the first failure is told.
    void Fail(const std::string& target, const char* reason);
    // Marks the output as failed without telling it again: another report on the same output (a
    // shared JSON document) failed to write this report's part and told it.
    void FailTold() { writeFailed_ = true; }
    // Where the report tells what happens to it: `log`, or the process's record (none in a bare test).
    OBQProgram* LogTarget() const;

    // --- data -----------------------------------------------------------------------------
    unsigned columnCount = 0;
    uint64_t hiddenWidth = 0;
    uint64_t width = 0;           // sum over all columns of width + 1
    int format = OBQRPT_TEXT;
    std::string titleCopy;        // title of the last header
    std::string notesCopy;        // formatted notes of the last header
    std::string htmlLogo;
    std::vector<OBQReportColumn> columns;
    std::string columnDeletions;  // "2,5": columns (1 to 31) to hide
    FILE* output = stdout;  // set by Init: the program's side output
    std::shared_ptr<OBQReportPdf> pdf;       // shared with reports whose master is this one
    long pdfStatus = 0;
    std::shared_ptr<OBQReportSheet> sheet;   // likewise
    std::shared_ptr<OBQReportXlsx> xlsx;     // likewise (.xlsx workbook)
    uint32_t rows = 0;            // rows since the last reset
    uint32_t pages = 0;           // PDF pages begun
    int32_t rowInPage = 0;
    uint32_t rowsPerPage = 0;
    int32_t headers = 0;
    time_t creationTime = 0;
    OBQReport* master = this;     // another report here shares its PDF document and workbook
    uint16_t reportId = 0;        // set before the first header
    std::string titleOverride;    // ZEPHREPORTTITLE, at most 132 characters
    OBQProgress progress;
    uint32_t flags = 0;
    OBQProgram* log = nullptr;    // where failures and written files are told; the process's record when none
    // CGI mode: how the report takes part in the run's one answer (decided at the first header).
    // A report left out of it writes nothing to standard output.
    OBQCgiPart cgiPart = OBQCgiPart::kLeftOut;
    // CGI mode: set at Close on the last report of a streamed body, which ends the body.
    bool cgiEndsBody = false;

    // Internal: the values of the row being written (views into a reused buffer, or into the
    // caller's texts while RowValues writes the row).
    std::vector<std::string_view> values;
    // Internal: the title used by the current header.
    std::string currentTitle;
    // Internal: the time the current header was written.
    time_t headerTime = 0;

    // Internal helpers shared by the forms.
    bool Visible(unsigned column) const { return !(columns[column].flags & OBQCOL_HIDDEN); }
    std::string_view Value(unsigned column) const {
        return column < values.size() ? values[column] : std::string_view();
    }
    // Numeric text of a value as text and PDF show it.
    std::string NumericText(std::string_view value, uint32_t columnFlags) const;

    // Re-initialises the record (what OBQReport_Init does with a given report).
    void Reset();

private:
    void SetUp(const char* title);
    void TakePartInCgiAnswer(const char* title);
    void SplitRow(std::string_view text);
    void TakeValues(std::initializer_list<std::string_view> rowValues);
    void Release();
    void FailWriting(FILE* stream, int error);
    void FlushWritten();

    std::unique_ptr<OBQReportForm> form_;
    std::string rowBuffer_;
    bool closed_ = false;
    bool writeFailed_ = false;
    bool wroteOutput_ = false;    // something was written to the output (flushed and checked at Close)
    bool wroteStdout_ = false;    // likewise to standard output, where the output is another stream
};

// With nullptr a new report is allocated and freed by its Close.
OBQReport* OBQReport_Init(OBQReport* report = nullptr);

// Trims characters with codes up to 32 from both ends.
std::string_view OBQReport_Trim(std::string_view value);
// Appends one CSV field to line: enclosed in double quotes (inner quotes doubled) only when it
// holds a comma, a quote or a line break. The CSV form's rule, for other comma-separated outputs.
void OBQReport_AppendCsvField(std::string& line, std::string_view value);
// Current local time as "%A, %B %d, %Y - %H:%M:%S (%Z)" (or another pattern).
std::string OBQReport_Time(time_t value, const char* pattern = "%A, %B %d, %Y - %H:%M:%S (%Z)");
