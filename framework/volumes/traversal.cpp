// The walk: List-Customer, then List-Media per customer, then List-Volume per media, with the
// volume filter, the "traversal" configuration and the program's sub-routines at each level.
#include "volumes/traversal.h"

#include <cstring>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/code_tables.h"
#include "server/catalogue_client.h"
#include "server/records/request_payloads.h"
#include "server/session_failure.h"
#include "volumes/traversal_internal.h"
#include "volumes/volume_identity.h"
#include "text/read_failure.h"

namespace {

// With no log, or a log whose configuration did not load, every configuration step of the walk
// (element selection, skips, translation) is left out.
bool ConfigurationLoaded(const ZEPH10Traversal& t) { return t.log && t.log->configurationLoaded; }

// A list as the catalogue client answered it; on a failing return code logs "<what> List Failed: %s"
// and returns none (the client has freed the reply).
ZEPH10APIReplyPtr Listed(ZEPH10Traversal& t, ZEPH10CatalogueReply list, const char* what) {
    // On success the reply is moved out, so the caller owns it and must free it with
    // ZEPH10API_FreeReply.
    if (!list.ok()) {
        if (t.log) {
            char text[ZEPH10_CODE_TEXT_SIZE];
            t.log->Message(OBQ_ERROR, 0, "%s List Failed: %s", what, ZEPH10API_ReturnCodeText(list.code, text));
        }
        return nullptr;
    }
    return std::move(list.reply);
}

void DefaultBeforeMedia(ZEPH10Traversal& t) {
    const ZEPH10CustomerRecord* c = t.currentCustomer;
    if (!t.log || !c) return;
    // The customer id is a fixed 4-byte field, so it is printed with a width, not as a
    // NUL-terminated string.
    t.log->Message(OBQ_NORMAL, 0, "Processing Customer: %.*s-%.*s (%u/%u)", 4, c->Field(ZEPH10CustomerRecord::kCustomerId),
                   static_cast<int>(ZEPH10CustomerRecord::kDescriptionWidth),
                   c->Field(ZEPH10CustomerRecord::kDescription), c->firstCount(), c->secondCount());
}

void DefaultBeforeVolumes(ZEPH10Traversal& t) {
    const ZEPH10MediaRecord* m = t.currentMedia;
    if (!t.log || !m) return;
    t.log->Message(OBQ_NORMAL, 0, "Processing Media: %.*s-%.*s", 4, m->Field(ZEPH10MediaRecord::kMediaId),
                   static_cast<int>(ZEPH10MediaRecord::kDescriptionWidth), m->Field(ZEPH10MediaRecord::kDescription));
}

void DefaultVolumeMessage(ZEPH10Traversal& t) {
    const ZEPH10VolumeRecord* v = t.currentVolume;
    if (!t.log || !v) return;
    t.log->Message(OBQ_NORMAL, 0, "Processing Volume: %.*s", 10, v->volumeIdField());
}

// Always returns 1, so the default never ends a media's volume list.
int DefaultVolumeSubroutine(ZEPH10Traversal& t) {
    if (t.VolumeMessage) t.VolumeMessage(t);
    return 1;
}

// Reads the "traversal" group: trace flag and the traversal scan-file. Returns 0 when the group
// names a scan file that cannot be loaded: volume rules would look volumes up in a scan-file that
// does not hold what the file holds.
int ReadConfiguration(ZEPH10Traversal& t) {
    // Without a configuration the result is 1: there is no trace and no scan file.
    if (!ConfigurationLoaded(t)) return 1;
    config_t* configuration = t.log->configuration;
    int trace = 0;
    // Trace is set only by a boolean setting; a setting of any other type is ignored.
    if (config_setting_t* s = config_lookup(configuration, "traversal.trace");
        s && config_setting_type(s) == CONFIG_TYPE_BOOL) {
        trace = config_setting_get_bool(s);
    }
    if (trace) t.flags |= ZEPH10TRAV_TRACE;
    config_setting_t* scanfile = config_lookup(configuration, "traversal.scanfile");
    // A missing or non-group "scanfile" returns 1, and the list flag is then never set.
    if (!scanfile || !config_setting_is_group(scanfile)) return 1;
    // Starts at 1, so a group with no string "file" member, for example one holding only "list",
    // still succeeds.
    int loaded = 1;
    if (config_setting_t* file = config_setting_get_member(scanfile, "file");
        file && config_setting_type(file) == CONFIG_TYPE_STRING) {
        // The load closes (and so frees) the report it was given, whether it succeeds or not.
        OBQReport* loadReport = OBQReport_Init(nullptr);
        const char* path = config_setting_get_string(file);
        loaded = ZEPH10ScanFile_Load(t.scanFile, t.api, path, loadReport);
        if (!loaded && t.log)
            t.log->Message(OBQ_ERROR, 0, "Scan-File %s named in the configuration could not be loaded", path);
    }
    // The list flag is set whether or not the load worked, so Close still reports the scan file.
    if (config_setting_t* list = config_setting_get_member(scanfile, "list");
        list && config_setting_type(list) == CONFIG_TYPE_BOOL && config_setting_get_bool(list)) {
        t.flags |= ZEPH10TRAV_SCANFILE_LIST;
    }
    return loaded;
}

}  // namespace

