// Phase 2: a server volume the vault should hold but whose inventory no longer lists it has come
// back; it is sent to the library.
#include <cstring>

#include "sync_context.h"
#include "server/records/volume.h"

int ZEPH10IRMSync_ReturnVolume(ZEPH10Traversal& t) {
    ZEPH10IRMSync_Context& c = *t.Context<ZEPH10IRMSync_Context>();
    const ZEPH10VolumeRecord& v = *t.currentVolume;
    const char* customerId = t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId);
    const char* mediaId = t.currentMedia->Field(ZEPH10MediaRecord::kMediaId);

    const int listed = ZEPH10ScanFile_Find(*c.scanFile, customerId, mediaId, v.volumeIdField(), 1, nullptr);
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
