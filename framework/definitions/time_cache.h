// A small cache of date texts already converted to seconds, so that an input whose dates repeat
// (as inventories' do) converts each distinct date once. Slots are kept small (24 bytes) so the
// table stays in the processor's caches. A text may stand in any of the four slots of its set:
// with one slot per text, two dates of the same hash would push each other out on every line
// and be converted again and again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class OBQTimeCache {
public:
    static constexpr size_t kSlots = 16384;  // room for decades of distinct days
    static constexpr size_t kWays = 4;       // slots a text may stand in
    static constexpr size_t kKeyWidth = 15;

    OBQTimeCache() : slots_(kSlots) {}

    // The seconds of key, when they are held.
    bool Lookup(std::string_view key, long long& seconds) const {
        if (key.size() > kKeyWidth) return false;
        const Slot* set = &slots_[Set(key)];
        for (size_t way = 0; way < kWays; ++way) {
            const Slot& slot = set[way];
            if (slot.keyLength != key.size() || memcmp(slot.key, key.data(), key.size()) != 0) continue;
            seconds = slot.seconds;
            return true;
        }
        return false;
    }
    // Holds a key that Lookup did not find, in front of its set; the set's oldest text leaves.
    void Store(std::string_view key, long long seconds) {
        if (key.size() > kKeyWidth) return;
        Slot* set = &slots_[Set(key)];
        for (size_t way = kWays - 1; way > 0; --way) set[way] = set[way - 1];
        Slot& slot = set[0];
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
    // The first slot of the key's set.
    static size_t Set(std::string_view key) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (unsigned char c : key) h = (h ^ c) * 16777619u;
        return (h & (kSlots / kWays - 1)) * kWays;
    }
    std::vector<Slot> slots_;
};