ZEPH10Traversal::ZEPH10Traversal() = default;

ZEPH10Traversal::~ZEPH10Traversal() = default;

// Puts every walk field back to its start value, then installs the default slots, caches, scan
// file and report; the return value comes only from ReadConfiguration.
int ZEPH10Traversal_Init(ZEPH10Traversal& t, ZEPH10APIControl& api) {
    // Clear the record.
    t.api = &api;
    t.log = api.log;
    t.filter = ZEPH10VolumeFilter();
    t.volumeListArgument = 0;
    t.currentCustomer = nullptr;
    t.currentMedia = nullptr;
    t.currentVolume = nullptr;
    t.customerCount = t.customerIndex = t.mediaCount = t.mediaIndex = t.volumeCount = t.volumeIndex = 0;
    t.userContext = nullptr;
    t.customerElement = t.mediaElement = t.volumeElement = nullptr;
    for (auto& control : t.attributeControls) control.reset();
    std::memset(t.customerId, 0, sizeof t.customerId);
    std::memset(t.mediaId, 0, sizeof t.mediaId);
    std::memset(t.volumeId, 0, sizeof t.volumeId);
    t.dataClusterFilter.clear();
    t.volumeFilterText.clear();
    t.lastUpdateResult = 0;
    t.flags = 0;
    t.loggedRanges.clear();

    // Operation slots.
    t.CustomerPreFilter = nullptr;
    // The default chain is: CustomerSubroutine lists media, MediaSubroutine lists volumes, and
    // VolumeSubroutine only logs.
    t.CustomerSubroutine = ZEPH10Traversal_ListMedia;
    t.BeforeMedia = DefaultBeforeMedia;
    t.MediaSubroutine = ZEPH10Traversal_ListVolumes;
    t.BeforeVolumes = DefaultBeforeVolumes;
    t.VolumeSubroutine = DefaultVolumeSubroutine;
    t.VolumeMessage = DefaultVolumeMessage;
    t.Translate = ZEPH10Traversal_Translate;
    t.CheckVolume = ZEPH10Traversal_CheckVolume;

    // Caches, scan-file and report.
    ZEPH10ClusterCache_Init(t.clusterCache, &api);
    ZEPH10RepositoryCache_Init(t.repositoryCache, &api);
    ZEPH10ContainerCache_Init(t.containerCache, &api);
    // The scan file is set up before the configuration is read, because loading
    // "traversal.scanfile.file" fills this scan file.
    ZEPH10ScanFile_Init(t.scanFile, t.log, "Scan-File Load Report");
    OBQReport_Init(&t.report);
    t.reportName = "Main-Report";

    return ReadConfiguration(t);
}

