/*
 * Keeps one customer and media's repository list, fetched through the shared cache core and sorted
 * by repository-id, and answers lookups over it. Every lookup first goes through Refresh, which
 * stops with a status when an id is empty and otherwise lets ZEPH10Cache_Refresh fetch the list
 * for the customer-media key and store and sort the reply. Each lookup leaves its outcome in
 * cache.status as well as returning a record or null. Adds and updates go to the server under the
 * loaded key and leave items untouched.
 */
#include "volumes/repository_cache.h"

#include <cstdio>
#include <cstring>

#include "runtime/program.h"
#include "server/code_tables.h"
#include "server/catalogue_client.h"
#include "volumes/cache_records.h"

using zeph10cache::Padded;

void ZEPH10RepositoryCache_Init(ZEPH10RepositoryCache& cache, ZEPH10APIControl* api) {
    ZEPH10CacheCore_Init(cache, api, zeph10cache::FetchBy(ZEPH10Catalogue_ListRepositories));
    cache.items.clear();
}

int ZEPH10RepositoryCache_Refresh(ZEPH10RepositoryCache& cache, const char* customerId, const char* mediaId) {
    // An empty customer-id or media-id stops before any fetch; the status is stored and returned
    // in one step.
    if (ZEPH10Cache_EmptyId(customerId)) return cache.status = ZEPH10CACHE_UNKNOWN_CUSTOMER;
    if (ZEPH10Cache_EmptyId(mediaId)) return cache.status = ZEPH10CACHE_UNKNOWN_MEDIA;
    const zeph10cache::CustomerMediaKey ids(customerId, mediaId);
    const auto& customer = ids.customer;
    const auto& media = ids.media;
    const auto& key = ids.key;

    ZEPH10CacheMessages messages;
    // The ids are printed at their fixed width of 4, as they need not be terminated.
    messages.refreshing = [&](OBQProgram& log) {
        log.Message(OBQ_EVENT, 0, "Refreshing Repository Cache for %.*s.%.*s", 4, customer.data(), 4, media.data());
    };
    messages.refreshed = "Repository Cache refreshed with %u entries";
    return ZEPH10Cache_Refresh(cache, key, sizeof key, false, messages, [&](const ZEPH10CatalogueReply& reply) {
        // The reply's records go into items and are sorted by the same field and width that Find
        // searches by, which gives repository-id order.
        zeph10cache::StoreRecords(cache, cache.items, reply);
        zeph10cache::SortByField(cache.items, ZEPH10RepositoryRecord::kRepositoryId, ZEPH10_REPOSITORY_ID_WIDTH);
    });
}

const ZEPH10RepositoryRecord* ZEPH10RepositoryCache_Find(ZEPH10RepositoryCache& cache, const char* customerId,
                                                         const char* mediaId, const char* repositoryId) {
    int rc = ZEPH10RepositoryCache_Refresh(cache, customerId, mediaId);
    if (rc != 0) {
        cache.status = rc;
        return nullptr;
    }
    // A null repository-id asks only for the refresh: status FOUND with no record, which
    // FindByDescription and FindDefault rely on to tell a held list from a failed refresh.
    if (!repositoryId) {
        cache.status = ZEPH10CACHE_FOUND;
        return nullptr;
    }
    auto id = Padded<4>(repositoryId);
    const ZEPH10RepositoryRecord* found = zeph10cache::SearchByField(
        cache.items, ZEPH10RepositoryRecord::kRepositoryId, ZEPH10_REPOSITORY_ID_WIDTH, id.data());
    cache.status = found ? ZEPH10CACHE_FOUND : ZEPH10CACHE_UNKNOWN_REPOSITORY;
    return found;
}

const ZEPH10RepositoryRecord* ZEPH10RepositoryCache_FindByDescription(ZEPH10RepositoryCache& cache,
                                                                      const char* customerId, const char* mediaId,
                                                                      const char* description) {
    // Descriptions are not the sort key, so the list is scanned in id order and the first record
    // whose padded name matches wins.
    ZEPH10RepositoryCache_Find(cache, customerId, mediaId, nullptr);
    if (cache.status != ZEPH10CACHE_FOUND) return nullptr;
    auto wanted = Padded<ZEPH10RepositoryRecord::kNameWidth>(description);
    for (const ZEPH10RepositoryRecord& r : cache.items)
        if (std::memcmp(r.data() + ZEPH10RepositoryRecord::kName, wanted.data(), wanted.size()) == 0) return &r;
    cache.status = ZEPH10CACHE_UNKNOWN_REPOSITORY;
    return nullptr;
}

