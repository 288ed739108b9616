/*
 * Implements the refresh shared by the list caches: a lookup asks for the list of one key, and the
 * core fetches it only when that key is neither the one held nor the last key whose fetch failed.
 * The requested key is recorded before the fetch and the loaded key only after a fetch that
 * returned 0, so a failure blocks repeats for that key until a different key, a forced refresh or
 * Forget.
 */
#include "volumes/cache_core.h"

#include <cstring>
#include <new>

#include "runtime/program.h"
#include "server/code_tables.h"
#include "server/session_failure.h"

bool ZEPH10CacheCore::Holds(const void* key, size_t keyLength) const {
    // An empty loaded key means nothing is held, so a zero-length key never counts as loaded and a
    // cache keyed by no bytes must refresh with force.
    return !loadedKey.empty() && loadedKey.size() == keyLength && std::memcmp(loadedKey.data(), key, keyLength) == 0;
}

void ZEPH10CacheCore_Init(ZEPH10CacheCore& core, ZEPH10APIControl* api, ZEPH10CacheFetch fetch) {
    core = ZEPH10CacheCore();
    core.api = api;
    core.log = api ? api->log : nullptr;
    core.fetch = std::move(fetch);
}

void ZEPH10CacheCore_Forget(ZEPH10CacheCore& core) {
    core.loadedKey.clear();
    core.requestedKey.clear();
    core.count = core.length = core.elementSize = 0;
    core.lastResult = 0;
    core.status = 0;
}

int ZEPH10Cache_Refresh(ZEPH10CacheCore& core, const void* key, size_t keyLength, bool force,
                        const ZEPH10CacheMessages& messages,
                        const std::function<void(const ZEPH10CatalogueReply&)>& store) {
    const uint8_t* k = static_cast<const uint8_t*>(key);
    if (!force) {
        if (core.Holds(key, keyLength)) return 0;
        // The last attempt for this very key failed: it is not asked for again.
        if (!core.requestedKey.empty() && core.requestedKey.size() == keyLength &&
            std::memcmp(core.requestedKey.data(), k, keyLength) == 0)
            return core.lastResult != 0 ? core.lastResult : ZEPH10API_RC_RECEIVE_FAILED;
    }
    // A failed session answers nothing more; the request that failed has told why.
    if (core.api && ZEPH10API_SessionFailed(*core.api)) return core.api->sessionFailure;
    // Recorded before sending so that, when the fetch fails, the next unforced call for this key
    // returns the stored code without sending again.
    core.requestedKey.assign(k, k + keyLength);
    if (core.log && !messages.quiet && messages.refreshing) messages.refreshing(*core.log);

    ZEPH10CatalogueReply list;
    if (core.fetch) list = core.fetch(core.api, core.requestedKey.data(), keyLength);
    const int rc = list.code;

    if (rc == 0) {
        // The loaded key changes only on success, so after a failure Holds still names the older
        // key while the items stay as store last left them.
        core.loadedKey = core.requestedKey;
        store(list);
        if (core.log && !messages.quiet && messages.refreshed) core.log->Message(OBQ_NORMAL, 0, messages.refreshed, core.count);
    } else if (core.log) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        core.log->Message(OBQ_ERROR, 0, "Cache Refresh failed: %s", ZEPH10API_ReturnCodeText(rc, text));
    }
    core.lastResult = rc;
    return rc;
}
