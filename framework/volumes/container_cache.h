// ZEPH10ContainerCache: every container of the server (List-Container), in ascending container
// number as the server sends them. The list is fetched at the first lookup and again at the first
// lookup after one that found nothing, so a container created during the run is seen.
#pragma once
#include <cstdint>
#include <vector>

#include "server/records/container.h"
#include "volumes/cache_core.h"

struct ZEPH10ContainerCache : ZEPH10CacheCore {
    std::vector<ZEPH10ContainerRecord> items;  // ascending number
    bool refreshDue = true;                    // first lookup, or the last lookup missed
    // No operation slots: nothing replaces these operations, so they are the plain functions below.
};

void ZEPH10ContainerCache_Init(ZEPH10ContainerCache& cache, ZEPH10APIControl* api);
const ZEPH10ContainerRecord* ZEPH10ContainerCache_FindByNumber(ZEPH10ContainerCache& cache, uint32_t number);
void ZEPH10ContainerCache_Destroy(ZEPH10ContainerCache& cache);
