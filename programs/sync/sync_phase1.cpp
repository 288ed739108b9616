// Phase 1: every volume the vault reports as held is made to point at the offsite repository,
// added when the server does not know it, with its next move date and description brought in line.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "text/packed_date.h"
#include "runtime/program.h"
#include "server/code_tables.h"
#include "server/catalogue_client.h"
#include "server/session_failure.h"
#include "sync_context.h"
#include "server/records/volume.h"
#include "text/read_failure.h"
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

// A report row's text, formatted as OBQReport::Row formats it.
std::string RowText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string RowText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

// The record Add-Volume sends: the library as target, current and third repository.
ZEPH10VolumeUpdateBuffer AddRecord(const char* customerId, const char* mediaId, const char* volumeId,
                                   const std::string& library) {
    ZEPH10VolumeUpdateBuffer record;
    record.setCustomerId(std::string_view(customerId, strnlen(customerId, 4)));
    record.setMediaId(std::string_view(mediaId, strnlen(mediaId, 4)));
    record.setVolumeId(std::string_view(volumeId, strnlen(volumeId, 10)));
    record.setTargetRepository(library);
    record.setCurrentRepository(library);
    record.setThirdRepository(library);
    return record;
}

// Add-Volume; the server's return code.
int AddVolume(ZEPH10APIControl& api, const ZEPH10VolumeUpdateBuffer& record) {
    return ZEPH10Catalogue_AddVolume(&api, record).code;
}

// The description the catalogue holds for a volume, as a preview would have left it.
std::string CurrentDescription(ZEPH10IRMSync_Context& c, const std::string& key, const char* customerId,
                               const char* mediaId, const char* volumeId) {
    const auto written = c.previewDescriptions.find(key);
    if (written != c.previewDescriptions.end()) return written->second;
    if (!c.descriptions) return std::string();
    const ZEPH10AttributeRecord* a = ZEPH10AttributeCache_FindByVolume(*c.descriptions, customerId, mediaId, volumeId, 0);
    return a ? std::string(a->valueField(), strnlen(a->valueField(), 256)) : std::string();
}

// The attribute `number` of the volume with the value of `value`, as Put-Attribute writes it.
ZEPH10AttributeRecord AttributeFor(const char* volumeId, uint32_t number, const ZEPH10AttributeRecord& value) {
    ZEPH10AttributeRecord a = value;
    a.setVolumeId(std::string_view(volumeId, strnlen(volumeId, 10)));
    a.setNumber(number);
    return a;
}

}  // namespace

const char* const ZEPH10IRMSync_DescriptionDiffers = "(DESCRIPTION DIFFERS)";

std::string ZEPH10IRMSync_VolumeKey(const char* customerId, const char* mediaId, const char* volumeId) {
    std::string key(18, '\0');
    std::memcpy(&key[0], customerId, strnlen(customerId, 4));
    std::memcpy(&key[4], mediaId, strnlen(mediaId, 4));
    std::memcpy(&key[8], volumeId, strnlen(volumeId, 10));
    return key;
}

std::string ZEPH10IRMSync_VolumeId(const char* volume, size_t length) {
    char checksum[11];
    return std::string(ZEPH10Volume_IdOf(std::string_view(volume, length), checksum));
}

int ZEPH10IRMSync_ReadLine(OBQImport& engine, ZEPH10IRMSync_Context& c, ZEPH10IRMSync_Line& line) {
    OBQProgram* log = engine.log;
    // A volume whose out-date is not before its in-date has left the vault again.
    if (engine.HasValue("OUTDATE") && engine.HasValue("INDATE")) {
        const int64_t out = NumberValue(engine, "OUTDATE");
        const int64_t in = NumberValue(engine, "INDATE");
        if (in != 0 && out >= in) return -1;
    }

    engine.GetValue("CUSTOMER", line.customerId, 4);
    engine.GetValue("MEDIA", line.mediaId, 4);
    engine.GetValue("VOLUME", line.volume, 64);
    line.volumeLength = strnlen(line.volume, 64);

    const std::string id = ZEPH10IRMSync_VolumeId(line.volume, line.volumeLength);
    std::memcpy(line.volumeId, id.data(), id.size() < 10 ? id.size() : 10);
    line.longBarcode = line.volumeLength > 10;
    if (line.longBarcode && log) log->Message(OBQ_EVENT, 0, "Long Barcode: %.*s", 64, line.volume);

    line.identity = ZEPH10Volume_Identity(line.customerId, line.mediaId, line.volumeId);
    if (log) log->Message(OBQ_NORMAL, 0, "Looking-up: %s", line.identity.c_str());

    const bool selected = ZEPH10VolumeFilter_MatchCustomer(*c.filter, line.customerId) &&
                          ZEPH10VolumeFilter_MatchMedia(*c.filter, line.mediaId) &&
                          ZEPH10VolumeFilter_MatchVolume(*c.filter, line.volumeId);
    // A pattern list of the filter that could not be read selects nothing it should: stop.
    if (OBQReadFailure_Happened()) return 0;
    if (!selected) return -1;

    ZEPH10ScanFile_Add(*c.scanFile, line.customerId, line.mediaId, line.volumeId, 1);
    line.move = NumberValue(engine, "MOVEDATE");
    engine.GetValue("DESCRIPTION", line.description, 256);
    line.processedCount = engine.processedCount;
    line.recordIndex = static_cast<unsigned>(engine.recordIndex);
    return 1;
}

