/*
 * Checks that OBQFlags_Letters turns a 32-bit flag word into one letter per set bit, in a fixed
 * order, with an empty string for no bits set.
 */
#include "runtime/flags.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FlagsLetters, SingleBitsAndOrder) {
    EXPECT_STREQ(OBQFlags_Letters(0), "");
    EXPECT_STREQ(OBQFlags_Letters(0x80000001), "ad");
    EXPECT_STREQ(OBQFlags_Letters(0x00000040), "M");   // moving
    EXPECT_STREQ(OBQFlags_Letters(0x00000200), "r");   // requested
    EXPECT_STREQ(OBQFlags_Letters(0x00100001), "aO");  // offsite audit failure
    EXPECT_STREQ(OBQFlags_Letters(0xFFFFFFFF), "aABcCdDEGhHIKlLmMnNoOpQrFStuUWXZ");
}

// Each of the 32 single bits must give exactly one letter not seen for an earlier bit, so no two
// bits share a letter.
TEST(FlagsLetters, EveryBitHasItsOwnLetter) {
    std::string seen;
    for (int bit = 0; bit < 32; ++bit) {
        const std::string letters = OBQFlags_Letters(1u << bit);
        ASSERT_EQ(letters.size(), 1u) << bit;
        EXPECT_EQ(seen.find(letters), std::string::npos) << "letter " << letters << " used twice";
        seen += letters;
    }
}

}  // namespace
