// Phase 1: every volume the vault reports as held is made to point at the offsite repository,
// added when the server does not know it, with its next move date and description brought in line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "put_attribute.h"
#include "text/packed_date.h"
#include "runtime/program.h"
#include "server/code_tables.h"
#include "server/functions.h"
#include "server/session_failure.h"
#include "sync_context.h"
#include "volumes/volume_flags.h"
#include "volumes/volume_identity.h"
#include "volumes/volume_read_update.h"

const char* const ZEPH10IRMSync_Fields[16] = {"CUSTOMER", "MEDIA", "VOLUME", "DESCRIPTION", "MOVEDATE", "INDATE",
                                              "OUTDATE",  "USER1", "USER2",  "USER3",       "USER4",    "USER5",
                                              "USER6",    "USER7", "USER8",  "USER9"};

namespace {

// A date field in seconds since 1970; anything that does not read as a number is 0.
int64_t NumberValue(OBQImport& engine, const char* name) {
    char text[65] = {};
    engine.GetValue(name, text, 64);
    return strtoll(text, nullptr, 10);
}

std::string ExpiryText(int64_t move) {
    if (move == 0) return std::string();
    const time_t when = static_cast<time_t>(move);
    struct tm local {};
    char text[32];
    if (!localtime_r(&when, &local) || !strftime(text, sizeof text, "%Y-%m-%d", &local)) return "**ERROR**";
    return text;
}

// Add-Volume with the library as target, current and third repository; the server's return code.
int AddVolume(ZEPH10APIControl& api, const char* customerId, const char* mediaId, const char* volumeId,
              const std::string& library) {
    ZEPH10VolumeUpdateBuffer record;
    record.setCustomerId(std::string_view(customerId, strnlen(customerId, 4)));
    record.setMediaId(std::string_view(mediaId, strnlen(mediaId, 4)));
    record.setVolumeId(std::string_view(volumeId, strnlen(volumeId, 10)));
    record.setTargetRepository(library);
    record.setCurrentRepository(library);
    record.setThirdRepository(library);
    ZEPH10APIRequest request = ZEPH10Function_Request(ZEPH10FN_ADD_VOLUME, record);
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    const int rc = reply ? int(reply->returnCode) : int(ZEPH10API_RC_RECEIVE_FAILED);
    if (reply) api.FreeReply(reply);
    return rc;
}

}  // namespace

std::string ZEPH10IRMSync_VolumeId(const char* volume, size_t length) {
    char checksum[11];
    return std::string(ZEPH10Volume_IdOf(std::string_view(volume, length), checksum));
}

