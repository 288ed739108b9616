// Date expressions and date ranges against a fixed clock (Wednesday 19 March 2025, 12:00 UTC).
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "runtime/log_capture.h"
#include "support/support.h"
#include "text/clock.h"
#include "text/date_parse.h"
#include "text/packed_date.h"
#include "volumes/date_range.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

constexpr time_t kNow = 1742385600;  // 2025-03-19 12:00:00 UTC, a Wednesday

// Builds the packed form these tests expect: day in bits 24 and up, month in bits 16 and up, year
// in the low 16 bits, with the top two bits set. For example, Packed(2025, 3, 17) is 0xC0000000 |
// 0x11000000 | 0x00030000 | 0x07E9, which is 0xD10307E9.
uint32_t Packed(int year, int month, int day) {
    return 0xC0000000u | (uint32_t(day) << 24) | (uint32_t(month) << 16) | uint32_t(year);
}

// Fixture that pins the library clock and the time zone, so every relative expression resolves
// against the same instant.
class FixedClock : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so TZ is already UTC when tzset re-reads it. The clock
    // lambda reads `now` on each call, so a test can move the clock just by assigning to `now`.
    void SetUp() override {
        tzset();
        OBQClock_Set([this] { return now; });
    }
    // Clears the clock hook first. It then destroys the TZ guard before calling tzset, so the C
    // library re-reads the environment as it stands once the guard is gone.
    void TearDown() override {
        OBQClock_Set(nullptr);
        tz.reset();
        tzset();
    }
    // Held through a pointer so a test can swap in another zone mid-test, as the daylight-saving
    // test does.
    std::unique_ptr<ScopedEnv> tz = std::make_unique<ScopedEnv>("TZ", std::string("UTC"));
    // Given std::nullopt, so parses in this fixture run with the offset-file variable holding no
    // value unless a test sets its own.
    ScopedEnv noOffsetFile{"OBQDATERANGEOFFSETFILE", std::nullopt};
    time_t now = kNow;
};

using DateParse = FixedClock;

// Each expression must parse, land on the expected packed date and report its kind. Worked
// examples: "2025-03-17-20" steps back 17 days to 28 February and 3 more to the 25th. "M+10" is
// month 13, so 1 January 2026. "m-13" is the end of February 2024, a leap year, so the 29th. "W-1"
// is the Sunday a week before the 16th.
TEST_F(DateParse, Forms) {
    struct {
        const char* text;
        uint32_t date;
        uint32_t kind;
    } cases[] = {
        {"2025-03-17", Packed(2025, 3, 17), OBQDATE_KIND_DATE},
        {"2025-03-17+5", Packed(2025, 3, 22), OBQDATE_KIND_DATE},
        {"2025-03-17-20", Packed(2025, 2, 25), OBQDATE_KIND_DATE},
        {"2025-13-45", Packed(2026, 2, 14), OBQDATE_KIND_DATE},  // normalised by the calendar
        {"2025-03-01T12", Packed(2025, 3, 1), OBQDATE_KIND_DATE},
        {"2024", Packed(2024, 1, 1), OBQDATE_KIND_YEAR},
        {"M+0", Packed(2025, 3, 1), OBQDATE_KIND_DATE},
        {"M-1", Packed(2025, 2, 1), OBQDATE_KIND_DATE},
        {"M-1+14", Packed(2025, 2, 15), OBQDATE_KIND_DATE},
        {"M+10", Packed(2026, 1, 1), OBQDATE_KIND_DATE},
        {"m-1", Packed(2025, 2, 28), OBQDATE_KIND_DATE},
        {"m-13", Packed(2024, 2, 29), OBQDATE_KIND_DATE},
        {"m+0", Packed(2025, 3, 31), OBQDATE_KIND_DATE},
        {"Y+0", Packed(2025, 1, 1), OBQDATE_KIND_DATE},
        {"y-1", Packed(2024, 12, 31), OBQDATE_KIND_DATE},
        {"W+0", Packed(2025, 3, 16), OBQDATE_KIND_DATE},  // the Sunday of this week
        {"W+0+6", Packed(2025, 3, 22), OBQDATE_KIND_DATE},
        {"W-1", Packed(2025, 3, 9), OBQDATE_KIND_DATE},
        {"*", Packed(2025, 3, 19), OBQDATE_KIND_DATE},
        {"*-7", Packed(2025, 3, 12), OBQDATE_KIND_DATE},
        {"*+1.9", Packed(2025, 3, 20), OBQDATE_KIND_DATE},  // fractions cut
    };
    for (const auto& c : cases) {
        // kind starts at 99, which is not a kind, so a parse that forgets to write it fails the
        // check.
        uint32_t date = 0, kind = 99;
        EXPECT_EQ(OBQDate_Parse(c.text, &date, &kind), 1) << c.text;
        EXPECT_EQ(date, c.date) << c.text << " gives " << OBQDate_Format(date);
        EXPECT_EQ(kind, c.kind) << c.text;
    }
}

