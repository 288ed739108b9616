// Phase 2: a server volume the vault should hold but whose inventory no longer lists it has come
// back; it is sent to the library.
#include <cstdio>
#include <cstring>

#include "volumes/traversal_lanes.h"

#include "sync_context.h"
#include "server/records/volume.h"

int ZEPH10IRMSync_ReturnVolume(ZEPH10Traversal& t) {
    ZEPH10IRMSync_Context& c = *t.Context<ZEPH10IRMSync_Context>();
    const ZEPH10VolumeRecord& v = *t.currentVolume;
    const char* customerId = t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId);
    const char* mediaId = t.currentMedia->Field(ZEPH10MediaRecord::kMediaId);

    int listed = 0;
    if (c.laneRows) {
        // On a lane: the item's own count (each volume is walked by one lane), the misses kept
        // apart until the walk has ended.
        ZEPH10ScanFileItem* item = nullptr;
        listed = ZEPH10ScanFile_Find(*c.scanFile, customerId, mediaId, v.volumeIdField(), 0, &item);
        if (listed) ++item->lookups;
        else ++c.laneNotListed;
    } else {
        listed = ZEPH10ScanFile_Find(*c.scanFile, customerId, mediaId, v.volumeIdField(), 1, nullptr);
    }
    const char* note = "";
    if (!listed && strncmp(v.targetRepositoryField(), c.offsiteRepository->c_str(), 4) == 0) {
        const std::string& library = *c.libraryRepository;
        ZEPH10Traversal_UpdateVolume(
            t,
            [&library](ZEPH10VolumeUpdateBuffer& buffer, void*, OBQProgram*) {
                buffer.setTargetRepository(library);
                buffer.setFlags(buffer.flags() & ~ZEPH10VOLFLAG_D);  // the next move date no longer applies
                return 1;
            },
            nullptr);
        note = "[LOCATION]";
    }
    if (c.laneRows) {
        // The row's sequence number is given where the rows are written, in walk order.
        char index[16];
        std::snprintf(index, sizeof index, "%u|2|", t.volumeIndex + 1);
        *c.laneRows += index + ZEPH10Traversal_VolumeIdentity(t) + " |" + note;
        *c.laneRows += '\0';
        return 1;
    }
    ++c.phase2Rows;
    // A preview counts the volumes it would have added among the media's listed ones.
    c.report->Row("%u|%u|2|%s |%s", c.phase2Rows, t.volumeIndex + 1 + c.previewWalked,
                  ZEPH10Traversal_VolumeIdentity(t).c_str(), note);
    return 1;
}

namespace {

// Walks the volumes phase 1 would have added to the current media whose keys sort before `limit`
// (all that are left when it is empty), as the server would list them: in order of volume-id,
// among the listed ones. `listed` is the number of the media's listed volumes before them.
void WalkAddedVolumes(ZEPH10Traversal& t, ZEPH10IRMSync_Context& c, const ZEPH10Traversal::Subroutine& check,
                      const std::string& limit, uint32_t listed) {
    const std::string media = c.previewCursor.substr(0, 8);
    const ZEPH10VolumeRecord* walking = t.currentVolume;
    const uint32_t walkingIndex = t.volumeIndex;
    for (auto it = c.previewAdded.upper_bound(c.previewCursor);
         it != c.previewAdded.end() && it->compare(0, 8, media) == 0 && (limit.empty() || *it < limit);
         it = c.previewAdded.upper_bound(c.previewCursor)) {
        c.previewCursor = *it;
        ZEPH10VolumeRecord volume;
        volume.setVolumeId(std::string_view(it->data() + 8, strnlen(it->data() + 8, 10)));
        volume.setBody(c.previewVolumes[*it]);
        t.currentVolume = &volume;
        t.volumeIndex = listed;
        if (check ? check(t) : ZEPH10Traversal_CheckVolume(t)) ZEPH10IRMSync_ReturnVolume(t);
        ++c.previewWalked;
    }
    t.currentVolume = walking;
    t.volumeIndex = walkingIndex;
}

}  // namespace

void ZEPH10IRMSync_PreparePreviewWalk(ZEPH10Traversal& t, ZEPH10IRMSync_Context& c) {
    t.flags |= ZEPH10TRAV_PREVIEW;
    if (c.previewAdded.empty()) return;
    const ZEPH10Traversal::Subroutine check = t.CheckVolume;
    const ZEPH10Traversal::Subroutine listVolumes = t.MediaSubroutine;
    t.MediaSubroutine = [&c, check, listVolumes](ZEPH10Traversal& t) {
        c.previewCursor = ZEPH10IRMSync_VolumeKey(t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId),
                                                  t.currentMedia->Field(ZEPH10MediaRecord::kMediaId), "")
                              .substr(0, 8);
        c.previewWalked = 0;
        const int goOn = listVolumes ? listVolumes(t) : 1;
        // A media whose list failed is not walked in a run either.
        if (goOn) {
            WalkAddedVolumes(t, c, check, std::string(), t.volumeCount);
            t.currentVolume = nullptr;
            t.volumeElement = nullptr;
        }
        c.previewWalked = 0;
        return goOn;
    };
    t.CheckVolume = [&c, check](ZEPH10Traversal& t) {
        // Before a listed volume: the added ones the server would list ahead of it.
        if (t.currentVolume && t.currentCustomer && t.currentMedia)
            WalkAddedVolumes(t, c, check,
                             ZEPH10IRMSync_VolumeKey(t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId),
                                                     t.currentMedia->Field(ZEPH10MediaRecord::kMediaId),
                                                     t.currentVolume->volumeIdField()),
                             t.volumeIndex);
        return check ? check(t) : ZEPH10Traversal_CheckVolume(t);
    };
}

int ZEPH10IRMSync_ReturnOnLanes(ZEPH10Traversal& t, ZEPH10IRMSync_Context& c,
                                const std::vector<ZEPH10APIControl*>& sessions) {
    ZEPH10TraversalLanes lanes(t, sessions);
    std::vector<std::unique_ptr<ZEPH10IRMSync_Context>> contexts;
    std::vector<std::string> rows(lanes.size());
    for (size_t i = 0; i < lanes.size(); ++i) {
        auto lane = std::make_unique<ZEPH10IRMSync_Context>();
        lane->offsiteRepository = c.offsiteRepository;
        lane->libraryRepository = c.libraryRepository;
        lane->scanFile = c.scanFile;
        lane->laneRows = &rows[i];
        ZEPH10Traversal& walk = lanes.Lane(i);
        walk.userContext = lane.get();
        walk.VolumeSubroutine = t.VolumeSubroutine;
        walk.CheckVolume = t.CheckVolume;
        contexts.push_back(std::move(lane));
    }
    const int walked = lanes.Run([&rows](size_t lane, ZEPH10Traversal&, ZEPH10TraversalLanes::AfterWrite&) { return std::move(rows[lane]); },
                                 [&c](const std::string& text) {
                                     for (size_t at = 0; at < text.size();) {
                                         const size_t end = text.find('\0', at);
                                         c.report->RowText(std::to_string(++c.phase2Rows) + "|" +
                                                           text.substr(at, end - at));
                                         at = end + 1;
                                     }
                                     return true;
                                 });
    for (const auto& lane : contexts) c.scanFile->notInScanFile += static_cast<uint32_t>(lane->laneNotListed);
    return walked;
}
