// ZEPH10CustomerCache: the customer list of the Reconcile program, loaded once from the server
// with List-Customer and searched by customer-id.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "server/api_types.h"
#include "server/records/customer.h"

class OBQProgram;
struct ZEPH10APIControl;

// State values of the cache.
enum : uint8_t {
    ZEPH10CUSTOMERCACHE_FOUND = 0,     // the last lookup found its customer
    ZEPH10CUSTOMERCACHE_MISSED = 2,    // the last lookup found nothing
    ZEPH10CUSTOMERCACHE_CREATED = 25,  // never loaded: the next lookup loads the list
};

struct ZEPH10CustomerCache {
    OBQProgram* log = nullptr;
    ZEPH10APIControl* api = nullptr;
    std::vector<ZEPH10CustomerRecord> items;      // the last List-Customer payload
    uint32_t count = 0;                           // records in items
    uint32_t recordSize = ZEPH10CustomerRecord::kSize;
    uint32_t bufferSize = 0;                      // bytes in items
    uint8_t lastReturnCode = 0;
    uint8_t state = ZEPH10CUSTOMERCACHE_CREATED;  // any value but FOUND and MISSED reloads

    // Operations, in this order.
    std::function<const ZEPH10CustomerRecord*(ZEPH10CustomerCache&, const char* customerId)> Find;
    std::function<const char*(ZEPH10CustomerCache&, const char* customerId)> Name;
    std::function<void(ZEPH10CustomerCache&)> Destroy;
    std::function<uint8_t(ZEPH10CustomerCache&, const ZEPH10CustomerRecord&)> Update;
    std::function<uint8_t(ZEPH10CustomerCache&, const ZEPH10CustomerRecord&)> Add;
    std::function<void(ZEPH10CustomerCache&)> Refresh;
};

// Sets up a cache on a session (its message log is the session's); nothing is loaded yet.
void ZEPH10CustomerCache_Init(ZEPH10CustomerCache& cache, ZEPH10APIControl& api);

// The customer with this id (up to 4 characters, need not be terminated), loading the list first
// when the state asks for it; none for an empty id or an unknown one.
const ZEPH10CustomerRecord* ZEPH10CustomerCache_Find(ZEPH10CustomerCache& cache, const char* customerId);
// The customer's description, or "Unknown-Customer". The text lives until the next call.
const char* ZEPH10CustomerCache_Name(ZEPH10CustomerCache& cache, const char* customerId);
void ZEPH10CustomerCache_Destroy(ZEPH10CustomerCache& cache);
// Sends Update-Customer or Add-Customer with the record; returns the return code.
uint8_t ZEPH10CustomerCache_Update(ZEPH10CustomerCache& cache, const ZEPH10CustomerRecord& customer);
uint8_t ZEPH10CustomerCache_Add(ZEPH10CustomerCache& cache, const ZEPH10CustomerRecord& customer);
// Loads the list again (an empty list when the request fails).
void ZEPH10CustomerCache_Refresh(ZEPH10CustomerCache& cache);