int ZEPH10Traversal_Run(ZEPH10Traversal& t) {
    if (!t.CustomerSubroutine) {
        if (t.log) t.log->Message(OBQ_WARNING, 0, "No Customer Sub-routine passed");
        return 0;
    }
    // Attribute control 0 is created here, so it exists for every sub-routine; it is created only
    // once across runs.
    ZEPH10Traversal_InitAttributeControl(t, 0);
    // The filter is parsed again at each run; empty text leaves the filter as Init reset it.
    if (!t.volumeFilterText.empty()) ZEPH10VolumeFilter_Parse(t.filter, t.volumeFilterText.c_str(), t.log);

    const bool quiet = (t.flags & ZEPH10TRAV_QUIET_CUSTOMERS) != 0;
    if (!quiet && t.log) t.log->Message(OBQ_NORMAL, 0, "Listing Customers");
    ZEPH10CatalogueReply list = ZEPH10Catalogue_ListCustomers(t.api);
    // The records are taken before the list is moved into Listed, which takes its reply.
    const ZEPH10ListRecords records = list.records;
    ZEPH10APIReplyPtr reply = Listed(t, std::move(list), "Customer");
    if (!reply) return 0;
    if (!quiet && t.log)
        t.log->Message(OBQ_NORMAL, 0, "Customer List successful: Customers(%u) Excluded(%u)", reply->returned,
                       reply->excluded);

    t.customerCount = static_cast<uint32_t>(records.count());
    // The session is checked before every customer, so a failure in one customer's sub-routines
    // stops the walk at the next one.
    for (size_t i = 0; i < records.count() && !ZEPH10Traversal_SessionLost(t); ++i) {
        t.customerIndex = static_cast<uint32_t>(i);
        const ZEPH10CustomerRecord customer = records.decode<ZEPH10CustomerRecord>(i);
        // A customer can be dropped in this order: not listed, pre-filter returns 0, filter's
        // customer pattern, and then the element's skip.
        if (customer.notListed()) continue;
        if (t.CustomerPreFilter && !t.CustomerPreFilter(t, customer)) continue;
        if (!ZEPH10VolumeFilter_MatchCustomer(t.filter, customer.Field(ZEPH10CustomerRecord::kCustomerId))) continue;

        // This points at the loop-local copy, which lives only for this iteration; that is why it
        // is reset to nullptr after the loop.
        t.currentCustomer = &customer;
        t.currentMedia = nullptr;
        t.currentVolume = nullptr;
        // The media and volume ids are cleared so nothing from the previous customer's walk is
        // left in them.
        std::memset(t.customerId, 0, sizeof t.customerId);
        std::memset(t.mediaId, 0, sizeof t.mediaId);
        std::memset(t.volumeId, 0, sizeof t.volumeId);
        std::memcpy(t.customerId, customer.Field(ZEPH10CustomerRecord::kCustomerId), sizeof t.customerId);
        t.flags &= ~ZEPH10TRAV_CUSTOMER_TRANSLATED;
        t.customerElement = t.mediaElement = t.volumeElement = nullptr;
        if (ConfigurationLoaded(t)) {
            config_setting_t* element = ZEPH10Traversal_SelectCustomer(t, customer);
            t.customerElement = element;
            if (ZEPH10Traversal_ElementSkips(element)) continue;
            // The untranslated id is kept only for the translation log line.
            char before[sizeof t.customerId];
            std::memcpy(before, t.customerId, sizeof before);
            if (element && ZEPH10Traversal_CallTranslate(t, "translation_id", element, t.customerId, sizeof t.customerId)) {
                t.flags |= ZEPH10TRAV_CUSTOMER_TRANSLATED;
                ZEPH10Traversal_LogTranslation(t, "Customer-ID", before, t.customerId, 4);
            }
        }
        // The customer-level id and flag are saved after translation, so ListMedia can restore
        // them at each media.
        std::memcpy(t.customerLevelId, t.customerId, sizeof t.customerLevelId);
        t.customerLevelTranslated = (t.flags & ZEPH10TRAV_CUSTOMER_TRANSLATED) != 0;

        // A 0 here ends the whole walk; the warning is logged only when the stop came from the
        // sub-routine and not from a lost session.
        if (!t.CustomerSubroutine || !t.CustomerSubroutine(t)) {
            if (ZEPH10Traversal_SessionLost(t)) break;
            if (t.log) t.log->Message(OBQ_WARNING, 0, "Exiting Customer List on request from sub-routine");
            break;
        }
    }
    t.currentCustomer = nullptr;
    t.currentMedia = nullptr;
    t.currentVolume = nullptr;
    t.customerElement = t.mediaElement = t.volumeElement = nullptr;
    ZEPH10API_FreeReply(reply);
    // Even when every customer was walked, a session lost at the end makes the result 0.
    return ZEPH10Traversal_SessionLost(t) ? 0 : 1;
}

