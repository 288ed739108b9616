// Phase 1 on several sessions: each lane resolves the lines of the customers and media given to
// it with a context of its own, so that no two threads share a cache or a map; what the lanes
// learnt is gathered into the run's context once every line is done.
#include "server/session_failure.h"
#include "sync_context.h"

std::unique_ptr<ZEPH10IRMSync_Context> ZEPH10IRMSync_LaneContext(const ZEPH10IRMSync_Context& run,
                                                                 ZEPH10APIControl& session) {
    auto lane = std::make_unique<ZEPH10IRMSync_Context>();
    lane->offsiteRepository = run.offsiteRepository;
    lane->libraryRepository = run.libraryRepository;
    lane->longBarcodeAttribute = run.longBarcodeAttribute;
    lane->preview = run.preview;
    lane->api = &session;
    lane->log = run.log;
    lane->ownVolumeCache = std::make_unique<ZEPH10VolumeCache>();
    ZEPH10VolumeCache_Init(*lane->ownVolumeCache, &session);
    lane->volumeCache = lane->ownVolumeCache.get();
    if (run.descriptions) {
        lane->descriptions = std::make_unique<ZEPH10AttributeCache>();
        ZEPH10AttributeCache_Init(*lane->descriptions, &session);
        lane->descriptions->flags = run.descriptions->flags;
    }
    return lane;
}

bool ZEPH10IRMSync_MergeLanes(ZEPH10IRMSync_Context& run) {
    bool failed = false;
    for (std::unique_ptr<ZEPH10IRMSync_Context>& lane : run.laneContexts) {
        // Each volume belongs to one customer and media, so to one lane: nothing overlaps.
        run.resolved.insert(lane->resolved.begin(), lane->resolved.end());
        run.unresolvedLines += lane->unresolvedLines;
        run.previewVolumes.insert(lane->previewVolumes.begin(), lane->previewVolumes.end());
        run.previewDescriptions.insert(lane->previewDescriptions.begin(), lane->previewDescriptions.end());
        run.previewAdded.insert(lane->previewAdded.begin(), lane->previewAdded.end());
        if (lane->volumeCache) lane->volumeCache->Destroy(*lane->volumeCache);
        if (lane->descriptions) ZEPH10AttributeCache_Destroy(*lane->descriptions);
        if (lane->api && ZEPH10API_SessionFailed(*lane->api)) failed = true;
    }
    run.laneContexts.clear();
    run.lanes = nullptr;
    return failed;
}
