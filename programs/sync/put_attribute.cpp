/*
 * Builds a Put-Attribute payload from the three ids, the attribute number and a fixed-width body,
 * sends it on the given control, and returns the server's return code, logging a warning when the
 * change did not succeed.
 */
#include "put_attribute.h"

#include <cstring>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/code_tables.h"
#include "server/functions.h"
#include "volumes/volume_identity.h"

int ZEPH10Volume_PutAttribute(ZEPH10APIControl& api, const char* customerId, const char* mediaId,
                              const char* volumeId, uint32_t attribute, const uint8_t* body) {
    ZEPH10AttributeWriteBuffer payload;
    // Each id is cut at its first NUL within its width, so fixed-width fields need no terminator.
    payload.setCustomerId(std::string_view(customerId, strnlen(customerId, ZEPH10_CUSTOMER_ID_WIDTH)));
    payload.setMediaId(std::string_view(mediaId, strnlen(mediaId, ZEPH10_MEDIA_ID_WIDTH)));
    payload.setVolumeId(std::string_view(volumeId, strnlen(volumeId, ZEPH10_VOLUME_ID_WIDTH)));
    payload.setNumber(attribute);
    std::memcpy(payload.data() + ZEPH10AttributeWriteBuffer::kBody, body, ZEPH10AttributeWriteBuffer::kBodyWidth);

    ZEPH10APIRequest request = ZEPH10Function_Request(ZEPH10FN_PUT_ATTRIBUTE, payload);
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    // A missing reply counts as a receive failure, so the caller and the log still see a failing
    // code.
    const int rc = reply ? int(reply->returnCode) : int(ZEPH10API_RC_RECEIVE_FAILED);
    if (!ZEPH10API_ChangeSucceeded(rc) && api.log) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        api.log->Message(OBQ_WARNING, 0, "Update of Volume(%s) Description failed: %s (feedback=%u)",
                         ZEPH10Volume_Identity(customerId, mediaId, volumeId), ZEPH10API_ReturnCodeText(rc, text),
                         reply ? reply->feedback : 0u);
    }
    if (reply) api.FreeReply(reply);
    return rc;
}
