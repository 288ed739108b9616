/*
 * Caches the server's customer list in memory and finds customers by id with a binary search. Init
 * resets the cache and binds its function members, which callers then invoke through the struct.
 * Find calls Refresh whenever the state is neither FOUND nor MISSED, so the first lookup after
 * Init loads the list and later lookups reuse it. Refresh replaces items, count and bufferSize,
 * and leaves them empty when the request fails. Update and Add send a record to the server without
 * touching the cached list, and Name turns a Find result into text held in one static string.
 */
#include "customer_cache.h"

#include <cstring>
#include <string>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/code_tables.h"
#include "server/catalogue_client.h"

namespace {

// The 4-byte key of a customer-id: its characters up to a NUL, NUL-padded.
void CustomerKey(const char* customerId, char key[ZEPH10_CUSTOMER_ID_WIDTH]) {
    // Zeroing first pads a short id with NULs: "AB" becomes A, B, 0, 0. The loop stops at the
    // width, so the id need not be terminated.
    std::memset(key, 0, ZEPH10_CUSTOMER_ID_WIDTH);
    for (size_t i = 0; i < ZEPH10_CUSTOMER_ID_WIDTH && customerId[i]; ++i) key[i] = customerId[i];
}

// Add and Update share this one path: log the customer-id, send the request, and log the code's
// text when it is not 0.
uint8_t WriteCustomer(ZEPH10CustomerCache& cache, const ZEPH10CustomerRecord& customer, bool add) {
    if (cache.log)
        cache.log->Message(OBQ_NORMAL, 0, add ? "Adding Customer: %.*s" : "Updating Customer: %.*s",
                           static_cast<int>(ZEPH10_CUSTOMER_ID_WIDTH), customer.Field(ZEPH10CustomerRecord::kCustomerId));
    // Only the low 8 bits of the reply code are kept.
    const uint8_t rc = static_cast<uint8_t>(
        (add ? ZEPH10Catalogue_AddCustomer(cache.api, customer) : ZEPH10Catalogue_UpdateCustomer(cache.api, customer)).code);
    if (rc != 0 && cache.log) {
        char text[ZEPH10_CODE_TEXT_SIZE];
        cache.log->Message(OBQ_ERROR, 0, add ? "Add failed: %s" : "Update failed: %s",
                           ZEPH10API_ReturnCodeText(rc, text));
    }
    return rc;
}

}  // namespace

void ZEPH10CustomerCache_Init(ZEPH10CustomerCache& cache, ZEPH10APIControl& api) {
    // Resetting to the defaults sets state to CREATED and empties items, so the first Find loads
    // the list.
    cache = ZEPH10CustomerCache();
    cache.api = &api;
    cache.log = api.log;
    // Init must run before any operation is used, because Find itself calls Refresh through this
    // member.
    cache.Find = ZEPH10CustomerCache_Find;
    cache.Name = ZEPH10CustomerCache_Name;
    cache.Destroy = ZEPH10CustomerCache_Destroy;
    cache.Update = ZEPH10CustomerCache_Update;
    cache.Add = ZEPH10CustomerCache_Add;
    cache.Refresh = ZEPH10CustomerCache_Refresh;
}

void ZEPH10CustomerCache_Refresh(ZEPH10CustomerCache& cache) {
    if (cache.log) cache.log->Message(OBQ_EVENT, 0, "Refreshing Customer Cache");
    // Clearing before the request means a failed request leaves an empty list.
    cache.items.clear();
    cache.count = cache.bufferSize = 0;
    const ZEPH10CatalogueReply customers = ZEPH10Catalogue_ListCustomers(cache.api);
    cache.lastReturnCode = static_cast<uint8_t>(customers.code);
    if (cache.lastReturnCode != 0) {
        if (cache.log) {
            char text[ZEPH10_CODE_TEXT_SIZE];
            cache.log->Message(OBQ_ERROR, 0, "Cache Refresh failed: %s",
                               ZEPH10API_ReturnCodeText(cache.lastReturnCode, text));
        }
        return;
    }
    // Only whole records count: a reply that claims more than it carries is cut to what arrived.
    const ZEPH10ListRecords& list = customers.records;
    const size_t n = list.count();
    cache.recordSize = list.recordSize();
    cache.items.resize(n);
    for (size_t i = 0; i < n; ++i) cache.items[i] = list.decode<ZEPH10CustomerRecord>(i);
    cache.count = static_cast<uint32_t>(n);
    // The buffer size is derived from the count, for example 3 records of 64 bytes give 192.
    cache.bufferSize = static_cast<uint32_t>(n * cache.recordSize);
    if (cache.log) cache.log->Message(OBQ_NORMAL, 0, "Customer Cache refreshed with %u entries", cache.count);
}

const ZEPH10CustomerRecord* ZEPH10CustomerCache_Find(ZEPH10CustomerCache& cache, const char* customerId) {
    // A null or empty id never loads the list and only records a miss.
    if (!customerId || !customerId[0]) {
        cache.state = ZEPH10CUSTOMERCACHE_MISSED;
        return nullptr;
    }
    // Refresh does not set the state, so after a failed load this lookup ends as MISSED and later
    // lookups do not reload.
    if (cache.state != ZEPH10CUSTOMERCACHE_FOUND && cache.state != ZEPH10CUSTOMERCACHE_MISSED) cache.Refresh(cache);
    char key[ZEPH10_CUSTOMER_ID_WIDTH];
    CustomerKey(customerId, key);
    // The server lists customers in customer-id order.
    size_t low = 0, high = cache.count;
    while (low < high) {
        // Written this way so that low + high can never overflow.
        size_t middle = low + (high - low) / 2;
        // The search relies on items being in byte order of the padded ids, and it narrows the
        // half-open range low to high.
        int order = std::memcmp(cache.items[middle].Field(ZEPH10CustomerRecord::kCustomerId), key,
                                ZEPH10_CUSTOMER_ID_WIDTH);
        if (order == 0) {
            cache.state = ZEPH10CUSTOMERCACHE_FOUND;
            return &cache.items[middle];
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    cache.state = ZEPH10CUSTOMERCACHE_MISSED;
    return nullptr;
}

const char* ZEPH10CustomerCache_Name(ZEPH10CustomerCache& cache, const char* customerId) {
    // One buffer serves every cache and every call, so the returned pointer is only good until the
    // next Name.
    static std::string name;
    const ZEPH10CustomerRecord* customer = cache.Find(cache, customerId);
    name = customer ? customer->description() : std::string("Unknown-Customer");
    return name.c_str();
}

void ZEPH10CustomerCache_Destroy(ZEPH10CustomerCache& cache) {
    // shrink_to_fit frees the memory. The state is kept, so a FOUND or MISSED cache then finds
    // nothing and does not reload.
    cache.items.clear();
    cache.items.shrink_to_fit();
    cache.count = cache.bufferSize = 0;
}

uint8_t ZEPH10CustomerCache_Update(ZEPH10CustomerCache& cache, const ZEPH10CustomerRecord& customer) {
    return WriteCustomer(cache, customer, false);
}

uint8_t ZEPH10CustomerCache_Add(ZEPH10CustomerCache& cache, const ZEPH10CustomerRecord& customer) {
    return WriteCustomer(cache, customer, true);
}
