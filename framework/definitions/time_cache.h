// A small direct-mapped cache of date texts already converted to seconds, so that an input
// whose dates repeat (as inventories' do) converts each distinct date once. Slots are kept
// small (24 bytes) so the table stays in the processor's caches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class OBQTimeCache {
public:
    static constexpr size_t kSlots = 16384;  // room for decades of distinct days
    static constexpr size_t kKeyWidth = 15;

    OBQTimeCache() : slots_(kSlots) {}

    // The seconds of key, when they are held.
    bool Lookup(std::string_view key, long long& seconds) const {
        if (key.size() > kKeyWidth) return false;
        const Slot& slot = slots_[Hash(key)];
        if (slot.keyLength != key.size() || memcmp(slot.key, key.data(), key.size()) != 0) return false;
        seconds = slot.seconds;
        return true;
    }
    void Store(std::string_view key, long long seconds) {
        if (key.size() > kKeyWidth) return;
        Slot& slot = slots_[Hash(key)];
        slot.keyLength = static_cast<uint8_t>(key.size());
        memcpy(slot.key, key.data(), key.size());
        slot.seconds = seconds;
    }

private:
    struct Slot {
        uint8_t keyLength = 0xFF;  // never a real length: the slot is empty
        char key[kKeyWidth];
        long long seconds = 0;
    };
    static size_t Hash(std::string_view key) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (unsigned char c : key) h = (h ^ c) * 16777619u;
        return h & (kSlots - 1);
    }
    std::vector<Slot> slots_;
};
