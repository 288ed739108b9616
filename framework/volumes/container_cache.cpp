/*
 * Keeps the server-wide container list, fetched without a key and held in ascending number for
 * binary search. refreshDue gates each fetch: it is set at Init, after a miss and by Destroy, and
 * cleared just before fetching, so a lookup fetches only when nothing was fetched yet or the
 * previous lookup missed.
 */
#include "volumes/container_cache.h"

#include <algorithm>

#include "runtime/program.h"
#include "server/catalogue_client.h"
#include "volumes/cache_records.h"

void ZEPH10ContainerCache_Init(ZEPH10ContainerCache& cache, ZEPH10APIControl* api) {
    ZEPH10CacheCore_Init(cache, api, [](ZEPH10APIControl* control, const uint8_t*, size_t) {
        return ZEPH10Catalogue_ListContainers(control);
    });
    cache.items.clear();
    cache.refreshDue = true;
}

const ZEPH10ContainerRecord* ZEPH10ContainerCache_FindByNumber(ZEPH10ContainerCache& cache, uint32_t number) {
    if (cache.refreshDue) {
        cache.refreshDue = false;
        ZEPH10CacheMessages messages;
        messages.refreshing = [](OBQProgram& log) { log.Message(OBQ_EVENT, 0, "Refreshing Container Cache"); };
        messages.refreshed = "Container Cache refreshed with %u entries";
        // Forced, because an empty key is never counted as loaded and a failure would otherwise
        // block every retry; refreshDue takes over the role of the key test.
        int rc = ZEPH10Cache_Refresh(cache, nullptr, 0, true, messages, [&](const ZEPH10CatalogueReply& reply) {
            zeph10cache::StoreRecords(cache, cache.items, reply);
            // Sorting only when the order is wrong leaves an already ascending reply untouched.
            auto less = [](const ZEPH10ContainerRecord& a, const ZEPH10ContainerRecord& b) { return a.number() < b.number(); };
            if (!std::is_sorted(cache.items.begin(), cache.items.end(), less))
                std::stable_sort(cache.items.begin(), cache.items.end(), less);
        });
        if (rc != 0) {
            // A failed refresh leaves no list at all.
            std::vector<ZEPH10ContainerRecord>().swap(cache.items);
            cache.count = cache.length = 0;
        }
    }
    // An empty list reports the refresh's failure code, or 2 when the last refresh succeeded with
    // no containers, and schedules another fetch for the next lookup.
    if (cache.items.empty()) {
        cache.status = cache.lastResult != 0 ? cache.lastResult : ZEPH10CACHE_UNKNOWN_CUSTOMER;
        cache.refreshDue = true;
        return nullptr;
    }
    auto it = std::lower_bound(cache.items.begin(), cache.items.end(), number,
                               [](const ZEPH10ContainerRecord& r, uint32_t n) { return r.number() < n; });
    if (it != cache.items.end() && it->number() == number) {
        cache.status = ZEPH10CACHE_FOUND;
        return &*it;
    }
    // A miss also schedules a fetch, so a container created since the last fetch is found at the
    // next lookup.
    cache.status = ZEPH10CACHE_UNKNOWN_CUSTOMER;
    cache.refreshDue = true;
    return nullptr;
}

void ZEPH10ContainerCache_Destroy(ZEPH10ContainerCache& cache) {
    std::vector<ZEPH10ContainerRecord>().swap(cache.items);
    ZEPH10CacheCore_Forget(cache);
    cache.refreshDue = true;
}
