// OBQArray: a growable array of fixed-size elements with an optional byte key and owned strings.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

class OBQArray {
public:
    using Comparator = std::function<int(const void*, const void*)>;

    // Clears the array; allocates room for initialCount rounded by the step when it is not 0.
    int Init(uint32_t elementSize, uint32_t initialCount, uint32_t step);
    // Element pointer at index; beyond the capacity grows when grow is set, else nullptr.
    void* At(uint32_t index, bool grow);
    int Put(uint32_t index, bool grow, const void* element);
    int Append(const void* element);
    void SetKey(uint32_t offset, uint32_t length) { keyOffset = offset; keyLength = length; }
    void SortKey();
    void Sort(const Comparator& compare);
    void* Search(const void* keyElement, const Comparator& compare = nullptr);
    // Frees each owned string (char* allocated with malloc at an owned offset) and the elements.
    void Destroy();

    uint32_t elementSize = 0;
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t step = 1;
    uint32_t keyOffset = 0;
    uint32_t keyLength = 0;
    std::vector<unsigned char> data;
    int ownedStrings[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
