// ZEPH10AttributeCache (an "attribute control"): the values of one attribute number for the
// volumes of one customer and media (List-Attributes), by volume-id, and on demand a map from
// value to the first volume that carries it. It also keeps the customer's attribute type table
// (Get-AttributeType), where attribute names come from.
//
// The value map is a std::unordered_map keyed by the value text: it owns its keys, needs no
// intrusive handle in the records and is released with the cache.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/records/attribute.h"
#include "volumes/attribute_type_tables.h"
#include "volumes/cache_core.h"

// Flags of the attribute cache.
enum : uint32_t {
    ZEPH10ATTR_QUIET = 0x1,         // no refresh and value-map messages
    ZEPH10ATTR_NOCASE = 0x2,        // value lookups ignore case (ZEPHATTRIBUTENOCASELOOKUP)
    ZEPH10ATTR_NO_TYPES = 0x4,      // do not fetch the attribute type table
};

// Size of the attribute type buffer.
constexpr size_t ZEPH10ATTR_TYPE_BUFFER_SIZE = 11236;
// Block for FindByKey: customer-id (4), media-id (4), volume-id (10), attribute number (LE 32).
constexpr size_t ZEPH10ATTR_KEY_BLOCK_SIZE = 22;

struct ZEPH10AttributeCache : ZEPH10CacheCore {
    std::vector<ZEPH10AttributeRecord> items;        // ascending volume-id
    std::vector<uint8_t> typeBuffer;                 // the type table, up to 11236 bytes; empty = missing
    uint32_t typeLength = 0;                         // bytes of the table received
    std::unordered_map<std::string, const ZEPH10AttributeRecord*> valueMap;  // built on demand
    bool valueMapBuilt = false;
    uint32_t number = 0;                             // the control's number (traversal slot)
    uint32_t flags = 0;                              // ZEPH10ATTR_*
    // When set, a record enters the value map only when this accepts its volume (customer-id and
    // media-id of the list, the record's volume-id field).
    std::function<int(const char* customerId, const char* mediaId, const char* volumeId)> admission;
    // When set, the type tables come from here, shared with the other lanes of a walk spread over
    // several sessions (each customer's read once); else the cache reads them on its session.
    std::shared_ptr<ZEPH10AttributeTypeTables> typeTables;
    // No operation slots: nothing replaces the operations, so they are the plain functions below
    // (admission above is a callback the scan-file's list loader installs).
};

void ZEPH10AttributeCache_Init(ZEPH10AttributeCache& cache, ZEPH10APIControl* api);
// Identifier arguments are fixed-width fields.
const ZEPH10AttributeRecord* ZEPH10AttributeCache_FindByVolume(ZEPH10AttributeCache& cache, const char* customerId,
                                                               const char* mediaId, const char* volumeId,
                                                               uint32_t attribute);
const ZEPH10AttributeRecord* ZEPH10AttributeCache_FindByKey(ZEPH10AttributeCache& cache, const uint8_t* keyBlock);
const ZEPH10AttributeRecord* ZEPH10AttributeCache_FindByValue(ZEPH10AttributeCache& cache, const char* customerId,
                                                              const char* mediaId, const char* value,
                                                              uint32_t attribute);
// One line per record on standard output: "ZEPH10AttributeCache_Dump: <volume-id>(<value>)".
void ZEPH10AttributeCache_Dump(ZEPH10AttributeCache& cache);
void ZEPH10AttributeCache_Destroy(ZEPH10AttributeCache& cache);
// Nonzero when lookups for the key may proceed.
int ZEPH10AttributeCache_Refresh(ZEPH10AttributeCache& cache, const char* customerId, const char* mediaId,
                                 uint32_t attribute);
// The name of an attribute: "Description" for attribute 0, else its name in the type table
// (entries of a LE 32-bit number and a 40-character name), or "Attribute <number>" when absent.
std::string ZEPH10AttributeCache_AttributeName(const ZEPH10AttributeCache& cache, uint32_t attribute);
