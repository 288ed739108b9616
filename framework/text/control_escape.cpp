#include "text/control_escape.h"

#include <cstdio>

#include "text/utf8.h"

bool OBQText_IsLineControl(uint32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029;
}

namespace {
// The length of the character at text[at] that must be escaped, with its code point; 0 when the
// character there may stand as it is. A byte 0x80-0x9F outside any UTF-8 sequence is taken as
// the C1 control it is in an 8-bit character set.
size_t controlAt(std::string_view text, size_t at, uint32_t* point, bool* rawByte) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    *rawByte = false;
    if (byte < 0x80) {
        *point = byte;
        return OBQText_IsLineControl(byte) ? 1 : 0;
    }
    uint32_t value = 0;
    const size_t length = OBQUtf8_Sequence(text, at, &value);
    if (length == 0) {
        *point = byte;
        *rawByte = true;
        return byte <= 0x9F ? 1 : 0;
    }
    *point = value;
    return length > 1 && OBQText_IsLineControl(value) ? length : 0;
}
}  // namespace

bool OBQText_HasNoControls(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (byte >= 0x80) {
            uint32_t point;
            bool raw;
            if (controlAt(text, i, &point, &raw)) return false;
        }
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
        uint32_t point = 0;
        bool raw = false;
        const size_t length = controlAt(text, i, &point, &raw);
        if (length == 0) {
            out += text[i++];
            continue;
        }
        char escaped[16];
        switch (point) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                snprintf(escaped, sizeof escaped, point < 0x80 || raw ? "\\x%02x" : "\\u%04x", unsigned(point));
                out += escaped;
        }
        i += length;
    }
    return out;
}
