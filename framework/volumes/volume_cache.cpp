/*
 * Caches the volume list of one customer and media at a time; it is fetched with the list-volumes
 * request through ZEPH10Cache_Refresh, sorted by volume id and filtered by target repository.
 * Moving to another key parks the held list in keptLists, so going back costs no request. A key
 * whose request failed is stored in failedKeys and is answered with its code until a forced
 * refresh. Volumes reported through VolumeChanged are marked in changedVolumes; the next Find of
 * such a volume reads it again and patches the held list, and a fresh read of the list clears all
 * its marks.
 */
#include "volumes/volume_cache.h"

#include <algorithm>
#include <cstring>

#include "runtime/program.h"
#include "server/catalogue_client.h"
#include "text/pattern_match.h"
#include "volumes/cache_records.h"
#include "volumes/volume_read_update.h"

using zeph10cache::Padded;

namespace {

// A volume id made only of 0xFF bytes is the mark that ApplyTargetFilter gives to records to drop.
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
            // Records are marked during the loop rather than erased, and ZEPH10VolumeCache_Compact
            // removes them afterwards.
            std::memset(r.data() + ZEPH10VolumeRecord::kVolumeId, 0xFF, ZEPH10_VOLUME_ID_WIDTH);
            ++removed;
        }
    }
    ZEPH10VolumeCache_Compact(cache);
    if (cache.log) cache.log->Message(OBQ_EVENT, 0, "Removed %u items using filter: %s", removed, cache.targetFilter.c_str());
}

bool PassesTargetFilter(const ZEPH10VolumeCache& cache, const ZEPH10VolumeRecord& r) {
    return cache.targetFilter.empty() || ZEPH10Pattern_Match(cache.targetFilter.c_str(), r.targetRepositoryField(),
                                                             cache.targetFilter.size(), ZEPH10_REPOSITORY_ID_WIDTH);
}

// Keeps count and length in step with items; for example, 3 records give a length of 3 * kSize.
void SetCounts(ZEPH10VolumeCache& cache) {
    cache.count = static_cast<uint32_t>(cache.items.size());
    cache.elementSize = ZEPH10VolumeRecord::kSize;
    cache.length = cache.count * ZEPH10VolumeRecord::kSize;
}

// Parks the list held among the kept ones and holds the kept list of key instead; no request.
void HoldKeptList(ZEPH10VolumeCache& cache, std::map<std::string, std::vector<ZEPH10VolumeRecord>>::iterator kept) {
    // The list held now is parked under its own key before the kept one is swapped in, so no list
    // is lost; requestedKey follows, so the failed-key check in Refresh compares against the list
    // now held.
    if (!cache.loadedKey.empty())
        cache.keptLists[std::string(cache.loadedKey.begin(), cache.loadedKey.end())].swap(cache.items);
    cache.items.swap(kept->second);
    cache.loadedKey.assign(kept->first.begin(), kept->first.end());
    cache.requestedKey = cache.loadedKey;
    cache.keptLists.erase(kept);
    cache.lastResult = 0;
    SetCounts(cache);
}

// A freshly read list knows every change made before it.
void ForgetChangesOf(ZEPH10VolumeCache& cache, const std::string& listKey) {
    // Every changed-volume key starts with its list key, so a lower_bound followed by a prefix
    // scan finds exactly that list's marks.
    auto it = cache.changedVolumes.lower_bound(listKey);
    while (it != cache.changedVolumes.end() && it->compare(0, listKey.size(), listKey) == 0)
        it = cache.changedVolumes.erase(it);
}

std::string VolumeKeyText(const zeph10cache::CustomerMediaKey& ids, const std::array<char, ZEPH10_VOLUME_ID_WIDTH>& id) {
    return std::string(ids.key, sizeof ids.key) + std::string(id.data(), id.size());
}