TEST_F(DateParse, Refused) {
    // Covers missing numbers, missing signs, unknown letters, wrong digit counts, unpadded months,
    // non-finite or huge offsets, and "P" with an offset.
    for (const char* text : {"", "M", "M1", "m", "W", "X+1", "12345", "3024", "20245", "*7", "2024-1-1", "P+1",
                             "M+1e300", "*+inf", "W+nan", "2025-03-17+99999999999"}) {
        // The sentinel 7 checks that a refused parse leaves the output untouched.
        uint32_t date = 7, kind = 7;
        EXPECT_EQ(OBQDate_Parse(text, &date, &kind), 0) << text;
        EXPECT_EQ(date, 7u) << text;
    }
}

// "P" and "F" carry no date, so they succeed only with a kind pointer and leave the date as it
// was. A plain year still parses with no kind pointer and yields 1 January.
TEST_F(DateParse, PastAndFutureNeedAKindOutput) {
    uint32_t date = 123, kind = 0;
    EXPECT_EQ(OBQDate_Parse("P", &date, &kind), 1);
    EXPECT_EQ(kind, OBQDATE_KIND_PAST);
    EXPECT_EQ(date, 123u);
    EXPECT_EQ(OBQDate_Parse("F", &date, &kind), 1);
    EXPECT_EQ(kind, OBQDATE_KIND_FUTURE);
    EXPECT_EQ(OBQDate_Parse("P", &date, nullptr), 0);
    EXPECT_EQ(OBQDate_Parse("2024", &date, nullptr), 1);
    EXPECT_EQ(date, Packed(2024, 1, 1));
}

TEST_F(DateParse, StarIsOneHourBackFromNow) {
    // 00:30 minus one hour is 23:30 on the 18th, so "*" yields the 18th.
    now = kNow - 12 * 3600 + 1800;  // 00:30 on the 19th
    uint32_t date = 0;
    ASSERT_EQ(OBQDate_Parse("*", &date, nullptr), 1);
    EXPECT_EQ(date, Packed(2025, 3, 18));
}

using DateRange = FixedClock;

// Each range must include both of its ends and exclude the day just outside each end. A bare year
// as the start opens at 1 January. Empty sides of ":" fall back to today. Fields after the second
// colon are ignored, as "2030" shows.
TEST_F(DateRange, Bounds) {
    struct {
        const char* text;
        uint32_t from;
        uint32_t to;
    } cases[] = {
        {"2024", Packed(2024, 1, 1), Packed(2024, 12, 31)},
        {"2023:2024", Packed(2023, 1, 1), Packed(2024, 12, 31)},
        {"2023:2024-06-30", Packed(2023, 1, 1), Packed(2024, 6, 30)},
        {"M-1:m-1", Packed(2025, 2, 1), Packed(2025, 2, 28)},
        {"Y+0:y+0", Packed(2025, 1, 1), Packed(2025, 12, 31)},
        {"W+0:W+0+6", Packed(2025, 3, 16), Packed(2025, 3, 22)},
        {"*-7:*", Packed(2025, 3, 12), Packed(2025, 3, 19)},
        {":", Packed(2025, 3, 19), Packed(2025, 3, 19)},
        {":::", Packed(2025, 3, 19), Packed(2025, 3, 19)},
        {"::2025-01-05::", Packed(2025, 1, 5), Packed(2025, 1, 5)},
        {"2025-01-05:2025-01-09:2030", Packed(2025, 1, 5), Packed(2025, 1, 9)},
    };
    for (const auto& c : cases) {
        OBQDateRange r;
        ASSERT_EQ(OBQDateRange_Parse(r, c.text), 1) << c.text;
        EXPECT_EQ(r.from, c.from) << c.text << " from " << OBQDate_Format(r.from);
        EXPECT_EQ(r.to, c.to) << c.text << " to " << OBQDate_Format(r.to);
        EXPECT_EQ(OBQDateRange_CheckDate(r, c.from), 1) << c.text;
        EXPECT_EQ(OBQDateRange_CheckDate(r, c.to), 1) << c.text;
        uint32_t dayBefore = 0, dayAfter = 0;
        // The neighbouring days go through epoch seconds, one 86400-second step from each bound,
        // and back to packed form.
        ASSERT_EQ(OBQDate_ToPacked(&dayBefore, OBQDate_FromPacked(c.from) - 86400), 1);
        ASSERT_EQ(OBQDate_ToPacked(&dayAfter, OBQDate_FromPacked(c.to) + 86400), 1);
        EXPECT_EQ(OBQDateRange_CheckDate(r, dayBefore), 0) << c.text;
        EXPECT_EQ(OBQDateRange_CheckDate(r, dayAfter), 0) << c.text;
    }
}

