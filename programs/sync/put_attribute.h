// Put-Attribute: writes one attribute value of one volume.
#pragma once
#include <cstdint>

#include "server/records/attribute.h"

struct ZEPH10APIControl;

// Sends Put-Attribute for the volume (fixed-width ids) with the attribute number and body (the
// 308-byte attribute body: 52 bytes, then the 256-character value text). A failure is logged at
// severity 1 when the control has a log. Returns the server's return code.
int ZEPH10Volume_PutAttribute(ZEPH10APIControl& api, const char* customerId, const char* mediaId,
                              const char* volumeId, uint32_t attribute, const uint8_t* body);
