// Fixed request payloads of the functions the programs issue (key fields in front of a request).
// Get-Volume's payload has the layout of ZEPH10VolumeKey (volume_key.h).
#pragma once
#include "server/records/fixed_record.h"

// customer-id: List-Media, List-Cluster, Get-AttributeType.
class ZEPH10CustomerKey : public ZEPH10FixedRecord<4> {
public:
    static constexpr size_t kCustomerId = 0;
    // A default key is all zero bytes, since the base fills them before any setter runs.
    ZEPH10CustomerKey() = default;
    // An id longer than 4 characters is cut; for example, "ABCDE" is sent as ABCD with no NUL. A
    // shorter id is NUL-padded.
    explicit ZEPH10CustomerKey(std::string_view customerId) { setCustomerId(customerId); }
    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
};

// customer-id, media-id: List-Volume, List-Repository.
class ZEPH10CustomerMediaKey : public ZEPH10FixedRecord<8> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kMediaId = 4;
    ZEPH10CustomerMediaKey() = default;
    // Both ids are cut or NUL-padded to 4 bytes each, so the payload stays 8 bytes whatever the
    // inputs' lengths.
    ZEPH10CustomerMediaKey(std::string_view customerId, std::string_view mediaId) {
        setCustomerId(customerId);
        setMediaId(mediaId);
    }
    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
};

// customer-id, media-id, attribute number: List-Attributes.
class ZEPH10AttributeListRequest : public ZEPH10FixedRecord<12> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kMediaId = 4;
    // The attribute number follows the two ids as a little-endian word: number 1 is sent as bytes
    // 01 00 00 00 at 8..12.
    static constexpr size_t kNumber = 8;
    ZEPH10AttributeListRequest() = default;
    ZEPH10AttributeListRequest(std::string_view customerId, std::string_view mediaId, uint32_t number) {
        setCustomerId(customerId);
        setMediaId(mediaId);
        setNumber(number);
    }
    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
    uint32_t number() const { return U32(kNumber); }
    void setNumber(uint32_t v) { SetU32(kNumber, v); }
};

// barcode (20 characters), customer-id, media-id: Split-BarCode.
class ZEPH10SplitBarcodeRequest : public ZEPH10FixedRecord<28> {
public:
    // Unlike the other payloads, the ids come after the 20-character barcode, at 20 and 24, for 28
    // bytes in all.
    static constexpr size_t kBarcode = 0, kBarcodeWidth = 20;
    static constexpr size_t kCustomerId = 20;
    static constexpr size_t kMediaId = 24;
    ZEPH10SplitBarcodeRequest() = default;
    // The setters write disjoint ranges, so their order does not matter. A barcode is cut at 20
    // characters or at a NUL inside it.
    ZEPH10SplitBarcodeRequest(std::string_view barcode, std::string_view customerId, std::string_view mediaId) {
        setBarcode(barcode);
        setCustomerId(customerId);
        setMediaId(mediaId);
    }
    std::string barcode() const { return Text(kBarcode, kBarcodeWidth); }
    void setBarcode(std::string_view v) { SetText(kBarcode, kBarcodeWidth, v); }
    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
};

// customer-id, volume-id: Get-GenericVolume.
class ZEPH10GenericVolumeRequest : public ZEPH10FixedRecord<14> {
public:
    static constexpr size_t kCustomerId = 0;
    // The volume-id follows customer-id directly, with no media-id between them: 4 + 10 = 14
    // bytes.
    static constexpr size_t kVolumeId = 4;
    ZEPH10GenericVolumeRequest() = default;
    // Each id is NUL-padded to its width; for example, a 6-character volume-id leaves four NULs at
    // 10..14.
    ZEPH10GenericVolumeRequest(std::string_view customerId, std::string_view volumeId) {
        setCustomerId(customerId);
        setVolumeId(volumeId);
    }
    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string volumeId() const { return Text(kVolumeId, ZEPH10_VOLUME_ID_WIDTH); }
    void setVolumeId(std::string_view v) { SetText(kVolumeId, ZEPH10_VOLUME_ID_WIDTH, v); }
};
