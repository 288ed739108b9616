// Helpers of the list caches: copying a list reply into typed records and comparing fixed-width
// identifier arguments, which callers may pass as short terminated texts or as raw fields.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "server/api_types.h"
#include "server/catalogue_client.h"
#include "volumes/cache_core.h"

namespace zeph10cache {

// The field's value NUL-padded to N bytes (read up to its first NUL or N characters).
template <size_t N>
std::array<char, N> Padded(const char* field) {
    std::array<char, N> out{};
    if (field) {
        size_t n = 0;
        while (n < N && field[n]) ++n;
        std::memcpy(out.data(), field, n);
    }
    return out;
}

// The key of a list held per customer and media: both ids NUL-padded to 4 characters, side by
// side in key.
struct CustomerMediaKey {
    CustomerMediaKey(const char* customerId, const char* mediaId)
        : customer(Padded<4>(customerId)), media(Padded<4>(mediaId)) {
        std::memcpy(key, customer.data(), 4);
        std::memcpy(key + 4, media.data(), 4);
    }
    std::array<char, 4> customer, media;
    char key[8];
};

// Replaces items by the reply's records. stride 0 steps by the reply's own record size. Records
// shorter than the type are zero-filled, so no field is ever read past a record's end. When
// memory runs out the cache is left empty.
template <class Record>
void StoreRecords(ZEPH10CacheCore& core, std::vector<Record>& items, const ZEPH10CatalogueReply& reply) {
    const ZEPH10ListRecords& list = reply.records;
    const uint32_t size = list.recordSize();
    try {
        std::vector<Record> fresh(list.count());
        for (size_t i = 0; i < list.count(); ++i) fresh[i].Decode(list.at(i), size);
        items.swap(fresh);
        core.count = static_cast<uint32_t>(items.size());
        core.elementSize = size;
        core.length = core.count * size;
    } catch (const std::bad_alloc&) {
        std::vector<Record>().swap(items);
        core.count = core.length = 0;
        core.elementSize = size;
    }
}

// Sorts by the field at offset (width bytes, byte order) unless already in that order.
template <class Record>
void SortByField(std::vector<Record>& items, size_t offset, size_t width) {
    auto less = [offset, width](const Record& a, const Record& b) {
        return std::memcmp(a.data() + offset, b.data() + offset, width) < 0;
    };
    if (!std::is_sorted(items.begin(), items.end(), less)) std::stable_sort(items.begin(), items.end(), less);
}

// Binary search by the field at offset; nullptr when absent.
template <class Record>
const Record* SearchByField(const std::vector<Record>& items, size_t offset, size_t width, const char* key) {
    auto it = std::lower_bound(items.begin(), items.end(), key, [offset, width](const Record& r, const char* k) {
        return std::memcmp(r.data() + offset, k, width) < 0;
    });
    if (it == items.end() || std::memcmp(it->data() + offset, key, width) != 0) return nullptr;
    return &*it;
}

// The fetch of a cache whose list is asked for with the key record Key: the key's bytes are the
// record, handed to the catalogue client's call.
template <class Key>
ZEPH10CacheFetch FetchBy(ZEPH10CatalogueReply (*call)(ZEPH10APIControl*, const Key&)) {
    return [call](ZEPH10APIControl* api, const uint8_t* key, size_t length) {
        Key record;
        record.Decode(key, length);
        return call(api, record);
    };
}

}  // namespace zeph10cache
