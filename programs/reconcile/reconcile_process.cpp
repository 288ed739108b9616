#include "reconcile_process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "customer_cache.h"
#include "server/ordered_lookups.h"
#include "inventory_record.h"
#include "text/clock.h"
#include "text/format.h"
#include "runtime/output_commit.h"
#include "runtime/program.h"
#include "server/api_control.h"
#include "server/catalogue_client.h"
#include "server/session_failure.h"
#include "server/records/request_payloads.h"
#include "server/records/volume_key.h"
#include "volumes/line_text.h"
#include "text/pattern_match.h"
#include "text/read_failure.h"
#include "volumes/volume_identity.h"

namespace {

constexpr const char* kDayFormat = "%A, %B %d, %Y";

// Get-GenericVolume: the media-id under which this customer holds the volume; false when the
// server does not find it (or the request fails: the caller looks at the session).
bool FindMediaOfVolume(ZEPH10APIControl& api, const std::string& customerId, const std::string& volumeId,
                       std::string& mediaId) {
    ZEPH10VolumeKey key;
    if (!ZEPH10Catalogue_GetGenericVolume(&api, ZEPH10GenericVolumeRequest(customerId, volumeId), key).ok()) return false;
    mediaId = key.mediaId();
    return true;
}

// The scan file being written. The first write that fails is told with the system's reason and
// ends the writing: a scan file with a hole must not read as whole.
class ScanFileWriter {
public:
    ScanFileWriter(FILE* output, OBQProgram* log) : output_(output), log_(log) {}

    bool ok() const { return ok_; }

    void Text(const std::string& text) {
        if (ok_ && !OBQOutput_Write(output_, text)) Failed();
    }
    // Flushed and, for a regular file, on the disk.
    void Commit() {
        if (ok_ && !OBQOutput_Commit(output_)) Failed();
    }

private:
    void Failed() {
        const int error = errno;
        ok_ = false;
        if (!log_) return;
        if (output_ == stdout)
            log_->Message(OBQ_ERROR, 0, "Failed to write the Scan-File to standard output: %s", std::strerror(error));
        else
            log_->Message(OBQ_ERROR, 0, "Failed to write the Scan-File: %s", std::strerror(error));
    }

    FILE* output_;
    OBQProgram* log_;
    bool ok_ = true;
};

// One line: the identity left-aligned in 20 columns, then the comment. The identity carries texts
// from the inventory, the map file and the server: no control character gets through.
std::string ScanLine(const std::string& identity, const char* comment) {
    char line[128];
    std::snprintf(line, sizeof line, "%-20s # %s\n", ZEPH10LineText(identity).c_str(), comment);
    return line;
}

std::string CreationTime() {
    time_t now = OBQClock_Now();
    struct tm local {};
    char text[128];
    if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%A, %B %d, %Y - %H:%M:%S", &local) == 0)
        return "unknown time";
    return text;
}

// Whether the inventory places the volume at Iron Mountain, with the reasons in the log.
bool AtIronMountain(OBQProgram* log, const ZEPH10IRMInventoryRecord& record, bool usDates) {
    if (!record.hasOutDate) {
        if (log) log->Message(OBQ_NORMAL, 0, "No Out Date is set so tape is offsite");
        return true;
    }
    time_t out = ZEPH10IRMReconcile_ParseDate(record.outDate, usDates);
    if (log) log->Message(OBQ_NORMAL, 0, "Out Date interpreted as: %s", OBQFormat_Time(out, kDayFormat));
    if (!record.hasInDate) {
        if (log)
            log->Message(OBQ_NORMAL, 0,
                         "No In Date is set, this should not happen, but we will presume tape is at Iron Mountain");
        return true;
    }
    time_t in = ZEPH10IRMReconcile_ParseDate(record.inDate, usDates);
    if (log) log->Message(OBQ_NORMAL, 0, "In Date interpreted as: %s", OBQFormat_Time(in, kDayFormat));
    if (in > out) {
        if (log) log->Message(OBQ_NORMAL, 0, "In Date is after Out Date so the tape is at Iron Mountain");
        return true;
    }
    if (log) log->Message(OBQ_NORMAL, 0, "In Date is before Out Date so the tape is NOT at Iron Mountain");
    return false;
}

const OBQMapItem* MapEntryFor(const OBQMap& customerMap, const std::string& account) {
    const size_t length = std::min<size_t>(account.size(), ZEPH10IRM_ACCOUNT_WIDTH);
    for (const OBQMapItem& item : customerMap.items)
        if (ZEPH10Pattern_Match(item.key.c_str(), account.c_str(), item.key.size(), length)) return &item;
    return nullptr;
}

}  // namespace

