// Attribute record (324 bytes: one attribute of one volume) and its write buffer (332 bytes:
// customer-id, media-id, attribute record), the payload of Put-Attribute.
#pragma once
#include "server/records/fixed_record.h"

// Accessors shared by the bare attribute record and its write buffer. Each offset is Base plus the
// field's place in the 324-byte record, so Base 0 reads a record and Base 8 reads the record that
// follows customer-id and media-id in the buffer. Record must derive from both this class and a
// ZEPH10FixedRecord, whose Text, U32 and Field do the work.
template <class Record, size_t Base>
class ZEPH10AttributeFields {
    const Record& r() const { return static_cast<const Record&>(*this); }
    Record& r() { return static_cast<Record&>(*this); }

public:
    static constexpr size_t kVolumeId = Base + 0;
    static constexpr size_t kReserved = Base + 10;
    static constexpr size_t kNumber = Base + 12;
    // The body runs from byte 16 to the record's end (16 + 308 = 324), and the value is its last
    // 256 bytes (68 + 256 = 324), so the two ranges overlap. Bytes 16 to 68 have no accessor and
    // are kept as they arrived.
    static constexpr size_t kBody = Base + 16, kBodyWidth = 308;
    static constexpr size_t kValue = Base + 68, kValueWidth = 256;
    // Attribute 0 holds the volume's description.
    static constexpr uint32_t kDescriptionAttribute = 0;

    std::string volumeId() const { return r().Text(kVolumeId, ZEPH10_VOLUME_ID_WIDTH); }
    void setVolumeId(std::string_view v) { r().SetText(kVolumeId, ZEPH10_VOLUME_ID_WIDTH, v); }
    // Points at the 10 bytes in place. A volume-id that fills them carries no NUL, so match it
    // with ZEPH10_VOLUME_ID_WIDTH.
    const char* volumeIdField() const { return r().Field(kVolumeId); }
    uint32_t number() const { return r().U32(kNumber); }
    void setNumber(uint32_t v) { r().SetU32(kNumber, v); }
    std::string value() const { return r().Text(kValue, kValueWidth); }
    void setValue(std::string_view v) { r().SetText(kValue, kValueWidth, v); }
    const char* valueField() const { return r().Field(kValue); }
};

class ZEPH10AttributeRecord : public ZEPH10FixedRecord<324>,
                              public ZEPH10AttributeFields<ZEPH10AttributeRecord, 0> {};

class ZEPH10AttributeWriteBuffer : public ZEPH10FixedRecord<332>,
                                   public ZEPH10AttributeFields<ZEPH10AttributeWriteBuffer, 8> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kMediaId = 4;
    static constexpr size_t kAttributeRecord = 8;

    // Writes the two ids, cut to 4 characters each, then copies all 324 bytes of record behind
    // them, unread bytes included.
    static ZEPH10AttributeWriteBuffer From(std::string_view customerId, std::string_view mediaId,
                                           const ZEPH10AttributeRecord& record) {
        ZEPH10AttributeWriteBuffer w;
        w.setCustomerId(customerId);
        w.setMediaId(mediaId);
        record.Encode(w.data() + kAttributeRecord);
        return w;
    }

    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
    // Returns a decoded copy, so changing it does not change this buffer.
    ZEPH10AttributeRecord attribute() const {
        ZEPH10AttributeRecord rec;
        rec.Decode(data() + kAttributeRecord, ZEPH10AttributeRecord::kSize);
        return rec;
    }
};