const ZEPH10RepositoryRecord* ZEPH10RepositoryCache_FindDefault(ZEPH10RepositoryCache& cache, const char* customerId,
                                                                const char* mediaId, int type) {
    ZEPH10RepositoryCache_Find(cache, customerId, mediaId, nullptr);
    if (cache.status != ZEPH10CACHE_FOUND) return nullptr;
    // The offsite bit must equal the wanted type: for type 1, flags 0xC0 match and 0x80 do not;
    // for any other type, 0x80 matches and 0xC0 does not.
    const uint32_t offsite = type == ZEPH10REPO_TYPE_OFFSITE ? uint32_t(ZEPH10REPO_OFFSITE) : 0u;
    for (const ZEPH10RepositoryRecord& r : cache.items) {
        uint32_t f = r.repositoryFlags();
        if ((f & ZEPH10REPO_DEFAULT) && (f & ZEPH10REPO_OFFSITE) == offsite) return &r;
    }
    cache.status = ZEPH10CACHE_UNKNOWN_REPOSITORY;
    return nullptr;
}

const char* ZEPH10RepositoryCache_Describe(ZEPH10RepositoryCache& cache, const char* customerId, const char* mediaId,
                                           const char* repositoryId, char* buffer, size_t size) {
    // With no room to write, the empty literal is returned instead of buffer.
    if (!buffer || size == 0) return "";
    auto id = Padded<4>(repositoryId);
    // The id INIT is described without consulting the cache, so no refresh is made for it.
    if (std::memcmp(id.data(), "INIT", 4) == 0) {
        std::snprintf(buffer, size, "%s", "Initial Repository");
        return buffer;
    }
    const ZEPH10RepositoryRecord* r = ZEPH10RepositoryCache_Find(cache, customerId, mediaId, id.data());
    const char* name = r ? r->Field(ZEPH10RepositoryRecord::kName) : nullptr;
    if (name && name[0]) {
        // The name field may fill its width with no terminator, so its length is bounded by the
        // width.
        int n = static_cast<int>(strnlen(name, ZEPH10RepositoryRecord::kNameWidth));
        std::snprintf(buffer, size, "%.*s", n, name);
    } else {
        // No record, or an empty name, falls back to the id itself, for example ID(R001).
        std::snprintf(buffer, size, "ID(%.*s)", static_cast<int>(strnlen(id.data(), 4)), id.data());
    }
    return buffer;
}

void ZEPH10RepositoryCache_Destroy(ZEPH10RepositoryCache& cache) {
    // Swapping with an empty vector frees the storage, which clear alone would keep.
    std::vector<ZEPH10RepositoryRecord>().swap(cache.items);
    ZEPH10CacheCore_Forget(cache);
}

namespace {

int WriteRepository(ZEPH10RepositoryCache& cache, const ZEPH10RepositoryRecord& record, bool add) {
    ZEPH10RepositoryWriteBuffer buffer;
    // The loaded customer-media key heads the buffer only when it is exactly 8 bytes; otherwise
    // those bytes stay as the buffer was built.
    if (cache.loadedKey.size() == 8) std::memcpy(buffer.data(), cache.loadedKey.data(), 8);
    record.Encode(buffer.data() + ZEPH10RepositoryWriteBuffer::kRepositoryRecord);
    const char* c = buffer.Field(ZEPH10RepositoryWriteBuffer::kCustomerId);
    const char* m = buffer.Field(ZEPH10RepositoryWriteBuffer::kMediaId);
    const char* r = record.repositoryIdField();
    auto w = [](const char* f) { return static_cast<int>(strnlen(f, 4)); };
    if (cache.log)
        cache.log->Message(OBQ_NORMAL, 0, add ? "Adding Repository: %.*s.%.*s.%.*s" : "Updating Repository: %.*s.%.*s.%.*s",
                           w(c), c, w(m), m, w(r), r);
    const int rc = (add ? ZEPH10Catalogue_AddRepository(cache.api, buffer) : ZEPH10Catalogue_UpdateRepository(cache.api, buffer)).code;
    // A non-zero code is logged as text only when a log is set; the code is returned either way.
    if (rc != 0 && cache.log) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        cache.log->Message(OBQ_ERROR, 0, add ? "Add failed: %s" : "Update failed: %s", ZEPH10API_ReturnCodeText(rc, text));
    }
    return rc;
}

}  // namespace

int ZEPH10RepositoryCache_AddRepository(ZEPH10RepositoryCache& cache, const ZEPH10RepositoryRecord& record) {
    return WriteRepository(cache, record, true);
}

int ZEPH10RepositoryCache_UpdateRepository(ZEPH10RepositoryCache& cache, const ZEPH10RepositoryRecord& record) {
    return WriteRepository(cache, record, false);
}
