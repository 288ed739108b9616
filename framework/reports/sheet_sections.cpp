#include "reports/sheet_sections.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/program.h"
#include "text/utf8.h"

namespace {
constexpr size_t kMaxPath = 260;
}  // namespace

std::string OBQSheetSectionsForm::WorkbookPath(const OBQReport& owner, const char* extension) {
    std::string path;
    if (const char* configured = getenv("ZEPHEXCELOUTPUTPATH")) path.assign(configured, strnlen(configured, kMaxPath));
    if (path.empty()) {
        const std::string stamp = owner.creationTime ? OBQReport_Time(owner.creationTime, "%Y-%m-%d-%H-%M-%S") : "Not-Set";
        path = "Sheet-" + stamp + extension;
    }
    return path;
}

void OBQSheetSectionsForm::WriteWorkbook(const std::string& path, const char* contentType, std::string_view bytes) {
    if (!(report_.flags & OBQRPTF_CGI)) {
        report_.WriteFile(path, bytes);
        return;
    }
    OBQReportForm_SendCgiDocument(report_, contentType, path, bytes);
}

void OBQSheetSectionsForm::Header(const OBQReport::PreHeader&, const std::string& title, const std::string&) {
    title_ = title;
    nextNumber_ = 2;
    continued_ = false;
    // The sheet is named after the report's title, as a reader looks for it; a title that leaves
    // nothing a sheet name can hold gives "Report <id> <n>".
    std::string name = OBQReportSheet_NameBase(title);
    if (!name.empty()) {
        const std::string base = NameText(name);
        name = OBQReportSheet_CutName(base);
        // A second section of the same title: "<title> (2)".
        while (NameTaken(name)) name = OBQReportSheet_NumberedName(base, nextNumber_++);
    } else {
        char numbered[64];
        snprintf(numbered, sizeof numbered, "Report %u %u", unsigned(report_.reportId), unsigned(rand()));
        name = numbered;
    }
    firstName_ = name;
    AddSheet(name);
}

void OBQSheetSectionsForm::Row() {
    if (!sheetOpen_) return;
    if (row_ >= RowsPerSheet()) {
        Continue();
        if (!sheetOpen_) return;
    }
    ++row_;  // counted per sheet: the first row after each header is row 1
    unsigned column = 0;
    for (unsigned i = 0; i < report_.columns.size() && column < MaxColumns(); ++i) {
        if (!report_.Visible(i)) continue;
        const unsigned at = column++;
        std::string_view value = report_.Value(i);
        if (value.empty()) continue;
        double number;
        const std::string_view text = OBQReport_Trim(value);
        if ((report_.columns[i].flags & (OBQCOL_NUMERIC | OBQCOL_COUNT)) && OBQReportSheet_NumberValue(value, number))
            WriteNumber(row_, at, number);
        else
            WriteText(row_, at, text);
        Fit(at, text);
    }
}

void OBQSheetSectionsForm::Fit(unsigned column, std::string_view text) {
    if (column >= widths_.size()) widths_.resize(column + 1, 0);
    // A text takes no more characters than it has bytes: most values need no counting.
    if (std::min(kMaxColumnCharacters, double(text.size()) + 1) <= widths_[column]) return;
    // A character of room beside the text, as a reader leaves it.
    const double wanted = std::min(kMaxColumnCharacters, DisplayCharacters(text) + 1);
    if (wanted <= widths_[column]) return;
    widths_[column] = wanted;
    SetColumnWidth(column, wanted);
}

double OBQSheetSectionsForm::DisplayCharacters(std::string_view text) {
    double characters = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t point = 0;
        const size_t length = OBQUtf8_Sequence(text, i, &point);
        if (length == 0) return double(text.size());  // not UTF-8: a character per byte
        const bool wide = (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
                          (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
                          (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
                          (point >= 0xFFE0 && point <= 0xFFE6) || point >= 0x20000;
        characters += wide ? 2 : 1;
        i += length;
    }
    return characters;
}

bool OBQSheetSectionsForm::AddSheet(const std::string& name) {
    row_ = 0;
    sheetOpen_ = OpenSheet(name);
    if (!sheetOpen_) return false;
    SheetNames().push_back(name);
    widths_.clear();
    unsigned column = 0;
    for (unsigned i = 0; i < report_.columns.size() && column < MaxColumns(); ++i) {
        if (!report_.Visible(i)) continue;
        WriteText(0, column, report_.columns[i].title);
        Fit(column++, report_.columns[i].title);
    }
    return true;
}

bool OBQSheetSectionsForm::NameTaken(const std::string& name) {
    for (const std::string& taken : SheetNames())
        if (strcasecmp(taken.c_str(), name.c_str()) == 0) return true;
    return false;
}

// The current sheet is full: the section goes on in a sheet named after the report's title with
// a running number, the first number the book has not used.
void OBQSheetSectionsForm::Continue() {
    std::string base = OBQReportSheet_NameBase(title_);
    if (base.empty()) base = firstName_;
    std::string name;
    do name = OBQReportSheet_NumberedName(NameText(base), nextNumber_++);
    while (NameTaken(name));
    if (!AddSheet(name)) return;
    if (!continued_) {
        if (OBQProgram* log = report_.LogTarget())
            log->Message(OBQ_WARNING, 0,
                         "Report \"%s\" is longer than a sheet (%s rows): its rows go on in sheet \"%s\" "
                         "and further sheets as needed",
                         title_.c_str(), RowsPerSheetText(), name.c_str());
    }
    continued_ = true;
}
