#include "inventory_record.h"

#include <cstdlib>

namespace {

// A character that trimming removes: code 32 or less, or 128 and above (negative as a char).
bool IsTrimmed(char c) { return static_cast<signed char>(c) <= 32; }

std::string Columns(const std::string& record, size_t column, size_t width) {
    std::string out(width, ' ');
    for (size_t i = 0; i < width && column + i < record.size(); ++i) out[i] = record[column + i];
    return out;
}

// The number a short digit field spells, read the way atoi reads it (leading blanks, a sign,
// digits up to the first other character).
int FieldNumber(const std::string& field, size_t from, size_t width) {
    return std::atoi(field.substr(from, width).c_str());
}

}  // namespace

bool ZEPH10IRMInventory_Read(FILE* input, std::string& record) {
    // Gathered on the stack and stored once: appending a character at a time cost more than
    // the rest of the line's handling.
    char text[ZEPH10IRM_RECORD_ROOM];
    size_t length = 0;
    int c = 0;
    while (length < ZEPH10IRM_RECORD_ROOM && (c = getc_unlocked(input)) != EOF && c != '\n')
        text[length++] = static_cast<char>(c);
    record.assign(text, length);
    if (record.size() == ZEPH10IRM_RECORD_ROOM) {
        // A full record: its line end, when it comes next, belongs to it.
        int next = std::fgetc(input);
        if (next == '\r') next = std::fgetc(input);  // a CR LF line end
        if (next != '\n' && next != EOF) std::ungetc(next, input);
    } else if (c == EOF && (record.empty() || std::ferror(input))) {
        // A read that failed is no end of input: the part of a line read before it is no record.
        return false;
    }
    if (!record.empty() && record.back() == '\r') record.pop_back();
    return true;
}

std::string ZEPH10IRMInventory_Trim(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && IsTrimmed(text[start])) ++start;
    while (end > start && IsTrimmed(text[end - 1])) --end;
    return text.substr(start, end - start);
}

ZEPH10IRMInventoryRecord ZEPH10IRMInventory_Cut(const std::string& record) {
    ZEPH10IRMInventoryRecord r;
    r.account = ZEPH10IRMInventory_Trim(Columns(record, ZEPH10IRM_ACCOUNT_COLUMN, ZEPH10IRM_ACCOUNT_WIDTH));
    r.volumeSerial = ZEPH10IRMInventory_Trim(Columns(record, ZEPH10IRM_SERIAL_COLUMN, ZEPH10IRM_SERIAL_WIDTH));
    r.inDate = Columns(record, ZEPH10IRM_IN_DATE_COLUMN, ZEPH10IRM_DATE_WIDTH);
    r.outDate = Columns(record, ZEPH10IRM_OUT_DATE_COLUMN, ZEPH10IRM_DATE_WIDTH);
    r.hasInDate = r.inDate[4] != ' ';
    r.hasOutDate = r.outDate[4] != ' ';
    return r;
}

unsigned ZEPH10IRMInventory_AccountNumber(const std::string& account) {
    unsigned long value = 0;
    for (char c : account) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFFFFFFul) return 0;
    }
    return static_cast<unsigned>(value);
}

time_t ZEPH10IRMReconcile_ParseDate(const std::string& field, bool us) {
    std::string f = field;
    if (f.size() < ZEPH10IRM_DATE_WIDTH) f.resize(ZEPH10IRM_DATE_WIDTH, ' ');
    if (f[4] == ' ') return -1;
    int first = FieldNumber(f, 0, 2), second = FieldNumber(f, 2, 2);
    struct tm day {};
    day.tm_mday = us ? second : first;
    day.tm_mon = (us ? first : second) - 1;
    day.tm_year = FieldNumber(f, 4, 4) - 1900;
    day.tm_hour = 1;
    day.tm_min = 1;
    day.tm_sec = 0;
    day.tm_isdst = 0;  // standard time: the clock change does not move the day's time
    return std::mktime(&day);
}
