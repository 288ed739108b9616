/*
 * Wraps the catalogue client's volume calls for callers that hold ids as fixed-width fields and
 * raw byte buffers. Each entry point turns the ids into views bounded by their widths, calls the
 * catalogue and returns its code unchanged. Update and PutAttribute also log through the API
 * control's log when one is set.
 */
#include "volumes/volume_read_update.h"

#include <cstring>
#include <string_view>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/code_tables.h"
#include "server/catalogue_client.h"
#include "server/records/volume_key.h"
#include "volumes/volume_identity.h"

namespace {

// A null field becomes an empty view; otherwise the field ends at its width or at its first NUL.
std::string_view FieldView(const char* field, size_t width) {
    return field ? std::string_view(field, strnlen(field, width)) : std::string_view();
}

}  // namespace

int ZEPH10Volume_Read(ZEPH10APIControl& api, const char* customerId, const char* mediaId, const char* volumeId,
                      uint8_t* body) {
    ZEPH10VolumeKey key(FieldView(customerId, ZEPH10_CUSTOMER_ID_WIDTH), FieldView(mediaId, ZEPH10_MEDIA_ID_WIDTH),
                        FieldView(volumeId, ZEPH10_VOLUME_ID_WIDTH));
    ZEPH10VolumeBody read;
    const ZEPH10CatalogueOutcome outcome = ZEPH10Catalogue_GetVolume(&api, key, read);
    // The caller's buffer is written only on success, so a failed read leaves it as it was.
    if (outcome.ok()) std::memcpy(body, read.data(), ZEPH10_VOLUME_BODY_SIZE);
    return outcome.code;
}

int ZEPH10Volume_Read(ZEPH10APIControl& api, const char* customerId, const char* mediaId, const char* volumeId,
                      ZEPH10VolumeBody& body) {
    return ZEPH10Volume_Read(api, customerId, mediaId, volumeId, body.data());
}

int ZEPH10Volume_Update(ZEPH10APIControl& api, const uint8_t* buffer) {
    ZEPH10VolumeUpdateBuffer record;
    // The raw buffer is decoded into the record type and sent without a before-body, so the
    // journal reads that body itself.
    record.Decode(buffer, ZEPH10_VOLUME_UPDATE_SIZE);
    return ZEPH10Volume_Update(api, record);
}

int ZEPH10Volume_Update(ZEPH10APIControl& api, const ZEPH10VolumeUpdateBuffer& record, const ZEPH10VolumeBody* before) {
    const uint8_t* buffer = record.data();
    const int rc = ZEPH10Catalogue_UpdateVolume(&api, record, before).code;
    if (api.log) {
        // The identity comes from the ids at their fixed offsets in the buffer, so it names the
        // volume that was actually sent.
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


int ZEPH10Volume_PutAttribute(ZEPH10APIControl& api, const char* customerId, const char* mediaId,
                              const char* volumeId, uint32_t attribute, const uint8_t* body) {
    ZEPH10AttributeWriteBuffer payload;
    payload.setCustomerId(FieldView(customerId, ZEPH10_CUSTOMER_ID_WIDTH));
    payload.setMediaId(FieldView(mediaId, ZEPH10_MEDIA_ID_WIDTH));
    payload.setVolumeId(FieldView(volumeId, ZEPH10_VOLUME_ID_WIDTH));
    payload.setNumber(attribute);
    // Exactly kBodyWidth bytes are copied from body, so the caller must supply a full attribute
    // body.
    std::memcpy(payload.data() + ZEPH10AttributeWriteBuffer::kBody, body, ZEPH10AttributeWriteBuffer::kBodyWidth);

    const ZEPH10CatalogueOutcome outcome = ZEPH10Catalogue_PutAttribute(&api, payload);
    // Only codes that ZEPH10API_ChangeSucceeded rejects are logged, together with the server's
    // feedback value.
    if (!ZEPH10API_ChangeSucceeded(outcome.code) && api.log) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        api.log->Message(OBQ_WARNING, 0, "Update of Volume(%s) Description failed: %s (feedback=%u)",
                         ZEPH10Volume_Identity(customerId, mediaId, volumeId), ZEPH10API_ReturnCodeText(outcome.code, text),
                         unsigned(outcome.feedback));
    }
    return outcome.code;
}
