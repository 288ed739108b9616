/*
 * Decodes one UTF-8 sequence from the bit pattern of its lead byte and the low six bits of each
 * continuation byte. Validation repeats that from the start until a sequence fails or the text
 * ends.
 */
#include "text/utf8.h"

size_t OBQUtf8_Sequence(std::string_view text, size_t at, uint32_t* point) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80            ? 1
                          : (lead & 0xE0) == 0xC0 ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // The lead keeps only its payload bits. For lead 0xC3 (length 2), 0x7F >> 2 is 0x1F, giving
    // 0x03. With continuation 0xA9 the value becomes (0x03 << 6) | 0x29 = 0xE9.
    uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (point) *point = value;
    return length;
}

bool OBQUtf8_Valid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = OBQUtf8_Sequence(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}
