// The traversal's update-volume operation: read the current volume from the server, let the
// program's callback change the update buffer, write the whole record back.
#include "runtime/program.h"
#include "server/catalogue_client.h"
#include "server/code_tables.h"
#include "volumes/traversal.h"
#include "volumes/volume_read_update.h"

namespace {
constexpr int kUnknownVolume = 4;  // "Unknown Volume-ID"
}  // namespace

int ZEPH10Traversal_UpdateVolume(ZEPH10Traversal& t, const ZEPH10Traversal::ModifyCallback& modify, void* argument) {
    if (!t.currentCustomer || !t.currentMedia || !t.currentVolume || !t.api) {
        // Outside a volume there is nothing to update.
        t.lastUpdateResult = kUnknownVolume;
        return 0;
    }
    const char* customerId = t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId);
    const char* mediaId = t.currentMedia->Field(ZEPH10MediaRecord::kMediaId);
    const char* volumeId = t.currentVolume->volumeIdField();

    ZEPH10VolumeUpdateBuffer buffer;
    int rc = ZEPH10Volume_Read(*t.api, customerId, mediaId, volumeId, buffer.data() + ZEPH10VolumeUpdateBuffer::kBodyOffset);
    if (rc != ZEPH10API_RC_OK) {
        if (t.log) {
            char text[ZEPH10_CODE_TEXT_SIZE];
            const std::string identity = ZEPH10Traversal_VolumeIdentity(t);
            t.log->Message(OBQ_ERROR, 0, "Read of Volume failed (%s): %s", identity.c_str(),
                           ZEPH10API_ReturnCodeText(rc, text));
        }
    } else {
        // The key part names the volume as the walk found it on the server (not the translated ids).
        buffer.SetText(ZEPH10VolumeUpdateBuffer::kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH,
                       t.currentCustomer->customerId());
        buffer.SetText(ZEPH10VolumeUpdateBuffer::kMediaId, ZEPH10_MEDIA_ID_WIDTH, t.currentMedia->mediaId());
        buffer.SetText(ZEPH10VolumeUpdateBuffer::kVolumeId, ZEPH10_VOLUME_ID_WIDTH, t.currentVolume->volumeId());
        // What the server holds now: the journal's before-image of the write.
        const ZEPH10VolumeBody before = buffer.body();
        if (modify && modify(buffer, argument, t.log)) {
            if (t.flags & ZEPH10TRAV_PREVIEW) {
                ZEPH10Catalogue_PreviewUpdateVolume(t.api, buffer, &before);
                // A preview changes nothing on the server; the log still tells what a run would write.
                if (t.log) {
                    const std::string identity = ZEPH10Traversal_VolumeIdentity(t);
                    t.log->Message(OBQ_NORMAL, 0, "Preview: Volume (%s) not updated", identity.c_str());
                }
            } else {
                rc = ZEPH10Volume_Update(*t.api, buffer, &before);
            }
        }
    }
    t.lastUpdateResult = rc;
    return ZEPH10API_ChangeSucceeded(rc);
}
