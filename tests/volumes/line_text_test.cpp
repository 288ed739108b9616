// Texts written into the line-oriented outputs (the transmission file, scan files): every
// character a reader takes as a line end or a control becomes one space, so a text cannot start
// an entry of its own; every other character, UTF-8 or not, stays.
#include <gtest/gtest.h>

#include <string>

#include "volumes/line_text.h"

namespace {

TEST(LineText, LineEndsAndControlsBecomeOneSpaceEach) {
    const struct {
        const char* name;
        std::string text;
        std::string written;
    } cases[] = {
        {"c0_and_delete", "a\r\nb\tc\x1b[8m\x7f", "a  b c [8m "},
        {"nel", "a\xC2\x85" "b", "a b"},
        {"line_and_paragraph_separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a b c"},
        {"other_c1", "a\xC2\x9B" "2J", "a 2J"},
        {"utf8_text_stays", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        {"latin1_bytes_stay", "caf\xE9 \x85", "caf\xE9 \x85"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, ZEPH10LineText(c.text));
    }
    const char field[6] = {'A', '\xC2', '\x85', 'B', '\n', 'C'};  // no terminator: read to its width
    EXPECT_EQ("A B ", ZEPH10LineText(field, 5));
}

}  // namespace
