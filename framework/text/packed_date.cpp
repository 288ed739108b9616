/*
 * Converts the server's 32-bit date field between its packed day/month/year form and time values,
 * and formats it. Decoding reduces either form to 01:00:01 local standard time of that day through
 * mktime, encoding packs the local date of a time value, and formatting decodes first and then
 * runs strftime.
 */
#include "text/packed_date.h"

#include <cstdio>

#include "text/clock.h"

namespace {

// Sets bits 31 and 30, though decoding tests only bit 31; for example 5 March 2024 packs to
// 0xC0000000 + (5<<24) + (3<<16) + 2024 = 0xC50307E8.
constexpr uint32_t kPackedMarker = 0xC0000000u;

// That day at 01:00:01, taken as local standard time (daylight saving off), or 0.
time_t oneAmOf(int year, int month, int day) {
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 1;
    local.tm_min = 0;
    local.tm_sec = 1;
    local.tm_isdst = 0;
    const time_t t = mktime(&local);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

}  // namespace

time_t OBQDate_FromPacked(uint32_t field) {
    if (field == 0) return 0;
    if (field & 0x80000000u) {
        const int day = static_cast<int>((field >> 24) & 0x3F);
        const int month = static_cast<int>((field >> 16) & 0x0F);
        const int year = static_cast<int>(field & 0xFFFF);
        if (day < 1 || day > 31 || month < 1 || month > 12) return 0;
        return oneAmOf(year, month, day);
    }
    // A field without bit 31 is a plain time value, cut down to its local day.
    const time_t value = static_cast<time_t>(field);
    struct tm local {};
    if (!localtime_r(&value, &local)) return 0;
    return oneAmOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int OBQDate_ToPacked(uint32_t* out, time_t value) {
    // Zero means now, so zero never packs as the epoch.
    if (value == 0) value = OBQClock_Now();
    struct tm local {};
    if (!localtime_r(&value, &local)) return 0;
    const int year = local.tm_year + 1900;
    if (year < 0 || year > 0xFFFF) return 0;
    if (out)
        *out = kPackedMarker + (static_cast<uint32_t>(local.tm_mday) << 24) +
               (static_cast<uint32_t>(local.tm_mon + 1) << 16) + static_cast<uint32_t>(year);
    return 1;
}

const char* OBQDate_Format(uint32_t field, const char* pattern) {
    // One buffer per thread: each call overwrites the text the previous call on that thread
    // returned.
    thread_local char buffer[128];
    const time_t value = OBQDate_FromPacked(field);
    struct tm local {};
    if (!localtime_r(&value, &local) ||
        strftime(buffer, sizeof buffer, pattern ? pattern : "%A, %B %d, %Y", &local) == 0)
        snprintf(buffer, sizeof buffer, "%s", "Unable to form a propper date");
    return buffer;
}
