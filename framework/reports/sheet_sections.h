// The layout both workbook forms share: each section of a report (one header and its rows) in a
// sheet of its own, named after the report's title (cut to the 31 characters a sheet name may
// have; "<title> (2)" for a second section of that title; "Report <id> <n>" when the title
// leaves nothing a name can hold), with the column titles in row 0; a section longer
// than a sheet goes on in further sheets named after the report's title with a running number
// ("<title> (2)", "(3)"...), so that no row is left out. Each column of a sheet is as wide as its
// widest value or title, up to kMaxColumnCharacters (longer values stay whole in their cells). A
// workbook format says how a sheet is added, a cell written and a column's width set.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_form.h"

class OBQSheetSectionsForm : public OBQReportForm {
public:
    // The widest a column is made, in characters.
    static constexpr double kMaxColumnCharacters = 80;
    // Characters a text takes in a cell: one per character of UTF-8 text (two for the wide
    // characters of East Asian scripts), one per byte of other text (read as Latin-1).
    static double DisplayCharacters(std::string_view text);

    using OBQReportForm::OBQReportForm;

    void Header(const OBQReport::PreHeader& preHeader, const std::string& title, const std::string& notes) override;
    void Row() override;

protected:
    // Where the workbook of `owner` goes: ZEPHEXCELOUTPUTPATH, else "Sheet-<creation time><extension>".
    static std::string WorkbookPath(const OBQReport& owner, const char* extension);
    // The finished workbook: to its file, or in CGI mode as the answer (its headers of the
    // content type given, its length and bytes); every step checked by the report, a written
    // file named in the log.
    void WriteWorkbook(const std::string& path, const char* contentType, std::string_view bytes);

    // Data rows a sheet holds below its titles, and that number as the log shows it ("65,535").
    virtual uint64_t RowsPerSheet() const = 0;
    virtual const char* RowsPerSheetText() const = 0;
    // Columns a sheet holds.
    virtual unsigned MaxColumns() const = 0;
    // Adds the sheet `name` and makes it the one written to; false (told by the format) when the
    // book has none or refuses it.
    virtual bool OpenSheet(const std::string& name) = 0;
    virtual void WriteText(uint64_t row, unsigned column, std::string_view text) = 0;
    virtual void WriteNumber(uint64_t row, unsigned column, double number) = 0;
    // Makes a column of the current sheet `characters` wide.
    virtual void SetColumnWidth(unsigned column, double characters) = 0;
    // Names of every sheet in the book, to keep new names unique.
    virtual std::vector<std::string>& SheetNames() = 0;
    // The base of a continuation sheet's name as the format holds text.
    virtual std::string NameText(const std::string& base) { return base; }

private:
    bool AddSheet(const std::string& name);
    bool NameTaken(const std::string& name);
    void Continue();
    // Widens the column of the current sheet for a text it now holds.
    void Fit(unsigned column, std::string_view text);

    bool sheetOpen_ = false;
    uint64_t row_ = 0;        // last row written in the current sheet
    std::string title_;       // of the current section
    std::string firstName_;   // of the section's first sheet
    unsigned nextNumber_ = 2;
    bool continued_ = false;  // the section went on in a further sheet
    std::vector<double> widths_;  // of the current sheet's columns, in characters
};
