#include "volumes/line_text.h"

#include <cstring>

std::string ZEPH10LineText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

std::string ZEPH10LineText(const char* field, size_t width) {
    if (!field) return std::string();
    return ZEPH10LineText(std::string_view(field, strnlen(field, width)));
}
