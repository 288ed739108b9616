// Repository record (3164 bytes) and its write buffer (3172 bytes: customer-id, media-id,
// repository record), the payload of Add-Repository and Update-Repository.
#pragma once
#include "server/records/fixed_record.h"

// Field accessors for the repository record (Base 0) and for the copy of it inside the write
// buffer (Base 8, after customer-id and media-id). Record must also derive from a
// ZEPH10FixedRecord, which does the byte access.
template <class Record, size_t Base>
class ZEPH10RepositoryFields {
    const Record& r() const { return static_cast<const Record&>(*this); }
    Record& r() { return static_cast<Record&>(*this); }

public:
    static constexpr size_t kRepositoryId = Base + 0;
    static constexpr size_t kName = Base + 40, kNameWidth = 20;
    // A 32-bit little-endian word at 64..68. The four bytes between the name's end at 60 and this
    // word have no accessor.
    static constexpr size_t kRepositoryFlags = Base + 64;
    // Repository flags bit: an offsite repository.
    static constexpr uint32_t kOffsite = 0x40;

    std::string repositoryId() const { return r().Text(kRepositoryId, ZEPH10_REPOSITORY_ID_WIDTH); }
    void setRepositoryId(std::string_view v) { r().SetText(kRepositoryId, ZEPH10_REPOSITORY_ID_WIDTH, v); }
    // The 4 bytes in place, not NUL-terminated when the id fills them, so match with
    // ZEPH10_REPOSITORY_ID_WIDTH.
    const char* repositoryIdField() const { return r().Field(kRepositoryId); }
    std::string name() const { return r().Text(kName, kNameWidth); }
    void setName(std::string_view v) { r().SetText(kName, kNameWidth, v); }
    uint32_t repositoryFlags() const { return r().U32(kRepositoryFlags); }
    // Replaces the whole word, so marking a repository offsite means writing repositoryFlags() |
    // kOffsite.
    void setRepositoryFlags(uint32_t v) { r().SetU32(kRepositoryFlags, v); }
    // Tests bit 0x40 only: flags 0x41 give true, and 0x01 gives false.
    bool offsite() const { return (repositoryFlags() & kOffsite) != 0; }
};

class ZEPH10RepositoryRecord : public ZEPH10FixedRecord<3164>,
                               public ZEPH10RepositoryFields<ZEPH10RepositoryRecord, 0> {};

class ZEPH10RepositoryWriteBuffer : public ZEPH10FixedRecord<3172>,
                                    public ZEPH10RepositoryFields<ZEPH10RepositoryWriteBuffer, 8> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kMediaId = 4;
    static constexpr size_t kRepositoryRecord = 8;

    // Writes the ids at 0 and 4 and the whole 3164-byte record at 8, filling all 3172 bytes.
    // Uninterpreted bytes of record travel unchanged.
    static ZEPH10RepositoryWriteBuffer From(std::string_view customerId, std::string_view mediaId,
                                            const ZEPH10RepositoryRecord& record) {
        ZEPH10RepositoryWriteBuffer w;
        w.setCustomerId(customerId);
        w.setMediaId(mediaId);
        record.Encode(w.data() + kRepositoryRecord);
        return w;
    }

    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
    // Decodes a full record, so the result is a copy independent of this buffer.
    ZEPH10RepositoryRecord repository() const {
        ZEPH10RepositoryRecord rec;
        rec.Decode(data() + kRepositoryRecord, ZEPH10RepositoryRecord::kSize);
        return rec;
    }
};
