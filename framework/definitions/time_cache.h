// A small cache of date texts already converted to seconds, so that an input whose dates repeat
// (as inventories' do) converts each distinct date once. A slot keeps the seconds and their
// decimal text, so a date seen before costs a hash, a compare and nothing else. A text may stand
// in any of the four slots of its set: with one slot per text, two dates of the same hash would
// push each other out on every line and be converted again and again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "text/format.h"

class OBQTimeCache {
public:
    static constexpr size_t kSlots = 16384;  // room for decades of distinct days
    static constexpr size_t kWays = 4;       // slots a text may stand in
    static constexpr size_t kKeyWidth = 15;

    OBQTimeCache() : slots_(kSlots) {}

    // The seconds of key, when they are held.
    bool Lookup(std::string_view key, long long& seconds) const {
        std::string_view text;
        return Lookup(key, seconds, text);
    }
    // The seconds of key and their decimal text ("%lld"), when they are held. The text stays
    // readable until the next Store.
    bool Lookup(std::string_view key, long long& seconds, std::string_view& text) const {
        if (key.size() > kKeyWidth) return false;
        const Key packed = Pack(key);
        const Slot* set = &slots_[Set(packed)];
        for (size_t way = 0; way < kWays; ++way) {
            const Slot& slot = set[way];
            if (slot.key.low != packed.low || slot.key.high != packed.high) continue;
            seconds = slot.seconds;
            text = std::string_view(slot.text, slot.textLength);
            return true;
        }
        return false;
    }
    // Holds a key that Lookup did not find, in front of its set; the set's oldest text leaves.
    // The decimal text of the seconds, readable until the next Store; empty when the key is too
    // long to be held.
    std::string_view Store(std::string_view key, long long seconds) {
        if (key.size() > kKeyWidth) return std::string_view();
        const Key packed = Pack(key);
        Slot* set = &slots_[Set(packed)];
        for (size_t way = kWays - 1; way > 0; --way) set[way] = set[way - 1];
        Slot& slot = set[0];
        slot.key = packed;
        slot.seconds = seconds;
        slot.textLength = static_cast<uint8_t>(OBQFormat_Decimal(seconds, slot.text));
        return std::string_view(slot.text, slot.textLength);
    }

private:
    // A key of up to 15 characters and its length in the last byte, as two words, so keys are
    // compared without a call. An empty slot holds a length no key has.
    struct Key {
        uint64_t low = 0;
        uint64_t high = uint64_t{0xFF} << 56;
    };
    struct Slot {
        Key key;
        long long seconds = 0;
        uint8_t textLength = 0;
        char text[23] = {};
    };
    static Key Pack(std::string_view key) {
        const size_t n = key.size();
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (n >= 8) {
            // The last eight characters, moved down so that those after the first eight lead.
            Key packed;
            uint64_t tail;
            memcpy(&packed.low, key.data(), 8);
            memcpy(&tail, key.data() + n - 8, 8);
            packed.high = (n == 8 ? 0 : tail >> (8 * (16 - n))) | uint64_t{n} << 56;
            return packed;
        }
#endif
        unsigned char bytes[16] = {};
        if (!key.empty()) memcpy(bytes, key.data(), key.size());
        bytes[15] = static_cast<unsigned char>(n);
        Key packed;
        memcpy(&packed.low, bytes, 8);
        memcpy(&packed.high, bytes + 8, 8);
        return packed;
    }
    // The first slot of the key's set.
    static size_t Set(const Key& key) {
        const uint64_t h = (key.low * 0x9E3779B97F4A7C15ull ^ key.high) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h >> 52 & (kSlots / kWays - 1)) * kWays;
    }
    std::vector<Slot> slots_;
};
