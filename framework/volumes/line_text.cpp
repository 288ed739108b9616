#include "volumes/line_text.h"

#include <cstring>

#include "text/control_escape.h"
#include "text/utf8.h"

std::string ZEPH10LineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            out += u < 0x20 || u == 0x7F ? ' ' : char(u);
            ++i;
            continue;
        }
        // A reader that takes the text as UTF-8 also ends a line at NEL (U+0085) and at the line
        // and paragraph separators (U+2028, U+2029); the other C1 controls are no text either.
        uint32_t point = 0;
        const size_t length = OBQUtf8_Sequence(text, i, &point);
        if (length > 1 && OBQText_IsLineControl(point)) {
            out += ' ';
            i += length;
        } else {
            out += char(u);
            ++i;
        }
    }
    return out;
}

std::string ZEPH10LineText(const char* field, size_t width) {
    if (!field) return std::string();
    return ZEPH10LineText(std::string_view(field, strnlen(field, width)));
}
