// Volume key (18 bytes): customer-id, media-id, volume-id. It is the reply of Get-GenericVolume
// and, with the same layout, the request payload of Get-Volume.
#pragma once
#include "server/records/fixed_record.h"

class ZEPH10VolumeKey : public ZEPH10FixedRecord<18> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kMediaId = 4;
    static constexpr size_t kVolumeId = 8;

    ZEPH10VolumeKey() = default;
    ZEPH10VolumeKey(std::string_view customerId, std::string_view mediaId, std::string_view volumeId) {
        setCustomerId(customerId);
        setMediaId(mediaId);
        setVolumeId(volumeId);
    }

    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
    std::string volumeId() const { return Text(kVolumeId, ZEPH10_VOLUME_ID_WIDTH); }
    void setVolumeId(std::string_view v) { SetText(kVolumeId, ZEPH10_VOLUME_ID_WIDTH, v); }
};
