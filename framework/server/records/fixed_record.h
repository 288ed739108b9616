// Base of every fixed-size server record: the record's raw bytes and typed access at offsets.
// Bytes the client does not interpret are kept as they arrived, so that a record read from the
// server and sent back carries them unchanged.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "server/records/byte_order.h"

template <size_t N>
class ZEPH10FixedRecord {
public:
    static constexpr size_t kSize = N;

    ZEPH10FixedRecord() { bytes.fill(0); }

    // Copies the first N bytes of data; a shorter source leaves the rest zero. Returns 1 when the
    // source held a whole record.
    int Decode(const uint8_t* data, size_t length) {
        bytes.fill(0);
        size_t n = length < N ? length : N;
        if (n) std::memcpy(bytes.data(), data, n);
        return length >= N;
    }
    void Encode(uint8_t* out) const { std::memcpy(out, bytes.data(), N); }

    const uint8_t* data() const { return bytes.data(); }
    uint8_t* data() { return bytes.data(); }
    static constexpr size_t size() { return N; }

    bool operator==(const ZEPH10FixedRecord& other) const { return bytes == other.bytes; }
    bool operator!=(const ZEPH10FixedRecord& other) const { return bytes != other.bytes; }

    // Typed access at an offset; used by the field accessors of each record type.
    uint8_t U8(size_t offset) const { return bytes[offset]; }
    void SetU8(size_t offset, uint8_t v) { bytes[offset] = v; }
    uint16_t U16(size_t offset) const { return zeph10::GetLE16(&bytes[offset]); }
    void SetU16(size_t offset, uint16_t v) { zeph10::PutLE16(&bytes[offset], v); }
    uint32_t U32(size_t offset) const { return zeph10::GetLE32(&bytes[offset]); }
    void SetU32(size_t offset, uint32_t v) { zeph10::PutLE32(&bytes[offset], v); }
    int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
    void SetI32(size_t offset, int32_t v) { SetU32(offset, static_cast<uint32_t>(v)); }
    std::string Text(size_t offset, size_t width) const { return zeph10::GetText(&bytes[offset], width); }
    void SetText(size_t offset, size_t width, std::string_view v) { zeph10::PutText(&bytes[offset], width, v); }
    // The raw field, for callers that match it with its width (not necessarily terminated).
    const char* Field(size_t offset) const { return reinterpret_cast<const char*>(&bytes[offset]); }

    std::array<uint8_t, N> bytes;
};

// Widths of the identifier fields.
constexpr size_t ZEPH10_CUSTOMER_ID_WIDTH = 4;
constexpr size_t ZEPH10_MEDIA_ID_WIDTH = 4;
constexpr size_t ZEPH10_VOLUME_ID_WIDTH = 10;
constexpr size_t ZEPH10_REPOSITORY_ID_WIDTH = 4;
