#include "reports/report.h"

#include <strings.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "reports/report_form.h"
#include "runtime/cgi_form.h"
#include "text/clock.h"
#include "runtime/program.h"
#include "runtime/replace_file.h"
#include "runtime/side_output.h"

// Created and defined with the PDF and spreadsheet forms.
std::shared_ptr<OBQReportPdf> OBQReportPdf_New();
std::shared_ptr<OBQReportSheet> OBQReportSheet_New();

namespace {

constexpr size_t kMaxColumnTitle = 63;
constexpr size_t kMaxDeletionList = 127;
constexpr size_t kMaxTitleOverride = 132;
constexpr size_t kMaxNotes = 2047;

struct FormName {
    const char* name;
    int format;
};
constexpr FormName kFormNames[] = {
    {"text", OBQRPT_TEXT}, {"csv", OBQRPT_CSV},     {"pdf", OBQRPT_PDF},
    {"html", OBQRPT_HTML}, {"excel", OBQRPT_EXCEL}, {"json", OBQRPT_JSON},
    {"xlsx", OBQRPT_XLSX},
};

// The output form named by the CGI parameter RPT or ZEPHREPORTFORMAT; text when none or unknown.
int FormatFromName(const std::string& name) {
    for (const FormName& entry : kFormNames)
        if (strcasecmp(name.c_str(), entry.name) == 0) return entry.format;
    return OBQRPT_TEXT;
}

std::string CgiReportFormat() {
    for (const auto& [name, value] : OBQCGI_ReadForm())
        if (strcasecmp(name.c_str(), "RPT") == 0) return OBQCGI_UrlDecode(value);
    return {};
}

std::unique_ptr<OBQReportForm> MakeForm(OBQReport& report) {
    switch (report.format) {
        case OBQRPT_CSV: return OBQReportForm_Csv(report);
        case OBQRPT_HTML: return OBQReportForm_Html(report);
        case OBQRPT_PDF: return OBQReportForm_Pdf(report);
        case OBQRPT_EXCEL: return OBQReportForm_Sheet(report);
        case OBQRPT_XLSX: return OBQReportForm_Xlsx(report);
        case OBQRPT_JSON: return OBQReportForm_Json(report);
        case OBQRPT_DROPPED: return OBQReportForm_Dropped(report);
        default: return OBQReportForm_Text(report);
    }
}

std::string VFormat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int needed = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return {};
    if (size_t(needed) < sizeof small) return std::string(small, size_t(needed));
    std::string text(size_t(needed) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, args);
    text.resize(size_t(needed));
    return text;
}

// PDF and workbooks are whole documents: the answer sends one with its length at Close.
bool IsDocumentForm(int format) {
    return format == OBQRPT_PDF || format == OBQRPT_EXCEL || format == OBQRPT_XLSX;
}

// The content type of a form written as it comes, as its CGI header names it.
const char* CgiContentType(int format) {
    switch (format) {
        case OBQRPT_HTML: return "text/html";
        case OBQRPT_JSON: return "application/json";
        default: return "text/plain";
    }
}

}  // namespace

