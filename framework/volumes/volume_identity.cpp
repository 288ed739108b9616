/*
 * Builds the customer.media.volume text of a volume and derives a volume-id from longer volume
 * texts. IdentityTo measures each id with strnlen up to its width, so fields without a NUL stop
 * there. It then passes the ids to ZEPH10Volume_IdentityOf.
 */
#include "volumes/volume_identity.h"

#include <cstdlib>
#include <cstring>

#include "text/format.h"

bool ZEPH10Volume_Unqualified() { return getenv("ZEPHUNQUALIFIEDVOLUME") != nullptr; }

size_t ZEPH10Volume_IdentityTo(char* out, const char* customerId, const char* mediaId, const char* volumeId,
                               bool unqualified) {
    return ZEPH10Volume_IdentityOf(out, std::string_view(customerId ? customerId : "", customerId ? strnlen(customerId, 4) : 0),
                                   std::string_view(mediaId ? mediaId : "", mediaId ? strnlen(mediaId, 4) : 0),
                                   std::string_view(volumeId ? volumeId : "", volumeId ? strnlen(volumeId, 10) : 0),
                                   unqualified);
}

const char* ZEPH10Volume_Identity(const char* customerId, const char* mediaId, const char* volumeId) {
    // There is one buffer per thread, with a byte beyond the longest identity for the NUL.
    thread_local char identity[kZEPH10VolumeIdentityMax + 1];
    const size_t length =
        ZEPH10Volume_IdentityTo(identity, customerId, mediaId, volumeId, ZEPH10Volume_Unqualified());
    identity[length] = '\0';
    return identity;
}

std::string_view ZEPH10Volume_IdOf(std::string_view volume, char (&room)[11]) {
    // Ties room's size to the size of the checksum text.
    static_assert(sizeof room == kOBQFormatChecksumSize, "room for the checksum text");
    if (volume.size() <= 10) return volume;
    return std::string_view(room, OBQFormat_Checksum(volume, room));
}
