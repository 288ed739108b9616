// The guard before phase 2: a phase 2 that would send most of the vault back to the library is
// more likely to rest on a wrong inventory (another format, another account, a partial extract)
// than on the vault having emptied. Counted by a walk of its own, before anything is changed.
#include <cstring>

#include "runtime/program.h"
#include "sync_context.h"

namespace {

struct Share {
    uint64_t offsite = 0;    // volumes targeted at the offsite repository
    uint64_t returning = 0;  // of those, the ones the inventory did not list
};

// Whether the walked volume is targeted at the offsite repository as phase 2 will see it: in a
// preview, as phase 1 would have left it.
bool TargetedOffsite(const ZEPH10Traversal& t, const ZEPH10IRMSync_Context& c) {
    ZEPH10VolumeRecord volume = *t.currentVolume;
    if (c.preview) {
        const auto changed =
            c.previewVolumes.find(ZEPH10IRMSync_VolumeKey(t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId),
                                                          t.currentMedia->Field(ZEPH10MediaRecord::kMediaId),
                                                          volume.volumeIdField()));
        if (changed != c.previewVolumes.end()) volume.setBody(changed->second);
    }
    return std::strncmp(volume.targetRepositoryField(), c.offsiteRepository->c_str(), 4) == 0;
}

}  // namespace

bool ZEPH10IRMSync_ShareAllowed(ZEPH10Traversal& t, ZEPH10IRMSync_Context& c, unsigned maximumPercent) {
    OBQProgram* log = t.log;
    // The counting walk is silent and changes nothing; phase 2's own walk tells what it does.
    const uint32_t flags = t.flags;
    const ZEPH10Traversal::Hook beforeMedia = t.BeforeMedia, beforeVolumes = t.BeforeVolumes,
                                volumeMessage = t.VolumeMessage;
    const ZEPH10Traversal::Subroutine volumeSubroutine = t.VolumeSubroutine;
    const std::string filterText = t.volumeFilterText;

    Share share;
    t.flags |= ZEPH10TRAV_QUIET_CUSTOMERS | ZEPH10TRAV_QUIET_MEDIA | ZEPH10TRAV_QUIET_VOLUMES;
    t.BeforeMedia = t.BeforeVolumes = t.VolumeMessage = [](ZEPH10Traversal&) {};
    // The filter phase 1 parsed (and logged) already; phase 2 parses it again as always.
    t.filter = *c.filter;
    t.volumeFilterText.clear();
    t.VolumeSubroutine = [&c, &share](ZEPH10Traversal& walk) {
        if (!TargetedOffsite(walk, c)) return 1;
        ++share.offsite;
        if (!ZEPH10ScanFile_Find(*c.scanFile, walk.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId),
                                 walk.currentMedia->Field(ZEPH10MediaRecord::kMediaId),
                                 walk.currentVolume->volumeIdField(), 0))
            ++share.returning;
        return 1;
    };
    const int walked = ZEPH10Traversal_Run(t);

    t.flags = flags;
    t.BeforeMedia = beforeMedia;
    t.BeforeVolumes = beforeVolumes;
    t.VolumeMessage = volumeMessage;
    t.VolumeSubroutine = volumeSubroutine;
    t.volumeFilterText = filterText;

    // A walk that failed has counted part of the vault only; the failure was told.
    if (!walked || ZEPH10Traversal_SessionLost(t)) return false;

    // The volumes a preview would have added are targeted at the offsite repository and listed.
    share.offsite += c.previewAdded.size();
    const unsigned percent = share.offsite ? static_cast<unsigned>(share.returning * 100 / share.offsite) : 0;
    const char* offsite = c.offsiteRepository->c_str();
    if (log)
        log->Message(OBQ_EVENT, 0, "Phase 2 would return %llu of the %llu volumes targeted at %s to the library (%u%%)",
                     static_cast<unsigned long long>(share.returning), static_cast<unsigned long long>(share.offsite),
                     offsite, percent);
    if (share.returning * 100 <= static_cast<uint64_t>(maximumPercent) * share.offsite) return true;
    if (log)
        log->Message(OBQ_ERROR, 0,
                     "Phase 2 would return %llu of the %llu volumes targeted at %s, more than -R %u%% allows: "
                     "nothing was returned to the library. If the inventory is right, run again with -R 100 "
                     "(with -N first to see them)",
                     static_cast<unsigned long long>(share.returning), static_cast<unsigned long long>(share.offsite),
                     offsite, maximumPercent);
    return false;
}