std::string_view OBQReport_Trim(std::string_view value) {
    size_t begin = 0, end = value.size();
    while (begin < end && static_cast<unsigned char>(value[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 32) --end;
    return value.substr(begin, end - begin);
}

std::string OBQReport_Time(time_t value, const char* pattern) {
    struct tm local;
    if (!localtime_r(&value, &local)) return "**ERROR**";
    char text[128];
    size_t length = strftime(text, sizeof text, pattern, &local);
    return std::string(text, length);
}

OBQReport* OBQReport_Init(OBQReport* report) {
    if (!report) {
        report = new OBQReport;
        report->flags |= OBQRPTF_ALLOCATED;
        return report;
    }
    report->Reset();
    return report;
}

OBQReport::OBQReport() {
    columns.reserve(kMaxColumns);
    Reset();
}

OBQReport::~OBQReport() {
    // A report that goes out of scope unclosed still writes what it holds.
    if (!closed_) {
        flags &= ~OBQRPTF_ALLOCATED;
        Close();
    }
    Release();
}

void OBQReport::Release() {
    form_.reset();
    pdf.reset();
    sheet.reset();
    xlsx.reset();
}

void OBQReport::Reset() {
    Release();
    const uint32_t keep = flags & OBQRPTF_ALLOCATED;
    columnCount = 0;
    hiddenWidth = 0;
    width = 0;
    format = OBQRPT_TEXT;
    titleCopy.clear();
    notesCopy.clear();
    htmlLogo.clear();
    columns.clear();
    columnDeletions.clear();
    output = OBQSideOutput();
    pdfStatus = 0;
    rows = pages = rowsPerPage = 0;
    rowInPage = 0;
    headers = 0;
    master = this;
    reportId = 0;
    titleOverride.clear();
    flags = keep;
    closed_ = false;
    writeFailed_ = wroteOutput_ = wroteStdout_ = false;
    log = nullptr;
    cgiPart = OBQCgiPart::kLeftOut;
    cgiEndsBody = false;

    pdf = OBQReportPdf_New();
    sheet = OBQReportSheet_New();
    creationTime = OBQClock_Now();

    std::string name;
    bool named = false;
    if (getenv("REQUEST_URI")) {
        flags |= OBQRPTF_CGI;
        name = CgiReportFormat();
        named = !name.empty();
    } else if (const char* value = getenv("ZEPHREPORTFORMAT")) {
        name = value;
        named = true;
    }
    if (named) format = FormatFromName(name);

    if (const char* value = getenv("ZEPHREPORTCOLUMNDELETE"))
        columnDeletions.assign(value, strnlen(value, kMaxDeletionList));
    if (format == OBQRPT_CSV && getenv("ZEPHCSVNOHEADER")) flags |= OBQRPTF_NOCSVHEADER;
    if (format == OBQRPT_HTML) {
        if (const char* value = getenv("ZEPHREPORTHTMLLOGO")) htmlLogo = value;
    }
    OBQProgress_Init(&progress, nullptr, 30);
    form_ = MakeForm(*this);
}

const char* OBQReport::Setting(const char* name, bool perReportOnly) const {
    if (reportId != 0) {
        char perReport[128];
        snprintf(perReport, sizeof perReport, "%s%3.3u", name, unsigned(reportId));
        if (const char* value = getenv(perReport)) return value;
    }
    return perReportOnly ? nullptr : getenv(name);
}

void OBQReport::AddColumn(unsigned columnWidth, const char* title, uint32_t columnFlags) {
    if (columns.size() >= kMaxColumns) return;
    OBQReportColumn column;
    column.width = columnWidth;
    column.offset = width;
    column.flags = columnFlags;
    if (title) column.title.assign(title, strnlen(title, kMaxColumnTitle));
    columns.push_back(std::move(column));
    columnCount = unsigned(columns.size());
    width += uint64_t(columnWidth) + 1;
}

void OBQReport::TakePartInCgiAnswer(const char* title) {
    // A report the settings drop writes nothing and has no part in the answer.
    if (reportId != 0 && Setting("ZEPHDROPREPORT", true)) return;
    if (IsDocumentForm(format))  // one sharing its master's document is in the answer when the master is
        cgiPart = OBQCgiAnswer_ClaimDocument(master ? master : this);
    else
        cgiPart = OBQCgiAnswer_BeginStream(this, CgiContentType(format));
    if (cgiPart != OBQCgiPart::kLeftOut) return;
    // One request takes one answer: a report that cannot join it writes nothing there.
    if (OBQProgram* const logTo = LogTarget())
        logTo->Message(OBQ_WARNING, 0, "Report \"%s\" is not sent: the answer to this request holds another report",
                       title ? title : "");
    format = OBQRPT_DROPPED;
    form_ = OBQReportForm_Dropped(*this);
}

void OBQReport::SetUp(const char* title) {
    if (reportId != 0) {
        if (const char* value = Setting("ZEPHREPORTCOLUMNDELETE", true))
            columnDeletions.assign(value, strnlen(value, kMaxDeletionList));
    }
    if (!columnDeletions.empty()) {
        size_t start = 0;
        while (start <= columnDeletions.size()) {
            size_t comma = columnDeletions.find(',', start);
            if (comma == std::string::npos) comma = columnDeletions.size();
            long n = atol(columnDeletions.substr(start, comma - start).c_str());
            if (n >= 1 && n <= 31 && size_t(n) <= columns.size()) columns[size_t(n - 1)].flags |= OBQCOL_HIDDEN;
            start = comma + 1;
        }
    }
    // Counted over the hidden columns themselves, so a number listed twice or a column the program
    // declared hidden keeps the line length right.
    hiddenWidth = 0;
    for (const OBQReportColumn& column : columns)
        if (column.flags & OBQCOL_HIDDEN) hiddenWidth += column.width;

    if (flags & OBQRPTF_CGI) TakePartInCgiAnswer(title);
    form_->SetUp();

    if (const char* value = getenv("ZEPHREPORTTITLE"))
        titleOverride.assign(value, strnlen(value, kMaxTitleOverride));
    if (reportId != 0) {
        if (const char* value = Setting("ZEPHREPORTTITLE", true))
            titleOverride.assign(value, strnlen(value, kMaxTitleOverride));
        if (Setting("ZEPHDROPREPORT", true)) {
            flags |= OBQRPTF_DROPPED;
            format = OBQRPT_DROPPED;
            form_ = OBQReportForm_Dropped(*this);
        }
    }
    flags |= OBQRPTF_SETUP;
}

void OBQReport::Header(const PreHeader& preHeader, const char* title, const char* notes, ...) {
    headerTime = OBQClock_Now();
    ++headers;
    if (!(flags & OBQRPTF_SETUP)) SetUp(title);

    currentTitle = !titleOverride.empty() ? titleOverride : std::string(title ? title : "");
    std::string formattedNotes;
    if (notes) {
        va_list args;
        va_start(args, notes);
        formattedNotes = VFormat(notes, args);
        va_end(args);
        if (formattedNotes.size() > kMaxNotes) formattedNotes.resize(kMaxNotes);
    }
    titleCopy = currentTitle;
    notesCopy = formattedNotes;
    form_->Header(preHeader, currentTitle, formattedNotes);
}

namespace {

// Replaces every from in text[0, length) by to.
void ReplaceAll(char* text, size_t length, char from, char to) {
    char* const end = text + length;
    for (char* p = text; (p = static_cast<char*>(memchr(p, from, static_cast<size_t>(end - p)))) != nullptr;) *p++ = to;
}

}  // namespace

char* OBQReport::EscapeBars(char* text, size_t length) {
    if (!text) return text;
    ReplaceAll(text, strnlen(text, length), '|', '\x02');
    return text;
}

void OBQReport::SplitRow(std::string_view text) {
    rowBuffer_.assign(text.data(), text.size());
    values.clear();
    char* data = &rowBuffer_[0];
    const size_t size = rowBuffer_.size();
    size_t i = 0;
    while (i < size && values.size() < columns.size()) {
        while (i < size && data[i] == '|') ++i;  // empty values do not exist: "a||b" is two values
        if (i >= size) break;
        const size_t start = i;
        const void* bar = memchr(data + i, '|', size - i);
        i = bar ? static_cast<size_t>(static_cast<const char*>(bar) - data) : size;
        values.emplace_back(data + start, i - start);
    }
    // The escaped bars come back once the values are split off; what lies outside the values
    // (separators, values beyond the last column) is not looked at.
    ReplaceAll(data, size, '\x02', '|');
}

void OBQReport::TakeValues(std::initializer_list<std::string_view> rowValues) {
    // The joined text would be cut at kMaxRowText characters: so are the values here. The forms
    // use the values while the row is written, so they are the caller's own texts; only one
    // holding 0x02 (which RowText would show as the bar it escapes) is copied to be changed.
    values.clear();
    size_t at = 0, joined = 0;
    for (std::string_view value : rowValues) {
        if (joined > 0) ++joined;  // the bar before the value
        const size_t room = joined < kMaxRowText ? kMaxRowText - joined : 0;
        const size_t length = std::min(value.size(), room);
        joined += length;
        if (length == 0 || values.size() >= columns.size()) continue;
        std::string_view kept(value.data(), length);
        if (memchr(kept.data(), '\x02', length)) {
            if (rowBuffer_.size() < kMaxRowText) rowBuffer_.resize(kMaxRowText);
            char* const copy = &rowBuffer_[at];
            memcpy(copy, kept.data(), length);
            ReplaceAll(copy, length, '\x02', '|');
            kept = std::string_view(copy, length);
            at += length;
        }
        values.push_back(kept);
    }
}

void OBQReport::RowValues(std::initializer_list<std::string_view> rowValues) {
    progress.Add(1);
    ++rows;
    TakeValues(rowValues);
    form_->Row();
}

void OBQReport::Row(const char* format, ...) {
    char text[kMaxRowText + 1];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) length = 0;
    RowText(std::string_view(text, std::min(size_t(length), kMaxRowText)));
}

void OBQReport::RowText(std::string_view text) {
    progress.Add(1);
    ++rows;
    if (text.size() > kMaxRowText) text = text.substr(0, kMaxRowText);
    SplitRow(text);
    form_->Row();
}

std::string OBQReport::NumericText(std::string_view value, uint32_t columnFlags) const {
    if (!value.empty() && value[0] == '?') return std::string(value);
    // Read as strtoll reads it (leading blanks, a sign, digits up to the first other character,
    // saturated at the ends of the range), from a copy ended by NUL.
    // A value of up to 18 digits alone, the usual case, cannot overflow and is read here.
    long long number = 0;
    size_t read = 0;
    if (value.size() <= 18) {
        while (read < value.size() && value[read] >= '0' && value[read] <= '9')
            number = number * 10 + (value[read++] - '0');
    }
    if (read == 0 || read != value.size()) {
        char digits[kMaxRowText + 1];
        const size_t length = std::min(value.size(), kMaxRowText);
        memcpy(digits, value.data(), length);
        digits[length] = '\0';
        number = strtoll(digits, nullptr, 10);
    }
    // Shown as a signed amount rather than as its 64-bit two's complement; zero is "0" grouped and
    // a blank plain, as OBQFormat_Number writes them. Written from the right, a comma before every
    // third digit when grouped.
    const bool plain = (columnFlags & OBQCOL_PLAIN) != 0;
    uint64_t rest = number < 0 ? 0ull - static_cast<unsigned long long>(number) : static_cast<uint64_t>(number);
    if (rest == 0) return plain ? std::string(" ") : std::string("0");
    char text[32];
    char* p = text + sizeof text;
    for (unsigned n = 0; rest != 0; ++n, rest /= 10) {
        if (!plain && n != 0 && n % 3 == 0) *--p = ',';
        *--p = char('0' + rest % 10);
    }
    if (number < 0) *--p = '-';
    return std::string(p, size_t(text + sizeof text - p));
}

void OBQReport::EndSection() { form_->EndSection(); }

void OBQReport::Rule() { form_->Rule(); }

void OBQReport::ResetPage() {
    rows = 0;
    rowInPage = 0;
    if (master && master != this) {
        master->rows = 0;
        master->rowInPage = 0;
    }
}

void OBQReport::GroupHeading(const char* text) { form_->GroupHeading(text ? text : ""); }

int OBQReport::Close() {
    if (closed_) return writeFailed_ ? 0 : 1;
    closed_ = true;
    if (cgiPart != OBQCgiPart::kLeftOut && !IsDocumentForm(format)) cgiEndsBody = OBQCgiAnswer_EndStream(this);
    if (form_) form_->Close();
    FlushWritten();
    Release();
    titleCopy.clear();
    notesCopy.clear();
    htmlLogo.clear();
    const int written = writeFailed_ ? 0 : 1;
    if (flags & OBQRPTF_ALLOCATED) delete this;
    return written;
}

OBQProgram* OBQReport::LogTarget() const { return log ? log : OBQProgram_Current(); }

void OBQReport::Fail(const std::string& target, const char* reason) {
    if (writeFailed_) return;
    writeFailed_ = true;
    OBQProgram* const logTo = LogTarget();
    if (!logTo) return;
    if (currentTitle.empty())
        logTo->Message(OBQ_ERROR, 0, "Writing report to %s failed: %s", target.c_str(), reason);
    else
        logTo->Message(OBQ_ERROR, 0, "Writing report \"%s\" to %s failed: %s", currentTitle.c_str(), target.c_str(),
                       reason);
}

void OBQReport::FailWriting(FILE* stream, int error) {
    Fail(stream == stdout ? "standard output" : "the report output", strerror(error ? error : EIO));
}

bool OBQReport::Write(std::string_view data, FILE* stream) {
    if (writeFailed_) return false;
    if (!stream) stream = output;
    (stream == output ? wroteOutput_ : wroteStdout_) = true;
    if (data.empty()) return true;
    // A buffered stream fails when its buffer is written out, which may be inside this call; the
    // call may still take all of the data into the buffer, so the stream's error is looked at too.
    errno = 0;
    if (fwrite(data.data(), 1, data.size(), stream) == data.size() && !ferror(stream)) return true;
    FailWriting(stream, errno);
    return false;
}

bool OBQReport::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = VFormat(format, args);
    va_end(args);
    return Write(text);
}

