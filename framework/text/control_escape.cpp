#include "text/control_escape.h"

#include <cstdio>
#include <cstring>

#include "text/utf8.h"

bool OBQText_IsLineControl(uint32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029;
}

namespace {
// The character at text[at]: its length in bytes (1 for a byte that belongs to no UTF-8
// sequence) and whether it must be escaped. A byte 0x80-0x9F outside any UTF-8 sequence is taken
// as the C1 control it is in an 8-bit character set.
struct Character {
    size_t length = 1;
    bool control = false;
    bool rawByte = false;
    uint32_t point = 0;
};

Character characterAt(std::string_view text, size_t at) {
    Character c;
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    c.point = byte;
    if (byte < 0x80) {
        c.control = OBQText_IsLineControl(byte);
        return c;
    }
    uint32_t value = 0;
    const size_t length = OBQUtf8_Sequence(text, at, &value);
    if (length == 0) {
        c.rawByte = true;
        c.control = byte <= 0x9F;
        return c;
    }
    c.length = length;
    c.point = value;
    c.control = OBQText_IsLineControl(value);
    return c;
}

// True when none of the eight bytes of `word` is below 0x20, DEL or above it: plain ASCII text,
// which every log line mostly is, is passed over eight bytes at a time.
bool PlainAscii(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const uint64_t below = (word - ones * 0x20) & ~word & highs;            // a byte below 0x20
    const uint64_t delOrHigh = (word | ((word & ~highs) + ones)) & highs;  // 0x7F, or 0x80 and up
    return (below | delOrHigh) == 0;
}
}  // namespace

bool OBQText_HasNoControls(std::string_view text) {
    size_t i = 0;
    for (uint64_t word; i + 8 <= text.size(); i += 8) {
        memcpy(&word, text.data() + i, 8);
        if (!PlainAscii(word)) break;
    }
    while (i < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++i;
            continue;
        }
        const Character c = characterAt(text, i);
        if (c.control) return false;
        i += c.length;
    }
    return true;
}

std::string OBQText_EscapeControls(std::string_view text, size_t keepLeadingTabs) {
    if (OBQText_HasNoControls(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < keepLeadingTabs && i < text.size() && text[i] == '\t') out += text[i++];
    while (i < text.size()) {
        const Character c = characterAt(text, i);
        if (!c.control) {
            out.append(text.data() + i, c.length);
            i += c.length;
            continue;
        }
        char escaped[16];
        switch (c.point) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                snprintf(escaped, sizeof escaped, c.point < 0x80 || c.rawByte ? "\\x%02x" : "\\u%04x",
                         unsigned(c.point));
                out += escaped;
        }
        i += c.length;
    }
    return out;
}
