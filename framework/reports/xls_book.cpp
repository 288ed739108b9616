/*
 * Builds a binary spreadsheet workbook in memory and turns it into bytes only when it is saved.
 * xlBookAddSheetA hands out sheets that point back to their book. The write calls append cells to
 * the sheet, and text goes into one book-wide string table with duplicates merged. xlSheetSetColA
 * records column widths. On save, Workbook writes the global records first with a placeholder for
 * each sheet's position, then appends each worksheet and patches its position in. It wraps the
 * result as the "Workbook" stream of a compound file. Every call reports failure through the
 * book's one error string, and only a successful xlBookAddSheetA sets it back to "ok".
 */
#include "reports/xls_book.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "reports/compound_file.h"
#include "runtime/replace_file.h"
#include "text/utf8.h"

namespace {

constexpr int kMaxRow = kXlsLastRow;
constexpr int kMaxColumn = 255;
constexpr size_t kMaxSheetName = 31;
constexpr size_t kMaxStringChars = 32767;
// SharedStrings never lets a record body grow past this many bytes and carries the rest into
// continuation records.
constexpr size_t kMaxRecordData = 8224;
// Globals writes 16 XF records, and the one at index 15 is the only cell format; every cell and
// column refers to it.
constexpr uint16_t kCellFormat = 15;  // the first cell format after the 15 style formats

// Record numbers.
enum : uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kColInfo = 0x007D,
};

// Appends little-endian integers and doubles to a byte string.
class Bytes {
public:
    void U8(uint8_t v) { data_ += char(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v & 0xFF));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v & 0xFFFF));
        U16(uint16_t(v >> 16));
    }
    void F64(double v) {
        uint64_t bits;
        // memcpy copies the double's bit pattern without aliasing problems; the low word goes
        // first, so the eight bytes come out little-endian.
        memcpy(&bits, &v, sizeof bits);
        U32(uint32_t(bits & 0xFFFFFFFF));
        U32(uint32_t(bits >> 32));
    }
    void Raw(const std::string& bytes) { data_ += bytes; }
    const std::string& str() const { return data_; }
    size_t size() const { return data_.size(); }

private:
    std::string data_;
};

// A record is its type and body length as two little-endian 16-bit values, followed by the body.
void Record(std::string& stream, uint16_t type, const std::string& body) {
    Bytes header;
    header.U16(type);
    header.U16(uint16_t(body.size()));
    stream += header.str();
    stream += body;
}

// A text as spreadsheet characters: one byte each when all are below 256, else UTF-16LE.
struct XlsString {
    bool wide = false;
    uint32_t chars = 0;
    std::string bytes;
};

// Code points of UTF-8 text; when the text is not valid UTF-8, its bytes as Latin-1.
std::vector<uint32_t> CodePoints(const char* text) {
    const std::string_view bytes(text);
    const auto latin1 = [&bytes] { return std::vector<uint32_t>(bytes.begin(), bytes.end()); };
    std::vector<uint32_t> points;
    for (size_t i = 0; i < bytes.size();) {
        uint32_t point = 0;
        // The code takes a returned length of 0 to mean that no valid sequence starts at i, and
        // then the whole text falls back to Latin-1, not just that byte.
        const size_t length = OBQUtf8_Sequence(bytes, i, &point);
        if (length == 0) return latin1();
        // Overlong forms, surrogates and points beyond Unicode make the text no UTF-8 either.
        const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return latin1();
        points.push_back(point);
        i += length;
    }
    return points;
}

