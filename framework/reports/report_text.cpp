// Text and CSV forms: both are written line by line as the rows come, so memory stays flat.
#include <cstring>

#include "reports/report_form.h"
#include "text/format.h"

namespace {

// Where the visible columns stand in a text line once hidden columns are taken out.
struct TextLayout {
    struct Slot {
        unsigned column;
        size_t at;
        size_t width;
        uint32_t flags;
    };
    std::vector<Slot> slots;
    size_t length = 0;  // the line without hidden columns, separators included
    size_t columns = size_t(-1);

    void Build(const OBQReport& report) {
        slots.clear();
        size_t hiddenBefore = 0;
        length = 0;
        for (unsigned i = 0; i < report.columns.size(); ++i) {
            const OBQReportColumn& column = report.columns[i];
            if (column.flags & OBQCOL_HIDDEN) {
                hiddenBefore += column.width + 1;
                continue;
            }
            slots.push_back({i, size_t(column.offset) - hiddenBefore, size_t(column.width), column.flags});
            length += column.width + 1;
        }
        columns = report.columns.size();
    }
    void Ensure(const OBQReport& report) {
        if (columns != report.columns.size()) Build(report);
    }
};

class TextForm : public OBQReportForm {
public:
    using OBQReportForm::OBQReportForm;

    void SetUp() override {
        if (report_.flags & OBQRPTF_CGI) OBQReportForm_CgiContentType(report_, "text/plain");
        layout_.Build(report_);
    }

    void Header(const OBQReport::PreHeader& preHeader, const std::string& title, const std::string& notes) override {
        layout_.Build(report_);
        OBQReport& out = report_;
        out.Write("\n");
        out.Write("             System: Spoolmark\n");
        if (report_.reportId != 0) out.Print("          Report ID: %u\n", unsigned(report_.reportId));
        out.Print(" Report Description: %s\n", title.c_str());
        if (!notes.empty()) out.Print("       Report Notes: %s\n", notes.c_str());
        out.Print("    Production Time: %s\n", OBQReport_Time(report_.headerTime).c_str());
        out.Print("       Report Width: %u bytes\n", unsigned(report_.width));
        if (report_.hiddenWidth != 0) out.Print("      Report Hidden: %u bytes\n", unsigned(report_.hiddenWidth));
        out.Write("\n");
        if (preHeader) {
            preHeader(report_);
            out.Write("\n");
        }
        Blank();
        for (const TextLayout::Slot& slot : layout_.slots) Place(slot, report_.columns[slot.column].title, false);
        Write();
        RuleLine();
    }

    void Row() override {
        layout_.Ensure(report_);
        Blank();
        for (const TextLayout::Slot& slot : layout_.slots) {
            std::string_view value = report_.Value(slot.column);
            if (value.empty()) continue;
            if (slot.flags & OBQCOL_NUMERIC) {
                number_ = report_.NumericText(value, slot.flags);
                value = number_;
            }
            Place(slot, value, slot.flags & OBQCOL_RIGHT);
        }
        Write();
    }

    void EndSection() override { RuleLine(); }
    void Rule() override { RuleLine(); }

private:
    // The line of spaces with its line end; the values are written over it. Its size stays
    // the same from row to row, so a row costs no resizing.
    void Blank() {
        if (line_.size() != layout_.length + 1) {
            line_.assign(layout_.length, ' ');
            line_ += '\n';
        } else {
            memset(&line_[0], ' ', layout_.length);
        }
    }

    // Cuts a value to its column; a right-aligned value that fits ends at the column's right edge.
    void Place(const TextLayout::Slot& slot, std::string_view value, bool right) {
        size_t n = std::min(value.size(), slot.width);
        size_t at = slot.at + ((right && value.size() < slot.width) ? slot.width - value.size() : 0);
        memcpy(&line_[at], value.data(), n);
    }

    void RuleLine() {
        layout_.Ensure(report_);
        Blank();
        for (const TextLayout::Slot& slot : layout_.slots) memset(&line_[slot.at], '-', slot.width);
        Write();
    }

    void Write() { report_.Write(line_); }

    TextLayout layout_;
    std::string line_;
    std::string number_;
};

}  // namespace

namespace {

// The characters that make a CSV field quoted: the delimiter, the quote and the line breaks.
struct CsvSpecials {
    bool special[256] = {};
    constexpr CsvSpecials() {
        special[static_cast<unsigned char>(',')] = special[static_cast<unsigned char>('"')] = true;
        special[static_cast<unsigned char>('\r')] = special[static_cast<unsigned char>('\n')] = true;
    }
};
constexpr CsvSpecials kCsv;

bool NeedsQuotes(std::string_view value) {
    for (char c : value)
        if (kCsv.special[static_cast<unsigned char>(c)]) return true;
    return false;
}

// Writes one CSV field at out and returns its end; out has room for twice the value and the quotes.
char* PutCsvField(char* out, std::string_view value) {
    if (!NeedsQuotes(value)) {
        if (!value.empty()) memcpy(out, value.data(), value.size());
        return out + value.size();
    }
    *out++ = '"';
    for (char c : value) {
        if (c == '"') *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

}  // namespace

// A CSV field: enclosed in double quotes (inner quotes doubled) only when it holds the delimiter, a
// quote or a line break, so that such a value cannot shift or break the columns.
void OBQReport_AppendCsvField(std::string& line, std::string_view value) {
    const size_t at = line.size();
    line.resize(at + 2 * value.size() + 2);
    char* const end = PutCsvField(&line[at], value);
    line.resize(size_t(end - line.data()));
}

namespace {

class CsvForm : public OBQReportForm {
public:
    using OBQReportForm::OBQReportForm;

    void SetUp() override {
        if (report_.flags & OBQRPTF_CGI) OBQReportForm_CgiContentType(report_, "text/plain");
    }

    void Header(const OBQReport::PreHeader&, const std::string&, const std::string&) override {
        if (report_.flags & OBQRPTF_NOCSVHEADER) return;
        std::string line;
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            if (!report_.Visible(i)) continue;
            OBQReport_AppendCsvField(line, report_.columns[i].title);
            line += ',';
        }
        line += '\n';
        report_.Write(line);
    }

    // The line is put together in a buffer sized once for the longest row: the values of a row
    // hold at most kMaxRowText characters, each may double and gain two quotes and a comma.
    void Row() override {
        if (line_.empty()) line_.resize(2 * OBQReport::kMaxRowText + 3 * OBQReport::kMaxColumns + 1);
        char* const start = &line_[0];
        char* out = start;
        const unsigned count = unsigned(report_.columns.size());
        for (unsigned i = 0; i < count; ++i) {
            if (!report_.Visible(i)) continue;
            out = PutCsvField(out, OBQReport_Trim(report_.Value(i)));
            *out++ = ',';
        }
        *out++ = '\n';
        report_.Write(std::string_view(start, size_t(out - start)));
    }

    void EndSection() override { report_.Write("\n"); }
    void Rule() override { report_.Write("\n"); }

private:
    std::string line_;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Text(OBQReport& report) { return std::make_unique<TextForm>(report); }
std::unique_ptr<OBQReportForm> OBQReportForm_Csv(OBQReport& report) { return std::make_unique<CsvForm>(report); }
