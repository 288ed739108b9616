// ZEPH10ClusterCache: the data clusters of one customer (List-Cluster), sorted by name, looked up
// by number or by name. Names compare with spaces and hyphens as underscores and without case,
// so "Off site-A" and "OFF_SITE_A" name the same cluster.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "server/records/data_cluster.h"
#include "volumes/cache_core.h"

struct ZEPH10ClusterCache : ZEPH10CacheCore {
    std::vector<ZEPH10DataClusterRecord> items;  // in name order
    // No operation slots: nothing replaces these operations, so they are the plain functions below.
};

void ZEPH10ClusterCache_Init(ZEPH10ClusterCache& cache, ZEPH10APIControl* api);
// customerId is read up to 4 characters, name up to 80.
const ZEPH10DataClusterRecord* ZEPH10ClusterCache_FindByName(ZEPH10ClusterCache& cache, const char* customerId,
                                                             const char* name);
const ZEPH10DataClusterRecord* ZEPH10ClusterCache_FindByNumber(ZEPH10ClusterCache& cache, const char* customerId,
                                                               uint32_t number);
void ZEPH10ClusterCache_Destroy(ZEPH10ClusterCache& cache);
// The name as the cache compares it: spaces and hyphens as "_", every other character upper case.
std::string ZEPH10ClusterCache_NormaliseName(const char* name, size_t width);
