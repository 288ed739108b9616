// Byte-level access to everything that travels or is stored in the server's formats: the
// little-endian numbers of the records (and of the export file), the big-endian 32-bit fields of
// the frame headers (server/frame_header.h) and fixed-width, NUL-padded character fields.
// Everything is done byte by byte so the result does not depend on the host's byte order or
// alignment. No other file writes or reads a multi-byte number of the wire by hand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zeph10 {

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void PutLE64(uint8_t* p, uint64_t v) {
    PutLE32(p, static_cast<uint32_t>(v));
    PutLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Big-endian (network order): only the 32-bit fields of the frame headers.
inline uint32_t GetBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Length of a fixed-width field's value: up to its first NUL or its width. A field of width 0
// may have no storage at all (a null pointer), which the C library's calls must never be given,
// not even with a length of 0.
inline size_t FieldLength(const uint8_t* p, size_t width) {
    if (width == 0) return 0;
    const void* nul = std::memchr(p, 0, width);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : width;
}

// The field's value as text (never longer than the width, never holding a NUL).
inline std::string GetText(const uint8_t* p, size_t width) {
    const size_t n = FieldLength(p, width);
    return n ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

// Writes value NUL-padded into the field; a longer value is cut at the width, a value that fills
// the field is not terminated. Stops at a NUL inside value. An empty view (whose data may be
// null, as a blank record's views are) only pads.
inline void PutText(uint8_t* p, size_t width, std::string_view value) {
    size_t n = value.size() < width ? value.size() : width;
    if (n > 0) {
        const void* nul = std::memchr(value.data(), 0, n);
        if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - value.data());
        std::memcpy(p, value.data(), n);
    }
    if (width > n) std::memset(p + n, 0, width - n);
}

}  // namespace zeph10
