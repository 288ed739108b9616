#include "text/date_parse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "text/clock.h"
#include "text/packed_date.h"
#include "text/pattern_match.h"

namespace {

// Offsets beyond this many days or months (about 27,000 years) cannot give a date that packs
// into the 16-bit year, so they are refused before any arithmetic can overflow.
constexpr double kLimit = 10000000.0;

bool Glob(const char* pattern, const char* text) {
    return ZEPH10Pattern_Match(pattern, text, strlen(pattern), strlen(text));
}

// A number read like strtod, fraction cut. end receives where reading stopped (text when nothing
// was read). False when the number is out of the usable range (or not a number).
bool ReadNumber(const char* text, long* value, const char** end) {
    char* stop = nullptr;
    double d = strtod(text, &stop);
    *end = stop;
    if (std::isnan(d) || d > kLimit || d < -kLimit) return false;
    *value = static_cast<long>(d);
    return true;
}

// That calendar day at 01:00:01 local standard time (the day the packed date conversion uses);
// the calendar conversion normalises out-of-range months and days. -1 when it cannot.
time_t OneAm(long year, long month, long day) {
    if (year < -kLimit || year > kLimit || month < -kLimit || month > kLimit || day < -kLimit || day > kLimit)
        return -1;
    struct tm local {};
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = static_cast<int>(month - 1);
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = 1;
    local.tm_sec = 1;
    local.tm_isdst = 0;
    return mktime(&local);
}

// Packs the local date of t (the packed form holds years up to 65535).
bool Pack(time_t t, uint32_t* out) {
    if (t == static_cast<time_t>(-1)) return false;
    return OBQDate_ToPacked(out, t == 0 ? 1 : t) == 1;  // 0 would mean "now" to the packer
}

// The day (year, month, day) moved by the day offset written at rest: the local date of that day
// at 01:00:01 + days x 86400 - 3600 seconds.
bool WithDayOffset(long year, long month, long day, const char* rest, uint32_t* out) {
    long days = 0;
    const char* end = rest;
    if (!ReadNumber(rest, &days, &end)) return false;
    time_t base = OneAm(year, month, day);
    if (base == static_cast<time_t>(-1)) return false;
    return Pack(base + static_cast<time_t>(days) * 86400 - 3600, out);
}

struct Today {
    long year, month, day, weekday;
};

bool LocalToday(Today* today) {
    time_t now = OBQClock_Now();
    struct tm local {};
    if (!localtime_r(&now, &local)) return false;
    *today = {local.tm_year + 1900L, local.tm_mon + 1L, static_cast<long>(local.tm_mday), static_cast<long>(local.tm_wday)};
    return true;
}

}  // namespace

int OBQDate_Parse(const char* text, uint32_t* date, uint32_t* kind) {
    if (!text) return 0;
    uint32_t result = 0;

    if (kind && std::strcmp(text, "P") == 0) {
        *kind = OBQDATE_KIND_PAST;
        return 1;
    }
    if (kind && std::strcmp(text, "F") == 0) {
        *kind = OBQDATE_KIND_FUTURE;
        return 1;
    }

    if (Glob("????\\-??\\-??*", text)) {
        // Each number starts after the character that ended the previous one.
        long year = 0, month = 0, day = 0;
        const char* end = text;
        if (!ReadNumber(text, &year, &end) || !*end) return 0;
        if (!ReadNumber(end + 1, &month, &end) || !*end) return 0;
        if (!ReadNumber(end + 1, &day, &end)) return 0;
        if (!WithDayOffset(year, month, day, end, &result)) return 0;
        if (date) *date = result;
        if (kind) *kind = OBQDATE_KIND_DATE;
        return 1;
    }

    if (Glob("[12][0-9][0-9][0-9]", text)) {
        if (!Pack(OneAm(std::atol(text), 1, 1), &result)) return 0;
        if (date) *date = result;
        if (kind) *kind = OBQDATE_KIND_YEAR;
        return 1;
    }

    Today today{};
    if (!LocalToday(&today)) return 0;
    long n = 0;
    const char* end = text;
    const char letter = text[0];
    if (letter && std::strchr("MmYyW", letter) && (text[1] == '-' || text[1] == '+')) {
        if (!ReadNumber(text + 1, &n, &end)) return 0;
        bool ok = false;
        switch (letter) {
            case 'M':  // first day of the month n months away
                ok = WithDayOffset(today.year, today.month + n, 1, end, &result);
                break;
            case 'm':  // last day of that month: the day before the first of the next
                ok = WithDayOffset(today.year, today.month + n + 1, 0, end, &result);
                break;
            case 'Y':
                ok = WithDayOffset(today.year + n, 1, 1, end, &result);
                break;
            case 'y':
                ok = WithDayOffset(today.year + n, 12, 31, end, &result);
                break;
            case 'W':  // the Sunday that begins the week n weeks away
                ok = std::abs(n) <= kLimit / 7 &&
                     WithDayOffset(today.year, today.month, today.day - today.weekday + 7 * n, end, &result);
                break;
        }
        if (!ok) return 0;
        if (date) *date = result;
        if (kind) *kind = OBQDATE_KIND_DATE;
        return 1;
    }

    if (text[0] == '*' && (text[1] == '-' || text[1] == '+' || text[1] == '\0')) {
        if (text[1] && !ReadNumber(text + 1, &n, &end)) return 0;
        if (!Pack(OBQClock_Now() + static_cast<time_t>(n) * 86400 - 3600, &result)) return 0;
        if (date) *date = result;
        if (kind) *kind = OBQDATE_KIND_DATE;
        return 1;
    }
    return 0;
}
