// Media record (600 bytes), as List-Media returns it.
#pragma once
#include "server/records/fixed_record.h"

// Of the 600 bytes, only customer-id, media-id and the description at 44..64 are read. The rest is
// kept as the server sent it.
class ZEPH10MediaRecord : public ZEPH10FixedRecord<600> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kMediaId = 4;
    static constexpr size_t kDescription = 44, kDescriptionWidth = 20;

    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
    std::string description() const { return Text(kDescription, kDescriptionWidth); }
    // A description longer than 20 characters is cut, and one of exactly 20 fills the field with
    // no NUL.
    void setDescription(std::string_view v) { SetText(kDescription, kDescriptionWidth, v); }
};