// Reads a volume marked as changed again and brings the list held in line with what the server
// now holds; the record, or none when the server no longer has it (or it no longer passes the
// target filter). A failed read keeps the mark and finds nothing, with the read's return code.
const ZEPH10VolumeRecord* ReadAgain(ZEPH10VolumeCache& cache, const zeph10cache::CustomerMediaKey& ids,
                                    const std::array<char, ZEPH10_VOLUME_ID_WIDTH>& id, const std::string& volumeKey) {
    ZEPH10VolumeBody body;
    // With no API control, the read fails as if the connection had failed, and the mark is kept.
    const int rc = cache.api ? ZEPH10Volume_Read(*cache.api, ids.customer.data(), ids.media.data(), id.data(), body)
                             : int(ZEPH10API_RC_CONNECT_FAILED);
    if (rc != 0 && rc != ZEPH10CACHE_UNKNOWN_VOLUME) {
        cache.status = rc;
        return nullptr;
    }
    // The mark is cleared both when the volume is found and when the server reports it unknown.
    cache.changedVolumes.erase(volumeKey);
    // The binary search relies on items being sorted by volume id, as Refresh leaves them.
    auto at = std::lower_bound(cache.items.begin(), cache.items.end(), id,
                               [](const ZEPH10VolumeRecord& r, const std::array<char, ZEPH10_VOLUME_ID_WIDTH>& k) {
                                   return std::memcmp(r.data() + ZEPH10VolumeRecord::kVolumeId, k.data(), k.size()) < 0;
                               });
    const bool listed = at != cache.items.end() &&
                        std::memcmp(at->data() + ZEPH10VolumeRecord::kVolumeId, id.data(), id.size()) == 0;
    ZEPH10VolumeRecord record;
    std::memcpy(record.data() + ZEPH10VolumeRecord::kVolumeId, id.data(), id.size());
    record.setBody(body);
    // A volume the server no longer has, or one that fails the filter, is removed from the held
    // list.
    const bool keep = rc == 0 && PassesTargetFilter(cache, record);
    if (!keep) {
        if (listed) cache.items.erase(at);
        SetCounts(cache);
        cache.status = ZEPH10CACHE_UNKNOWN_VOLUME;
        return nullptr;
    }
    // The record is replaced in place or inserted at its sorted position, so later searches stay
    // valid.
    if (listed) *at = record;
    else at = cache.items.insert(at, record);
    SetCounts(cache);
    cache.status = ZEPH10CACHE_FOUND;
    return &*at;
}

}  // namespace

void ZEPH10VolumeCache_Init(ZEPH10VolumeCache& cache, ZEPH10APIControl* api) {
    // The fetch callback decodes the cache key back into the customer and media of the list
    // request.
    ZEPH10CacheCore_Init(cache, api, [](ZEPH10APIControl* control, const uint8_t* key, size_t length) {
        ZEPH10CustomerMediaKey record;
        record.Decode(key, length);
        return ZEPH10Catalogue_ListVolumes(control, record);
    });
    cache.items.clear();
    cache.targetFilter.clear();
    cache.forceRefresh = false;
    cache.keptLists.clear();
    cache.failedKeys.clear();
    cache.changedVolumes.clear();
    cache.Destroy = ZEPH10VolumeCache_Destroy;
}

