// Container record (24 bytes) of a List-Container reply.
#pragma once
#include "server/records/fixed_record.h"

// Fields lie back to back: number 0..4, customer-id 4..8, media-id 8..12 and volume-id 12..22. The
// two reserved bytes at 22 have no accessor, but Decode and Encode keep them.
class ZEPH10ContainerRecord : public ZEPH10FixedRecord<24> {
public:
    static constexpr size_t kNumber = 0;
    static constexpr size_t kCustomerId = 4;
    static constexpr size_t kMediaId = 8;
    static constexpr size_t kVolumeId = 12;
    static constexpr size_t kReserved = 22;

    uint32_t number() const { return U32(kNumber); }
    void setNumber(uint32_t v) { SetU32(kNumber, v); }
    // Identity of the container volume.
    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
    // A volume-id longer than 10 characters is cut, and one of exactly 10 is stored without a NUL.
    std::string volumeId() const { return Text(kVolumeId, ZEPH10_VOLUME_ID_WIDTH); }
    void setVolumeId(std::string_view v) { SetText(kVolumeId, ZEPH10_VOLUME_ID_WIDTH, v); }
};
