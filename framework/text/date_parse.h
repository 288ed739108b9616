// Date expressions as people write them in configuration and definition files: explicit dates
// (2025-03-17+5), years (2024), month, year and week forms relative to today (M-1, m+0, Y+0, y-1,
// W+0+6), star forms relative to now (*, *-7), and P/F for "any past"/"any future" date.
#pragma once
#include <cstdint>

// Kinds of a parsed expression (bits).
enum : uint32_t {
    OBQDATE_KIND_DATE = 0,
    OBQDATE_KIND_PAST = 1,
    OBQDATE_KIND_FUTURE = 2,
    OBQDATE_KIND_YEAR = 4,
};

// Parses text into a packed date (text/packed_date.h). P, F and the year kind are recognised
// or recorded only when kind is given; P and F leave *date unchanged. Returns 1 parsed, 0 not.
int OBQDate_Parse(const char* text, uint32_t* date, uint32_t* kind);
