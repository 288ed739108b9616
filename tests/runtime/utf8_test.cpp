// Stepping through UTF-8: the sequences the workbook forms decode, and the bytes they refuse.
#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace {

struct Sequence {
    const char* name;
    std::string bytes;
    size_t length;  // 0: no sequence
    uint32_t point;
};

TEST(Utf8, SequencesAndWhatIsNoSequence) {
    const Sequence cases[] = {
        {"ascii", "A", 1, 0x41},
        {"two_bytes", "\xC3\xA9", 2, 0xE9},
        {"three_bytes", "\xE2\x82\xAC", 3, 0x20AC},
        {"four_bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
        {"overlong_decoded_as_it_stands", "\xC0\x81", 2, 0x01},
        {"continuation_byte_first", "\x80", 0, 0},
        {"cut_by_the_end", "\xE2\x82", 0, 0},
        {"bad_continuation", "\xC3\x41", 0, 0},
        {"no_lead_byte", "\xF8\x88\x80\x80\x80", 0, 0},
    };
    for (const Sequence& c : cases) {
        uint32_t point = 0;
        // The code point is written through the pointer, and the returned length tells how many
        // bytes were used. An overlong form such as C0 81 still decodes, to 0x01.
        EXPECT_EQ(c.length, OBQUtf8_Sequence(c.bytes, 0, &point)) << c.name;
        if (c.length) EXPECT_EQ(c.point, point) << c.name;
    }
    EXPECT_TRUE(OBQUtf8_Valid("Caf\xC3\xA9 \xE2\x82\xAC"));
    // 0xE9 alone is the lead byte of a three-byte sequence with nothing after it. It fails just as
    // the cut_by_the_end case does.
    EXPECT_FALSE(OBQUtf8_Valid("Caf\xE9"));  // Latin-1
    EXPECT_TRUE(OBQUtf8_Valid(""));
}

}  // namespace
