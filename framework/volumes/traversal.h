// ZEPH10Traversal: the walk over the catalogue of one server connection: every customer, every
// media of each customer, every volume of each media, with the volume filter and the rules of
// the configuration file's "traversal" group applied at each level.
//
// Using it from a program (Send, Sync):
//
//     ZEPH10Traversal t;
//     const int ready = ZEPH10Traversal_Init(t, api);  // api: the logged-on ZEPH10APIControl
//     t.volumeFilterText = "ACME.*.A*";            // parsed at every run; empty = everything
//     t.userContext = &myContext;                  // reach it back with t.Context<MyContext>()
//     t.VolumeSubroutine = [](ZEPH10Traversal& t) { ...; return 1; };   // 0 ends this media
//     if (ready) ZEPH10Traversal_Run(t);           // 0: the configured scan file did not load
//     ZEPH10Traversal_Close(t);
//
// - A sub-routine gets the traversal as its only argument and returns 1 to go on, 0 to end its
//   level (customer sub-routine: the whole walk; media sub-routine: this customer's media;
//   volume sub-routine: this media's volumes).
// - When a request ends the session (server/session_failure.h: the session lost, or the server
//   failing a list, read or change) or a pattern list cannot be read (text/read_failure.h), the
//   walk ends at every level and Run returns 0: the program must not take what it saw for the
//   whole catalogue.
// - To wrap a level, keep the old slot and call it from the new one, e.g. Send's media
//   sub-routine:  auto listVolumes = t.MediaSubroutine;
//                 t.MediaSubroutine = [listVolumes](ZEPH10Traversal& t) { ...; listVolumes(t); ... };
// - During the walk currentCustomer / currentMedia / currentVolume point at the records being
//   visited (valid only inside the call of that level); customerId / mediaId / volumeId hold the
//   effective (possibly translated) identifiers, ZEPH10TRAV_*_TRANSLATED tell which were changed.
// - Caches, attribute controls, the scan-file and "Main-Report" belong to the traversal: use them
//   freely during the walk (AttributeControl(0) exists after Run starts); Close releases them.
// - Changing a volume: ZEPH10Traversal_UpdateVolume(t, callback, argument). The callback
//   receives the update buffer holding the volume as the server has it now, changes what it must
//   and returns nonzero to have it written back; nothing else of the walk's copy is sent. With ZEPH10TRAV_PREVIEW
//   (a preview run) the volume is read and the callback asked as always, but nothing is written.
// - Every operation slot is one the walk goes through, so replacing it changes what happens: the
//   walk calls CheckVolume for every volume and Translate for every "translation_id" /
//   "translation_customer_id" it applies (an emptied slot means the default). Running, closing,
//   a volume's identity, changing a volume and setting up an attribute control are plain
//   functions (ZEPH10Traversal_Run, _Close, _VolumeIdentity, _UpdateVolume,
//   _InitAttributeControl).
#pragma once
#include <libconfig.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "reports/report.h"
#include "server/records/customer.h"
#include "server/records/media.h"
#include "server/records/volume.h"
#include "volumes/attribute_cache.h"
#include "volumes/cluster_cache.h"
#include "volumes/container_cache.h"
#include "volumes/repository_cache.h"
#include "volumes/scan_file.h"
#include "volumes/volume_filter.h"

class OBQProgram;
struct ZEPH10APIControl;

