// Outside text in a log line: every character that would end the line or reach a terminal as a
// sequence is shown escaped, and everything else (UTF-8 text, Latin-1 letters, backslashes)
// stays as it is. The message log applies this to every line's text.
#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "text/control_escape.h"

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

TEST(ControlEscape, EveryLineControlIsShownEscaped) {
    const EscapeCase cases[] = {
        {"plain", "Acme Corp. \\\\server\\share", "Acme Corp. \\\\server\\share"},
        {"line_feed_and_return", "a\nb\rc", "a\\nb\\rc"},
        {"tab", "a\tb", "a\\tb"},
        {"escape_sequence", "x\x1b[8m", "x\\x1b[8m"},
        {"bell_and_delete", "\a\x7f", "\\x07\\x7f"},
        {"nel_and_separators", "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", "a\\u0085b\\u2028c\\u2029d"},
        {"c1_csi_in_utf8", "\xC2\x9B" "2J", "\\u009b2J"},
        {"c1_csi_as_a_lone_byte", "\x9B" "2J", "\\x9b2J"},
        {"overlong_line_feed", "a\xC0\x8A" "b", "a\\nb"},
        {"utf8_text_stays", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        {"latin1_letters_stay", "caf\xE9", "caf\xE9"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, OBQText_EscapeControls(c.text));
        EXPECT_EQ(c.text == c.shown, OBQText_HasNoControls(c.text));
    }
    // A line's own indent is kept, and only that.
    EXPECT_EQ("\t\t(x)\\t\\n", OBQText_EscapeControls("\t\t(x)\t\n", 2));
    EXPECT_EQ("\t\\t(x)", OBQText_EscapeControls("\t\t(x)", 1));
}

// Plain text is passed over eight bytes at a time: a control is found wherever it stands, and
// the bytes next to the printable range (space, tilde) are text.
TEST(ControlEscape, AControlIsFoundAtEveryPosition) {
    for (size_t length = 0; length <= 19; ++length) {
        const std::string plain(length, '~');
        EXPECT_TRUE(OBQText_HasNoControls(plain)) << length;
        EXPECT_TRUE(OBQText_HasNoControls(std::string(length, ' '))) << length;
        for (size_t at = 0; at < length; ++at) {
            for (const char control : {'\n', '\x1f', '\x7f', '\x9b'}) {
                std::string text = plain;
                text[at] = control;
                EXPECT_FALSE(OBQText_HasNoControls(text)) << length << " " << at << " " << int(control);
            }
        }
    }
}

// The message log: the format's leading tab stays, a value's line feed and escape do not.
TEST(ControlEscape, MessageLinesCarryNoControlFromTheirValues) {
    testsupport::LogCapture log;
    log.program.Message(3, 2, "\t(%c) %s=%s", 'X', "Value", "a\nZBT000E-00:00:01 Forged\x1b[8m");
    log.program.Message(3, 0, "%s", "\tvalue tab");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ZBT002N \t(X) Value=a\\nZBT000E-00:00:01 Forged\\x1b[8m",
                                                     "ZBT000N \\tvalue tab"}));
}

}  // namespace