// CheckDate wants packed dates, while CheckTime takes epoch seconds. The same range accepts the
// plain time in February through CheckTime but rejects it through CheckDate.
TEST_F(DateRange, CheckDateAndTime) {
    OBQDateRange r;
    ASSERT_EQ(OBQDateRange_Parse(r, "M-1:m-1"), 1);
    EXPECT_EQ(OBQDateRange_CheckDate(r, Packed(2025, 1, 31)), 0);
    EXPECT_EQ(OBQDateRange_CheckDate(r, Packed(2025, 2, 1)), 1);
    EXPECT_EQ(OBQDateRange_CheckDate(r, Packed(2025, 2, 28)), 1);
    EXPECT_EQ(OBQDateRange_CheckDate(r, Packed(2025, 3, 1)), 0);
    EXPECT_EQ(OBQDateRange_CheckDate(r, 0), 0);  // a date field holding 0 is outside every range
    uint32_t plainTime = 1739577600;  // 15 February 2025 00:00 UTC, not a packed date
    EXPECT_EQ(OBQDateRange_CheckDate(r, plainTime), 0);
    EXPECT_EQ(OBQDateRange_CheckTime(r, plainTime), 1);
    // 1739577600 + 14 * 86400 is midnight on 1 March, so the range's end covers the whole of 28
    // February up to one second before.
    EXPECT_EQ(OBQDateRange_CheckTime(r, 1739577600 + 14 * 86400 - 1), 1);  // 28 February 23:59:59
    EXPECT_EQ(OBQDateRange_CheckTime(r, 1739577600 + 14 * 86400), 0);      // 1 March 00:00
    EXPECT_EQ(OBQDateRange_CheckTime(r, 0), 0);  // now, the 19th of March

    OBQDateRange today;
    ASSERT_EQ(OBQDateRange_Parse(today, ":"), 1);
    EXPECT_EQ(OBQDateRange_CheckTime(today, 0), 1);  // 0 counts as now
}

// "P" and "F" are bounds tied to now: 12:00 on 19 March. "2026-01-01:F" shows that both ends
// apply, since 31 December 2025 is after now but before the start.
TEST_F(DateRange, PastAndFuture) {
    struct {
        const char* text;
        uint32_t date;
        int inside;
    } cases[] = {
        {"P", Packed(2025, 3, 19), 1},   // today 01:00:01 is before 12:00
        {"P", Packed(2025, 3, 20), 0},
        {"P", Packed(1990, 1, 1), 1},
        {"F", Packed(2025, 3, 20), 1},
        {"F", Packed(2025, 3, 19), 0},
        {"P:2025-06-30", Packed(2025, 6, 30), 1},
        {"P:2025-06-30", Packed(2025, 7, 1), 0},
        {"P:2025-06-30", Packed(1900, 1, 1), 1},
        {"2025-01-01:F", Packed(2025, 3, 20), 1},
        {"2025-01-01:F", Packed(2025, 2, 1), 0},  // after the start but not after now
        {"2026-01-01:F", Packed(2025, 12, 31), 0},
    };
    for (const auto& c : cases) {
        OBQDateRange r;
        ASSERT_EQ(OBQDateRange_Parse(r, c.text), 1) << c.text;
        EXPECT_EQ(OBQDateRange_CheckDate(r, c.date), c.inside) << c.text << " " << OBQDate_Format(c.date);
    }
}

