#include "volumes/volume_identity.h"

#include <cstdlib>
#include <cstring>

bool ZEPH10Volume_Unqualified() { return getenv("ZEPHUNQUALIFIEDVOLUME") != nullptr; }

size_t ZEPH10Volume_IdentityTo(char* out, const char* customerId, const char* mediaId, const char* volumeId,
                               bool unqualified) {
    const size_t customerLength = customerId ? strnlen(customerId, 4) : 0;
    const size_t mediaLength = mediaId ? strnlen(mediaId, 4) : 0;
    const size_t volumeLength = volumeId ? strnlen(volumeId, 10) : 0;
    char* p = out;
    if (!unqualified && (customerLength || mediaLength)) {
        if (customerLength) memcpy(p, customerId, customerLength);
        p += customerLength;
        *p++ = '.';
        if (mediaLength) memcpy(p, mediaId, mediaLength);
        p += mediaLength;
        *p++ = '.';
    }
    if (volumeLength) memcpy(p, volumeId, volumeLength);
    return static_cast<size_t>(p - out) + volumeLength;
}

const char* ZEPH10Volume_Identity(const char* customerId, const char* mediaId, const char* volumeId) {
    static char identity[kZEPH10VolumeIdentityMax + 1];
    const size_t length =
        ZEPH10Volume_IdentityTo(identity, customerId, mediaId, volumeId, ZEPH10Volume_Unqualified());
    identity[length] = '\0';
    return identity;
}