int ZEPH10IRMSync_InventoryRecord(OBQImport& engine) {
    ZEPH10IRMSync_Context& c = *static_cast<ZEPH10IRMSync_Context*>(engine.programContext);
    OBQProgram* log = engine.log;
    ZEPH10APIControl& api = *c.api;
    // Returning 0 ends the engine's run: once the session has failed no record can be brought in
    // line, and what the server "does not know" may only be what it could not answer.
    if (ZEPH10API_SessionFailed(api)) return 0;

    // A volume whose out-date is not before its in-date has left the vault again.
    if (engine.HasValue("OUTDATE") && engine.HasValue("INDATE")) {
        const int64_t out = NumberValue(engine, "OUTDATE");
        const int64_t in = NumberValue(engine, "INDATE");
        if (in != 0 && out >= in) return 1;
    }

    char customerId[5] = {}, mediaId[5] = {}, volume[65] = {};
    engine.GetValue("CUSTOMER", customerId, 4);
    engine.GetValue("MEDIA", mediaId, 4);
    engine.GetValue("VOLUME", volume, 64);
    const size_t volumeLength = strnlen(volume, 64);

    const std::string id = ZEPH10IRMSync_VolumeId(volume, volumeLength);
    char volumeId[11] = {};
    std::memcpy(volumeId, id.data(), id.size() < 10 ? id.size() : 10);
    const bool longBarcode = volumeLength > 10;
    if (longBarcode && log) log->Message(OBQ_EVENT, 0, "Long Barcode: %.*s", 64, volume);

    const std::string identity = ZEPH10Volume_Identity(customerId, mediaId, volumeId);
    if (log) log->Message(OBQ_NORMAL, 0, "Looking-up: %s", identity.c_str());

    if (!ZEPH10VolumeFilter_MatchCustomer(*c.filter, customerId) || !ZEPH10VolumeFilter_MatchMedia(*c.filter, mediaId) ||
        !ZEPH10VolumeFilter_MatchVolume(*c.filter, volumeId))
        return 1;

    ZEPH10ScanFile_Add(*c.scanFile, customerId, mediaId, volumeId, 1);

    ZEPH10VolumeBody body;
    if (const ZEPH10VolumeRecord* known = ZEPH10VolumeCache_Find(*c.volumeCache, customerId, mediaId, volumeId)) {
        body = known->body();
    } else if (ZEPH10API_SessionFailed(api)) {
        return 0;
    } else {
        char text[ZEPH10_CODE_TEXT_SIZE];
        // Whatever the answer, a later line for this volume must see what the server holds now.
        ZEPH10VolumeCache_VolumeChanged(*c.volumeCache, customerId, mediaId, volumeId);
        const int rc = AddVolume(api, customerId, mediaId, volumeId, *c.libraryRepository);
        if (rc != 0) {
            if (log) log->Message(OBQ_NORMAL, 0, "Volume add failed: %s", ZEPH10API_ReturnCodeText(rc, text));
            return ZEPH10API_SessionFailed(api) ? 0 : 1;
        }
        if (log) log->Message(OBQ_NORMAL, 0, "Volume added OK");
        if (ZEPH10Volume_Read(api, customerId, mediaId, volumeId, body) != 0) return ZEPH10API_SessionFailed(api) ? 0 : 1;
    }
    ZEPH10VolumeUpdateBuffer update = ZEPH10VolumeUpdateBuffer::FromBody(customerId, mediaId, volumeId, body);

    const int64_t move = NumberValue(engine, "MOVEDATE");
    ZEPH10AttributeRecord attribute;  // only its body is sent
    char description[257] = {};
    engine.GetValue("DESCRIPTION", description, 256);
    attribute.setValue(std::string_view(description, strnlen(description, 256)));

    std::string notes;
    const std::string& offsite = *c.offsiteRepository;
    if (strncmp(update.targetRepositoryField(), offsite.c_str(), 4) != 0) {
        update.setTargetRepository(offsite);
        notes += "[LOCATION]";
    }

    uint32_t flags = update.flags();
    if (move != 0) {
        uint32_t packed = 0;
        OBQDate_ToPacked(&packed, static_cast<time_t>(move));
        if (flags & ZEPH10VOLFLAG_D) {
            if (packed != update.nextMoveDate()) {
                update.setNextMoveDate(packed);
                notes += "[NEXTMOVE]";
            }
        } else {
            update.setNextMoveDate(packed);
            update.setFlags(flags |= ZEPH10VOLFLAG_D);
            notes += "[NEXTMOVE]";
        }
    } else if (flags & ZEPH10VOLFLAG_D) {
        update.setFlags(flags &= ~ZEPH10VOLFLAG_D);
        notes += "[NEXTMOVE]";
    }

    const bool hasDescription = description[0] != '\0';
    const bool hasAttributes = (flags & ZEPH10VOLFLAG_N) != 0;
    const bool attributeNote = hasDescription != hasAttributes;

    if (!notes.empty() || attributeNote || longBarcode)
        ZEPH10VolumeCache_VolumeChanged(*c.volumeCache, customerId, mediaId, volumeId);
    if (!notes.empty() || attributeNote) {
        ZEPH10Volume_Update(api, update);
        if (attributeNote) {
            notes += "[ATTRIBUTE]";
            ZEPH10Volume_PutAttribute(api, customerId, mediaId, volumeId, 0,
                                      attribute.data() + ZEPH10AttributeRecord::kBody);
        }
    }

    if (longBarcode) {
        attribute = ZEPH10AttributeRecord();
        attribute.setValue(std::string_view(volume, volumeLength));
        ZEPH10Volume_PutAttribute(api, customerId, mediaId, volumeId, c.longBarcodeAttribute,
                                  attribute.data() + ZEPH10AttributeRecord::kBody);
    }

    // The inventory's text may hold the report's own separator.
    char shown[257] = {};
    std::memcpy(shown, attribute.valueField(), 256);
    OBQReport::EscapeBars(shown, strnlen(shown, 256));
    c.report->Row("%u|%u|1|%s |%s |%s |%.*s", engine.processedCount, static_cast<unsigned>(engine.recordIndex),
                  identity.c_str(), notes.c_str(), ExpiryText(move).c_str(), 256, shown);
    return ZEPH10API_SessionFailed(api) ? 0 : 1;
}
