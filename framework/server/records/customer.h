// Customer record (336 bytes), as List-Customer returns it and Add/Update-Customer take it.
#pragma once
#include "server/records/fixed_record.h"

// Only a few offsets have accessors. Bytes 4..40, 80..300, 308..312, 317..320 and 321..336 are not
// interpreted, so a record read with List-Customer and sent back keeps them, while a newly built
// record sends them as zeros.
class ZEPH10CustomerRecord : public ZEPH10FixedRecord<336> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kDescription = 40, kDescriptionWidth = 40;
    // The two counts are adjacent 32-bit little-endian words at 300 and 304.
    static constexpr size_t kFirstCount = 300;
    static constexpr size_t kSecondCount = 304;
    static constexpr size_t kIronMountainAccount = 312;
    static constexpr size_t kCategory = 316;
    static constexpr size_t kListFlags = 320;
    // List flags bit: the customer is not visited by the traversal.
    static constexpr uint8_t kNotListed = 0x08;

    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string description() const { return Text(kDescription, kDescriptionWidth); }
    void setDescription(std::string_view v) { SetText(kDescription, kDescriptionWidth, v); }
    uint32_t firstCount() const { return U32(kFirstCount); }
    void setFirstCount(uint32_t v) { SetU32(kFirstCount, v); }
    uint32_t secondCount() const { return U32(kSecondCount); }
    void setSecondCount(uint32_t v) { SetU32(kSecondCount, v); }
    // 0 = no account.
    uint32_t ironMountainAccount() const { return U32(kIronMountainAccount); }
    void setIronMountainAccount(uint32_t v) { SetU32(kIronMountainAccount, v); }
    uint8_t category() const { return U8(kCategory); }
    // Writes the single byte at 316; the three bytes after it are left as they are.
    void setCategory(uint8_t v) { SetU8(kCategory, v); }
    uint8_t listFlags() const { return U8(kListFlags); }
    void setListFlags(uint8_t v) { SetU8(kListFlags, v); }
    // Tests the kNotListed bit alone: list flags 0x0C give true, and 0x04 gives false.
    bool notListed() const { return (listFlags() & kNotListed) != 0; }
};
