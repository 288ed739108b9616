/*
 * Tests conversion between time values and a 32-bit packed date field that holds the day in bits
 * 24-29, the month in bits 16-19 and the year in the low 16 bits, with both top bits set. Each
 * test pins TZ through ScopedZone, because packing reads the local calendar day and unpacking
 * yields 01:00:01 standard time of that day. Unpacking gives 0 for a field that is no valid date.
 * A zero time asks OBQDate_ToPacked for the current time from the clock that OBQClock_Set
 * installs.
 */
#include "text/packed_date.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/support.h"
#include "text/clock.h"

namespace {

// Constructing one sets TZ and calls tzset so the C library's local-time calls use the new zone at
// once.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) : env_("TZ", std::string(zone)) { tzset(); }
    ~ScopedZone() { tzset(); }

private:
    testsupport::ScopedEnv env_;
};

// 17 March 2025 11:23:21 UTC.
constexpr time_t kMarch17 = 1742210601;
// Worked value: 0xC0000000 | 0x11000000 (day 17) | 0x00030000 (month 3) | 0x000007E9 (year 2025) =
// 0xD10307E9.
constexpr uint32_t kPackedMarch17 = 0xC0000000u | (17u << 24) | (3u << 16) | 2025u;

TEST(PackedDate, PacksSeventeenthOfMarch2025) {
    ScopedZone zone("UTC0");
    uint32_t field = 0;
    ASSERT_EQ(OBQDate_ToPacked(&field, kMarch17), 1);
    EXPECT_EQ(field, kPackedMarch17);
    EXPECT_EQ(field, 0xD10307E9u);
    EXPECT_EQ(field >> 30, 3u);
    EXPECT_EQ((field >> 24) & 0x3F, 17u);
    EXPECT_EQ((field >> 16) & 0xF, 3u);
    EXPECT_EQ(field & 0xFFFF, 2025u);
    // As the record stores it: little-endian.
    const unsigned char stored[4] = {static_cast<unsigned char>(field), static_cast<unsigned char>(field >> 8),
                                     static_cast<unsigned char>(field >> 16), static_cast<unsigned char>(field >> 24)};
    EXPECT_EQ(stored[0], 0xE9);
    EXPECT_EQ(stored[1], 0x07);
    EXPECT_EQ(stored[2], 0x03);
    EXPECT_EQ(stored[3], 0xD1);
}

TEST(PackedDate, ZeroMeansNow) {
    ScopedZone zone("UTC0");
    OBQClock_Set([] { return kMarch17; });
    uint32_t field = 0;
    EXPECT_EQ(OBQDate_ToPacked(&field, 0), 1);
    // The fixed clock is removed before the checks so later tests never see it.
    OBQClock_Set(nullptr);
    EXPECT_EQ(field, kPackedMarch17);
}

TEST(PackedDate, UnpacksToOneAmAndOneSecond) {
    ScopedZone zone("UTC0");
    // 17 March 2025 01:00:01 UTC.
    const time_t oneAm = 1742173201;
    EXPECT_EQ(OBQDate_FromPacked(kPackedMarch17), oneAm);
    // A plain time value gives the same day at 01:00:01.
    EXPECT_EQ(OBQDate_FromPacked(static_cast<uint32_t>(kMarch17)), oneAm);
    EXPECT_EQ(OBQDate_FromPacked(0), 0);
    EXPECT_STREQ(OBQDate_Format(kPackedMarch17), "Monday, March 17, 2025");
    EXPECT_STREQ(OBQDate_Format(kPackedMarch17, "%Y-%m-%d %H:%M:%S"), "2025-03-17 01:00:01");
}

TEST(PackedDate, OneAmIsStandardTimeEvenInSummer) {
    // US Eastern: daylight saving is in force on 17 March 2025 (from 9 March).
    ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
    // 01:00:01 EST is 06:00:01 UTC.
    EXPECT_EQ(OBQDate_FromPacked(kPackedMarch17), 1742191201);
    // In winter standard time is the clock time.
    const uint32_t january10 = 0xC0000000u | (10u << 24) | (1u << 16) | 2025u;
    EXPECT_STREQ(OBQDate_Format(january10, "%H:%M:%S"), "01:00:01");
}

TEST(PackedDate, FieldsThatAreNoDate) {
    ScopedZone zone("UTC0");
    // Month 0, month 13, day 0: cannot be converted.
    EXPECT_EQ(OBQDate_FromPacked(0xC0000000u | (1u << 24) | (0u << 16) | 2025u), 0);
    EXPECT_EQ(OBQDate_FromPacked(0xC0000000u | (1u << 24) | (13u << 16) | 2025u), 0);
    EXPECT_EQ(OBQDate_FromPacked(0xC0000000u | (0u << 24) | (3u << 16) | 2025u), 0);
}

TEST(PackedDate, RoundTripKeepsTheDay) {
    ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
    // A step of one week plus 3607 seconds moves the time of day through every hour and crosses
    // several daylight-saving changes.
    for (time_t t = 1700000000; t < 1800000000; t += 86400 * 7 + 3607) {
        uint32_t field = 0;
        ASSERT_EQ(OBQDate_ToPacked(&field, t), 1);
        uint32_t again = 0;
        ASSERT_EQ(OBQDate_ToPacked(&again, OBQDate_FromPacked(field)), 1);
        EXPECT_EQ(again, field) << t;
    }
}

}  // namespace
