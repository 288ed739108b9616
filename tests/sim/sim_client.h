// What the emulator's tests send as a client over loopback TCP.
#pragma once
#include <cstdint>

#include "server/api_control.h"
#include "server/functions.h"
#include "server/records/volume_key.h"

namespace simtest {

// Asks a logged-on session for ACME.LTO4.A00001, a volume of the demonstration catalogue.
inline ZEPH10APIReplyPtr GetDemoVolume(ZEPH10APIControl& api) {
    ZEPH10VolumeKey key;
    key.setCustomerId("ACME");
    key.setMediaId("LTO4");
    key.setVolumeId("A00001");
    ZEPH10APIRequest request;
    request.function = ZEPH10FN_GET_VOLUME;
    request.size = uint32_t(key.size());
    request.payload = key.data();
    return api.Request(api, request);
}

}  // namespace simtest
