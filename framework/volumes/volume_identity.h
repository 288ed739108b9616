// The customer.media.volume text of a volume, as messages and reports show it.
#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>

// The longest identity text: customer-id (4), media-id (4), volume-id (10) and two dots.
constexpr size_t kZEPH10VolumeIdentityMax = 4 + 1 + 4 + 1 + 10;

// "%.*s.%.*s.%.*s" of customer-id (4), media-id (4) and volume-id (10), or the bare volume-id when
// both customer-id and media-id are empty or ZEPHUNQUALIFIEDVOLUME is set. The fields need not be
// terminated. The text lives in a buffer that the next call overwrites.
const char* ZEPH10Volume_Identity(const char* customerId, const char* mediaId, const char* volumeId);

// Whether ZEPHUNQUALIFIEDVOLUME is set: every identity is then the bare volume-id.
bool ZEPH10Volume_Unqualified();

// The same text written to out (room for kZEPH10VolumeIdentityMax characters, not terminated),
// with the setting given rather than read: for loops that show many volumes. Returns its length.
size_t ZEPH10Volume_IdentityTo(char* out, const char* customerId, const char* mediaId, const char* volumeId,
                               bool unqualified);

// The same from ids whose lengths are known (at most 4, 4 and 10 characters, no NUL).
inline size_t ZEPH10Volume_IdentityOf(char* out, std::string_view customerId, std::string_view mediaId,
                                      std::string_view volumeId, bool unqualified) {
    char* p = out;
    if (!unqualified && (!customerId.empty() || !mediaId.empty())) {
        memcpy(p, customerId.data(), customerId.size());
        p += customerId.size();
        *p++ = '.';
        memcpy(p, mediaId.data(), mediaId.size());
        p += mediaId.size();
        *p++ = '.';
    }
    memcpy(p, volumeId.data(), volumeId.size());
    return static_cast<size_t>(p - out) + volumeId.size();
}

// The volume-id of a volume text: the text itself when it has at most 10 characters, otherwise
// "X-%08X" of its CRC-32, written into room (the full text is then kept apart as a long barcode).
std::string_view ZEPH10Volume_IdOf(std::string_view volume, char (&room)[11]);
