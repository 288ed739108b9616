// Office Open XML form (.xlsx): one sheet per header, written with libxlsxwriter. A sheet holds
// 1,048,575 rows below its column titles; a longer section goes on in further sheets named as the
// binary form names them. Rows are written to the library's temporary files as they come, so a
// long report needs little memory. At Close of the master the workbook is made in a temporary file
// whose bytes go through the report's checked writer, to the output file or, in CGI mode, to
// standard output.
#include <strings.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "reports/report_form.h"
#include "reports/sheet_sections.h"
#include "runtime/program.h"
#include "runtime/replace_file.h"
#include "text/utf8.h"

struct OBQReportXlsx {
    lxw_workbook* book = nullptr;
    std::string outputPath;
    std::string tempPath;  // where the library makes the workbook
    int tempError = 0;     // errno of a temporary file that could not be made
    std::vector<std::string> sheetNames;

    OBQReportXlsx() = default;
    OBQReportXlsx(const OBQReportXlsx&) = delete;
    OBQReportXlsx& operator=(const OBQReportXlsx&) = delete;
    ~OBQReportXlsx() { Discard(); }

    void Discard() {
        if (book) workbook_close(book);  // also frees it; the file is removed below
        book = nullptr;
        if (!tempPath.empty()) {
            unlink(tempPath.c_str());
            OBQTemporary_Forget(tempPath);
        }
        tempPath.clear();
    }
};

namespace {

constexpr lxw_row_t kRowsPerSheet = LXW_ROW_MAX - 1;  // below the titles in row 0
constexpr lxw_col_t kMaxColumns = LXW_COL_MAX;
constexpr const char* kContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Text as the workbook's XML may hold it: UTF-8 as it is, any other text read as Latin-1 (as the
// binary form reads it); control characters an XML document cannot hold become spaces.
const std::string& CellText(std::string_view value, std::string& buffer) {
    buffer.assign(value);
    if (!OBQUtf8_Valid(buffer)) {
        std::string converted;
        converted.reserve(buffer.size() * 2);
        for (unsigned char c : buffer) {
            if (c < 0x80) {
                converted += char(c);
            } else {
                converted += char(0xC0 | (c >> 6));
                converted += char(0x80 | (c & 0x3F));
            }
        }
        buffer.swap(converted);
    }
    for (char& c : buffer)
        if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    return buffer;
}

std::string TempDirectory() {
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

class XlsxForm : public OBQSheetSectionsForm {
public:
    using OBQSheetSectionsForm::OBQSheetSectionsForm;

    void SetUp() override {
        OBQReport* master = report_.master ? report_.master : &report_;
        if (!master->xlsx) master->xlsx = std::make_shared<OBQReportXlsx>();
        if (master != &report_) {
            report_.xlsx = master->xlsx;
            report_.flags |= OBQRPTF_SHEETBORROWED;
            if (report_.xlsx->book || report_.xlsx->tempError) return;
        }
        Prepare(*master);
    }

    void Close() override {
        if (report_.flags & OBQRPTF_SHEETBORROWED) return;
        if (!report_.xlsx) return;
        OBQReportXlsx& state = *report_.xlsx;
        const bool cgi = report_.flags & OBQRPTF_CGI;
        const std::string target = cgi ? std::string("standard output") : state.outputPath;
        if (state.tempError) {
            report_.Fail(target, strerror(state.tempError));
        } else if (state.book) {
            lxw_workbook* book = state.book;
            state.book = nullptr;
            const lxw_error error = workbook_close(book);
            std::string bytes;
            if (error != LXW_NO_ERROR) {
                report_.Fail(target, lxw_strerror(error));
            } else if (ReadTemp(state.tempPath, bytes, target)) {
                WriteWorkbook(state.outputPath, kContentType, bytes);
            }
        }
        state.Discard();
    }

protected:
    uint64_t RowsPerSheet() const override { return kRowsPerSheet; }
    const char* RowsPerSheetText() const override { return "1,048,575"; }
    unsigned MaxColumns() const override { return kMaxColumns; }

    bool OpenSheet(const std::string& name) override {
        sheet_ = nullptr;
        lxw_workbook* book = report_.xlsx ? report_.xlsx->book : nullptr;
        if (!book) return false;
        const lxw_error error = workbook_validate_sheet_name(book, name.c_str());
        if (error != LXW_NO_ERROR || !(sheet_ = workbook_add_worksheet(book, name.c_str()))) {
            fprintf(OBQReportForm_LibraryErrors(), "xlBookAddSheet: %s\n", lxw_strerror(error != LXW_NO_ERROR ? error : LXW_ERROR_MEMORY_MALLOC_FAILED));
            sheet_ = nullptr;
            return false;
        }
        return true;
    }

    void WriteText(uint64_t row, unsigned column, std::string_view text) override {
        worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column), CellText(text, text_).c_str(), nullptr);
    }

    void WriteNumber(uint64_t row, unsigned column, double number) override {
        worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), number, nullptr);
    }

    void SetColumnWidth(unsigned column, double characters) override {
        worksheet_set_column(sheet_, lxw_col_t(column), lxw_col_t(column), characters, nullptr);
    }

    std::vector<std::string>& SheetNames() override { return report_.xlsx->sheetNames; }

    std::string NameText(const std::string& base) override { return CellText(base, text_); }

private:
    // The workbook the library made; false (told as the report's failure) when it cannot be read.
    bool ReadTemp(const std::string& path, std::string& bytes, const std::string& target) {
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in || in.bad()) {
            report_.Fail(target, strerror(errno ? errno : EIO));
            return false;
        }
        return true;
    }

    void Prepare(OBQReport& owner) {
        OBQReportXlsx& state = *owner.xlsx;
        state.outputPath = WorkbookPath(owner, ".xlsx");
        std::string temp = TempDirectory() + "/zeph-report-XXXXXX";
        // An interrupted run removes it (the interrupt handler), as it removes the file the
        // report was to become.
        const int fd = OBQTemporary_Create(temp, true);
        if (fd < 0) {
            state.tempError = errno ? errno : EIO;
        } else {
            close(fd);
            state.tempPath = temp;
            lxw_workbook_options options{};
            options.constant_memory = LXW_TRUE;  // rows go to temporary files as they are written
            state.book = workbook_new_opt(state.tempPath.c_str(), &options);
            if (!state.book) state.tempError = ENOMEM;
        }
    }

    lxw_worksheet* sheet_ = nullptr;
    std::string text_;
};

}  // namespace

std::unique_ptr<OBQReportForm> OBQReportForm_Xlsx(OBQReport& report) { return std::make_unique<XlsxForm>(report); }
