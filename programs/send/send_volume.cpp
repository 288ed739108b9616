// Which volumes go on the picking list (back from the vault) and which on the distribution list
// (into the vault), and which of them are to be marked requested on the server.
#include <cstring>
#include <ctime>

#include "runtime/flags.h"
#include "text/format.h"
#include "runtime/program.h"
#include "send_context.h"
#include "text/pattern_match.h"
#include "server/records/volume.h"

namespace {

// Parts of a "." separated text; empty parts are passed over, at most 10 are kept.
std::vector<std::string> DotParts(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Each step takes the text up to the next dot, or to the end when none is left, and drops a
    // zero-length piece: "A..B." gives "A" and "B", and the loop ends once start passes the size.
    // After 10 parts the rest of the text is ignored.
    while (start <= text.size() && parts.size() < 10) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        if (dot > start) parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

// The field is a fixed-width column that need not end in a NUL: its length is taken within width
// characters, and any nonzero result of the pattern match counts as a match.
bool Matches(const std::string& pattern, const char* field, size_t width) {
    return ZEPH10Pattern_Match(pattern.c_str(), field, pattern.size(), strnlen(field, width)) != 0;
}

// Offsite means: not forced onsite by -O, and a repository of offsite type in the cache. A
// repository the cache does not know counts as onsite.
bool Offsite(ZEPH10Traversal& t, const ZEPH10IRMSend_Context& c, const char* repositoryId) {
    if (Matches(c.forceOnsiteFilter, repositoryId, 4)) return false;
    const char* customerId = t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId);
    const char* mediaId = t.currentMedia->Field(ZEPH10MediaRecord::kMediaId);
    const ZEPH10RepositoryRecord* repository = ZEPH10RepositoryCache_Find(t.repositoryCache, customerId, mediaId, repositoryId);
    return repository && (repository->repositoryFlags() & ZEPH10REPO_OFFSITE) != 0;
}

// Reads the stored value as seconds since the epoch and formats it in local time. Zero means never
// set; a failed conversion, or a text too long for 128 bytes (strftime then returns 0), gives
// "**ERROR**".
std::string RequestedTimeText(uint32_t value) {
    if (value == 0) return "Not-Set";
    time_t when = static_cast<time_t>(value);
    struct tm local {};
    char text[128];
    if (!localtime_r(&when, &local) || !strftime(text, sizeof text, "%A, %B %d, %Y - %H:%M:%S", &local))
        return "**ERROR**";
    return text;
}

}  // namespace

std::string ZEPH10IRMSend_EditVolume(const std::string& volumeId, const std::string& pattern) {
    const std::vector<std::string> ids = DotParts(volumeId);
    const std::vector<std::string> edits = DotParts(pattern);
    // Only as many parts as the shorter list has are edited and joined by dots: a three-part id
    // with a two-part pattern keeps two edited parts and drops the third.
    const size_t n = ids.size() < edits.size() ? ids.size() : edits.size();
    std::string result;
    for (size_t i = 0; i < n; ++i) {
        if (i) result += '.';
        result += OBQFormat_Edit(ids[i], edits[i]);
    }
    return result;
}

// Update callback for ZEPH10Traversal_UpdateVolume: ORs the requested flag into the flags already
// in the buffer, keeping the others, and reports success.
int ZEPH10IRMSend_MarkRequested(ZEPH10VolumeUpdateBuffer& buffer, void*, OBQProgram*) {
    buffer.setFlags(buffer.flags() | ZEPH10VOL_REQUESTED);
    return 1;
}