// A default-constructed range accepts anything, even 0. A failed parse drops the unrestricted
// flag, so the range then rejects even today's date.
TEST_F(DateRange, UnrestrictedUntilParsedAndUnusableAfterFailure) {
    OBQDateRange r;
    EXPECT_EQ(OBQDateRange_CheckDate(r, 0), 1);
    EXPECT_EQ(OBQDateRange_CheckTime(r, 12345), 1);
    EXPECT_EQ(OBQDateRange_Parse(r, "bogus"), 0);
    EXPECT_EQ(r.flags & OBQDATERANGE_UNRESTRICTED, 0u);
    EXPECT_EQ(OBQDateRange_CheckDate(r, Packed(2025, 3, 19)), 0);

    OBQDateRange empty;
    EXPECT_EQ(OBQDateRange_Parse(empty, ""), 0);
    EXPECT_EQ(empty.flags & OBQDATERANGE_UNRESTRICTED, 0u);
}

// Each range logs through the capture's program. Only the month range prints "Days apart", here 28
// for 1 to 28 February. The environment-variable check is logged only after a successful parse. An
// empty string fails before any "requested as" line.
TEST_F(DateRange, Messages) {
    utiltest::LogCapture log;
    OBQDateRange r(&log.program);
    ASSERT_EQ(OBQDateRange_Parse(r, "M-1:m-1"), 1);
    OBQDateRange year(&log.program);
    ASSERT_EQ(OBQDateRange_Parse(year, "2024"), 1);
    OBQDateRange past(&log.program);
    ASSERT_EQ(OBQDateRange_Parse(past, "P:F"), 1);
    OBQDateRange bad(&log.program);
    EXPECT_EQ(OBQDateRange_Parse(bad, "2024:nonsense"), 0);
    EXPECT_EQ(OBQDateRange_Parse(bad, "nonsense"), 0);
    EXPECT_EQ(OBQDateRange_Parse(bad, ""), 0);
    std::vector<std::string> expected = {
        "ZBT000N Explicit date range requested as: M-1:m-1",
        "ZBT000N Start date interpreted as: Saturday, February 01, 2025",
        "ZBT000N End date interpreted as: Friday, February 28, 2025",
        "ZBT000N Days apart: 28",
        "ZBT000N Checking for Environment Variable 'OBQDATERANGEOFFSETFILE'",
        "ZBT000N Explicit date range requested as: 2024",
        "ZBT000N Start date interpreted as: Monday, January 01, 2024",
        "ZBT000N End date interpreted as: Tuesday, December 31, 2024",
        "ZBT000N Checking for Environment Variable 'OBQDATERANGEOFFSETFILE'",
        "ZBT000N Explicit date range requested as: P:F",
        "ZBT000N Start date interpreted as: PAST",
        "ZBT000N End date interpreted as: FUTURE",
        "ZBT000N Checking for Environment Variable 'OBQDATERANGEOFFSETFILE'",
        "ZBT000N Explicit date range requested as: 2024:nonsense",
        "ZBT000E Unable to parse To Date: nonsense",
        "ZBT000N Explicit date range requested as: nonsense",
        "ZBT000E Unable to parse From Date: nonsense",
        "ZBT000E Empty Date Range String passed",
    };
    EXPECT_EQ(log.lines(), expected);
}

// The file holds "low:high" day offsets added to the start and end. "-1:1" turns February into 31
// January through 1 March. A lone number moves only the start, and ":n" only the end. Surrounding
// blanks and CR/LF are trimmed. Unparsable text still returns 1 and leaves the range as it was.
TEST_F(DateRange, OffsetFile) {
    TempDir dir;
    struct {
        const char* contents;
        uint32_t from;
        uint32_t to;
    } cases[] = {
        {"-1:1\n", Packed(2025, 1, 31), Packed(2025, 3, 1)},
        {"  -1:1  \r\n", Packed(2025, 1, 31), Packed(2025, 3, 1)},
        {"3", Packed(2025, 2, 4), Packed(2025, 2, 28)},
        {":2", Packed(2025, 2, 1), Packed(2025, 3, 2)},
        {"\t:-28\n", Packed(2025, 2, 1), Packed(2025, 1, 31)},
        {"x", Packed(2025, 2, 1), Packed(2025, 2, 28)},
    };
    for (const auto& c : cases) {
        writeFile(dir.file("offset"), c.contents);
        OBQDateRange r;
        ASSERT_EQ(OBQDateRange_Parse(r, "M-1:m-1"), 1);
        EXPECT_EQ(OBQDateRange_ApplyOffsetFile(r, dir.file("offset").c_str()), 1) << c.contents;
        EXPECT_EQ(r.from, c.from) << c.contents << " from " << OBQDate_Format(r.from);
        EXPECT_EQ(r.to, c.to) << c.contents << " to " << OBQDate_Format(r.to);
    }
}

