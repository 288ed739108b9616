#include "runtime/array.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// Room for index, rounded up to the next multiple of step: index - index mod step + step.
uint64_t roundedCapacity(uint64_t index, uint32_t step) { return index - index % step + step; }

}  // namespace

int OBQArray::Init(uint32_t size, uint32_t initialCount, uint32_t growth) {
    elementSize = size;
    step = growth == 0 ? 1 : growth;  // a step of 0 would never grow
    capacity = 0;
    count = 0;
    keyOffset = 0;
    keyLength = 0;
    std::fill(std::begin(ownedStrings), std::end(ownedStrings), -1);
    data.clear();
    if (elementSize == 0) return 0;
    if (initialCount != 0) {
        const uint64_t room = roundedCapacity(initialCount, step);
        if (room > UINT32_MAX) return 0;
        data.assign(static_cast<size_t>(room) * elementSize, 0);
        capacity = static_cast<uint32_t>(room);
    }
    return 1;
}

void* OBQArray::At(uint32_t index, bool grow) {
    if (elementSize == 0) return nullptr;
    if (index >= capacity) {
        if (!grow) return nullptr;
        const uint64_t room = roundedCapacity(index, step);
        if (room > UINT32_MAX) return nullptr;
        data.resize(static_cast<size_t>(room) * elementSize, 0);
        capacity = static_cast<uint32_t>(room);
    }
    return data.data() + static_cast<size_t>(index) * elementSize;
}

int OBQArray::Put(uint32_t index, bool grow, const void* element) {
    void* slot = At(index, grow);
    if (!slot || !element) return 0;
    memcpy(slot, element, elementSize);
    // The elements in use run up to the highest slot written, so that sort, search and
    // Destroy see every element put, and overwriting one does not count it twice.
    count = std::max(count, index + 1);
    return 1;
}

int OBQArray::Append(const void* element) {
    if (count == UINT32_MAX) return 0;
    return Put(count, true, element);
}

namespace {

// Reorders the first count elements of data in the order given by the indices.
void permute(std::vector<unsigned char>& data, uint32_t elementSize, const std::vector<uint32_t>& order) {
    std::vector<unsigned char> sorted(data.size());
    for (size_t i = 0; i < order.size(); ++i)
        memcpy(sorted.data() + i * elementSize, data.data() + static_cast<size_t>(order[i]) * elementSize,
               elementSize);
    // Slots beyond the elements in use keep their bytes.
    const size_t used = order.size() * elementSize;
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(used), data.end(),
              sorted.begin() + static_cast<std::ptrdiff_t>(used));
    data.swap(sorted);
}

}  // namespace

void OBQArray::Sort(const Comparator& compare) {
    if (count < 2 || !compare) return;
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    const unsigned char* base = data.data();
    // A merge sort stays within bounds even with a comparison that is not a strict order.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return compare(base + static_cast<size_t>(a) * elementSize, base + static_cast<size_t>(b) * elementSize) < 0;
    });
    permute(data, elementSize, order);
}

void OBQArray::SortKey() {
    // The key is clamped to the element so that a bad key never reads outside it.
    const uint32_t offset = std::min(keyOffset, elementSize);
    const uint32_t length = std::min(keyLength, elementSize - offset);
    Sort([offset, length](const void* a, const void* b) {
        return memcmp(static_cast<const unsigned char*>(a) + offset, static_cast<const unsigned char*>(b) + offset,
                      length);
    });
}

void* OBQArray::Search(const void* keyElement, const Comparator& compare) {
    if (!keyElement || count == 0) return nullptr;
    const uint32_t offset = std::min(keyOffset, elementSize);
    const uint32_t length = std::min(keyLength, elementSize - offset);
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        unsigned char* element = data.data() + middle * elementSize;
        const int order = compare ? compare(keyElement, element)
                                  : memcmp(static_cast<const unsigned char*>(keyElement) + offset,
                                           element + offset, length);
        if (order == 0) return element;
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

void OBQArray::Destroy() {
    for (uint32_t i = 0; i < count && i < capacity; ++i) {
        unsigned char* element = data.data() + static_cast<size_t>(i) * elementSize;
        for (int offset : ownedStrings) {
            if (offset < 0 || static_cast<uint64_t>(offset) + sizeof(char*) > elementSize) continue;
            char* text = nullptr;
            memcpy(&text, element + offset, sizeof text);
            free(text);
            text = nullptr;
            memcpy(element + offset, &text, sizeof text);
        }
    }
    data.clear();
    data.shrink_to_fit();
    capacity = 0;
    count = 0;
}