// Per-volume callback of the send walk: filters by movement, scanned-out state and destination,
// then picks the list by repository type. Every path returns 1, so a skipped volume never stops
// the walk.
int ZEPH10IRMSend_ConsiderVolume(ZEPH10Traversal& t) {
    ZEPH10IRMSend_Context& c = *t.Context<ZEPH10IRMSend_Context>();
    const ZEPH10VolumeRecord& v = *t.currentVolume;
    OBQProgram* log = t.log;
    const uint32_t f = v.flags();

    const bool moving = (f & ZEPH10VOL_MOVING) != 0;
    // Every bit of the audit-failure mask must be set; with ZEPH10IRMSEND_KEEP_AUDIT_FAILURES in
    // the options an audit failure alone no longer brings the volume in.
    const bool auditFailure = (f & ZEPH10VOL_OFFSITE_AUDIT_FAILED) == ZEPH10VOL_OFFSITE_AUDIT_FAILED &&
                              !(c.flags & ZEPH10IRMSEND_KEEP_AUDIT_FAILURES);
    const bool scannedOut = (f & ZEPH10VOL_SCANNED_OUT) != 0;
    const bool overdue = (f & ZEPH10VOL_OVERDUE) != 0;

    if (log)
        log->Message(OBQ_NORMAL, 0, "Considering Volume(%.*s) for inclusion in request file (Flags=%s)", 10,
                     v.volumeIdField(), OBQFlags_Letters(f));
    if (!moving && !auditFailure && !overdue) {
        if (log) log->Message(OBQ_NORMAL, 0, "Skipping Volume as it is not moving, has not failed audit and is not overdue");
        return 1;
    }
    if ((c.flags & ZEPH10IRMSEND_ONLY_SCANNED_OUT) && !scannedOut) {
        if (log)
            log->Message(OBQ_NORMAL, 0,
                         "Skipping Volume as arguments request exclusion of Volumes that have not been scanned-out");
        return 1;
    }
    if (!Matches(c.destinationFilter, v.targetRepositoryField(), 4)) {
        if (log) log->Message(OBQ_NORMAL, 0, "Skipping Volume as it is moving to %.*s", 4, v.targetRepositoryField());
        return 1;
    }
    // Not const: a volume that is not moving may be forced onto the distribution list below.
    bool targetOffsite = Offsite(t, c, v.targetRepositoryField());
    const bool currentOffsite = Offsite(t, c, v.currentRepositoryField());

    // A volume that is not moving skips the requested check; if it sits onsite, the list follows
    // its target's type as looked up.
    if (!moving) {
        // Here by audit failure or by being overdue.
        if (currentOffsite) {
            if (log)
                log->Message(OBQ_NORMAL, 0, "Volume is not moving, but has audit failure so forcing volume onto distribution list");
            targetOffsite = true;
        }
    } else {
        if (targetOffsite == currentOffsite) {
            if (log) log->Message(OBQ_NORMAL, 0, "Skipping Volume as Repository type matches (i.e. OFFSITE:OFFSITE)");
            return 1;
        }
        // Skipped unless it is overdue and overdue volumes are not excluded, or
        // ZEPH10IRMSEND_INCLUDE_REQUESTED is set.
        if (f & ZEPH10VOL_REQUESTED) {
            if (log)
                log->Message(OBQ_NORMAL, 0, "Volume has already been requested: %s",
                             RequestedTimeText(v.requestedTime()).c_str());
            if (overdue && !(c.flags & ZEPH10IRMSEND_EXCLUDE_OVERDUE)) {
                if (log)
                    log->Message(OBQ_NORMAL, 0, "Volume is overdue and we are not excluding overdue so we will re-request");
            } else if (!(c.flags & ZEPH10IRMSEND_INCLUDE_REQUESTED)) {
                if (log) log->Message(OBQ_NORMAL, 0, "Skipping Volume as it has already been requested");
                return 1;
            }
        }
    }

    ZEPH10IRMSend_Entry entry;
    std::memcpy(entry.volumeId, v.volumeIdField(), sizeof entry.volumeId);
    // With no cache or no record for the volume, the description stays as constructed; at most the
    // field's width is copied, with no terminator added.
    if (ZEPH10AttributeCache* descriptions = t.AttributeControl(0)) {
        const ZEPH10AttributeRecord* a = ZEPH10AttributeCache_FindByVolume(
            *descriptions, t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId),
            t.currentMedia->Field(ZEPH10MediaRecord::kMediaId), v.volumeIdField(), 0);
        if (a) std::memcpy(entry.description, a->valueField(), strnlen(a->valueField(), sizeof entry.description));
    }
    if (!c.editPattern.empty()) {
        const std::string original(v.volumeIdField(), strnlen(v.volumeIdField(), 10));
        const std::string edited = ZEPH10IRMSend_EditVolume(original, c.editPattern);
        if (log) log->Message(OBQ_NORMAL, 0, "Volume converted from %s to %s", original.c_str(), edited.c_str());
        // Zeroing first keeps an edited id shorter than the original from leaving old characters;
        // one longer than 10 is cut to 10.
        std::memset(entry.volumeId, 0, sizeof entry.volumeId);
        std::memcpy(entry.volumeId, edited.data(), edited.size() < 10 ? edited.size() : 10);
    }
    // A volume going offsite is listed by the slot it will take at the target, one coming back by
    // the slot it holds now.
    if (targetOffsite) {
        entry.slot = v.targetSlot();
        c.distribution.push_back(entry);
    } else {
        entry.slot = v.currentSlot();
        c.picking.push_back(entry);
    }

    // Only a volume that goes into the file is marked requested: one whose list is not produced
    // (-P, -D) has not been asked for, and a later run must still ask for it. The mark itself
    // waits until the media's sections are written (ZEPH10IRMSend_WriteMedia).
    const bool written = !(c.flags & (targetOffsite ? ZEPH10IRMSEND_NO_DISTRIBUTION : ZEPH10IRMSEND_NO_PICKING));
    // The mark list keeps the id as the server stores it, not the edited one, so the later update
    // finds the volume; an already requested volume is listed again but not marked again.
    if (!(f & ZEPH10VOL_REQUESTED) && written) {
        ZEPH10IRMSend_VolumeId id;
        std::memcpy(id.data(), v.volumeIdField(), id.size());
        c.toMark.push_back(id);
    }
    return 1;
}
