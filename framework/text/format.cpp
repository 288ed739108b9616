/*
 * Turns numbers, percentages, durations and local times into fixed text forms, and also trims,
 * hex-marks, case-changes and rewrites text through edit patterns. The functions returning const
 * char* each write into their own thread_local buffer, so a result stays valid only until the same
 * function runs again on that thread. OBQFormat_Edit sizes its string from a first pass that
 * counts stars, then fills it in a second pass. OBQFormat_EditTo does the same rewriting in one
 * pass and stops writing at room. The "#" pattern goes through OBQFormat_Checksum in both edit
 * functions.
 */
#include "text/format.h"

#include <zlib.h>

#include "text/clock.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Printability and case follow the C locale whatever the process locale is: the texts are
// identifiers and file contents, not prose.
bool isPrintableByte(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
bool isUpperByte(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isLowerByte(unsigned char c) { return c >= 'a' && c <= 'z'; }
// Bytes outside ASCII letters, including every byte from 0x80 up, come back unchanged.
char toUpperByte(char c) { return isLowerByte(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'a' + 'A') : c; }
char toLowerByte(char c) { return isUpperByte(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'A' + 'a') : c; }

// strftime of the local time of value into buffer; "Not-Set" for 0, "**ERROR**" when the
// local time cannot be computed.
void formatLocalTime(time_t value, const char* pattern, char* buffer, size_t size) {
    // Zero is tested before any conversion, so the epoch itself is never shown as a date.
    if (value == 0) {
        snprintf(buffer, size, "%s", "Not-Set");
        return;
    }
    struct tm local {};
    if (!localtime_r(&value, &local)) {
        snprintf(buffer, size, "%s", "**ERROR**");
        return;
    }
    // strftime returns 0 when the result does not fit, and the buffer is then undefined, so it is
    // emptied.
    if (strftime(buffer, size, pattern, &local) == 0) buffer[0] = '\0';
}

}  // namespace

char* OBQFormat_Number(uint64_t value, char* buffer, size_t size, unsigned style) {
    if (!buffer || size == 0) return buffer;
    // Only style exactly 0 gives "0"; any other style, even OBQFMT_PLAIN, gives a single space for
    // zero.
    if (value == 0) {
        snprintf(buffer, size, "%s", style == 0 ? "0" : " ");
        return buffer;
    }
    if (style & OBQFMT_PLAIN) {
        snprintf(buffer, size, "%llu", static_cast<unsigned long long>(value));
        return buffer;
    }
    // There is no kilobyte step: 1536 gives "1536.00 Bytes", while 3 x 2^20 gives "3.00 MB".
    if (style & OBQFMT_SIZE) {
        const double v = static_cast<double>(value);
        if (value >= (1ULL << 30))
            snprintf(buffer, size, "%.2f GB", v / static_cast<double>(1ULL << 30));
        else if (value >= (1ULL << 20))
            snprintf(buffer, size, "%.2f MB", v / static_cast<double>(1ULL << 20));
        else
            snprintf(buffer, size, "%.2f Bytes", v);
        return buffer;
    }
    // Groups of three digits, most significant first.
    unsigned groups[7];
    // A uint64_t has at most 20 digits, so at most seven groups of three are needed.
    int n = 0;
    // For example, 1234567 stores 567, 234, 1; printing from the top gives "1", ",234", ",567".
    for (uint64_t rest = value; rest != 0; rest /= 1000) groups[n++] = static_cast<unsigned>(rest % 1000);
    size_t used = 0;
    buffer[0] = '\0';
    // snprintf returns the untruncated length, so after a cut used reaches or passes size and the
    // loop ends.
    for (int i = n - 1; i >= 0 && used < size; --i) {
        // Precision 3 pads inner groups with zeros, so 1000005 prints as "1,000,005".
        int w = i == n - 1 ? snprintf(buffer + used, size - used, "%u", groups[i])
                           : snprintf(buffer + used, size - used, ",%3.3u", groups[i]);
        if (w < 0) break;
        used += static_cast<size_t>(w);
    }
    return buffer;
}

const char* OBQFormat_Number(uint64_t value, unsigned style) {
    thread_local char buffer[128];
    return OBQFormat_Number(value, buffer, sizeof buffer, style);
}

// For whole 3 and part 1 the result is "33.33%".
const char* OBQFormat_Percent(double whole, double part) {
    thread_local char buffer[64];
    if (whole == 0) {
        snprintf(buffer, sizeof buffer, "%s", "ERR%");
        return buffer;
    }
    snprintf(buffer, sizeof buffer, "%.2f%%", part / whole * 100.0);
    return buffer;
}

// Only the leading unit is left unpadded. For example, 90061 seconds is 1 day plus 3661, giving
// "D1:01:01:01", and 61 gives "M1:01".
const char* OBQFormat_Duration(uint64_t seconds) {
    thread_local char buffer[64];
    const unsigned long long days = seconds / 86400;
    const unsigned long long rest = seconds % 86400;
    const unsigned long long hours = rest / 3600;
    const unsigned long long minutes = rest % 3600 / 60;
    const unsigned long long secs = rest % 60;
    if (days)
        snprintf(buffer, sizeof buffer, "D%llu:%.2llu:%.2llu:%.2llu", days, hours, minutes, secs);
    else if (hours)
        snprintf(buffer, sizeof buffer, "H%llu:%.2llu:%.2llu", hours, minutes, secs);
    else if (minutes)
        snprintf(buffer, sizeof buffer, "M%llu:%.2llu", minutes, secs);
    else
        snprintf(buffer, sizeof buffer, "S%llu", secs);
    return buffer;
}

const char* OBQFormat_Time(time_t value, const char* pattern) {
    thread_local char buffer[128];
    formatLocalTime(value, pattern ? pattern : "%A, %B %d, %Y - %H:%M:%S", buffer, sizeof buffer);
    return buffer;
}

// The result is copied into the string, so it does not share a buffer the way OBQFormat_Time does.
std::string OBQFormat_ClockTime(time_t value) {
    char buffer[32];
    formatLocalTime(value, "%H:%M:%S", buffer, sizeof buffer);
    return buffer;
}

// The comparison is unsigned, so bytes 0x80 and up are kept. A text made only of blanks becomes
// empty because end falls back to start.
char* OBQFormat_Trim(char* text) {
    if (!text) return text;
    size_t start = 0;
    while (text[start] != '\0' && static_cast<unsigned char>(text[start]) <= 32) ++start;
    size_t end = strlen(text + start) + start;
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    // The ranges overlap when start is not 0, which memmove allows.
    memmove(text, text + start, end - start);
    text[end - start] = '\0';
    return text;
}

std::string OBQFormat_Trim(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && static_cast<unsigned char>(text[start]) <= 32) ++start;
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(start, end - start);
}