int ZEPH10IRMSync_InventoryRecord(OBQImport& engine) {
    ZEPH10IRMSync_Context& c = *static_cast<ZEPH10IRMSync_Context*>(engine.programContext);
    // Returning 0 ends the engine's run: once a session has failed no record can be brought in
    // line, and what the server "does not know" may only be what it could not answer.
    if (c.lanes ? c.lanes->Stopped() : ZEPH10API_SessionFailed(*c.api)) return 0;
    auto line = std::make_shared<ZEPH10IRMSync_Line>();
    const int read = ZEPH10IRMSync_ReadLine(engine, c, *line);
    if (read <= 0) return read < 0 ? 1 : 0;
    if (!c.lanes) {
        std::string row;
        const int goOn = ZEPH10IRMSync_ResolveLine(c, *line, row);
        if (!row.empty()) c.report->RowText(row);
        return goOn;
    }
    // The lines of one customer and media go to one session, in inventory order: that session's
    // volume cache has read their list and knows what it changed since.
    const std::string pair = std::string(line->customerId, 4) + std::string(line->mediaId, 4);
    std::vector<std::unique_ptr<ZEPH10IRMSync_Context>>* lanes = &c.laneContexts;
    return c.lanes->Submit(pair, [lanes, line](size_t lane, std::string& row) {
        return ZEPH10IRMSync_ResolveLine(*(*lanes)[lane], *line, row) != 0;
    }) ? 1 : 0;
}

