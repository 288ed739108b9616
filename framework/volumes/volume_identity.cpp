#include "volumes/volume_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* ZEPH10Volume_Identity(const char* customerId, const char* mediaId, const char* volumeId) {
    static char identity[32];
    const int customerLength = customerId ? static_cast<int>(strnlen(customerId, 4)) : 0;
    const int mediaLength = mediaId ? static_cast<int>(strnlen(mediaId, 4)) : 0;
    const int volumeLength = volumeId ? static_cast<int>(strnlen(volumeId, 10)) : 0;
    if (!getenv("ZEPHUNQUALIFIEDVOLUME") && (customerLength || mediaLength))
        snprintf(identity, sizeof identity, "%.*s.%.*s.%.*s", customerLength, customerLength ? customerId : "",
                 mediaLength, mediaLength ? mediaId : "", volumeLength, volumeLength ? volumeId : "");
    else
        snprintf(identity, sizeof identity, "%.*s", volumeLength, volumeLength ? volumeId : "");
    return identity;
}