// A non-printable byte becomes two hex digits with no marker around them. A tab, for example,
// becomes "09", which can't be told apart from the printable text "09".
std::string OBQFormat_Printable(const char* text, size_t length) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    if (!text) return out;
    out.reserve(length);
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (isPrintableByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

namespace {
// Mode 3 upper-cases only the very first character of the whole text, not of each word. Mode 0 or
// any unknown mode returns at the first character and leaves the text unchanged.
template <typename Chars>
void changeCase(Chars& text, size_t length, int mode) {
    for (size_t i = 0; i < length; ++i) {
        char& c = text[i];
        switch (mode) {
            case 1: c = toLowerByte(c); break;
            case 2: c = toUpperByte(c); break;
            case 3: c = i == 0 ? toUpperByte(c) : toLowerByte(c); break;
            case 4:
                c = isUpperByte(static_cast<unsigned char>(c)) ? toLowerByte(c) : toUpperByte(c);
                break;
            default: return;
        }
    }
}
}  // namespace

void OBQFormat_Case(char* text, int mode) {
    if (!text) return;
    changeCase(text, strlen(text), mode);
}

// This version goes by size(), so it also passes over embedded NULs; the char* version stops at
// the first NUL.
void OBQFormat_Case(std::string& text, int mode) { changeCase(text, text.size(), mode); }

size_t OBQFormat_Decimal(long long value, char* out) {
    // Two digits a step.
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[24];
    char* const end = digits + sizeof digits;
    char* p = end;
    // Negating in unsigned arithmetic keeps LLONG_MIN in range, where -value would overflow.
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Digits are filled backwards from the end of the buffer. For example, 12345 writes "45", then
    // "23", then the single '1', which leaves "12345".
    while (magnitude >= 100) {
        const unsigned pair = static_cast<unsigned>(magnitude % 100);
        magnitude /= 100;
        p -= 2;
        memcpy(p, kPairs + 2 * pair, 2);
    }
    if (magnitude >= 10) {
        p -= 2;
        memcpy(p, kPairs + 2 * magnitude, 2);
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    if (value < 0) *--p = '-';
    const size_t length = static_cast<size_t>(end - p);
    // No terminator is written, and the caller gets at most 20 characters (19 digits and a sign).
    memcpy(out, p, length);
    return length;
}

size_t OBQFormat_Checksum(std::string_view text, char* out) {
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    // The CRC starts from 0, and the result is always 10 characters: "X-" plus eight hex digits.
    return static_cast<size_t>(snprintf(out, kOBQFormatChecksumSize, "X-%08X", static_cast<unsigned>(crc)));
}

namespace {

// How an edit pattern (other than "#") is made: its stars counted, and whether it edits at all.
// A star preceded by a backslash still leaves the backslash, so any of these four characters
// makes the pattern an edit pattern.
bool EditsText(std::string_view pattern, size_t& stars) {
    // If the pattern has none of these characters, OBQFormat_Edit returns it unchanged.
    stars = 0;
    bool edit = false;
    for (const char c : pattern) {
        if (c == '*') ++stars;
        else if (c == '~' || c == '^' || c == '\\') edit = true;
    }
    return stars != 0 || edit;
}

// Writes the edit at out, which has room for its longest length (every pattern character gives
// at most one character, a star the text); its length.
size_t EditInto(std::string_view text, std::string_view pattern, char* const start) {
    // position indexes the text for "~" and "^". A literal or an escape resets it to 0, while a
    // star does not, so "~~-~" on "abc" gives "ab-a".
    char* o = start;
    size_t position = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        switch (c) {
            case '*':
                if (!text.empty()) memcpy(o, text.data(), text.size());
                o += text.size();
                break;
            case '~':
                *o++ = position < text.size() ? text[position] : '?';
                ++position;
                break;
            case '^': ++position; break;
            case '\\':
                // The backslash opening the pattern only escapes; elsewhere it is kept as well.
                if (i != 0) *o++ = '\\';
                // A backslash at the very end has no character after it, so it adds only itself,
                // or nothing when it is the whole pattern.
                if (i + 1 < pattern.size()) *o++ = pattern[++i];
                position = 0;
                break;
            default:
                *o++ = c;
                position = 0;
                break;
        }
    }
    return static_cast<size_t>(o - start);
}

}  // namespace

std::string OBQFormat_Edit(const std::string& text, const std::string& pattern) {
    if (pattern == "#") {
        char buffer[16];
        return std::string(buffer, OBQFormat_Checksum(text, buffer));
    }
    size_t stars = 0;
    if (!EditsText(pattern, stars)) return pattern;
    // The bound holds because an escape writes two characters but uses up two pattern characters.
    std::string out(pattern.size() + stars * text.size(), '\0');
    out.resize(EditInto(text, pattern, &out[0]));
    return out;
}

size_t OBQFormat_EditTo(std::string_view text, std::string_view pattern, char* out, size_t room) {
    if (pattern == "#") {
        char hash[16];
        // When room is under 10 the hash is cut short, and no terminator is ever written.
        const size_t n = std::min(OBQFormat_Checksum(text, hash), room);
        if (n) memcpy(out, hash, n);
        return n;
    }
    // One pass, every character written while there is room: the result is written in order,
    // so what fits is the start of the whole. Without edit characters the pattern is copied.
    char* o = out;
    char* const limit = out + room;
    size_t position = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        switch (c) {
            case '*': {
                // A star copies only as much of the text as still fits.
                const size_t n = std::min(text.size(), static_cast<size_t>(limit - o));
                if (n) memcpy(o, text.data(), n);
                o += n;
                break;
            }
            case '~':
                if (o < limit) *o++ = position < text.size() ? text[position] : '?';
                ++position;
                break;
            case '^': ++position; break;
            case '\\':
                if (i != 0 && o < limit) *o++ = '\\';
                if (i + 1 < pattern.size()) {
                    ++i;
                    if (o < limit) *o++ = pattern[i];
                }
                position = 0;
                break;
            default:
                if (o < limit) *o++ = c;
                position = 0;
                break;
        }
    }
    return static_cast<size_t>(o - out);
}

void OBQPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
}

void OBQPrint_Timed(const char* format, ...) {
    char stamp[32];
    // If the clock gives 0, the stamp reads "Not-Set". No newline is added, so the format must
    // supply one.
    formatLocalTime(OBQClock_Now(), "%H:%M:%S", stamp, sizeof stamp);
    fprintf(stdout, "%s: ", stamp);
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
}