// Flags of the traversal.
enum : uint32_t {
    ZEPH10TRAV_VOLUME_LIST_ARGUMENT = 0x1,   // List-Volume carries flag 0x80 and the volume list argument
    ZEPH10TRAV_IGNORE_VOLUME_PATTERN = 0x2,  // the volume check skips the filter's volume-id pattern
    ZEPH10TRAV_QUIET_CUSTOMERS = 0x4,        // no "Listing Customers" / "Customer List successful"
    ZEPH10TRAV_QUIET_MEDIA = 0x8,            // no "Listing Media" / "Media List successful"
    ZEPH10TRAV_QUIET_VOLUMES = 0x10,         // no "Listing Volumes" / "Volume List successful"
    ZEPH10TRAV_TRACE = 0x20,                 // "traversal.trace": element selection traced on stdout
    ZEPH10TRAV_SCANFILE_LIST = 0x40,         // "traversal.scanfile.list": scan-file statistics at close
    ZEPH10TRAV_CUSTOMER_TRANSLATED = 0x80,   // the effective customer-id was translated
    ZEPH10TRAV_MEDIA_TRANSLATED = 0x100,     // the effective media-id was translated
    ZEPH10TRAV_VOLUME_TRANSLATED = 0x200,    // the effective volume-id was translated
    ZEPH10TRAV_PREVIEW = 0x400,              // program: UpdateVolume reads and decides but sends no Update-Volume
};

// Number of attribute controls a traversal can hold.
constexpr unsigned ZEPH10TRAV_ATTRIBUTE_CONTROLS = 200;

struct ZEPH10Traversal {
    ZEPH10Traversal();
    ~ZEPH10Traversal();
    ZEPH10Traversal(const ZEPH10Traversal&) = delete;
    ZEPH10Traversal& operator=(const ZEPH10Traversal&) = delete;

    // The modify callback of UpdateVolume: the update buffer (volume as just read), the caller's
    // argument and the log; nonzero writes the buffer back.
    using ModifyCallback = std::function<int(ZEPH10VolumeUpdateBuffer& buffer, void* argument, OBQProgram* log)>;
    using Subroutine = std::function<int(ZEPH10Traversal&)>;
    using Hook = std::function<void(ZEPH10Traversal&)>;

    ZEPH10APIControl* api = nullptr;  // the connection all requests go through
    OBQProgram* log = nullptr;        // the API control's log; none = nothing is logged
    ZEPH10VolumeFilter filter;
    uint32_t volumeListArgument = 0;  // OptArgs of List-Volume with ZEPH10TRAV_VOLUME_LIST_ARGUMENT

    // Position of the walk; the records are valid only while their level is being walked.
    const ZEPH10CustomerRecord* currentCustomer = nullptr;
    uint32_t customerCount = 0, customerIndex = 0;
    const ZEPH10MediaRecord* currentMedia = nullptr;
    uint32_t mediaCount = 0, mediaIndex = 0;
    const ZEPH10VolumeRecord* currentVolume = nullptr;
    uint32_t volumeCount = 0, volumeIndex = 0;

    void* userContext = nullptr;  // the program's own state, for its sub-routines
    template <class T>
    T* Context() const {
        return static_cast<T*>(userContext);
    }

    // Elements of the "traversal" configuration selected for the current customer, media, volume.
    config_setting_t* customerElement = nullptr;
    config_setting_t* mediaElement = nullptr;
    config_setting_t* volumeElement = nullptr;

    ZEPH10ClusterCache clusterCache;
    std::array<std::unique_ptr<ZEPH10AttributeCache>, ZEPH10TRAV_ATTRIBUTE_CONTROLS> attributeControls;
    ZEPH10RepositoryCache repositoryCache;
    ZEPH10ContainerCache containerCache;
    OBQReport report;                  // "Main-Report", for programs to fill
    std::string reportName;
    ZEPH10ScanFile scanFile;           // loaded from "traversal.scanfile.file"

    // Effective identifiers (after translation), fixed width, NUL-padded.
    char customerId[4] = {};
    char mediaId[4] = {};
    char volumeId[10] = {};

    std::string dataClusterFilter;  // pattern for the volume's data cluster name; empty = none
    std::string volumeFilterText;   // parsed into filter at each run; empty = select everything
    int lastUpdateResult = 0;       // return code of the last UpdateVolume
    uint32_t flags = 0;             // ZEPH10TRAV_*

