// Barcode parse result: the first 72 bytes of a Split-BarCode reply. It begins with the volume key
// (customer-id, media-id, volume-id, as in a volume key) and carries a flag word at byte 28; the
// other bytes belong to the server and travel unchanged.
#pragma once
#include <string>
#include <string_view>

#include "server/records/fixed_record.h"

class ZEPH10BarcodeParseResult : public ZEPH10FixedRecord<72> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kMediaId = 4;
    static constexpr size_t kVolumeId = 8;
    static constexpr size_t kFlags = 28;

    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
    std::string volumeId() const { return Text(kVolumeId, ZEPH10_VOLUME_ID_WIDTH); }
    void setVolumeId(std::string_view v) { SetText(kVolumeId, ZEPH10_VOLUME_ID_WIDTH, v); }
    uint32_t flags() const { return U32(kFlags); }
    void setFlags(uint32_t v) { SetU32(kFlags, v); }
    // The 18-byte key block (customer-id, media-id, volume-id).
    const uint8_t* key() const { return data(); }
};
