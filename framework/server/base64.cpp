/*
 * Encodes bytes as base64 three at a time, filling the last group with '=' when fewer than three
 * bytes remain.
 */
#include "server/base64.h"

#include <cstdint>

long OBQBase64_Encode(const void* data, size_t length, std::string& out) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    if (length == 0) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Every three input bytes, or a final part of three, become four characters. For example, 5
    // bytes give (5+2)/3*4 = 8.
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        uint32_t group = static_cast<uint32_t>(p[i]) << 16;
        if (i + 1 < length) group |= static_cast<uint32_t>(p[i + 1]) << 8;
        if (i + 2 < length) group |= p[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        // A final group of one byte yields two characters then "==". A group of two yields three
        // then "=".
        out += i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < length ? kAlphabet[group & 63] : '=';
    }
    return static_cast<long>(out.size());
}
