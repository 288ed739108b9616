// Text formatting helpers with exact output forms: numbers, sizes, percentages, durations,
// times, trimming, printable copies, case conversion and edit patterns.
// Functions returning const char* return a static buffer that the next call overwrites.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Number styles.
enum : unsigned {
    OBQFMT_GROUPED = 0x0,  // 1,234,567
    OBQFMT_PLAIN = 0x2,    // %llu
    OBQFMT_SIZE = 0x4,     // "%.2f GB" (MB / Bytes below a gigabyte)
};

// Formats value into buffer (size bytes) and returns buffer. Value 0 gives "0" with style 0, else " ".
char* OBQFormat_Number(uint64_t value, char* buffer, size_t size, unsigned style);
// Same, into a static buffer of 128 bytes.
const char* OBQFormat_Number(uint64_t value, unsigned style = 0);
// part / whole * 100 as "%.2f%%"; "ERR%" when whole is 0.
const char* OBQFormat_Percent(double whole, double part);
// "S59", "M1:01", "H1:00:00", "D1:01:01:01".
const char* OBQFormat_Duration(uint64_t seconds);
// Local time with the pattern (default "%A, %B %d, %Y - %H:%M:%S"); 0 gives "Not-Set",
// an unconvertible time "**ERROR**".
const char* OBQFormat_Time(time_t value, const char* pattern = nullptr);
// Local time "%H:%M:%S" of a time value, "Not-Set" for 0, "**ERROR**" when it cannot be converted.
std::string OBQFormat_ClockTime(time_t value);

// Removes characters with codes up to 32 from both ends, in place; returns text.
char* OBQFormat_Trim(char* text);
std::string OBQFormat_Trim(const std::string& text);
// Copy of the first length bytes (stopping at NUL): printable bytes as they are, others as two
// upper-case hex digits.
std::string OBQFormat_Printable(const char* text, size_t length);
// Case modes: 0 none, 1 lower, 2 upper, 3 first upper rest lower, 4 swap.
void OBQFormat_Case(char* text, int mode);
void OBQFormat_Case(std::string& text, int mode);
// "%lld" of value at out (room for 20 characters, not terminated), without a format call; its length.
size_t OBQFormat_Decimal(long long value, char* out);
// "X-%08X" of the CRC-32 of text, written at out (kOBQFormatChecksumSize bytes with the
// terminator); its length, 10.
constexpr size_t kOBQFormatChecksumSize = 11;
size_t OBQFormat_Checksum(std::string_view text, char* out);
// Edit pattern: "#" gives "X-%08X" of the CRC-32 of text; "*" inserts the text, "~" the next
// character ("?" past the end), "^" skips one, backslash makes the next character literal.
std::string OBQFormat_Edit(const std::string& text, const std::string& pattern);
// The first `room` characters of OBQFormat_Edit(text, pattern) written at out, without a string
// of its own; how many were written.
size_t OBQFormat_EditTo(std::string_view text, std::string_view pattern, char* out, size_t room);

// Prints to standard output.
void OBQPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints "%H:%M:%S: " then the text to standard output.
void OBQPrint_Timed(const char* format, ...) __attribute__((format(printf, 1, 2)));