int ZEPH10Traversal_ListMedia(ZEPH10Traversal& t) {
    // BeforeMedia runs even when there is no media sub-routine; missing pieces return 1, so Run
    // goes on to the next customer.
    if (t.BeforeMedia) t.BeforeMedia(t);
    if (!t.MediaSubroutine || !t.currentCustomer) return 1;
    const bool quiet = (t.flags & ZEPH10TRAV_QUIET_MEDIA) != 0;
    if (!quiet && t.log) t.log->Message(OBQ_NORMAL, 0, "Listing Media");
    const ZEPH10CustomerRecord& customer = *t.currentCustomer;
    // The listing key comes from the record's own id, not from the translated customerId, so
    // translation changes only what sub-routines see.
    ZEPH10CustomerKey key(customer.customerId());
    ZEPH10CatalogueReply list = ZEPH10Catalogue_ListMedia(t.api, key);
    const ZEPH10ListRecords records = list.records;
    ZEPH10APIReplyPtr reply = Listed(t, std::move(list), "Media");
    if (!reply) return 0;
    if (!quiet && t.log)
        t.log->Message(OBQ_NORMAL, 0, "Media List successful: Media(%u) Excluded(%u)", reply->returned, reply->excluded);

    t.mediaCount = static_cast<uint32_t>(records.count());
    for (size_t i = 0; i < records.count() && !ZEPH10Traversal_SessionLost(t); ++i) {
        t.mediaIndex = static_cast<uint32_t>(i);
        const ZEPH10MediaRecord media = records.decode<ZEPH10MediaRecord>(i);
        if (!ZEPH10VolumeFilter_MatchMedia(t.filter, media.Field(ZEPH10MediaRecord::kMediaId))) continue;

        t.currentMedia = &media;
        t.currentVolume = nullptr;
        // Every media starts from the customer's own effective id: a customer translation made by
        // one media's element applies to that media only.
        std::memcpy(t.customerId, t.customerLevelId, sizeof t.customerId);
        if (t.customerLevelTranslated)
            t.flags |= ZEPH10TRAV_CUSTOMER_TRANSLATED;
        else
            t.flags &= ~ZEPH10TRAV_CUSTOMER_TRANSLATED;
        std::memcpy(t.mediaId, media.Field(ZEPH10MediaRecord::kMediaId), sizeof t.mediaId);
        std::memset(t.volumeId, 0, sizeof t.volumeId);
        t.flags &= ~ZEPH10TRAV_MEDIA_TRANSLATED;
        t.mediaElement = t.volumeElement = nullptr;
        if (ConfigurationLoaded(t)) {
            // The media element is searched only within the selected customer element.
            config_setting_t* element = ZEPH10Traversal_SelectMedia(t, t.customerElement, media);
            t.mediaElement = element;
            if (ZEPH10Traversal_ElementSkips(element)) continue;
            if (element) {
                char before[4];
                std::memcpy(before, t.mediaId, sizeof before);
                if (ZEPH10Traversal_CallTranslate(t, "translation_id", element, t.mediaId, sizeof t.mediaId)) {
                    t.flags |= ZEPH10TRAV_MEDIA_TRANSLATED;
                    ZEPH10Traversal_LogTranslation(t, "Media-ID", before, t.mediaId, 4);
                }
                // A media element may also translate the customer id, and this applies only to
                // this media because the id is restored at the next one.
                std::memcpy(before, t.customerId, sizeof before);
                if (ZEPH10Traversal_CallTranslate(t, "translation_customer_id", element, t.customerId, sizeof t.customerId)) {
                    t.flags |= ZEPH10TRAV_CUSTOMER_TRANSLATED;
                    ZEPH10Traversal_LogTranslation(t, "Customer-ID", before, t.customerId, 4);
                }
            }
        }
        // A 0 here ends only this customer's media: the function then returns 1 unless the session
        // was lost, so Run goes on with the next customer.
        if (!t.MediaSubroutine || !t.MediaSubroutine(t)) {
            if (ZEPH10Traversal_SessionLost(t)) break;
            if (t.log) t.log->Message(OBQ_WARNING, 0, "Exiting Media List on request from sub-routine");
            break;
        }
    }
    t.currentMedia = nullptr;
    t.currentVolume = nullptr;
    // The customer element is left in place, since Run still uses it for this customer.
    t.mediaElement = t.volumeElement = nullptr;
    ZEPH10API_FreeReply(reply);
    return ZEPH10Traversal_SessionLost(t) ? 0 : 1;
}

