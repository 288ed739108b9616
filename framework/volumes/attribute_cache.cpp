/*
 * Caches the records of one attribute number for one customer and media, refreshed through the
 * core cache whenever the key of customer, media and attribute changes. When a new customer is
 * due, Refresh first fetches that customer's attribute type table. It then lets the core refresh
 * store the reply, sort it by volume-id and drop the value map. Volume lookups search the sorted
 * records. Value lookups rebuild the map lazily after each refresh. AttributeName reads names from
 * the kept type table.
 */
#include "volumes/attribute_cache.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/program.h"
#include "server/code_tables.h"
#include "server/catalogue_client.h"
#include "server/records/byte_order.h"
#include "volumes/cache_records.h"

using zeph10cache::Padded;

namespace {

// Bytes of one entry of the attribute type table: number (LE 32) and name (40 characters).
constexpr size_t kTypeEntrySize = 44;
constexpr size_t kTypeNameWidth = 40;

// The key is the field up to its width or first NUL, upper-cased when NOCASE is set. Build and
// lookup pass the same flag, so "abc" and "ABC" both find "ABC".
std::string ValueKey(const char* value, size_t width, bool noCase) {
    std::string key(value, strnlen(value, width));
    if (noCase)
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Get-AttributeType for the customer; on success the table is kept (at most the buffer's size).
void FetchTypes(ZEPH10AttributeCache& cache, const char* customer) {
    // The buffer is empty when Init could not allocate it or after Destroy. It is tried once more
    // here, and the fetch is skipped if that fails too.
    if (cache.typeBuffer.empty()) {
        try {
            cache.typeBuffer.assign(ZEPH10ATTR_TYPE_BUFFER_SIZE, 0);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    // Reads on this cache's own session. It is called directly, or handed to the shared tables so
    // that only one lane reads a customer's table.
    const auto read = [&cache, customer](std::vector<uint8_t>& table) {
        ZEPH10CustomerKey key;
        key.Decode(reinterpret_cast<const uint8_t*>(customer), ZEPH10_CUSTOMER_ID_WIDTH);
        const ZEPH10CatalogueReply types = ZEPH10Catalogue_GetAttributeTypes(cache.api, key);
        if (!types.ok()) return false;
        table = types.reply->payload;
        return true;
    };
    std::vector<uint8_t> table;
    // On a failed read the previous table and its length stay as they were.
    if (cache.typeTables ? !cache.typeTables->Get(customer, read, table) : !read(table)) return;
    // The table is cut to the buffer: a 12000-byte reply keeps 11236 bytes. The whole buffer is
    // zeroed first, so no byte of an older, longer table remains.
    size_t n = std::min(table.size(), cache.typeBuffer.size());
    std::fill(cache.typeBuffer.begin(), cache.typeBuffer.end(), 0);
    if (n) std::memcpy(cache.typeBuffer.data(), table.data(), n);
    cache.typeLength = static_cast<uint32_t>(n);
}

void BuildValueMap(ZEPH10AttributeCache& cache) {
    const bool quiet = cache.flags & ZEPH10ATTR_QUIET;
    if (cache.log && !quiet) cache.log->Message(OBQ_EVENT, 0, "Building Attribute Value Map");
    cache.valueMap.clear();
    // The customer-id is read at offset 0 and the media-id at offset 4 of the loaded key. Both go
    // to admission as fixed-width fields, not terminated strings.
    const char* customer = cache.loadedKey.size() >= 8 ? reinterpret_cast<const char*>(cache.loadedKey.data()) : "";
    const char* media = cache.loadedKey.size() >= 8 ? reinterpret_cast<const char*>(cache.loadedKey.data() + 4) : "";
    try {
        for (const ZEPH10AttributeRecord& r : cache.items) {
            // A record refused here is only left out of the map; it stays in items and is still
            // found by volume.
            if (cache.admission && !cache.admission(customer, media, r.volumeIdField())) continue;
            cache.valueMap.emplace(ValueKey(r.valueField(), ZEPH10AttributeRecord::kValueWidth,
                                            cache.flags & ZEPH10ATTR_NOCASE),
                                   &r);  // the first record of a value wins
        }
    } catch (const std::bad_alloc&) {
        // Out of memory leaves an empty map still marked built, so value lookups report unknown
        // until the next refresh clears the mark.
        cache.valueMap.clear();
    }
    cache.valueMapBuilt = true;
    if (cache.log && !quiet)
        cache.log->Message(OBQ_EVENT, 0, "Attribute Value Map build with %u item",
                           static_cast<unsigned>(cache.valueMap.size()));
}

}  // namespace

void ZEPH10AttributeCache_Init(ZEPH10AttributeCache& cache, ZEPH10APIControl* api) {
    ZEPH10CacheCore_Init(cache, api, zeph10cache::FetchBy(ZEPH10Catalogue_ListAttributes));
    cache.items.clear();
    cache.valueMap.clear();
    cache.valueMapBuilt = false;
    cache.number = 0;
    // Only the presence of the variable matters; its value is not read.
    cache.flags = std::getenv("ZEPHATTRIBUTENOCASELOOKUP") ? uint32_t(ZEPH10ATTR_NOCASE) : 0u;
    cache.admission = nullptr;
    cache.typeLength = 0;
    try {
        cache.typeBuffer.assign(ZEPH10ATTR_TYPE_BUFFER_SIZE, 0);
    } catch (const std::bad_alloc&) {
        cache.typeBuffer.clear();
    }
}

int ZEPH10AttributeCache_Refresh(ZEPH10AttributeCache& cache, const char* customerId, const char* mediaId,
                                 uint32_t attribute) {
    if (ZEPH10Cache_EmptyId(customerId)) {
        cache.status = ZEPH10CACHE_UNKNOWN_CUSTOMER;
        return 0;
    }
    if (ZEPH10Cache_EmptyId(mediaId)) {
        cache.status = ZEPH10CACHE_UNKNOWN_MEDIA;
        return 0;
    }
    const zeph10cache::CustomerMediaKey ids(customerId, mediaId);
    const auto& customer = ids.customer;
    const auto& media = ids.media;
    // The attribute number follows the id bytes at byte 8 in little-endian order, so a change of
    // attribute alone makes a new key.
    uint8_t key[12];
    std::memcpy(key, ids.key, sizeof ids.key);
    zeph10::PutLE32(key + 8, attribute);

    // Due when the cache neither holds this key nor has it as its requested key.
    const bool due = !cache.Holds(key, sizeof key) &&
                     !(cache.requestedKey.size() == sizeof key && std::memcmp(cache.requestedKey.data(), key, sizeof key) == 0);
    // Types are fetched only when the customer differs from the first four bytes of the requested
    // key. Switching media or attribute for the same customer therefore reuses the kept table.
    if (due && !(cache.flags & ZEPH10ATTR_NO_TYPES) &&
        (cache.requestedKey.size() < 4 || std::memcmp(cache.requestedKey.data(), customer.data(), 4) != 0))
        FetchTypes(cache, customer.data());

    ZEPH10CacheMessages messages;
    messages.quiet = cache.flags & ZEPH10ATTR_QUIET;
    messages.refreshing = [&](OBQProgram& log) {
        log.Message(OBQ_EVENT, 0, "Refreshing Attribute Cache for %.*s.%.*s", 4, customer.data(), 4, media.data());
    };
    messages.refreshed = "Attribute Cache refreshed with %u entries";
    // The stored records are sorted by volume-id for searching. The value map is dropped so that
    // the next value lookup rebuilds it from these records.
    int rc = ZEPH10Cache_Refresh(cache, key, sizeof key, false, messages, [&](const ZEPH10CatalogueReply& reply) {
        zeph10cache::StoreRecords(cache, cache.items, reply);
        zeph10cache::SortByField(cache.items, ZEPH10AttributeRecord::kVolumeId, ZEPH10_VOLUME_ID_WIDTH);
        cache.valueMap.clear();
        cache.valueMapBuilt = false;
    });
    // Only a failed refresh writes status here; on success the find functions set it.
    if (rc != 0) cache.status = rc;
    return rc == 0;
}

const ZEPH10AttributeRecord* ZEPH10AttributeCache_FindByVolume(ZEPH10AttributeCache& cache, const char* customerId,
                                                               const char* mediaId, const char* volumeId,
                                                               uint32_t attribute) {
    if (!ZEPH10AttributeCache_Refresh(cache, customerId, mediaId, attribute)) return nullptr;
    auto id = Padded<ZEPH10_VOLUME_ID_WIDTH>(volumeId);
    const ZEPH10AttributeRecord* found =
        zeph10cache::SearchByField(cache.items, ZEPH10AttributeRecord::kVolumeId, ZEPH10_VOLUME_ID_WIDTH, id.data());
    cache.status = found ? ZEPH10CACHE_FOUND : ZEPH10CACHE_UNKNOWN_VOLUME;
    return found;
}

const ZEPH10AttributeRecord* ZEPH10AttributeCache_FindByKey(ZEPH10AttributeCache& cache, const uint8_t* keyBlock) {
    // Each id goes into a zeroed buffer one longer than its width, so it is terminated even when
    // the block fills the width. The attribute follows at byte 18 (LE 32), 22 bytes in all.
    char customer[5] = {}, media[5] = {}, volume[11] = {};
    std::memcpy(customer, keyBlock, 4);
    std::memcpy(media, keyBlock + 4, 4);
    std::memcpy(volume, keyBlock + 8, 10);
    return ZEPH10AttributeCache_FindByVolume(cache, customer, media, volume, zeph10::GetLE32(keyBlock + 18));
}

const ZEPH10AttributeRecord* ZEPH10AttributeCache_FindByValue(ZEPH10AttributeCache& cache, const char* customerId,
                                                              const char* mediaId, const char* value,
                                                              uint32_t attribute) {
    if (!ZEPH10AttributeCache_Refresh(cache, customerId, mediaId, attribute)) return nullptr;
    if (!cache.valueMapBuilt) BuildValueMap(cache);
    auto it = cache.valueMap.find(
        ValueKey(value ? value : "", ZEPH10AttributeRecord::kValueWidth, cache.flags & ZEPH10ATTR_NOCASE));
    if (it == cache.valueMap.end()) {
        // A value no record carries reports the same status as a volume-id miss.
        cache.status = ZEPH10CACHE_UNKNOWN_VOLUME;
        return nullptr;
    }
    cache.status = ZEPH10CACHE_FOUND;
    return it->second;
}

void ZEPH10AttributeCache_Dump(ZEPH10AttributeCache& cache) {
    for (const ZEPH10AttributeRecord& r : cache.items) {
        const char* v = r.volumeIdField();
        const char* value = r.valueField();
        std::printf("%s: %.*s(%.*s)\n", "ZEPH10AttributeCache_Dump", static_cast<int>(strnlen(v, ZEPH10_VOLUME_ID_WIDTH)), v,
                    static_cast<int>(strnlen(value, ZEPH10AttributeRecord::kValueWidth)), value);
    }
}

void ZEPH10AttributeCache_Destroy(ZEPH10AttributeCache& cache) {
    // Swapping with an empty vector releases the storage, which clear would keep.
    std::vector<ZEPH10AttributeRecord>().swap(cache.items);
    cache.valueMap.clear();
    cache.valueMapBuilt = false;
    std::vector<uint8_t>().swap(cache.typeBuffer);
    cache.typeLength = 0;
    ZEPH10CacheCore_Forget(cache);
}

std::string ZEPH10AttributeCache_AttributeName(const ZEPH10AttributeCache& cache, uint32_t attribute) {
    if (attribute == 0) return "Description";
    // Only whole 44-byte entries are read. With typeLength 100, entries start at 0 and 44, and the
    // 12 bytes from 88 are ignored.
    for (size_t at = 0; at + kTypeEntrySize <= cache.typeLength; at += kTypeEntrySize) {
        const uint8_t* entry = cache.typeBuffer.data() + at;
        if (zeph10::GetLE32(entry) == attribute) return zeph10::GetText(entry + 4, kTypeNameWidth);
    }
    return "Attribute " + std::to_string(attribute);
}
