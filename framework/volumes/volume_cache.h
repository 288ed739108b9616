// ZEPH10VolumeCache: the volumes of a customer and media (List-Volume), by volume-id. With a
// target-repository filter only the volumes moving to a matching repository are kept.
//
// Every list read stays for the life of the cache: an inventory in any order (a vault sorts by
// account and serial, not by customer and media) reads each media's list once. A volume its user
// changed on the server since its list was read is marked; the next lookup of it reads it again
// (Get-Volume), so that lookups answer what a freshly read list would.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/records/volume.h"
#include "volumes/cache_core.h"

struct ZEPH10VolumeCache : ZEPH10CacheCore {
    std::vector<ZEPH10VolumeRecord> items;  // ascending volume-id; marked records last until compacted
    std::string targetFilter;               // pattern for the target repository-id; empty = none
    bool forceRefresh = false;              // the next refresh fetches even for the same key
    // Lists read before the one held, by key (customer-id + media-id, 8 bytes), and the keys whose
    // read failed with its return code: neither is asked for again.
    std::map<std::string, std::vector<ZEPH10VolumeRecord>> keptLists;
    std::map<std::string, int> failedKeys;
    // Volumes changed since their list was read (customer-id + media-id + volume-id, 18 bytes).
    std::set<std::string> changedVolumes;

    // Why a slot: Destroy stays one only because a program's main function calls it through the
    // record (ZEPH10VolumeCache_Destroy is the same); the other operations are the plain
    // functions below, as nothing replaces them.
    std::function<void(ZEPH10VolumeCache&)> Destroy;
};

void ZEPH10VolumeCache_Init(ZEPH10VolumeCache& cache, ZEPH10APIControl* api);
const ZEPH10VolumeRecord* ZEPH10VolumeCache_Find(ZEPH10VolumeCache& cache, const char* customerId,
                                                 const char* mediaId, const char* volumeId);
// The last refresh result (0 = the key's list is held).
int ZEPH10VolumeCache_Refresh(ZEPH10VolumeCache& cache, const char* customerId, const char* mediaId);
// Sorts by volume-id and drops the records marked by the filter; the new count.
uint32_t ZEPH10VolumeCache_Compact(ZEPH10VolumeCache& cache);
void ZEPH10VolumeCache_Destroy(ZEPH10VolumeCache& cache);
// Marks a volume as changed (or added) on the server: its next lookup reads it again.
void ZEPH10VolumeCache_VolumeChanged(ZEPH10VolumeCache& cache, const char* customerId, const char* mediaId,
                                     const char* volumeId);
