// Spreadsheet form: one sheet per header in a binary workbook, saved at Close of the master report.
// A section longer than a sheet goes on in further sheets of the same book, each with the column
// titles in its row 0: no row is left out.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "reports/report_form.h"
#include "reports/sheet_sections.h"
#include "reports/xls_book.h"
#include "runtime/program.h"
#include "text/utf8.h"

struct OBQReportSheet {
    BookHandle book = nullptr;
    std::string outputPath;
    std::vector<std::string> sheetNames;  // of every sheet in the book, to keep new names unique

    OBQReportSheet() = default;
    OBQReportSheet(const OBQReportSheet&) = delete;
    OBQReportSheet& operator=(const OBQReportSheet&) = delete;
    ~OBQReportSheet() {
        if (book) xlBookReleaseA(book);
    }
};

std::shared_ptr<OBQReportSheet> OBQReportSheet_New() { return std::make_shared<OBQReportSheet>(); }

namespace {

constexpr size_t kMaxSheetName = 31;  // characters
constexpr const char* kContentType = "application/vnd.ms-excel";
constexpr uint32_t kRowsPerSheet = kXlsLastRow;  // below the titles in row 0

// Characters of a UTF-8 text as the workbook counts them (16-bit units); each byte when the text
// is not UTF-8, as the workbook then reads it as Latin-1. `ends` gets the byte offset after each.
size_t NameCharacters(const std::string& text, std::vector<size_t>* ends) {
    std::vector<size_t> offsets;
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = OBQUtf8_Sequence(text, i);
        if (length == 0) {
            if (ends) {
                ends->clear();
                for (size_t b = 1; b <= text.size(); ++b) ends->push_back(b);
            }
            return text.size();
        }
        // A character outside the 16-bit range takes two units; it cannot be cut after the first.
        if (length == 4) offsets.push_back(i), ++units;
        i += length;
        offsets.push_back(i), ++units;
    }
    if (ends) *ends = std::move(offsets);
    return units;
}

// The title as the base of a sheet name: the characters a name cannot hold ("[]:*?/\\" and
// controls) become "_", and the name may neither begin nor end with an apostrophe.
std::string SheetNameBase(const std::string& title) {
    std::string base = title;
    for (char& c : base)
        if (strchr("[]:*?/\\", c) || static_cast<unsigned char>(c) < 32) c = '_';
    const size_t first = base.find_first_not_of("' ");
    const size_t last = base.find_last_not_of("' ");
    return first == std::string::npos ? std::string() : base.substr(first, last - first + 1);
}

// "<base> (<number>)" within the name length: the base is cut, at a character, to leave room.
std::string NumberedSheetName(const std::string& base, unsigned number) {
    const std::string suffix = " (" + std::to_string(number) + ")";
    std::vector<size_t> ends;
    const size_t characters = NameCharacters(base, &ends);
    const size_t room = kMaxSheetName - suffix.size();
    std::string cut = characters <= room ? base : base.substr(0, room ? ends[room - 1] : 0);
    const size_t last = cut.find_last_not_of("' ");
    cut.resize(last == std::string::npos ? 0 : last + 1);
    return cut + suffix;
}

// The name cut, at a character, to the 31 a sheet name may have.
std::string CutSheetName(const std::string& name) {
    std::vector<size_t> ends;
    if (NameCharacters(name, &ends) <= kMaxSheetName) return name;
    std::string cut = name.substr(0, ends[kMaxSheetName - 1]);
    const size_t last = cut.find_last_not_of("' ");
    cut.resize(last == std::string::npos ? 0 : last + 1);
    return cut;
}

// A whole integer value, as a numeric column holds it; false for anything else ("?", text).
bool IntegerValue(std::string_view value, double& number) {
    std::string text(OBQReport_Trim(value));
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    number = double(parsed);
    return true;
}

class SheetForm : public OBQSheetSectionsForm {
public:
    using OBQSheetSectionsForm::OBQSheetSectionsForm;

    void SetUp() override {
        OBQReport* master = report_.master ? report_.master : &report_;
        if (master != &report_) {
            report_.sheet = master->sheet;
            report_.flags |= OBQRPTF_SHEETBORROWED;
            if (report_.sheet->book) return;
            Prepare(*master);  // the master has not written its first header yet
            return;
        }
        Prepare(report_);
    }

    void Close() override {
        if (report_.flags & OBQRPTF_SHEETBORROWED) return;
        OBQReportSheet& state = *report_.sheet;
        if (!state.book) return;
        // The workbook's bytes are written by the report, which checks every step of the
        // writing and names the file it wrote.
        const bool cgi = report_.flags & OBQRPTF_CGI;
        const char* data = nullptr;
        unsigned size = 0;
        if (!xlBookSaveRawA(state.book, &data, &size)) {
            report_.Fail(cgi ? std::string("standard output") : state.outputPath, xlBookErrorMessageA(state.book));
        } else {
            WriteWorkbook(state.outputPath, kContentType, std::string_view(data, size));
        }
        xlBookReleaseA(state.book);
        state.book = nullptr;
    }

protected:
    uint64_t RowsPerSheet() const override { return kRowsPerSheet; }
    const char* RowsPerSheetText() const override { return "65,535"; }
    unsigned MaxColumns() const override { return UINT_MAX; }

    bool OpenSheet(const std::string& name) override {
        sheet_ = nullptr;
        BookHandle book = report_.sheet->book;
        if (!book) return false;
        sheet_ = xlBookAddSheetA(book, name.c_str(), nullptr);
        if (!sheet_) {
            fprintf(OBQReportForm_LibraryErrors(), "xlBookAddSheet: %s\n", xlBookErrorMessageA(book));
            return false;
        }
        return true;
    }

    void WriteText(uint64_t row, unsigned column, std::string_view text) override {
        text_.assign(text);
        xlSheetWriteStrA(sheet_, int(row), int(column), text_.c_str(), nullptr);
    }

    void WriteNumber(uint64_t row, unsigned column, double number) override {
        xlSheetWriteNumA(sheet_, int(row), int(column), number, nullptr);
    }

    void SetColumnWidth(unsigned column, double characters) override {
        xlSheetSetColA(sheet_, int(column), int(column), characters, nullptr, 0);
    }

    std::vector<std::string>& SheetNames() override { return report_.sheet->sheetNames; }

private:
    void Prepare(OBQReport& owner) {
        OBQReportSheet& state = *owner.sheet;
        state.outputPath = WorkbookPath(owner, ".xls");
        state.book = xlCreateBookCA();
    }

    SheetHandle sheet_ = nullptr;
    std::string text_;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Sheet(OBQReport& report) { return std::make_unique<SheetForm>(report); }

bool OBQReportSheet_NumberValue(std::string_view value, double& number) { return IntegerValue(value, number); }
std::string OBQReportSheet_NameBase(const std::string& title) { return SheetNameBase(title); }
std::string OBQReportSheet_CutName(const std::string& name) { return CutSheetName(name); }
std::string OBQReportSheet_NumberedName(const std::string& base, unsigned number) {
    return NumberedSheetName(base, number);
}
