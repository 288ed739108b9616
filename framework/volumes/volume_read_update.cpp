#include "volumes/volume_read_update.h"

#include <cstring>
#include <string_view>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/code_tables.h"
#include "server/functions.h"
#include "server/records/volume_key.h"
#include "volumes/volume_identity.h"

namespace {

std::string_view FieldView(const char* field, size_t width) {
    return field ? std::string_view(field, strnlen(field, width)) : std::string_view();
}

constexpr uint8_t kInvalidReplyLength = 18;

}  // namespace

int ZEPH10Volume_Read(ZEPH10APIControl& api, const char* customerId, const char* mediaId, const char* volumeId,
                      uint8_t* body) {
    ZEPH10VolumeKey key(FieldView(customerId, ZEPH10_CUSTOMER_ID_WIDTH), FieldView(mediaId, ZEPH10_MEDIA_ID_WIDTH),
                        FieldView(volumeId, ZEPH10_VOLUME_ID_WIDTH));
    ZEPH10APIRequest request = ZEPH10Function_Request(ZEPH10FN_GET_VOLUME, key);
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    if (!reply) return ZEPH10API_RC_RECEIVE_FAILED;
    int rc = reply->returnCode;
    if (rc == ZEPH10RC_OK) {
        if (reply->payload.size() < ZEPH10_VOLUME_BODY_SIZE)
            rc = kInvalidReplyLength;
        else
            std::memcpy(body, reply->payload.data(), ZEPH10_VOLUME_BODY_SIZE);
    }
    api.FreeReply(reply);
    return rc;
}

int ZEPH10Volume_Read(ZEPH10APIControl& api, const char* customerId, const char* mediaId, const char* volumeId,
                      ZEPH10VolumeBody& body) {
    return ZEPH10Volume_Read(api, customerId, mediaId, volumeId, body.data());
}

int ZEPH10Volume_Update(ZEPH10APIControl& api, const uint8_t* buffer) {
    ZEPH10APIRequest request = ZEPH10Function_Request(ZEPH10FN_UPDATE_VOLUME, buffer, ZEPH10_VOLUME_UPDATE_SIZE);
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    int rc = reply ? reply->returnCode : static_cast<unsigned>(ZEPH10API_RC_RECEIVE_FAILED);
    if (reply) api.FreeReply(reply);
    if (api.log) {
        const char* cid = reinterpret_cast<const char*>(buffer + ZEPH10VolumeUpdateBuffer::kCustomerId);
        const char* mid = reinterpret_cast<const char*>(buffer + ZEPH10VolumeUpdateBuffer::kMediaId);
        const char* vid = reinterpret_cast<const char*>(buffer + ZEPH10VolumeUpdateBuffer::kVolumeId);
        const char* identity = ZEPH10Volume_Identity(cid, mid, vid);
        if (ZEPH10API_ChangeSucceeded(rc)) {
            // 17 (nothing needed changing) and 58 (applied, marked for follow-up) are successes too.
            api.log->Message(OBQ_NORMAL, 0, "Volume (%s) updated OK", identity);
        } else {
            char text[ZEPH10_CODE_TEXT_SIZE];
            api.log->Message(OBQ_ERROR, 0, "Volume (%s) update failed: %s", identity,
                             ZEPH10API_ReturnCodeText(rc, text));
        }
    }
    return rc;
}

int ZEPH10Volume_Update(ZEPH10APIControl& api, const ZEPH10VolumeUpdateBuffer& buffer) {
    return ZEPH10Volume_Update(api, buffer.data());
}
