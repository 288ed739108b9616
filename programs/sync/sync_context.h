// The Sync program's state, shared by the import engine's record callback (phase 1) and the
// traversal's volume sub-routine (phase 2).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "definitions/import.h"
#include "reports/report.h"
#include "server/api_control.h"
#include "server/keyed_lanes.h"
#include "volumes/attribute_cache.h"
#include "volumes/scan_file.h"
#include "volumes/traversal.h"
#include "volumes/volume_cache.h"
#include "volumes/volume_filter.h"

struct ZEPH10IRMSync_Context {
    OBQReport* report = nullptr;
    const std::string* offsiteRepository = nullptr;  // -O
    const std::string* libraryRepository = nullptr;  // -L
    ZEPH10VolumeCache* volumeCache = nullptr;        // phase 1 lookups
    ZEPH10ScanFile* scanFile = nullptr;              // the volumes the inventory holds
    uint32_t phase2Rows = 0;
    ZEPH10VolumeFilter* filter = nullptr;            // -V, for phase 1
    uint32_t longBarcodeAttribute = 0;               // -A
    ZEPH10APIControl* api = nullptr;                 // the session phase 1 writes through
    OBQProgram* log = nullptr;                       // where phase 1 tells what it does
    // Phase 1's picture of the vault: the volumes (18-byte keys) that were found on the server or
    // added to it, which alone count toward -m, and the inventory lines that named a volume the
    // server neither knew nor took (a wrong customer or media, an inventory read in the wrong
    // format).
    std::set<std::string> resolved;
    uint32_t unresolvedLines = 0;

    // Preview (-N): nothing is sent that changes the server. What a run would have written is kept
    // here instead, so that a volume the inventory lists again, and phase 2, see the catalogue as
    // the run would have left it. Keys are customer-id (4), media-id (4), volume-id (10), NUL-padded.
    bool preview = false;
    std::map<std::string, ZEPH10VolumeBody> previewVolumes;  // volumes it would add or change
    std::map<std::string, std::string> previewDescriptions;  // attribute 0 values it would write
    std::set<std::string> previewAdded;                      // volumes it would add
    // Phase 2 of a preview walks those added volumes among the media's listed ones: the last one
    // walked (or the media's 8-byte key) and how many of the media's were walked so far.
    std::string previewCursor;
    uint32_t previewWalked = 0;
    // Attribute 0 of the server, to show descriptions that differ only in their text.
    std::unique_ptr<ZEPH10AttributeCache> descriptions;

    // Several sessions (-j): phase 1's lines are resolved on lanes, one per session, each with a
    // context of its own (session, volume cache, the volumes it resolved, its preview state);
    // they are merged into this one when phase 1 has ended. None with one session.
    ZEPH10KeyedLanes* lanes = nullptr;
    std::unique_ptr<ZEPH10VolumeCache> ownVolumeCache;  // a lane's volume cache
    // Phase 2 on a lane: the rows of the media being walked (without their sequence number,
    // each ended by a NUL) and the scan-file misses it counted.
    std::string* laneRows = nullptr;
    uint64_t laneNotListed = 0;
    std::vector<std::unique_ptr<ZEPH10IRMSync_Context>> laneContexts;
};

// One inventory line as phase 1 resolves it: what the engine's fields held when it was read.
struct ZEPH10IRMSync_Line {
    char customerId[5] = {}, mediaId[5] = {}, volumeId[11] = {};
    char volume[65] = {};            // VOLUME as read (up to 64 characters)
    size_t volumeLength = 0;
    bool longBarcode = false;        // VOLUME longer than 10 characters: volumeId is its X- form
    std::string identity;            // customer.media.volume
    int64_t move = 0;                // MOVEDATE in seconds, 0 when none
    char description[257] = {};      // DESCRIPTION (up to 256 characters)
    uint32_t processedCount = 0;     // the engine's counters, for the report row
    unsigned recordIndex = 0;
};

// The notes of the report's Changed column that are not a change of a real run: a preview shows
// a description whose text differs, which a run leaves as it is.
extern const char* const ZEPH10IRMSync_DescriptionDiffers;

// The fields an inventory definition may fill.
extern const char* const ZEPH10IRMSync_Fields[16];

// Phase 1: one inventory record (the engine's record callback): read, then resolved here or, with
// lanes, on the lane of its customer and media, its row written in inventory order.
int ZEPH10IRMSync_InventoryRecord(OBQImport& engine);
// The part of a record that needs no server: the returned-volume and filter checks, the
// scan-file item and the fields. 1 to resolve the line, -1 to pass it over, 0 to stop.
int ZEPH10IRMSync_ReadLine(OBQImport& engine, ZEPH10IRMSync_Context& context, ZEPH10IRMSync_Line& line);
// Brings the line's volume in line on the context's session; the report row's text, or none
// when the line gives no row. 0 when the session failed (stop), else 1.
int ZEPH10IRMSync_ResolveLine(ZEPH10IRMSync_Context& context, const ZEPH10IRMSync_Line& line, std::string& row);
// A lane's context for phase 1 on another session: the run's settings, its own volume cache
// (and description cache for a preview) on that session.
std::unique_ptr<ZEPH10IRMSync_Context> ZEPH10IRMSync_LaneContext(const ZEPH10IRMSync_Context& run,
                                                                 ZEPH10APIControl& session);
// After phase 1 on lanes: their volumes, counts and preview state merged into the run's context,
// their caches released. True when a lane's session failed.
bool ZEPH10IRMSync_MergeLanes(ZEPH10IRMSync_Context& run);
// Phase 2: one server volume.
int ZEPH10IRMSync_ReturnVolume(ZEPH10Traversal& traversal);
// Phase 2 with several sessions: the media walked on one lane per session, the rows written in
// the serial walk's order. 0 when the walk or a lane failed.
int ZEPH10IRMSync_ReturnOnLanes(ZEPH10Traversal& traversal, ZEPH10IRMSync_Context& context,
                                const std::vector<ZEPH10APIControl*>& sessions);
// Before phase 2 changes anything: walks the server's volumes as phase 2 will (nothing is
// changed, nothing reported) and counts those targeted at the offsite repository and those of
// them the inventory did not list. Logs the share; false (with a message that says how many and
// how to allow it) when it is above maximumPercent, or when the walk failed. The traversal is left
// as it was, ready for phase 2.
bool ZEPH10IRMSync_ShareAllowed(ZEPH10Traversal& traversal, ZEPH10IRMSync_Context& context, unsigned maximumPercent);
// Phase 2 of a preview: sets the traversal up so that no update is sent and the volumes phase 1
// would have added are walked where the server would list them.
void ZEPH10IRMSync_PreparePreviewWalk(ZEPH10Traversal& traversal, ZEPH10IRMSync_Context& context);
// The 18-byte key of a volume (fixed-width fields, NUL-padded).
std::string ZEPH10IRMSync_VolumeKey(const char* customerId, const char* mediaId, const char* volumeId);
// The volume-id of an inventory volume text: the text itself when at most 10 characters, else
// "X-" and the CRC-32 of the text in 8 upper-case hexadecimal digits.
std::string ZEPH10IRMSync_VolumeId(const char* volume, size_t length);
