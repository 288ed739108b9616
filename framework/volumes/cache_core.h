// What the five list caches share: the request that fetches a whole list for one key, the key of
// the list held and of the last attempt, the counters and the last results. The refresh below is
// the one pattern they all follow: fetch when the key changes, never ask twice for a key whose
// fetch failed, answer lookups from memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/api_control.h"
#include "server/api_types.h"
#include "server/catalogue_client.h"

class OBQProgram;

// Lookup statuses; they are the server's own return codes.
enum : int {
    ZEPH10CACHE_FOUND = 0,
    ZEPH10CACHE_UNKNOWN_CUSTOMER = 2,    // empty customer-id, or container not found
    ZEPH10CACHE_UNKNOWN_MEDIA = 3,       // empty media-id
    ZEPH10CACHE_UNKNOWN_VOLUME = 4,      // volume or attribute value not found
    ZEPH10CACHE_UNKNOWN_REPOSITORY = 5,
    ZEPH10CACHE_UNDEFINED_CLUSTER = 79,
};

// The catalogue client's call that fetches a cache's list for a key (the key's bytes as the
// request carries them).
using ZEPH10CacheFetch = std::function<ZEPH10CatalogueReply(ZEPH10APIControl*, const uint8_t* key, size_t keyLength)>;

struct ZEPH10CacheCore {
    OBQProgram* log = nullptr;          // the API control's log; may be absent
    ZEPH10APIControl* api = nullptr;    // where requests go
    ZEPH10CacheFetch fetch;             // the list call of the cache
    std::vector<uint8_t> loadedKey;     // key of the list held; empty when none is held
    std::vector<uint8_t> requestedKey;  // key of the last refresh attempt
    uint32_t count = 0;                 // records held
    uint32_t length = 0;                // bytes held
    uint32_t elementSize = 0;           // bytes per record, as the server sent them
    int lastResult = 0;                 // return code of the last refresh
    int status = 0;                     // result of the last lookup

    // 1 when the list held is the one for key.
    bool Holds(const void* key, size_t keyLength) const;
};

// Binds a cleared core to the API control (and its log) and to the list call it fetches with.
void ZEPH10CacheCore_Init(ZEPH10CacheCore& core, ZEPH10APIControl* api, ZEPH10CacheFetch fetch);

// Texts of one cache's refresh messages.
struct ZEPH10CacheMessages {
    std::function<void(OBQProgram&)> refreshing;  // severity 2, before the request
    const char* refreshed = nullptr;              // severity 3 format with the record count
    bool quiet = false;                           // neither of the two
};

// The shared refresh. Returns 0 when, afterwards, the items are the list for key; otherwise the
// reason: the failing return code of this refresh, or of the earlier one for the same key (then
// nothing is sent again). `force` skips both the "already loaded" and the "already failed" test.
// `store` replaces the items with the reply's records and returns 0, or returns 0 after emptying
// the cache when memory ran out (the count is then 0).
int ZEPH10Cache_Refresh(ZEPH10CacheCore& core, const void* key, size_t keyLength, bool force,
                        const ZEPH10CacheMessages& messages,
                        const std::function<void(const ZEPH10CatalogueReply&)>& store);

// Clears loaded and requested key, counters and results so that the next lookup fetches again.
void ZEPH10CacheCore_Forget(ZEPH10CacheCore& core);

// True for an identifier field whose value is empty (first byte NUL), or no field at all.
inline bool ZEPH10Cache_EmptyId(const char* id) { return id == nullptr || id[0] == '\0'; }
