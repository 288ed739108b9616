// Phase 2: a server volume the vault should hold but whose inventory no longer lists it has come
// back; it is sent to the library.
#include <cstring>

#include "sync_context.h"
#include "volumes/volume_flags.h"

int ZEPH10IRMSync_ReturnVolume(ZEPH10Traversal& t) {
    ZEPH10IRMSync_Context& c = *t.Context<ZEPH10IRMSync_Context>();
    const ZEPH10VolumeRecord& v = *t.currentVolume;
    const char* customerId = t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId);
    const char* mediaId = t.currentMedia->Field(ZEPH10MediaRecord::kMediaId);

    const int listed = ZEPH10ScanFile_Find(*c.scanFile, customerId, mediaId, v.volumeIdField(), 1, nullptr);
    const char* note = "";
    if (!listed && strncmp(v.targetRepositoryField(), c.offsiteRepository->c_str(), 4) == 0) {
        const std::string& library = *c.libraryRepository;
        t.UpdateVolume(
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
    c.report->Row("%u|%u|2|%s |%s", c.phase2Rows, t.volumeIndex + 1, t.VolumeIdentity(t).c_str(), note);
    return 1;
}
