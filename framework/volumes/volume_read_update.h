// Reading one volume from the server and writing it back as a whole record (and writing one of
// its attributes): Get-Volume returns
// the 300-byte volume body, Update-Volume takes the 320-byte update buffer (customer-id,
// media-id, volume-id, 2 zero bytes, body). A change is always read, changed, written: every
// byte of the body the client does not interpret travels back as the server sent it.
#pragma once
#include <cstdint>

#include "server/records/attribute.h"
#include "server/records/volume.h"

struct ZEPH10APIControl;

// Size of the body that Get-Volume returns and of the update buffer Update-Volume takes.
constexpr size_t ZEPH10_VOLUME_BODY_SIZE = ZEPH10VolumeBody::kSize;
constexpr size_t ZEPH10_VOLUME_UPDATE_SIZE = ZEPH10VolumeUpdateBuffer::kSize;

// Get-Volume for the volume named by the three fixed-width ids (read up to their width or first
// NUL). Fills body (300 bytes) and returns the server's return code (0 = OK). A reply that
// carries fewer than 300 bytes is refused with 18 ("Invalid reply length") and leaves body
// untouched, so that a short body can never be written back over the server's record.
int ZEPH10Volume_Read(ZEPH10APIControl& api, const char* customerId, const char* mediaId, const char* volumeId,
                      uint8_t* body);
int ZEPH10Volume_Read(ZEPH10APIControl& api, const char* customerId, const char* mediaId, const char* volumeId,
                      ZEPH10VolumeBody& body);

// Update-Volume with the 320-byte update buffer; returns the server's return code. With a log on
// the API control it reports "Volume (%s) updated OK" (severity 3) or "Volume (%s) update
// failed: %s" (severity 0) with the identity of the buffer's volume.
// `before`: the volume's body as the caller has just read it from the server, for the session's
// journal (without it the journal reads it).
int ZEPH10Volume_Update(ZEPH10APIControl& api, const uint8_t* buffer);
int ZEPH10Volume_Update(ZEPH10APIControl& api, const ZEPH10VolumeUpdateBuffer& buffer,
                        const ZEPH10VolumeBody* before = nullptr);

// Put-Attribute for the volume (fixed-width ids) with the attribute number and body (the 308-byte
// attribute body: 52 bytes, then the 256-character value text). A failure is logged at severity
// 1 when the control has a log. Returns the server's return code.
int ZEPH10Volume_PutAttribute(ZEPH10APIControl& api, const char* customerId, const char* mediaId,
                              const char* volumeId, uint32_t attribute, const uint8_t* body);