void OBQReport::FlushWritten() {
    // What the stream still buffers is written here; a write that failed earlier outside the
    // report's own calls (a pre-header callback) shows as the stream's error.
    auto flush = [this](FILE* stream) {
        if (writeFailed_) return;
        errno = 0;
        if (fflush(stream) != 0 || ferror(stream)) FailWriting(stream, errno);
    };
    if (wroteOutput_) flush(output);
    if (wroteStdout_ && output != stdout) flush(stdout);
}

bool OBQReport::WriteFile(const std::string& path, std::string_view data) {
    if (writeFailed_) return false;
    // Written beside the name and renamed over it: a link or a FIFO planted under the
    // predictable name of a report is never written through.
    std::string reason;
    if (!OBQReplaceFile_Write(path, data, false, &reason)) {
        Fail(path, reason.c_str());
        return false;
    }
    if (OBQProgram* const logTo = LogTarget())
        logTo->Message(OBQ_EVENT, 0, "Report written to %s", path.c_str());
    return true;
}

std::unique_ptr<OBQReportForm> OBQReportForm_Dropped(OBQReport& report) {
    class Dropped : public OBQReportForm {
    public:
        using OBQReportForm::OBQReportForm;
        void Rule() override {}
    };
    return std::make_unique<Dropped>(report);
}

void OBQReportForm_CgiContentType(OBQReport& report, const char* type) {
    // Only the report that gives the answer sends its headers; the others go on in its body.
    if (!(report.flags & OBQRPTF_CGI) || report.cgiPart != OBQCgiPart::kOwner) return;
    report.Write("Content-Type: ", stdout);
    report.Write(type, stdout);
    report.Write(";\n\r\n", stdout);
}

void OBQReportForm_SendCgiDocument(OBQReport& owner, const char* contentType, const std::string& path,
                                   std::string_view bytes) {
    if (!OBQCgiAnswer_MaySendDocument(&owner)) return;
    if (bytes.empty()) {
        owner.Fail("standard output", "the document is empty");
        return;
    }
    // Once its first byte is on its way the answer is this one, written whole or not.
    OBQCgiAnswer_DocumentSent(&owner);
    if (owner.Write(OBQCgiAnswer_DocumentHeaders(contentType, path, bytes.size()), stdout)) owner.Write(bytes, stdout);
}
