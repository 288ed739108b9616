// A range of days built from one or two date expressions ("from:to"), tested against the packed
// dates and time values of volume records.
#pragma once
#include <cstdint>
#include <ctime>

class OBQProgram;

enum : uint32_t {
    OBQDATERANGE_UNRESTRICTED = 0x1,  // every date is inside
};

struct OBQDateRange {
    // Cleared and unrestricted; messages go to log when it is set.
    explicit OBQDateRange(OBQProgram* log = nullptr);

    uint32_t from = 0;      // packed date, first day
    uint32_t to = 0;        // packed date, last day
    uint32_t span = 0;      // seconds from the start of from to the end of to; informative
    uint32_t fromKind = 0;  // OBQDATE_KIND_* of the two expressions
    uint32_t toKind = 0;
    uint32_t flags = OBQDATERANGE_UNRESTRICTED;
    OBQProgram* log = nullptr;
    // No operation slots: nothing replaces these operations, so they are the plain functions below.
};

// Parses "from[:to]"; returns 1, or 0 (logged) leaving the range restricted and unusable.
int OBQDateRange_Parse(OBQDateRange& range, const char* text);
// 1 when the packed date (as stored in a record) is inside; 0 for a field that holds no packed date.
int OBQDateRange_CheckDate(const OBQDateRange& range, uint32_t packedDate);
// 1 when the day of the time value is inside; a time value 0 counts as now.
int OBQDateRange_CheckTime(const OBQDateRange& range, time_t value);
// Widens or narrows the range by the "low:high" day offsets in the file's first line.
int OBQDateRange_ApplyOffsetFile(OBQDateRange& range, const char* path);
