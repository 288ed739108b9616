// Spreadsheet form: one sheet per header in a binary workbook, saved at Close of the master report.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reports/report_form.h"
#include "reports/xls_book.h"

struct OBQReportSheet {
    BookHandle book = nullptr;
    std::string outputPath;

    OBQReportSheet() = default;
    OBQReportSheet(const OBQReportSheet&) = delete;
    OBQReportSheet& operator=(const OBQReportSheet&) = delete;
    ~OBQReportSheet() {
        if (book) xlBookReleaseA(book);
    }
};

std::shared_ptr<OBQReportSheet> OBQReportSheet_New() { return std::make_shared<OBQReportSheet>(); }

namespace {

constexpr size_t kMaxPath = 260;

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

class SheetForm : public OBQReportForm {
public:
    using OBQReportForm::OBQReportForm;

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

    void Header(const OBQReport::PreHeader&, const std::string&, const std::string&) override {
        row_ = 0;
        sheet_ = nullptr;
        BookHandle book = report_.sheet->book;
        if (!book) return;
        char name[64];
        snprintf(name, sizeof name, "Report %u %u", unsigned(report_.reportId), unsigned(rand()));
        sheet_ = xlBookAddSheetA(book, name, nullptr);
        if (!sheet_) {
            fprintf(stdout, "xlBookAddSheet: %s\n", xlBookErrorMessageA(book));
            return;
        }
        int column = 0;
        for (unsigned i = 0; i < report_.columns.size(); ++i)
            if (report_.Visible(i)) xlSheetWriteStrA(sheet_, 0, column++, report_.columns[i].title.c_str(), nullptr);
    }

    void Row() override {
        if (!sheet_) return;
        ++row_;  // counted per sheet: the first row after each header is row 1
        int column = 0;
        for (unsigned i = 0; i < report_.columns.size(); ++i) {
            if (!report_.Visible(i)) continue;
            const int at = column++;
            std::string_view value = report_.Value(i);
            if (value.empty()) continue;
            double number;
            if ((report_.columns[i].flags & OBQCOL_NUMERIC) && IntegerValue(value, number)) {
                xlSheetWriteNumA(sheet_, int(row_), at, number, nullptr);
            } else {
                text_.assign(OBQReport_Trim(value));
                xlSheetWriteStrA(sheet_, int(row_), at, text_.c_str(), nullptr);
            }
        }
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
        } else if (cgi) {
            if (size > 0) {
                char length[48];
                snprintf(length, sizeof length, "Content-Length: %u\n\r\n", size);
                report_.Write(length, stdout);
                report_.Write(std::string_view(data, size), stdout);
            }
        } else {
            report_.WriteFile(state.outputPath, std::string_view(data, size));
        }
        xlBookReleaseA(state.book);
        state.book = nullptr;
    }

private:
    void Prepare(OBQReport& owner) {
        OBQReportSheet& state = *owner.sheet;
        if (const char* path = getenv("ZEPHEXCELOUTPUTPATH"))
            state.outputPath.assign(path, strnlen(path, kMaxPath));
        if (state.outputPath.empty()) {
            const std::string stamp = owner.creationTime ? OBQReport_Time(owner.creationTime, "%Y-%m-%d-%H-%M-%S") : "Not-Set";
            state.outputPath = "Sheet-" + stamp + ".xls";
        }
        state.book = xlCreateBookCA();
        if (owner.flags & OBQRPTF_CGI) {
            owner.Write("Content-type: application/vnd.ms-excel\r\n", stdout);
            owner.Write("Content-disposition: attachment; filename=\"" + state.outputPath + "\"\r\n", stdout);
        }
    }

    SheetHandle sheet_ = nullptr;
    uint32_t row_ = 0;
    std::string text_;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Sheet(OBQReport& report) { return std::make_unique<SheetForm>(report); }