std::string ZEPH10IRMReconcile_Identity(const std::string& customerId, const std::string& mediaId,
                                        const std::string& volumeId) {
    // Terminated copies of the fixed-width fields.
    char customer[ZEPH10_CUSTOMER_ID_WIDTH + 1] = {}, media[ZEPH10_MEDIA_ID_WIDTH + 1] = {},
         volume[ZEPH10_VOLUME_ID_WIDTH + 1] = {};
    std::strncpy(customer, customerId.c_str(), ZEPH10_CUSTOMER_ID_WIDTH);
    std::strncpy(media, mediaId.c_str(), ZEPH10_MEDIA_ID_WIDTH);
    std::strncpy(volume, volumeId.c_str(), ZEPH10_VOLUME_ID_WIDTH);
    return ZEPH10Volume_Identity(customer, media, volume);
}

namespace {

// What the run shares with every lookup: read only while the records are resolved.
struct ReconcileShared {
    bool usDates;
    const OBQMap& customerMap;
    const std::string& inclusion;
    const ZEPH10CustomerCache& customers;
};

// One inventory record resolved on one session: the scan-file lines it gives, with the reasons in
// the log. Returns false when the session failed on the way: the text then holds only the lines
// written before the failure, as the serial run leaves them.
bool ResolveRecord(ZEPH10APIControl& api, const ReconcileShared& run, unsigned recordNumber, const std::string& line,
                   std::string& text) {
    OBQProgram* log = api.log;
    const ZEPH10IRMInventoryRecord record = ZEPH10IRMInventory_Cut(line);
    const std::string volumeId = record.volumeSerial.substr(0, ZEPH10_VOLUME_ID_WIDTH);
    if (log)
        log->Message(OBQ_NORMAL, 0, "Processing Record %u. Customer-ID(%s), Media-ID(%s).", recordNumber,
                     record.account.c_str(), record.volumeSerial.c_str());
    const bool included = ZEPH10Pattern_Match(run.inclusion.c_str(), record.account.c_str(), run.inclusion.size(),
                                              record.account.size());
    // An unreadable pattern list stops the run as a failed session does: no footer, the run fails.
    if (OBQReadFailure_Happened()) return false;
    if (!included) {
        if (log)
            log->Message(OBQ_NORMAL, 0, "Skipping record as account does not match inclusion filter: %s",
                         record.account.c_str());
        return true;
    }
    if (!AtIronMountain(log, record, run.usDates)) return true;

    if (const OBQMapItem* entry = MapEntryFor(run.customerMap, record.account)) {
        if (log) log->Message(OBQ_NORMAL, 0, "Found Spoolmark Customer-ID in Map File: %s", entry->value.c_str());
        const std::string customerId = entry->value.substr(0, ZEPH10_CUSTOMER_ID_WIDTH);
        std::string mediaId;
        if (FindMediaOfVolume(api, customerId, volumeId, mediaId))
            text += ScanLine(ZEPH10IRMReconcile_Identity(customerId, mediaId, volumeId), "Volume is OK");
        else if (ZEPH10API_SessionFailed(api))
            return false;
        else
            text += ScanLine(ZEPH10IRMReconcile_Identity(customerId, "", volumeId), "Unable to resolve Media-ID");
        return true;
    }

    if (log)
        log->Message(OBQ_NORMAL, 0, "Spoolmark Customer-ID not in Map File so looking through Customer List to find it");
    const unsigned account = ZEPH10IRMInventory_AccountNumber(record.account);
    if (log) log->Message(OBQ_NORMAL, 0, "Looking for Iron Mountain Account-ID(%u)", account);
    unsigned linesWritten = 0;
    if (account != 0) {
        // Several customers may share one account: each that holds the volume gives a line.
        for (const ZEPH10CustomerRecord& customer : run.customers.items) {
            if (customer.ironMountainAccount() != account) continue;
            const std::string customerId = customer.customerId();
            if (log) {
                log->Message(OBQ_NORMAL, 0, "Found matching Spoolmark Customer-ID(%.*s)",
                             static_cast<int>(ZEPH10_CUSTOMER_ID_WIDTH), customerId.c_str());
                log->Message(OBQ_NORMAL, 0, "Trying to determine the Spoolmark Media-ID");
            }
            std::string mediaId;
            if (!FindMediaOfVolume(api, customerId, volumeId, mediaId)) {
                if (ZEPH10API_SessionFailed(api)) return false;
                continue;
            }
            text += ScanLine(ZEPH10IRMReconcile_Identity(customerId, mediaId, volumeId), "Volume is OK");
            ++linesWritten;
        }
    }
    if (linesWritten == 0) text += ScanLine(volumeId, "Unable to resolve Customer-ID");
    return true;
}

}  // namespace