int ZEPH10VolumeCache_Refresh(ZEPH10VolumeCache& cache, const char* customerId, const char* mediaId) {
    // An empty customer or media id fails at once, with no request.
    if (ZEPH10Cache_EmptyId(customerId)) return cache.status = ZEPH10CACHE_UNKNOWN_CUSTOMER;
    if (ZEPH10Cache_EmptyId(mediaId)) return cache.status = ZEPH10CACHE_UNKNOWN_MEDIA;
    const zeph10cache::CustomerMediaKey ids(customerId, mediaId);
    const auto& customer = ids.customer;
    const auto& media = ids.media;
    const auto& key = ids.key;

    ZEPH10CacheMessages messages;
    messages.refreshing = [&](OBQProgram& log) {
        // Only the first 4 characters of each padded id are printed.
        log.Message(OBQ_EVENT, 0, "Refreshing Volume Cache for %.*s.%.*s", 4, customer.data(), 4, media.data());
    };
    messages.refreshed = "Volume Cache refreshed with %u entries";
    // A forced refresh applies once: the flag is cleared before the request, whatever its outcome.
    const bool force = cache.forceRefresh;
    cache.forceRefresh = false;
    const std::string listKey(key, sizeof key);
    if (!force) {
        if (cache.Holds(key, sizeof key)) return 0;
        auto kept = cache.keptLists.find(listKey);
        if (kept != cache.keptLists.end()) {
            HoldKeptList(cache, kept);
            return 0;
        }
        // A list whose read failed is not asked for again.
        auto failed = cache.failedKeys.find(listKey);
        // The stored code is returned, and no request is sent.
        if (failed != cache.failedKeys.end()) return failed->second;
    }
    const std::string previousKey(cache.loadedKey.begin(), cache.loadedKey.end());
    const int rc = ZEPH10Cache_Refresh(cache, key, sizeof key, force, messages, [&](const ZEPH10CatalogueReply& reply) {
        // The list held so far is parked before the reply fills items, unless the same key is
        // being read again.
        if (!previousKey.empty() && previousKey != listKey) cache.keptLists[previousKey].swap(cache.items);
        cache.keptLists.erase(listKey);
        cache.failedKeys.erase(listKey);
        // The fresh reply already reflects any volume marked as changed for this list.
        ForgetChangesOf(cache, listKey);
        zeph10cache::StoreRecords(cache, cache.items, reply);
        // Sorting comes before the filter, so that Find and ReadAgain can search by volume id.
        zeph10cache::SortByField(cache.items, ZEPH10VolumeRecord::kVolumeId, ZEPH10_VOLUME_ID_WIDTH);
        ApplyTargetFilter(cache);
    });
    // Only a request that was sent and failed marks the key (a failed session sends nothing).
    if (rc != 0 && std::string(cache.requestedKey.begin(), cache.requestedKey.end()) == listKey)
        cache.failedKeys[listKey] = rc;
    return rc;
}

const ZEPH10VolumeRecord* ZEPH10VolumeCache_Find(ZEPH10VolumeCache& cache, const char* customerId,
                                                 const char* mediaId, const char* volumeId) {
    // Every Find refreshes first, which may switch the held list; a failure sets status and finds
    // nothing.
    int rc = ZEPH10VolumeCache_Refresh(cache, customerId, mediaId);
    if (rc != 0) {
        cache.status = rc;
        return nullptr;
    }
    auto id = Padded<ZEPH10_VOLUME_ID_WIDTH>(volumeId);
    if (!cache.changedVolumes.empty()) {
        const zeph10cache::CustomerMediaKey ids(customerId, mediaId);
        const std::string volumeKey = VolumeKeyText(ids, id);
        // A marked volume is always read again from the server rather than taken from the list.
        if (cache.changedVolumes.count(volumeKey)) return ReadAgain(cache, ids, id, volumeKey);
    }
    const ZEPH10VolumeRecord* found =
        zeph10cache::SearchByField(cache.items, ZEPH10VolumeRecord::kVolumeId, ZEPH10_VOLUME_ID_WIDTH, id.data());
    cache.status = found ? ZEPH10CACHE_FOUND : ZEPH10CACHE_UNKNOWN_VOLUME;
    return found;
}

// Removes the marked records by sorting them and then cutting from the first marked record to the
// end; it returns the new count.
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
    // Swapping with an empty vector frees the storage itself, not just the elements.
    std::vector<ZEPH10VolumeRecord>().swap(cache.items);
    cache.keptLists.clear();
    cache.failedKeys.clear();
    cache.changedVolumes.clear();
    ZEPH10CacheCore_Forget(cache);
}

// Only marks the volume: no request is sent until Find asks for that volume.
void ZEPH10VolumeCache_VolumeChanged(ZEPH10VolumeCache& cache, const char* customerId, const char* mediaId,
                                     const char* volumeId) {
    const zeph10cache::CustomerMediaKey ids(customerId, mediaId);
    cache.changedVolumes.insert(VolumeKeyText(ids, Padded<ZEPH10_VOLUME_ID_WIDTH>(volumeId)));
}
