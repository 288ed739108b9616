// A small writer of binary spreadsheet workbooks (BIFF8 records in a compound file), offering the
// calls of the commercial spreadsheet library the reports were first written against: create a
// book, add sheets, write strings and numbers, set column widths, save to a file or to memory,
// release. Cells carry no formats. Rows count from 0 to 65535 and columns from 0 to 255.
constexpr int kXlsLastRow = 65535;
#pragma once

struct XlsBook;
struct XlsSheet;
struct XlsFormat;
using BookHandle = XlsBook*;
using SheetHandle = XlsSheet*;
using FormatHandle = XlsFormat*;

// A new, empty workbook (binary format).
BookHandle xlCreateBookCA();
// Appends a sheet (initSheet must be null: sheets start empty). Null on failure; see the error message.
// A name has 1 to 31 characters, none of "[]:*?/\\", and differs from the book's other names in more
// than case.
SheetHandle xlBookAddSheetA(BookHandle book, const char* name, SheetHandle initSheet);
// The message of the last failure, "ok" when there was none.
const char* xlBookErrorMessageA(BookHandle book);
// Text (UTF-8, or Latin-1 when not valid UTF-8) and numbers; 1 on success, 0 outside the sheet's range.
int xlSheetWriteStrA(SheetHandle sheet, int row, int col, const char* value, FormatHandle format);
int xlSheetWriteNumA(SheetHandle sheet, int row, int col, double value, FormatHandle format);
// Sets the width of columns colFirst to colLast in characters (0 to 255; format must be null,
// hidden 0); 1 on success, 0 outside the sheet's range.
int xlSheetSetColA(SheetHandle sheet, int colFirst, int colLast, double width, FormatHandle format, int hidden);
// Writes the workbook to a file; 1 on success.
int xlBookSaveA(BookHandle book, const char* filename);
// The workbook's bytes, owned by the book until the next save or its release; 1 on success.
int xlBookSaveRawA(BookHandle book, const char** data, unsigned* size);
void xlBookReleaseA(BookHandle book);