bool ZEPH10IRMReconcile_Process(unsigned skip, bool usDates, ZEPH10APIControl& api, const OBQMap& customerMap,
                                const std::string& inclusion, FILE* input, FILE* output) {
    return ZEPH10IRMReconcile_Process(skip, usDates, std::vector<ZEPH10APIControl*>{&api}, customerMap, inclusion,
                                      input, output);
}

bool ZEPH10IRMReconcile_Process(unsigned skip, bool usDates, const std::vector<ZEPH10APIControl*>& sessions,
                                const OBQMap& customerMap, const std::string& inclusion, FILE* input, FILE* output) {
    ZEPH10APIControl& api = *sessions.front();
    OBQProgram* log = api.log;
    ZEPH10CustomerCache customers;
    ZEPH10CustomerCache_Init(customers, api);
    customers.Find(customers, "    ");  // loads the list
    // Without the session no customer could be resolved: every line would be a false "Unable to
    // resolve". The request that failed has told why.
    if (ZEPH10API_SessionFailed(api)) return false;

    ScanFileWriter out(output, log);
    out.Text("#\n");
    out.Text(std::string("# This Spoolmark-Scan File was produced by ") + ZEPH10IRM_RECONCILE_NAME + "\n");
    out.Text("# Creation @ " + CreationTime() + "\n");
    out.Text("#\n");

    const ReconcileShared run{usDates, customerMap, inclusion, customers};
    unsigned recordsRead = 0;
    bool sessionFailed = false;
    std::string line;
    if (sessions.size() == 1) {
        while (out.ok() && !sessionFailed && ZEPH10IRMInventory_Read(input, line)) {
            ++recordsRead;
            if (recordsRead <= skip) continue;
            std::string text;
            sessionFailed = !ResolveRecord(api, run, recordsRead, line, text);
            out.Text(text);
        }
    } else {
        // The records are read and their lines written here, in input order; the lookups run on
        // the sessions, a bounded number of records ahead of the writing.
        ZEPH10OrderedLookups lookups(sessions, [&run](ZEPH10APIControl& session, unsigned number,
                                                      const std::string& record, std::string& text) {
            return ResolveRecord(session, run, number, record, text);
        });
        lookups.Run(
            [&](unsigned& number, std::string& record) {
                while (out.ok() && ZEPH10IRMInventory_Read(input, line)) {
                    ++recordsRead;
                    if (recordsRead <= skip) continue;
                    number = recordsRead;
                    record = line;
                    return true;
                }
                return false;
            },
            [&](const std::string& text) {
                out.Text(text);
                return out.ok();
            });
        sessionFailed = lookups.Failed();
    }
    customers.Destroy(customers);

    if (std::ferror(input)) {
        const int error = errno;
        if (log) log->Message(OBQ_ERROR, 0, "Failed to read the Iron Mountain Inventory file: %s", std::strerror(error));
        out.Commit();  // what was resolved so far, without a footer
        return false;
    }
    if (sessionFailed || OBQReadFailure_Happened()) {
        out.Commit();
        return false;
    }
    out.Text("#\n");
    char footer[96];
    std::snprintf(footer, sizeof footer, "# End of Scan-File (%u records produced)\n", recordsRead);
    out.Text(footer);
    out.Text("#\n");
    out.Commit();
    return out.ok();
}
