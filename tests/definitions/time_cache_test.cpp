#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "definitions/time_cache.h"

namespace {

// Every date of ten years as DDMMYYYY, the way an inventory writes them.
std::vector<std::string> TenYearsOfDates() {
    std::vector<std::string> dates;
    for (int year = 2015; year < 2025; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day) {
                char text[16];
                snprintf(text, sizeof text, "%02d%02d%04d", day, month, year);
                dates.emplace_back(text);
            }
    return dates;
}

TEST(TimeCache, HoldsWhatWasStoredAndNothingElse) {
    OBQTimeCache cache;
    long long seconds = -1;
    EXPECT_FALSE(cache.Lookup("03022025", seconds));
    cache.Store("03022025", 1738540800);
    ASSERT_TRUE(cache.Lookup("03022025", seconds));
    EXPECT_EQ(seconds, 1738540800);
    EXPECT_FALSE(cache.Lookup("0302202", seconds));   // a prefix is another text
    EXPECT_FALSE(cache.Lookup("030220250", seconds));
    cache.Store("", 0);  // the empty text is a key like any other
    EXPECT_TRUE(cache.Lookup("", seconds));
    const std::string tooLong(OBQTimeCache::kKeyWidth + 1, '1');
    cache.Store(tooLong, 5);
    EXPECT_FALSE(cache.Lookup(tooLong, seconds));
}

// A held date gives the decimal text of its seconds, the same text Store gave.
TEST(TimeCache, KeepsTheDecimalTextOfTheSeconds) {
    OBQTimeCache cache;
    const long long cases[] = {0, 7, 86400, -86400, 1709251200, -2208988800, 9223372036854775807LL,
                               -9223372036854775807LL - 1};
    for (long long value : cases) {
        const std::string key = "k" + std::to_string(value).substr(0, 10);
        const std::string expected = std::to_string(value);
        EXPECT_EQ(expected, cache.Store(key, value)) << value;
        long long seconds = 0;
        std::string_view text;
        ASSERT_TRUE(cache.Lookup(key, seconds, text)) << value;
        EXPECT_EQ(value, seconds);
        EXPECT_EQ(expected, text);
    }
    EXPECT_TRUE(cache.Store(std::string(OBQTimeCache::kKeyWidth + 1, '1'), 5).empty());  // not held
}

// Keys that differ only in their last characters, at every length past the first eight, are
// different keys.
TEST(TimeCache, EveryCharacterOfTheKeyCounts) {
    OBQTimeCache cache;
    for (size_t length = 1; length <= OBQTimeCache::kKeyWidth; ++length)
        for (char last = '0'; last <= '2'; ++last)
            cache.Store(std::string(length - 1, 'D') + last, static_cast<long long>(length * 10 + size_t(last - '0')));
    for (size_t length = 1; length <= OBQTimeCache::kKeyWidth; ++length)
        for (char last = '0'; last <= '2'; ++last) {
            long long seconds = -1;
            ASSERT_TRUE(cache.Lookup(std::string(length - 1, 'D') + last, seconds)) << length << last;
            EXPECT_EQ(static_cast<long long>(length * 10 + size_t(last - '0')), seconds) << length << last;
        }
}

// The dates of an inventory stay held once converted: texts of the same hash do not push each
// other out, so a date is converted again only in the rare set that more than four dates share.
TEST(TimeCache, TenYearsOfDatesStayHeld) {
    OBQTimeCache cache;
    const std::vector<std::string> dates = TenYearsOfDates();
    for (size_t i = 0; i < dates.size(); ++i) cache.Store(dates[i], static_cast<long long>(i));
    size_t held = 0;
    for (size_t i = 0; i < dates.size(); ++i) {
        long long seconds = -1;
        if (!cache.Lookup(dates[i], seconds)) continue;
        EXPECT_EQ(seconds, static_cast<long long>(i)) << dates[i];
        ++held;
    }
    EXPECT_GE(held * 100, dates.size() * 99) << held << " of " << dates.size();
}

}  // namespace
