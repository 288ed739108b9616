// A small direct-mapped cache of date texts already converted to seconds, so that an input
// whose dates repeat (as inventories' do) converts each distinct date once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class OBQTimeCache {
public:
    static constexpr size_t kSlots = 4096;
    static constexpr size_t kKeyWidth = 31;
    static constexpr size_t kValueWidth = 23;

    OBQTimeCache() : slots_(kSlots) {}

    // The converted text of key, when it is held.
    bool Lookup(std::string_view key, std::string& value) const {
        if (key.size() > kKeyWidth) return false;
        const Slot& slot = slots_[Hash(key)];
        if (slot.keyLength != key.size() || memcmp(slot.key, key.data(), key.size()) != 0) return false;
        value.assign(slot.value, slot.valueLength);
        return true;
    }
    void Store(std::string_view key, std::string_view value) {
        if (key.size() > kKeyWidth || value.size() > kValueWidth) return;
        Slot& slot = slots_[Hash(key)];
        slot.keyLength = static_cast<uint8_t>(key.size());
        memcpy(slot.key, key.data(), key.size());
        slot.valueLength = static_cast<uint8_t>(value.size());
        memcpy(slot.value, value.data(), value.size());
    }

private:
    struct Slot {
        uint8_t keyLength = 0xFF;  // never a real length: the slot is empty
        uint8_t valueLength = 0;
        char key[kKeyWidth];
        char value[kValueWidth];
    };
    static size_t Hash(std::string_view key) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (unsigned char c : key) h = (h ^ c) * 16777619u;
        return h & (kSlots - 1);
    }
    std::vector<Slot> slots_;
};
