// ZEPH10RepositoryCache: the repositories of one customer and media (List-Repository), sorted by
// repository-id; lookups by id, by description and of the default repository of a type, the
// describing text of a repository, and adding or updating a repository on the server.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/records/repository.h"
#include "volumes/cache_core.h"

// Repository flag bits the cache reads.
enum : uint32_t {
    ZEPH10REPO_OFFSITE = 0x40,  // of offsite type
    ZEPH10REPO_DEFAULT = 0x80,  // the default repository of its type
};

// Types for FindDefault.
enum : int { ZEPH10REPO_TYPE_ONSITE = 0, ZEPH10REPO_TYPE_OFFSITE = 1 };

struct ZEPH10RepositoryCache : ZEPH10CacheCore {
    std::vector<ZEPH10RepositoryRecord> items;  // in repository-id order
    // No operation slots: nothing replaces these operations, so they are the plain functions below.
};

void ZEPH10RepositoryCache_Init(ZEPH10RepositoryCache& cache, ZEPH10APIControl* api);
// Identifier arguments are fixed-width fields (customer-id 4, media-id 4, repository-id 4) and
// need not be terminated.
// With repositoryId nullptr: only refreshes (status 0, result none).
const ZEPH10RepositoryRecord* ZEPH10RepositoryCache_Find(ZEPH10RepositoryCache& cache, const char* customerId,
                                                         const char* mediaId, const char* repositoryId);
const ZEPH10RepositoryRecord* ZEPH10RepositoryCache_FindByDescription(ZEPH10RepositoryCache& cache,
                                                                      const char* customerId, const char* mediaId,
                                                                      const char* description);
// "Initial Repository" for "INIT", the description, or "ID(<repository-id>)"; returns buffer.
const char* ZEPH10RepositoryCache_Describe(ZEPH10RepositoryCache& cache, const char* customerId, const char* mediaId,
                                           const char* repositoryId, char* buffer, size_t size);
// type 1 offsite, anything else onsite.
const ZEPH10RepositoryRecord* ZEPH10RepositoryCache_FindDefault(ZEPH10RepositoryCache& cache, const char* customerId,
                                                                const char* mediaId, int type);
void ZEPH10RepositoryCache_Destroy(ZEPH10RepositoryCache& cache);
// 0 when the list for the key is held, else the reason (2, 3 or the failing return code).
int ZEPH10RepositoryCache_Refresh(ZEPH10RepositoryCache& cache, const char* customerId, const char* mediaId);
// Under the loaded customer-id and media-id; the server's return code. The items stay as they are.
int ZEPH10RepositoryCache_AddRepository(ZEPH10RepositoryCache& cache, const ZEPH10RepositoryRecord& record);
int ZEPH10RepositoryCache_UpdateRepository(ZEPH10RepositoryCache& cache, const ZEPH10RepositoryRecord& record);
