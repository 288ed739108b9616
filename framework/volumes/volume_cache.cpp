#include "volumes/volume_cache.h"

#include <algorithm>
#include <cstring>

#include "runtime/program.h"
#include "server/functions.h"
#include "volumes/cache_records.h"
#include "volumes/pattern_match.h"

using zeph10cache::Padded;

namespace {

bool Marked(const ZEPH10VolumeRecord& r) {
    for (size_t i = 0; i < ZEPH10_VOLUME_ID_WIDTH; ++i)
        if (r.data()[ZEPH10VolumeRecord::kVolumeId + i] != 0xFF) return false;
    return true;
}

// Marks every volume not moving to a repository that matches the filter, then drops them.
void ApplyTargetFilter(ZEPH10VolumeCache& cache) {
    if (cache.targetFilter.empty()) return;
    uint32_t removed = 0;
    for (ZEPH10VolumeRecord& r : cache.items) {
        if (!ZEPH10Pattern_Match(cache.targetFilter.c_str(), r.targetRepositoryField(), cache.targetFilter.size(),
                                 ZEPH10_REPOSITORY_ID_WIDTH)) {
            std::memset(r.data() + ZEPH10VolumeRecord::kVolumeId, 0xFF, ZEPH10_VOLUME_ID_WIDTH);
            ++removed;
        }
    }
    ZEPH10VolumeCache_Compact(cache);
    if (cache.log) cache.log->Message(OBQ_EVENT, 0, "Removed %u items using filter: %s", removed, cache.targetFilter.c_str());
}

}  // namespace

void ZEPH10VolumeCache_Init(ZEPH10VolumeCache& cache, ZEPH10APIControl* api) {
    ZEPH10CacheCore_Init(cache, api, ZEPH10FN_LIST_VOLUME, ZEPH10REQ_LIST);
    cache.items.clear();
    cache.targetFilter.clear();
    cache.forceRefresh = false;
    cache.Find = ZEPH10VolumeCache_Find;
    cache.Refresh = ZEPH10VolumeCache_Refresh;
    cache.Compact = ZEPH10VolumeCache_Compact;
    cache.Destroy = ZEPH10VolumeCache_Destroy;
}

int ZEPH10VolumeCache_Refresh(ZEPH10VolumeCache& cache, const char* customerId, const char* mediaId) {
    if (ZEPH10Cache_EmptyId(customerId)) return cache.status = ZEPH10CACHE_UNKNOWN_CUSTOMER;
    if (ZEPH10Cache_EmptyId(mediaId)) return cache.status = ZEPH10CACHE_UNKNOWN_MEDIA;
    const zeph10cache::CustomerMediaKey ids(customerId, mediaId);
    const auto& customer = ids.customer;
    const auto& media = ids.media;
    const auto& key = ids.key;

    ZEPH10CacheMessages messages;
    messages.refreshing = [&](OBQProgram& log) {
        log.Message(OBQ_EVENT, 0, "Refreshing Volume Cache for %.*s.%.*s", 4, customer.data(), 4, media.data());
    };
    messages.refreshed = "Volume Cache refreshed with %u entries";
    const bool force = cache.forceRefresh;
    cache.forceRefresh = false;
    return ZEPH10Cache_Refresh(cache, key, sizeof key, force, messages, [&](const ZEPH10APIReply& reply) {
        zeph10cache::StoreRecords(cache, cache.items, reply, ZEPH10VolumeRecord::kSize);
        zeph10cache::SortByField(cache.items, ZEPH10VolumeRecord::kVolumeId, ZEPH10_VOLUME_ID_WIDTH);
        ApplyTargetFilter(cache);
    });
}

const ZEPH10VolumeRecord* ZEPH10VolumeCache_Find(ZEPH10VolumeCache& cache, const char* customerId,
                                                 const char* mediaId, const char* volumeId) {
    int rc = ZEPH10VolumeCache_Refresh(cache, customerId, mediaId);
    if (rc != 0) {
        cache.status = rc;
        return nullptr;
    }
    auto id = Padded<ZEPH10_VOLUME_ID_WIDTH>(volumeId);
    const ZEPH10VolumeRecord* found =
        zeph10cache::SearchByField(cache.items, ZEPH10VolumeRecord::kVolumeId, ZEPH10_VOLUME_ID_WIDTH, id.data());
    cache.status = found ? ZEPH10CACHE_FOUND : ZEPH10CACHE_UNKNOWN_VOLUME;
    return found;
}

uint32_t ZEPH10VolumeCache_Compact(ZEPH10VolumeCache& cache) {
    std::stable_sort(cache.items.begin(), cache.items.end(), [](const ZEPH10VolumeRecord& a, const ZEPH10VolumeRecord& b) {
        return std::memcmp(a.data(), b.data(), ZEPH10_VOLUME_ID_WIDTH) < 0;
    });
    auto firstMarked = std::find_if(cache.items.begin(), cache.items.end(), Marked);
    cache.items.erase(firstMarked, cache.items.end());
    cache.count = static_cast<uint32_t>(cache.items.size());
    cache.length = cache.count * ZEPH10VolumeRecord::kSize;
    return cache.count;
}

void ZEPH10VolumeCache_Destroy(ZEPH10VolumeCache& cache) {
    std::vector<ZEPH10VolumeRecord>().swap(cache.items);
    ZEPH10CacheCore_Forget(cache);
}
