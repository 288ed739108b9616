// Data cluster record. Its size is the record size of the List-Cluster reply, so the record keeps
// however many bytes it was given; fields that lie beyond them read as 0 or empty.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/records/byte_order.h"

class ZEPH10DataClusterRecord {
public:
    static constexpr size_t kNumber = 0;
    static constexpr size_t kName = 44, kNameWidth = 80;
    // The smallest record that holds both fields; a record built by the client has this size.
    static constexpr size_t kMinimumSize = kName + kNameWidth;

    explicit ZEPH10DataClusterRecord(size_t size = kMinimumSize) : bytes(size, 0) {}
    ZEPH10DataClusterRecord(const uint8_t* data, size_t size) : bytes(data, data + size) {}

    uint32_t number() const { return bytes.size() >= kNumber + 4 ? zeph10::GetLE32(&bytes[kNumber]) : 0; }
    void setNumber(uint32_t v) {
        grow(kNumber + 4);
        zeph10::PutLE32(&bytes[kNumber], v);
    }
    std::string name() const {
        if (bytes.size() <= kName) return std::string();
        size_t width = bytes.size() - kName < kNameWidth ? bytes.size() - kName : kNameWidth;
        return zeph10::GetText(&bytes[kName], width);
    }
    void setName(std::string_view v) {
        grow(kName + kNameWidth);
        zeph10::PutText(&bytes[kName], kNameWidth, v);
    }

    std::vector<uint8_t> bytes;

private:
    void grow(size_t size) {
        if (bytes.size() < size) bytes.resize(size, 0);
    }
};