int ZEPH10IRMSync_ResolveLine(ZEPH10IRMSync_Context& c, const ZEPH10IRMSync_Line& line, std::string& row) {
    OBQProgram* log = c.log;
    ZEPH10APIControl& api = *c.api;
    const char* customerId = line.customerId;
    const char* mediaId = line.mediaId;
    const char* volumeId = line.volumeId;
    const char* volume = line.volume;
    const size_t volumeLength = line.volumeLength;
    const bool longBarcode = line.longBarcode;
    const std::string& identity = line.identity;

    const std::string key = ZEPH10IRMSync_VolumeKey(customerId, mediaId, volumeId);
    ZEPH10VolumeBody body;
    bool added = false;
    const auto previewed = c.preview ? c.previewVolumes.find(key) : c.previewVolumes.end();
    if (previewed != c.previewVolumes.end()) {
        // A preview that has already brought this volume in line sees it as the run would have left it.
        body = previewed->second;
    } else if (const ZEPH10VolumeRecord* known = ZEPH10VolumeCache_Find(*c.volumeCache, customerId, mediaId, volumeId)) {
        body = known->body();
    } else if (ZEPH10API_SessionFailed(api)) {
        return 0;
    } else {
        char text[ZEPH10_CODE_TEXT_SIZE];
        ZEPH10VolumeUpdateBuffer record = AddRecord(customerId, mediaId, volumeId, *c.libraryRepository);
        if (c.preview) {
            // The add is not sent. Where the server could not list the customer's media it
            // would refuse the add as well.
            const int rc = ZEPH10VolumeCache_Refresh(*c.volumeCache, customerId, mediaId);
            if (rc != 0) {
                if (log) log->Message(OBQ_NORMAL, 0, "Preview: Volume would not be added: %s",
                                      ZEPH10API_ReturnCodeText(rc, text));
                ++c.unresolvedLines;
                return 1;
            }
            if (log) log->Message(OBQ_NORMAL, 0, "Preview: Volume (%s) not added", identity.c_str());
            ZEPH10Catalogue_PreviewAddVolume(&api, record);
            body = record.body();
            c.previewAdded.insert(key);
        } else {
            // Whatever the answer, a later line for this volume must see what the server holds now.
            ZEPH10VolumeCache_VolumeChanged(*c.volumeCache, customerId, mediaId, volumeId);
            const int rc = AddVolume(api, record);
            if (!ZEPH10API_ChangeSucceeded(rc)) {
                if (log) log->Message(OBQ_NORMAL, 0, "Volume add failed: %s", ZEPH10API_ReturnCodeText(rc, text));
                ++c.unresolvedLines;
                return ZEPH10API_SessionFailed(api) ? 0 : 1;
            }
            if (log) log->Message(OBQ_NORMAL, 0, "Volume added OK");
            if (ZEPH10Volume_Read(api, customerId, mediaId, volumeId, body) != 0) {
                ++c.unresolvedLines;
                return ZEPH10API_SessionFailed(api) ? 0 : 1;
            }
        }
        added = true;
    }
    c.resolved.insert(key);
    ZEPH10VolumeUpdateBuffer update = ZEPH10VolumeUpdateBuffer::FromBody(customerId, mediaId, volumeId, body);

    const int64_t move = line.move;
    ZEPH10AttributeRecord attribute;  // only its body is sent
    const char* description = line.description;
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
    // A description that only differs in its text is left as it is; a preview shows it all the same.
    const bool descriptionDiffers = c.preview && !attributeNote && hasDescription &&
                                    !(longBarcode && c.longBarcodeAttribute == 0) &&
                                    CurrentDescription(c, key, customerId, mediaId, volumeId) != description;

    if (c.preview) {
        // The journal of a preview: what a run would send, from the catalogue as the preview left it.
        if (!notes.empty() || attributeNote) ZEPH10Catalogue_PreviewUpdateVolume(&api, update, &body);
        if (attributeNote)
            ZEPH10Catalogue_PreviewPutAttribute(
                &api, ZEPH10AttributeWriteBuffer::From(customerId, mediaId, AttributeFor(volumeId, 0, attribute)));
        if (longBarcode) {
            ZEPH10AttributeRecord full;
            full.setValue(std::string_view(volume, volumeLength));
            ZEPH10Catalogue_PreviewPutAttribute(
                &api, ZEPH10AttributeWriteBuffer::From(customerId, mediaId,
                                                       AttributeFor(volumeId, c.longBarcodeAttribute, full)));
        }
        // What the server would hold after the writes below: flag N follows the attribute values.
        const auto written = [&](uint32_t number, const std::string& value) {
            if (number == 0) c.previewDescriptions[key] = value;
            update.setFlags(value.empty() ? update.flags() & ~uint32_t(ZEPH10VOLFLAG_N)
                                          : update.flags() | ZEPH10VOLFLAG_N);
        };
        if (attributeNote) written(0, description);
        if (longBarcode) written(c.longBarcodeAttribute, std::string(volume, volumeLength));
        if (!notes.empty() || attributeNote || longBarcode || added) c.previewVolumes[key] = update.body();
        if (!notes.empty() || attributeNote) {
            if (log) log->Message(OBQ_NORMAL, 0, "Preview: Volume (%s) not updated", identity.c_str());
            if (attributeNote) notes += "[ATTRIBUTE]";
        }
    } else {
        if (!notes.empty() || attributeNote || longBarcode)
            ZEPH10VolumeCache_VolumeChanged(*c.volumeCache, customerId, mediaId, volumeId);
        if (!notes.empty() || attributeNote) {
            // A volume added just now was read just now: that is the journal's before-image.
            ZEPH10Volume_Update(api, update, added ? &body : nullptr);
            if (attributeNote) {
                notes += "[ATTRIBUTE]";
                ZEPH10Volume_PutAttribute(api, customerId, mediaId, volumeId, 0,
                                          attribute.data() + ZEPH10AttributeRecord::kBody);
            }
        }
    }

    if (longBarcode) {
        attribute = ZEPH10AttributeRecord();
        attribute.setValue(std::string_view(volume, volumeLength));
        if (!c.preview)
            ZEPH10Volume_PutAttribute(api, customerId, mediaId, volumeId, c.longBarcodeAttribute,
                                      attribute.data() + ZEPH10AttributeRecord::kBody);
    }
    // A preview cannot read an added volume back, so its row would not tell the add from a
    // volume merely moved: there it has a note of its own. A run's row shows what the update of
    // the new volume changed, [LOCATION] first, as for any other volume.
    if (added && c.preview) notes.insert(0, "[NEW]");
    if (descriptionDiffers) notes += ZEPH10IRMSync_DescriptionDiffers;

    // The inventory's text may hold the report's own separator.
    char shown[257] = {};
    std::memcpy(shown, attribute.valueField(), 256);
    OBQReport::EscapeBars(shown, strnlen(shown, 256));
    row = RowText("%u|%u|1|%s |%s |%s |%.*s", line.processedCount, line.recordIndex, identity.c_str(),
                         notes.c_str(), ExpiryText(move).c_str(), 256, shown);
    return ZEPH10API_SessionFailed(api) ? 0 : 1;
}
