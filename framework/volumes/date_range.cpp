/*
 * Parses a "from[:to]" date expression into packed day bounds, either of which may instead be "any
 * past" or "any future", and tests packed dates and time values against them. Parsing clears the
 * unrestricted flag before anything else, including on empty or failing input. After a successful
 * parse, the file named by OBQDATERANGEOFFSETFILE, when that variable is set, shifts the day
 * bounds. Messages go to the range's log and are dropped when it has none.
 */
#include "volumes/date_range.h"

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/program.h"
#include "text/clock.h"
#include "text/date_parse.h"
#include "text/packed_date.h"

namespace {

__attribute__((format(printf, 3, 4))) void Log(const OBQDateRange& range, int severity, const char* format, ...) {
    if (!range.log) return;
    va_list args;
    va_start(args, format);
    range.log->VMessage(severity, 0, format, args);
    va_end(args);
}

// True for a bound that names a day rather than any past or any future.
bool IsDateKind(uint32_t kind) { return (kind & (OBQDATE_KIND_PAST | OBQDATE_KIND_FUTURE)) == 0; }

void LogBound(const OBQDateRange& range, const char* which, uint32_t kind, uint32_t date) {
    if (kind == OBQDATE_KIND_PAST)
        Log(range, 3, "%s date interpreted as: PAST", which);
    else if (kind == OBQDATE_KIND_FUTURE)
        Log(range, 3, "%s date interpreted as: FUTURE", which);
    else
        Log(range, 3, "%s date interpreted as: %s", which, OBQDate_Format(date, "%A, %B %d, %Y"));
}

// December 31 of the packed date's year.
uint32_t EndOfYear(uint32_t packed) { return (packed & 0xC000FFFFu) | (31u << 24) | (12u << 16); }

// The packed date moved by days (its day at 01:00:01 + days x 86400, then the local date);
// unchanged when the result cannot be packed.
uint32_t MoveByDays(uint32_t packed, long days) {
    // A base of 0 means the packed value is not a day; the date is then returned as it was.
    time_t base = OBQDate_FromPacked(packed);
    uint32_t moved = packed;
    // Only a conversion that returns 1 replaces the date; any other result keeps the original.
    if (base != 0 && OBQDate_ToPacked(&moved, base + static_cast<time_t>(days) * 86400) == 1) return moved;
    return packed;
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// Offsets are cut to about 2,700 years, enough for any real range and safe from overflow.
constexpr long kMaxOffset = 1000000;
// For example 5000000 becomes 1000000 and -2000000 becomes -1000000, which keeps days x 86400
// within about 9e10 seconds.
long ClampOffset(long v) { return v > kMaxOffset ? kMaxOffset : (v < -kMaxOffset ? -kMaxOffset : v); }

}  // namespace

OBQDateRange::OBQDateRange(OBQProgram* logTarget)
    : log(logTarget) {}

int OBQDateRange_Parse(OBQDateRange& range, const char* text) {
    // Null or empty text still clears the unrestricted flag and returns 0.
    if (!text || !*text) {
        Log(range, 0, "Empty Date Range String passed");
        range.flags &= ~OBQDATERANGE_UNRESTRICTED;
        return 0;
    }
    range.flags &= ~OBQDATERANGE_UNRESTRICTED;
    Log(range, 3, "Explicit date range requested as: %s", text);

    // At most the first 128 bytes are read.
    std::string copy(text, strnlen(text, 128));
    std::string parts[2];
    int count = 0;
    // Splits at colons, skips empty pieces and keeps at most two: "a::b" gives a and b, ":b" gives
    // b as the from part alone, and "a:b:c" drops c.
    for (size_t pos = 0; pos < copy.size() && count < 2;) {
        size_t end = copy.find(':', pos);
        if (end == std::string::npos) end = copy.size();
        if (end > pos) parts[count++] = copy.substr(pos, end - pos);
        pos = end + 1;
    }

    // Text made only of colons, such as "::", yields no parts and means today for both bounds.
    if (count == 0) {
        uint32_t today = 0;
        OBQDate_ToPacked(&today, OBQClock_Now());
        range.from = range.to = today;
        range.fromKind = range.toKind = OBQDATE_KIND_DATE;
    } else {
        if (!OBQDate_Parse(parts[0].c_str(), &range.from, &range.fromKind)) {
            Log(range, 0, "Unable to parse From Date: %s", parts[0].c_str());
            return 0;
        }
        if (count == 2) {
            if (!OBQDate_Parse(parts[1].c_str(), &range.to, &range.toKind)) {
                Log(range, 0, "Unable to parse To Date: %s", parts[1].c_str());
                return 0;
            }
            // When both expressions are years, to moves to December 31 of its year, so a
            // year-to-year range covers the whole last year.
            if ((range.fromKind & OBQDATE_KIND_YEAR) && (range.toKind & OBQDATE_KIND_YEAR)) range.to = EndOfYear(range.to);
        } else {
            range.to = range.from;
            range.toKind = range.fromKind;
            // A single year expression likewise covers that whole year.
            if (range.toKind & OBQDATE_KIND_YEAR) range.to = EndOfYear(range.to);
        }
    }

    // Informative only; 0 when a bound is not a day or the range runs backwards.
    const time_t start = OBQDate_FromPacked(range.from);
    const time_t end = OBQDate_FromPacked(range.to);
    // One day is added so that a range whose bounds are the same day spans 86400 seconds.
    range.span = (start && end && end + 86400 > start) ? static_cast<uint32_t>(end + 86400 - start) : 0;

    LogBound(range, "Start", range.fromKind, range.from);
    LogBound(range, "End", range.toKind, range.to);
    // Logged only when both kind words are 0.
    if (range.fromKind == 0 && range.toKind == 0) Log(range, 3, "Days apart: %u", range.span / 86400);

    Log(range, 3, "Checking for Environment Variable 'OBQDATERANGEOFFSETFILE'");
    if (const char* offsetFile = getenv("OBQDATERANGEOFFSETFILE")) OBQDateRange_ApplyOffsetFile(range, offsetFile);
    return 1;
}

int OBQDateRange_CheckDate(const OBQDateRange& range, uint32_t packedDate) {
    // The unrestricted flag admits every value, even a field holding no date.
    if (range.flags & OBQDATERANGE_UNRESTRICTED) return 1;
    // Without the top bit the field holds no packed date and is never inside.
    if (!(packedDate & 0x80000000u)) return 0;
    const time_t t = OBQDate_FromPacked(packedDate);
    if (t == 0) return 0;  // not a calendar day
    const time_t now = OBQClock_Now();

    // A from bound of any future admits only times after now; any past sets no lower limit.
    if (range.fromKind == OBQDATE_KIND_FUTURE) {
        if (!(t > now)) return 0;
    } else if (range.fromKind != OBQDATE_KIND_PAST) {
        if (t < OBQDate_FromPacked(range.from)) return 0;
    }
    // Both past and future are judged against the current second, not the current day.
    if (range.toKind == OBQDATE_KIND_PAST) {
        if (!(t < now)) return 0;
    } else if (range.toKind == OBQDATE_KIND_FUTURE) {
        if (!(t > now)) return 0;
    } else {
        if (t > OBQDate_FromPacked(range.to)) return 0;
    }
    return 1;
}

int OBQDateRange_CheckTime(const OBQDateRange& range, time_t value) {
    if (range.flags & OBQDATERANGE_UNRESTRICTED) return 1;
    uint32_t packed = 0;
    // A time that cannot be packed is outside the range.
    if (!OBQDate_ToPacked(&packed, value == 0 ? OBQClock_Now() : value)) return 0;
    return OBQDateRange_CheckDate(range, packed);
}

int OBQDateRange_ApplyOffsetFile(OBQDateRange& range, const char* path) {
    if (!path) {
        Log(range, 0, "No date offset file passed");
        return 0;
    }
    std::unique_ptr<FILE, FileCloser> file(fopen(path, "r"));
    if (!file) {
        const int error = errno;
        Log(range, 0, "Failed to open date offset file(%s): %s", path, strerror(error));
        return 0;
    }
    char line[128] = {};
    // Only the first line is read, up to 127 bytes; an empty file leaves the line empty.
    if (!fgets(line, sizeof line, file.get())) line[0] = '\0';

    std::string text;
    // Non-printing bytes, the newline among them, are dropped before trimming.
    for (const char* c = line; *c; ++c)
        if (isprint(static_cast<unsigned char>(*c))) text += *c;
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    text = text.substr(first, last - first);
    if (text.empty()) {
        Log(range, 0, "Length of data in date offset file is 0");
        return 0;
    }

    long low = 0, high = 0;
    const char* s = text.c_str();
    char* end = nullptr;
    // ":5" sets only the high offset, "-3:7" gives low -3 and high 7, and "4" gives low 4 and high
    // 0; strtol yields 0 where no number is found.
    if (*s == ':') {
        high = strtol(s + 1, nullptr, 10);
    } else {
        low = strtol(s, &end, 10);
        if (end && *end == ':') high = strtol(end + 1, nullptr, 10);
    }
    low = ClampOffset(low);
    high = ClampOffset(high);
    // The cast to int is exact because both values are already clamped.
    Log(range, 3, "Offset values set to: Low(%d) High(%d)", static_cast<int>(low), static_cast<int>(high));

    // Only day bounds move; "any past" and "any future" have no day to move.
    if (IsDateKind(range.fromKind)) range.from = MoveByDays(range.from, low);
    if (IsDateKind(range.toKind)) range.to = MoveByDays(range.to, high);
    LogBound(range, "Start", range.fromKind, range.from);
    LogBound(range, "End", range.toKind, range.to);
    return 1;
}
