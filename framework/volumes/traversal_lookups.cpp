// The traversal's lookups in the caches and the scan-file it owns (see traversal_internal.h).
#include "server/records/customer.h"
#include "server/records/media.h"
#include "volumes/traversal.h"
#include "volumes/traversal_internal.h"
#include "volumes/volume_identity.h"

namespace {

// Yields the customer id of the customer the walk stands on, or null outside a customer, so that
// each lookup below fails instead of searching with no key.
const char* CustomerField(const ZEPH10Traversal& t) {
    return t.currentCustomer ? t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId) : nullptr;
}

const char* MediaField(const ZEPH10Traversal& t) {
    return t.currentMedia ? t.currentMedia->Field(ZEPH10MediaRecord::kMediaId) : nullptr;
}

}  // namespace

// Searches for the cluster number only within the current customer; returns false outside a
// customer or when the cache has no such number, and `name` is then left as it was.
bool ZEPH10TraversalLookup_ClusterName(ZEPH10Traversal& t, uint32_t number, std::string& name) {
    const char* customerId = CustomerField(t);
    if (!customerId) return false;
    const ZEPH10DataClusterRecord* cluster = ZEPH10ClusterCache_FindByNumber(t.clusterCache, customerId, number);
    if (!cluster) return false;
    name = cluster->name();
    return true;
}

// Container numbers are looked up without the current customer, so the identity is built from the
// customer, media and volume ids held by the container record itself.
bool ZEPH10TraversalLookup_ContainerIdentity(ZEPH10Traversal& t, uint32_t number, std::string& identity) {
    const ZEPH10ContainerRecord* container = ZEPH10ContainerCache_FindByNumber(t.containerCache, number);
    if (!container) return false;
    identity = ZEPH10Volume_Identity(container->Field(ZEPH10ContainerRecord::kCustomerId),
                                     container->Field(ZEPH10ContainerRecord::kMediaId),
                                     container->Field(ZEPH10ContainerRecord::kVolumeId));
    return true;
}

// Needs attribute control 0 and a current customer and media; a volume with no attribute record
// gives false, and `value` is left unchanged.
bool ZEPH10TraversalLookup_Description(ZEPH10Traversal& t, const ZEPH10VolumeRecord& volume, std::string& value) {
    ZEPH10AttributeCache* control = t.AttributeControl(0);
    const char* customerId = CustomerField(t);
    const char* mediaId = MediaField(t);
    if (!control || !customerId || !mediaId) return false;
    const ZEPH10AttributeRecord* record =
        ZEPH10AttributeCache_FindByVolume(*control, customerId, mediaId, volume.volumeIdField(), 0);
    if (!record) return false;
    value = record->value();
    return true;
}

// Only an answer of exactly 1 from the scan-file search counts as found; outside a media no volume
// is ever in the file.
bool ZEPH10TraversalLookup_InScanFile(ZEPH10Traversal& t, const ZEPH10VolumeRecord& volume) {
    const char* customerId = CustomerField(t);
    const char* mediaId = MediaField(t);
    if (!customerId || !mediaId) return false;
    return ZEPH10ScanFile_Find(t.scanFile, customerId, mediaId, volume.volumeIdField(), 1, nullptr) == 1;
}