    // --- operation slots, in order ---------------------------------------------------------
    // Why slots: programs plug into the walk here (Send replaces the customer, media and volume
    // sub-routines; Sync the media and volume sub-routines, the check of a volume and, while it
    // returns shares, the messages; tests a pre-filter and the translation), and the walk calls
    // every one of them through the record.
    std::function<int(ZEPH10Traversal&, const ZEPH10CustomerRecord&)> CustomerPreFilter;  // none; 0 skips
    Subroutine CustomerSubroutine;  // ZEPH10Traversal_ListMedia
    Hook BeforeMedia;               // "Processing Customer: ..."
    Subroutine MediaSubroutine;     // ZEPH10Traversal_ListVolumes
    Hook BeforeVolumes;             // "Processing Media: ..."
    Subroutine VolumeSubroutine;    // calls VolumeMessage, returns 1
    Hook VolumeMessage;             // "Processing Volume: ..."
    std::function<int(const char* name, config_setting_t* element, char* buffer, size_t width)> Translate;
    Subroutine CheckVolume;                                                   // ZEPH10Traversal_CheckVolume

    // Attribute control `number`, or nullptr when it was not created.
    ZEPH10AttributeCache* AttributeControl(unsigned number) const {
        return number < attributeControls.size() ? attributeControls[number].get() : nullptr;
    }

    // Internal: date-range texts whose interpretation has been logged once already.
    std::set<std::string> loggedRanges;
    // Internal: the customer-level effective customer-id and its translated flag, restored at
    // every media so that one media's translation does not leak into the next.
    char customerLevelId[4] = {};
    bool customerLevelTranslated = false;
};

// Clears the record, binds it to the API control (and its log), sets up caches, scan-file and
// "Main-Report", fills the slots and reads the "traversal" group of the log's configuration.
// Returns 1; 0 when the group names a scan file that cannot be loaded (the record is set up all
// the same, so Close is still called): the program must not walk with it.
int ZEPH10Traversal_Init(ZEPH10Traversal& traversal, ZEPH10APIControl& api);

// The walk: 1 walked; 0 List-Customer failed, no customer sub-routine or the session failed.
int ZEPH10Traversal_Run(ZEPH10Traversal& traversal);
// Releases caches, attribute controls, the scan-file and "Main-Report".
int ZEPH10Traversal_Close(ZEPH10Traversal& traversal);
std::string ZEPH10Traversal_VolumeIdentity(ZEPH10Traversal& traversal);
// Whether the walk cannot go on: its session failed (every later list would come back failed,
// and a failed list must not pass for an empty one), or a pattern list file could not be read
// (the filters no longer select what they say). The request or read that failed told why.
bool ZEPH10Traversal_SessionLost(const ZEPH10Traversal& traversal);
int ZEPH10Traversal_UpdateVolume(ZEPH10Traversal& traversal, const ZEPH10Traversal::ModifyCallback& modify,
                                 void* argument);
int ZEPH10Traversal_InitAttributeControl(ZEPH10Traversal& traversal, unsigned number);

// The slots' defaults.
int ZEPH10Traversal_ListMedia(ZEPH10Traversal& traversal);
int ZEPH10Traversal_ListVolumes(ZEPH10Traversal& traversal);
int ZEPH10Traversal_Translate(const char* name, config_setting_t* element, char* buffer, size_t width);
int ZEPH10Traversal_CheckVolume(ZEPH10Traversal& traversal);

// Element selection over the configuration (also used by the walk). Each returns the first
// element of the list that has at least one criterion and whose criteria all match, or nullptr.
config_setting_t* ZEPH10Traversal_SelectCustomer(ZEPH10Traversal& traversal, const ZEPH10CustomerRecord& customer);
config_setting_t* ZEPH10Traversal_SelectMedia(ZEPH10Traversal& traversal, config_setting_t* customerElement,
                                              const ZEPH10MediaRecord& media);
config_setting_t* ZEPH10Traversal_SelectVolume(ZEPH10Traversal& traversal, config_setting_t* mediaElement,
                                               const ZEPH10VolumeRecord& volume);