// With the variable set, Parse applies the file itself, widening the single day 10 March to the
// 9th through the 11th. It then logs the offsets and the shifted bounds last.
TEST_F(DateRange, OffsetFileFromTheEnvironmentWidensTheRange) {
    TempDir dir;
    writeFile(dir.file("offset"), "-1:1\n");
    ScopedEnv env("OBQDATERANGEOFFSETFILE", dir.file("offset"));
    utiltest::LogCapture log;
    OBQDateRange r(&log.program);
    ASSERT_EQ(OBQDateRange_Parse(r, "2025-03-10"), 1);
    EXPECT_EQ(OBQDateRange_CheckDate(r, Packed(2025, 3, 9)), 1);
    EXPECT_EQ(OBQDateRange_CheckDate(r, Packed(2025, 3, 11)), 1);
    EXPECT_EQ(OBQDateRange_CheckDate(r, Packed(2025, 3, 12)), 0);
    auto lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "ZBT000N Offset values set to: Low(-1) High(1)");
    EXPECT_EQ(lines[lines.size() - 2], "ZBT000N Start date interpreted as: Sunday, March 09, 2025");
    EXPECT_EQ(lines[lines.size() - 1], "ZBT000N End date interpreted as: Tuesday, March 11, 2025");
}

// A null path, a missing file and a file whose first line trims to nothing all return 0 and leave
// both bounds on 10 March. The "-5:5" on the second line is never used.
TEST_F(DateRange, OffsetFileFailuresLeaveTheRange) {
    TempDir dir;
    utiltest::LogCapture log;
    OBQDateRange r(&log.program);
    ASSERT_EQ(OBQDateRange_Parse(r, "2025-03-10"), 1);
    EXPECT_EQ(OBQDateRange_ApplyOffsetFile(r, nullptr), 0);
    EXPECT_EQ(OBQDateRange_ApplyOffsetFile(r, dir.file("missing").c_str()), 0);
    writeFile(dir.file("blank"), " \t\x01\n-5:5\n");
    EXPECT_EQ(OBQDateRange_ApplyOffsetFile(r, dir.file("blank").c_str()), 0);
    EXPECT_EQ(r.from, Packed(2025, 3, 10));
    EXPECT_EQ(r.to, Packed(2025, 3, 10));
    auto lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "ZBT000E No date offset file passed");
    EXPECT_EQ(lines[lines.size() - 2],
              "ZBT000E Failed to open date offset file(" + dir.file("missing") + "): No such file or directory");
    EXPECT_EQ(lines[lines.size() - 1], "ZBT000E Length of data in date offset file is 0");
}

// Under Europe/London, month bounds and "+1" must still land on calendar dates, including across
// 30 March and 26 October, the days the clocks change.
TEST_F(DateRange, DayBoundsHoldAcrossDaylightSaving) {
    tz = std::make_unique<ScopedEnv>("TZ", std::string("Europe/London"));
    // The swapped TZ only takes effect in the C library after tzset re-reads it.
    tzset();
    now = 1743379200;  // 2025-03-31 00:00 UTC = 01:00 BST, the day after the clocks went forward
    OBQDateRange r;
    ASSERT_EQ(OBQDateRange_Parse(r, "M+0:m+0"), 1);
    EXPECT_EQ(r.from, Packed(2025, 3, 1));
    EXPECT_EQ(r.to, Packed(2025, 3, 31));
    uint32_t date = 0;
    ASSERT_EQ(OBQDate_Parse("2025-03-29+1", &date, nullptr), 1);
    EXPECT_EQ(date, Packed(2025, 3, 30));
    ASSERT_EQ(OBQDate_Parse("2025-10-25+1", &date, nullptr), 1);
    EXPECT_EQ(date, Packed(2025, 10, 26));
}

}  // namespace
