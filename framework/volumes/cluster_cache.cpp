/*
 * Keeps one customer's data-cluster list, fetched through the shared refresh with the customer-id
 * padded to 4 bytes as its key, and sorted by normalised name so that name lookups can
 * binary-search. Number lookups scan the list instead. Every lookup refreshes first, which fetches
 * only when the customer changes, and leaves its outcome in status.
 */
#include "volumes/cluster_cache.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "runtime/program.h"
#include "server/catalogue_client.h"
#include "volumes/cache_records.h"

using zeph10cache::Padded;

// Reads at most width bytes, stopping at the first NUL; for example "Off site-A" gives
// "OFF_SITE_A", with letters upper-cased by std::toupper.
std::string ZEPH10ClusterCache_NormaliseName(const char* name, size_t width) {
    std::string out;
    for (size_t i = 0; name && i < width && name[i]; ++i) {
        char c = name[i];
        out += (c == ' ' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

namespace {

// Normalises the whole name string again on every call, so each comparison in sorting and
// searching builds two new strings.
std::string NormalisedName(const ZEPH10DataClusterRecord& r) {
    std::string name = r.name();
    return ZEPH10ClusterCache_NormaliseName(name.c_str(), name.size());
}

// 0 when the list of the customer is held; otherwise the lookup finds nothing.
int Refresh(ZEPH10ClusterCache& cache, const char* customerId) {
    // An empty customer-id sends nothing and sets status 2, unknown customer.
    if (ZEPH10Cache_EmptyId(customerId)) return cache.status = ZEPH10CACHE_UNKNOWN_CUSTOMER;
    auto customer = Padded<4>(customerId);
    ZEPH10CacheMessages messages;
    messages.refreshing = [&](OBQProgram& log) {
        log.Message(OBQ_EVENT, 0, "Refreshing Data Cluster Cache for %.*s", 4, customer.data());
    };
    messages.refreshed = "Cluster Cache refreshed with %u entries";
    // The key is the 4 padded bytes, so "AB" and a field holding "AB" followed by two NULs are the
    // same customer.
    int rc = ZEPH10Cache_Refresh(cache, customer.data(), 4, false, messages, [&](const ZEPH10CatalogueReply& reply) {
        const ZEPH10ListRecords& list = reply.records;
        try {
            std::vector<ZEPH10DataClusterRecord> fresh;
            fresh.reserve(list.count());
            for (size_t i = 0; i < list.count(); ++i) fresh.emplace_back(list.at(i), list.recordSize());
            // stable_sort keeps the server's order among names that normalise alike, such as "A-B"
            // and "a b"; FindByName's lower_bound then returns the first of them.
            std::stable_sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
                return NormalisedName(a) < NormalisedName(b);
            });
            cache.items.swap(fresh);
            cache.count = static_cast<uint32_t>(cache.items.size());
        } catch (const std::bad_alloc&) {
            std::vector<ZEPH10DataClusterRecord>().swap(cache.items);
            cache.count = 0;
        }
        cache.elementSize = list.recordSize();
        cache.length = cache.count * cache.elementSize;
    });
    // A failed refresh leaves its code in status; on success the lookup sets status itself.
    if (rc != 0) cache.status = rc;
    return rc;
}

}  // namespace

void ZEPH10ClusterCache_Init(ZEPH10ClusterCache& cache, ZEPH10APIControl* api) {
    ZEPH10CacheCore_Init(cache, api, zeph10cache::FetchBy(ZEPH10Catalogue_ListClusters));
    cache.items.clear();
}

const ZEPH10DataClusterRecord* ZEPH10ClusterCache_FindByNumber(ZEPH10ClusterCache& cache, const char* customerId,
                                                               uint32_t number) {
    if (Refresh(cache, customerId) != 0) return nullptr;
    // A linear scan, because the items are in name order rather than number order.
    for (const ZEPH10DataClusterRecord& r : cache.items) {
        if (r.number() == number) {
            cache.status = ZEPH10CACHE_FOUND;
            return &r;
        }
    }
    cache.status = ZEPH10CACHE_UNDEFINED_CLUSTER;
    return nullptr;
}

const ZEPH10DataClusterRecord* ZEPH10ClusterCache_FindByName(ZEPH10ClusterCache& cache, const char* customerId,
                                                             const char* name) {
    // An empty name is rejected before any fetch is made.
    if (!name || !name[0]) {
        cache.status = ZEPH10CACHE_UNDEFINED_CLUSTER;
        return nullptr;
    }
    if (Refresh(cache, customerId) != 0) return nullptr;
    // The wanted name is read up to kNameWidth characters and normalised the same way as the
    // stored names.
    const std::string wanted = ZEPH10ClusterCache_NormaliseName(name, ZEPH10DataClusterRecord::kNameWidth);
    auto it = std::lower_bound(cache.items.begin(), cache.items.end(), wanted,
                               [](const ZEPH10DataClusterRecord& r, const std::string& w) { return NormalisedName(r) < w; });
    if (it != cache.items.end() && NormalisedName(*it) == wanted) {
        cache.status = ZEPH10CACHE_FOUND;
        return &*it;
    }
    cache.status = ZEPH10CACHE_UNDEFINED_CLUSTER;
    return nullptr;
}

void ZEPH10ClusterCache_Destroy(ZEPH10ClusterCache& cache) {
    // Swapping with an empty vector releases the storage, which clear alone would keep.
    std::vector<ZEPH10DataClusterRecord>().swap(cache.items);
    ZEPH10CacheCore_Forget(cache);
}