XlsString Encode(const char* text) {
    std::vector<uint16_t> units;
    for (uint32_t point : CodePoints(text)) {
        if (point >= 0x10000) {
            // A point above U+FFFF becomes a surrogate pair. For U+1F600: 0xF600 gives
            // 0xD800+0x3D=0xD83D and 0xDC00+0x200=0xDE00.
            point -= 0x10000;
            units.push_back(uint16_t(0xD800 + (point >> 10)));
            units.push_back(uint16_t(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(uint16_t(point));
        }
    }
    // The limit counts UTF-16 units, so a character above U+FFFF counts twice.
    if (units.size() > kMaxStringChars) units.resize(kMaxStringChars);
    XlsString s;
    s.chars = uint32_t(units.size());
    // Width is chosen once for the whole string. "é" (0xE9) keeps one byte per character, but a
    // single "€" (0x20AC) makes every character take two bytes.
    s.wide = std::any_of(units.begin(), units.end(), [](uint16_t u) { return u > 0xFF; });
    for (uint16_t u : units) {
        s.bytes += char(u & 0xFF);
        if (s.wide) s.bytes += char(u >> 8);
    }
    return s;
}

// Shared strings table, split into continuation records at the record size limit. A string's
// header never splits; its characters may, and each continuation then restates their width.
void SharedStrings(std::string& stream, const std::vector<XlsString>& strings, uint32_t references) {
    std::string body;
    uint16_t type = kSst;
    auto flush = [&] {
        Record(stream, type, body);
        body.clear();
        type = kContinue;
    };
    Bytes counts;
    // The first count is every string cell in the book and the second is the number of distinct
    // strings.
    counts.U32(references);
    counts.U32(uint32_t(strings.size()));
    body = counts.str();
    for (const XlsString& s : strings) {
        const size_t unit = s.wide ? 2 : 1;
        // The 3-byte string header and, for a non-empty string, its first character must fit, so a
        // header never ends a record on its own.
        if (kMaxRecordData - body.size() < 3 + (s.chars ? unit : 0)) flush();
        Bytes header;
        header.U16(uint16_t(s.chars));
        header.U8(s.wide ? 1 : 0);
        body += header.str();
        size_t done = 0;
        for (;;) {
            // Rounding down to the unit keeps both bytes of a wide character in one record. With 5
            // bytes left, a wide string takes 4.
            size_t fit = (kMaxRecordData - body.size()) / unit * unit;
            size_t take = std::min(fit, s.bytes.size() - done);
            body.append(s.bytes, done, take);
            done += take;
            if (done >= s.bytes.size()) break;
            flush();
            // Each continuation record starts by restating whether the characters are one or two
            // bytes.
            body += char(s.wide ? 1 : 0);
        }
    }
    // The last record is always written, so an empty table still gives an SST record holding its
    // two counts.
    flush();
}

}  // namespace

struct XlsCell {
    uint16_t row;
    uint16_t column;
    bool number;
    double value;
    // When number is false, this is an index into the book's strings.
    uint32_t string;
};

struct XlsSheet {
    std::string name;
    std::vector<XlsCell> cells;
    std::vector<uint16_t> columnWidths;  // per column in 1/256 of a character; 0 for the default
    // Lets sheet calls reach the book's strings and error message.
    XlsBook* book = nullptr;
};

struct XlsBook {
    std::vector<std::unique_ptr<XlsSheet>> sheets;
    std::vector<XlsString> strings;
    // Maps the UTF-8 text of a cell to its index in strings, so equal texts share one entry.
    std::unordered_map<std::string, uint32_t> stringIndex;
    std::string error = "ok";
    // Holds the bytes of xlBookSaveRawA so the pointer it returns stays valid.
    std::string saved;

    std::string Workbook() const;
};

namespace {

// The global records, in a fixed order: BOF, code page, window, fonts, cell formats, style, one
// BOUNDSHEET per sheet, string table and EOF. boundSheetAt gets the offset of each BOUNDSHEET's
// position field.
std::string Globals(const XlsBook& book, const std::vector<XlsString>& names, std::vector<size_t>& boundSheetAt,
                    uint32_t references) {
    std::string s;
    Bytes bof;
    bof.U16(0x0600);  // BIFF8
    bof.U16(0x0005);  // workbook globals
    bof.U16(0x0DBB);
    bof.U16(0x07CC);
    bof.U32(0);
    bof.U32(0x00000006);
    Record(s, kBof, bof.str());

    Bytes codepage;
    codepage.U16(1200);  // UTF-16
    Record(s, kCodepage, codepage.str());

    Bytes window;
    for (uint16_t v : {uint16_t(0), uint16_t(0), uint16_t(0x4000), uint16_t(0x2000), uint16_t(0x0038), uint16_t(0),
                       uint16_t(0), uint16_t(1), uint16_t(0x0258)})
        window.U16(v);
    Record(s, kWindow1, window.str());

    for (int i = 0; i < 4; ++i) {
        Bytes font;
        font.U16(200);     // 10 points
        font.U16(0);       // attributes
        font.U16(0x7FFF);  // automatic colour
        font.U16(400);     // normal weight
        font.U16(0);
        font.U8(0);
        font.U8(0);
        font.U8(0);
        font.U8(0);
        const char* name = "Arial";
        font.U8(uint8_t(strlen(name)));
        font.U8(0);
        font.Raw(name);
        Record(s, kFont, font.str());
    }
    // Indices 0 to 14 are style formats and 15 is the cell format, which matches kCellFormat.
    for (int i = 0; i < 16; ++i) {
        const bool style = i < 15;
        Bytes xf;
        xf.U16(0);                          // font
        xf.U16(0);                          // number format "General"
        xf.U16(style ? 0xFFF5 : 0x0001);    // style formats have no parent; the cell format's parent is 0
        xf.U8(0x20);                        // bottom aligned
        xf.U8(0);
        xf.U8(0);
        xf.U8(style ? 0xF4 : 0x00);
        xf.U32(0);
        xf.U32(0);
        xf.U16(0x20C0);                     // automatic pattern colours
        Record(s, kXf, xf.str());
    }
    Bytes normal;
    normal.U16(0x8000);  // built-in style on format 0
    normal.U8(0);        // "Normal"
    normal.U8(0xFF);
    Record(s, kStyle, normal.str());

    for (const XlsString& name : names) {
        Bytes sheet;
        sheet.U32(0);  // stream position of the sheet, filled in once known
        sheet.U8(0);   // visible
        sheet.U8(0);   // worksheet
        // One length byte is enough, because xlBookAddSheetA allows no name longer than 31
        // characters.
        sheet.U8(uint8_t(name.chars));
        sheet.U8(name.wide ? 1 : 0);
        sheet.Raw(name.bytes);
        // Adding 4 skips the record header, which gives the offset of the first field of the body,
        // the one Workbook patches.
        boundSheetAt.push_back(s.size() + 4);
        Record(s, kBoundSheet, sheet.str());
    }
    SharedStrings(s, book.strings, references);
    Record(s, kEof, "");
    return s;
}

std::string Worksheet(const XlsSheet& sheet, bool first) {
    // Cells in row order; a cell written twice keeps its last value.
    std::vector<XlsCell> cells = sheet.cells;
    // The stable sort keeps cells at the same position in write order. If (0,0) is written "a" and
    // then "b", the loop below keeps "b".
    std::stable_sort(cells.begin(), cells.end(), [](const XlsCell& a, const XlsCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::vector<XlsCell> unique;
    for (const XlsCell& cell : cells) {
        if (!unique.empty() && unique.back().row == cell.row && unique.back().column == cell.column)
            unique.back() = cell;
        else
            unique.push_back(cell);
    }

    std::string s;
    Bytes bof;
    bof.U16(0x0600);
    bof.U16(0x0010);  // worksheet
    bof.U16(0x0DBB);
    bof.U16(0x07CC);
    bof.U32(0);
    bof.U32(0x00000006);
    Record(s, kBof, bof.str());

    for (size_t column = 0; column < sheet.columnWidths.size(); ++column) {
        // A width of 0 means no COLINFO record is written, so the column keeps its default width.
        if (!sheet.columnWidths[column]) continue;
        Bytes info;
        info.U16(uint16_t(column));  // first and last column
        info.U16(uint16_t(column));
        info.U16(sheet.columnWidths[column]);
        info.U16(kCellFormat);
        info.U16(0);  // visible, no outline
        info.U16(0);
        Record(s, kColInfo, info.str());
    }

    Bytes dimensions;
    uint32_t lastRow = 0;
    // The last row and column are stored one past the last used. Cells at (2,1) and (5,3) give
    // rows 2 to 6 and columns 1 to 4. An empty sheet gives all zeros.
    uint16_t firstColumn = unique.empty() ? 0 : 0xFFFF, lastColumn = 0;
    for (const XlsCell& cell : unique) {
        lastRow = std::max<uint32_t>(lastRow, uint32_t(cell.row) + 1);
        firstColumn = std::min(firstColumn, cell.column);
        lastColumn = std::max<uint16_t>(lastColumn, uint16_t(cell.column + 1));
    }
    // After sorting, the first cell holds the lowest row.
    dimensions.U32(unique.empty() ? 0 : unique.front().row);
    dimensions.U32(lastRow);
    dimensions.U16(firstColumn);
    dimensions.U16(lastColumn);
    dimensions.U16(0);
    Record(s, kDimensions, dimensions.str());

    for (const XlsCell& cell : unique) {
        Bytes record;
        record.U16(cell.row);
        record.U16(cell.column);
        record.U16(kCellFormat);
        if (cell.number) {
            record.F64(cell.value);
            Record(s, kNumber, record.str());
        } else {
            record.U32(cell.string);
            Record(s, kLabelSst, record.str());
        }
    }

    Bytes window;
    // Only the first sheet carries the selected flag.
    window.U16(first ? 0x06B6 : 0x00B6);  // grid, headings, zeros, outline; the first sheet selected
    window.U16(0);
    window.U16(0);
    window.U16(64);
    window.U16(0);
    window.U16(0);
    window.U16(0);
    window.U32(0);
    Record(s, kWindow2, window.str());
    Record(s, kEof, "");
    return s;
}

}  // namespace

std::string XlsBook::Workbook() const {
    std::vector<XlsString> names;
    uint32_t references = 0;
    for (const auto& sheet : sheets) {
        names.push_back(Encode(sheet->name.c_str()));
        // Every string cell is counted, including those that Worksheet later drops as overwritten.
        for (const XlsCell& cell : sheet->cells) references += cell.number ? 0 : 1;
    }
    std::vector<size_t> boundSheetAt;
    std::string stream = Globals(*this, names, boundSheetAt, references);
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Each sheet's offset in the stream is known only here. It is patched little-endian into
        // the BOUNDSHEET placeholder before the sheet is appended.
        const uint32_t position = uint32_t(stream.size());
        for (int k = 0; k < 4; ++k) stream[boundSheetAt[i] + size_t(k)] = char((position >> (8 * k)) & 0xFF);
        stream += Worksheet(*sheets[i], i == 0);
    }
    return OBQCompoundFile_Build("Workbook", std::move(stream));
}

// The caller owns the book and frees it with xlBookReleaseA, which also frees its sheets.
BookHandle xlCreateBookCA() { return new XlsBook; }

SheetHandle xlBookAddSheetA(BookHandle book, const char* name, SheetHandle initSheet) {
    if (!book) return nullptr;
    if (initSheet) {
        book->error = "copying a sheet is not supported";
        return nullptr;
    }
    const std::string text = name ? name : "";
    // Length is measured in encoded units, not bytes, so 31 "é" characters (62 bytes of UTF-8)
    // pass.
    if (text.empty() || Encode(text.c_str()).chars > kMaxSheetName || text.find_first_of("[]:*?/\\") != std::string::npos) {
        book->error = "invalid sheet name";
        return nullptr;
    }
    for (const auto& sheet : book->sheets) {
        // Names that differ only in letter case, such as "Sales" and "SALES", count as the same
        // name.
        if (strcasecmp(sheet->name.c_str(), text.c_str()) == 0) {
            book->error = "sheet name already exists";
            return nullptr;
        }
    }
    book->sheets.push_back(std::make_unique<XlsSheet>());
    book->sheets.back()->name = text;
    book->sheets.back()->book = book;
    // Only a successful call here resets the error message.
    book->error = "ok";
    return book->sheets.back().get();
}

const char* xlBookErrorMessageA(BookHandle book) { return book ? book->error.c_str() : "no book"; }

namespace {
// The sheet must be non-null, and both callers check this first. A failure is written to the
// sheet's book.
bool InRange(SheetHandle sheet, int row, int col) {
    if (row >= 0 && row <= kMaxRow && col >= 0 && col <= kMaxColumn) return true;
    sheet->book->error = "cell outside the sheet";
    return false;
}
}  // namespace

int xlSheetWriteStrA(SheetHandle sheet, int row, int col, const char* value, FormatHandle) {
    if (!sheet || !InRange(sheet, row, col)) return 0;
    XlsBook& book = *sheet->book;
    const std::string text = value ? value : "";
    // Text is looked up as its UTF-8 bytes, so writing the same text into many cells stores it
    // once.
    auto found = book.stringIndex.find(text);
    uint32_t index;
    if (found != book.stringIndex.end()) {
        index = found->second;
    } else {
        index = uint32_t(book.strings.size());
        book.strings.push_back(Encode(text.c_str()));
        book.stringIndex.emplace(text, index);
    }
    // The cell is appended even if the position already has one; Worksheet keeps the last one
    // written.
    sheet->cells.push_back({uint16_t(row), uint16_t(col), false, 0, index});
    return 1;
}

int xlSheetWriteNumA(SheetHandle sheet, int row, int col, double value, FormatHandle) {
    if (!sheet || !InRange(sheet, row, col)) return 0;
    sheet->cells.push_back({uint16_t(row), uint16_t(col), true, value, 0});
    return 1;
}

int xlSheetSetColA(SheetHandle sheet, int colFirst, int colLast, double width, FormatHandle, int hidden) {
    // Row 0 is passed only so that InRange checks the two columns.
    if (!sheet || colFirst > colLast || !InRange(sheet, 0, colFirst) || !InRange(sheet, 0, colLast)) return 0;
    if (hidden) {
        sheet->book->error = "hiding a column is not supported";
        return 0;
    }
    // The width is clamped to 0 to 255 characters and stored in 1/256ths, so 12.5 becomes 3200.
    // Columns the vector grows over stay 0, which means default.
    const double characters = std::min(255.0, std::max(0.0, width));
    if (sheet->columnWidths.size() <= size_t(colLast)) sheet->columnWidths.resize(size_t(colLast) + 1, 0);
    for (int column = colFirst; column <= colLast; ++column)
        sheet->columnWidths[size_t(column)] = uint16_t(characters * 256);
    return 1;
}

int xlBookSaveA(BookHandle book, const char* filename) {
    if (!book || !filename) return 0;
    const std::string bytes = book->Workbook();
    std::string reason;
    if (!OBQReplaceFile_Write(filename, bytes, false, &reason)) {
        // The message names the file and the reason OBQReplaceFile_Write gives.
        book->error = std::string("cannot write ") + filename + ": " + reason;
        return 0;
    }
    return 1;
}

int xlBookSaveRawA(BookHandle book, const char** data, unsigned* size) {
    if (!book || !data || !size) return 0;
    // The bytes are kept in the book, so the returned pointer stays valid until the next call here
    // or until the book is released.
    book->saved = book->Workbook();
    *data = book->saved.data();
    *size = unsigned(book->saved.size());
    return 1;
}

// Deleting the book also frees its sheets through their unique_ptrs, so every SheetHandle becomes
// invalid.
void xlBookReleaseA(BookHandle book) { delete book; }