int ZEPH10Traversal_ListVolumes(ZEPH10Traversal& t) {
    if (t.BeforeVolumes) t.BeforeVolumes(t);
    if (!t.VolumeSubroutine || !t.currentCustomer || !t.currentMedia) return 1;
    const bool quiet = (t.flags & ZEPH10TRAV_QUIET_VOLUMES) != 0;
    if (!quiet && t.log) t.log->Message(OBQ_NORMAL, 0, "Listing Volumes");
    // As with media, the listing uses the record ids, not the translated ones.
    ZEPH10CustomerMediaKey key(t.currentCustomer->customerId(), t.currentMedia->mediaId());
    // The volume list argument is sent only when ZEPH10TRAV_VOLUME_LIST_ARGUMENT is set.
    ZEPH10CatalogueReply list = ZEPH10Catalogue_ListVolumes(t.api, key, (t.flags & ZEPH10TRAV_VOLUME_LIST_ARGUMENT) != 0,
                                                            t.volumeListArgument);
    const ZEPH10ListRecords records = list.records;
    ZEPH10APIReplyPtr reply = Listed(t, std::move(list), "Volume");
    if (!reply) return 0;
    if (!quiet && t.log)
        t.log->Message(OBQ_NORMAL, 0, "Volume List successful: Volumes(%u) Excluded(%u)", reply->returned,
                       reply->excluded);

    t.volumeCount = static_cast<uint32_t>(records.count());
    // A single record is decoded again for each volume, so currentVolume points at the same object
    // throughout and is valid only until the next decode.
    ZEPH10VolumeRecord volume;
    for (size_t i = 0; i < records.count() && !ZEPH10Traversal_SessionLost(t); ++i) {
        t.volumeIndex = static_cast<uint32_t>(i);
        volume.Decode(records.at(i), records.recordSize());
        t.currentVolume = &volume;
        // A 0 from the check skips this volume without ending the list.
        if (!ZEPH10Traversal_CallCheckVolume(t)) continue;
        // A 0 ends only this media's volumes; the function returns 1, so ListMedia goes on with
        // the next media.
        if (!t.VolumeSubroutine || !t.VolumeSubroutine(t)) {
            if (ZEPH10Traversal_SessionLost(t)) break;
            if (t.log) t.log->Message(OBQ_WARNING, 0, "Exiting Volume List on request from sub-routine");
            break;
        }
    }
    t.currentVolume = nullptr;
    t.volumeElement = nullptr;
    ZEPH10API_FreeReply(reply);
    return ZEPH10Traversal_SessionLost(t) ? 0 : 1;
}

bool ZEPH10Traversal_SessionLost(const ZEPH10Traversal& t) {
    // Two independent causes end the walk: this connection's session failure or a read failure
    // recorded anywhere.
    return (t.api && ZEPH10API_SessionFailed(*t.api)) || OBQReadFailure_Happened();
}

std::string ZEPH10Traversal_VolumeIdentity(ZEPH10Traversal& t) {
    // Outside the volume level this returns an empty string; inside it the identity is built from
    // the listed record fields, not the translated ids.
    if (!t.currentVolume || !t.currentCustomer || !t.currentMedia) return std::string();
    return ZEPH10Volume_Identity(t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId),
                                 t.currentMedia->Field(ZEPH10MediaRecord::kMediaId), t.currentVolume->volumeIdField());
}

int ZEPH10Traversal_InitAttributeControl(ZEPH10Traversal& t, unsigned number) {
    // Returns -1 for an index out of range (for example 200, with 200 controls) or a failed
    // allocation, 0 if the control already exists, and 1 when it creates one.
    if (number >= t.attributeControls.size()) return -1;
    if (t.attributeControls[number]) return 0;
    // Uses nothrow, so a failed allocation returns -1 instead of throwing.
    std::unique_ptr<ZEPH10AttributeCache> control(new (std::nothrow) ZEPH10AttributeCache);
    if (!control) return -1;
    if (t.api && t.api->log)
        t.api->log->Message(OBQ_EVENT, 0, "Initializaing Attribute Control: Index[%u]", number);
    ZEPH10AttributeCache_Init(*control, t.api);
    control->number = number;
    t.attributeControls[number] = std::move(control);
    return 1;
}

int ZEPH10Traversal_Close(ZEPH10Traversal& t) {
    ZEPH10RepositoryCache_Destroy(t.repositoryCache);
    ZEPH10ContainerCache_Destroy(t.containerCache);
    ZEPH10ClusterCache_Destroy(t.clusterCache);
    // Each existing control is destroyed and then released; empty slots only reset.
    for (auto& control : t.attributeControls) {
        if (control) ZEPH10AttributeCache_Destroy(*control);
        control.reset();
    }
    t.report.Close();
    // The scan file is reported before Destroy, because the report reads its contents; Close
    // itself always returns 0.
    if (t.flags & ZEPH10TRAV_SCANFILE_LIST)
        ZEPH10ScanFile_Report(t.scanFile, t.log, "Traversal Scan-File", 0, 1);
    t.scanFile.Destroy(t.scanFile);
    return 0;
}
