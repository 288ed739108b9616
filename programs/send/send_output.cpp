// The transmission file: one picking and one distribution section per customer and media. The
// volumes of a media are marked requested only after its sections have reached the file.
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "reports/report.h"
#include "runtime/output_commit.h"
#include "runtime/program.h"
#include "send_context.h"
#include "server/session_failure.h"
#include "volumes/line_text.h"
#include "text/pattern_match.h"

std::string ZEPH10IRMSend_IronMountainCustomer(const OBQMap& map, const char* customerId, uint32_t account) {
    const size_t idLength = strnlen(customerId, 4);
    for (const OBQMapItem& item : map.items)
        if (ZEPH10Pattern_Match(item.key.c_str(), customerId, item.key.size(), idLength)) return item.value;
    // The whole account number: Iron Mountain accounts go well beyond 65535, and a cut number
    // would name another Iron Mountain customer.
    if (account != 0) return std::to_string(account);
    return std::string(customerId, idLength);
}

namespace {

std::string Slot(int32_t slot) {
    char text[16];
    snprintf(text, sizeof text, "%5.5d", slot);
    return text;
}

std::string HeaderOrFooter(const char* start, char type, const std::string& customer, const std::string& media,
                           const char* end) {
    return std::string(start) + "~" + type + "~" + customer + "~" + media + "~" + end + "\n";
}

}  // namespace

std::string ZEPH10IRMSend_SectionText(char type, const std::string& customer, const char* mediaId,
                                      const std::vector<ZEPH10IRMSend_Entry>& entries, bool csv) {
    const std::string iron = ZEPH10LineText(customer);
    const std::string media = ZEPH10LineText(mediaId, 4);
    std::string text;
    if (!csv) text += HeaderOrFooter("StartHeaderText", type, iron, media, "EndHeaderText");
    for (const ZEPH10IRMSend_Entry& e : entries) {
        const std::string volume = ZEPH10LineText(e.volumeId, sizeof e.volumeId);
        const std::string description = ZEPH10LineText(e.description, sizeof e.description);
        if (csv) {
            OBQReport_AppendCsvField(text, volume);
            text += "," + Slot(e.slot) + ",";
            OBQReport_AppendCsvField(text, description);
        } else {
            char volumeColumn[16];
            snprintf(volumeColumn, sizeof volumeColumn, "%-10s", volume.c_str());
            text += std::string(volumeColumn) + "       " + Slot(e.slot) + " " + description;
        }
        text += '\n';
    }
    if (!csv) text += HeaderOrFooter("StartfooterText", type, iron, media, "EndFooterText");
    return text;
}

int ZEPH10IRMSend_WriteSection(FILE* output, char type, const std::string& customer, const char* mediaId,
                               const std::vector<ZEPH10IRMSend_Entry>& entries, bool csv) {
    return OBQOutput_Write(output, ZEPH10IRMSend_SectionText(type, customer, mediaId, entries, csv));
}

std::string ZEPH10IRMSend_MediaSections(ZEPH10Traversal& t, ZEPH10IRMSend_Context& c, uint32_t& written) {
    // The effective (possibly translated) ids name the customer and media in the file.
    const std::string customer =
        ZEPH10IRMSend_IronMountainCustomer(c.customerMap, t.customerId, t.currentCustomer->ironMountainAccount());
    if (t.log)
        t.log->Message(OBQ_NORMAL, 0, "Mapping Spoolmark Customer(%.*s) to Iron Mountain Customer(%s)", 4,
                       t.customerId, customer.c_str());

    const bool csv = (c.flags & ZEPH10IRMSEND_CSV) != 0;
    std::string text;
    written = 0;
    if (!(c.flags & ZEPH10IRMSEND_NO_PICKING) && !c.picking.empty()) {
        text += ZEPH10IRMSend_SectionText('P', customer, t.mediaId, c.picking, csv);
        written += static_cast<uint32_t>(c.picking.size());
    }
    c.picking.clear();
    if (!(c.flags & ZEPH10IRMSEND_NO_DISTRIBUTION) && !c.distribution.empty()) {
        text += ZEPH10IRMSend_SectionText('D', customer, t.mediaId, c.distribution, csv);
        written += static_cast<uint32_t>(c.distribution.size());
    }
    c.distribution.clear();
    return text;
}

bool ZEPH10IRMSend_WriteSections(ZEPH10IRMSend_Context& c, OBQProgram* log, const std::string& text, uint32_t written) {
    // A media with nothing to write has nothing to commit (and nothing to mark).
    if ((!text.empty() && !OBQOutput_Write(c.output, text)) || (written != 0 && !OBQOutput_Commit(c.output))) {
        const int error = errno;
        if (log) log->Message(OBQ_ERROR, 0, "Failed to write the transmission file: %s", std::strerror(error));
        c.outputFailed = true;
        return false;
    }
    c.total += written;
    return true;
}

bool ZEPH10IRMSend_MarkVolumes(ZEPH10Traversal& t, const std::vector<ZEPH10IRMSend_VolumeId>& volumes) {
    // Now that the file carries them, the newly listed volumes are marked requested. A mark that
    // fails is logged by the update; the volume is then asked for again by the next run, which
    // the log says, so that a second request for it at Iron Mountain is no surprise.
    const ZEPH10VolumeRecord* walking = t.currentVolume;
    bool lost = false;
    ZEPH10VolumeRecord volume;
    t.currentVolume = &volume;
    for (const ZEPH10IRMSend_VolumeId& id : volumes) {
        std::memcpy(volume.data() + ZEPH10VolumeRecord::kVolumeId, id.data(), id.size());
        const int marked = ZEPH10Traversal_UpdateVolume(t, ZEPH10IRMSend_MarkRequested, nullptr);
        if (t.api && ZEPH10API_SessionFailed(*t.api)) {
            lost = true;
            break;
        }
        if (!marked && t.log) {
            const std::string identity = ZEPH10Traversal_VolumeIdentity(t);
            t.log->Message(OBQ_WARNING, 0,
                           "Volume (%s) is in the file but was not marked requested: the next run asks for it again",
                           identity.c_str());
        }
    }
    t.currentVolume = walking;
    return !lost;
}

int ZEPH10IRMSend_WriteMedia(ZEPH10Traversal& t) {
    ZEPH10IRMSend_Context& c = *t.Context<ZEPH10IRMSend_Context>();
    if (c.outputFailed) return 0;
    c.picking.clear();
    c.distribution.clear();
    c.toMark.clear();
    c.picking.reserve(1000);
    c.distribution.reserve(1000);

    if (c.listVolumes) c.listVolumes(t);
    // A media whose walk the session (or an unreadable pattern list) broke off is not written:
    // its lists may be incomplete or built on lookups that failed.
    if (ZEPH10Traversal_SessionLost(t)) return 0;

    uint32_t written = 0;
    const std::string text = ZEPH10IRMSend_MediaSections(t, c, written);
    if (!ZEPH10IRMSend_WriteSections(c, t.log, text, written)) {
        c.toMark.clear();
        return 0;
    }
    ZEPH10IRMSend_MarkVolumes(t, c.toMark);
    c.toMark.clear();
    return 1;
}
