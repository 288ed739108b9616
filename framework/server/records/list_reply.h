// The payload of a list reply: as many records as the reply's records-returned field says, each of
// the reply's record size, back to back. The reader only hands out records that lie wholly inside
// the payload, so a short or inconsistent reply can never make a caller read past its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ZEPH10ListRecords {
public:
    ZEPH10ListRecords(const uint8_t* payload, size_t payloadSize, uint32_t recordSize, uint32_t returned)
        : payload_(payload), recordSize_(recordSize), returned_(returned) {
        size_t whole = (recordSize && payload) ? payloadSize / recordSize : 0;
        count_ = returned < whole ? returned : whole;
    }

    // Records present (at most records-returned).
    size_t count() const { return count_; }
    // False when the payload holds fewer records than the reply announced.
    bool complete() const { return count_ == returned_; }
    uint32_t recordSize() const { return recordSize_; }
    // The record at index, or nullptr when index is not below count().
    const uint8_t* at(size_t index) const {
        return index < count_ ? payload_ + index * static_cast<size_t>(recordSize_) : nullptr;
    }
    // The record at index decoded into a fixed record type (shorter records are zero-filled).
    template <class Record>
    Record decode(size_t index) const {
        Record r;
        if (const uint8_t* p = at(index)) r.Decode(p, recordSize_);
        return r;
    }

private:
    const uint8_t* payload_;
    uint32_t recordSize_;
    uint32_t returned_;
    size_t count_;
};

// Builds a list reply payload from records of one fixed type (the emulator's side).
template <class Record>
std::vector<uint8_t> ZEPH10ListReply_Build(const std::vector<Record>& records) {
    std::vector<uint8_t> payload(records.size() * Record::kSize);
    for (size_t i = 0; i < records.size(); ++i) records[i].Encode(payload.data() + i * Record::kSize);
    return payload;
}
