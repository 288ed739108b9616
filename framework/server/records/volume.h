// Volume records. A volume record (312 bytes) is a 12-byte key part (volume-id and two reserved
// bytes) followed by the 300-byte volume body, which is what Get-Volume returns. The volume update
// buffer (320 bytes, the payload of Update-Volume and Add-Volume) puts customer-id and media-id in
// front of a volume record. The body's fields are described once (ZEPH10VolumeBodyFields) and
// placed at the body's start in each of the three layouts.
#pragma once
#include "runtime/flags.h"
#include "server/records/fixed_record.h"

// The volume flag word (body offset 36). Which letter names which bit is said once, by the
// runtime's flag letters (OBQFlags_Letters writes a word with them, OBQFlags_Bit reads one);
// the constants below name the bits in code.
// One constant per letter.
enum : uint32_t {
    ZEPH10VOLFLAG_a = 0x1,
    ZEPH10VOLFLAG_Q = 0x2,
    ZEPH10VOLFLAG_S = 0x4,
    ZEPH10VOLFLAG_U = 0x8,
    ZEPH10VOLFLAG_D = 0x10,
    ZEPH10VOLFLAG_I = 0x20,
    ZEPH10VOLFLAG_M = 0x40,
    ZEPH10VOLFLAG_C = 0x80,
    ZEPH10VOLFLAG_u = 0x100,
    ZEPH10VOLFLAG_r = 0x200,
    ZEPH10VOLFLAG_G = 0x400,
    ZEPH10VOLFLAG_E = 0x800,
    ZEPH10VOLFLAG_N = 0x1000,
    ZEPH10VOLFLAG_t = 0x2000,
    ZEPH10VOLFLAG_m = 0x4000,
    ZEPH10VOLFLAG_A = 0x8000,
    ZEPH10VOLFLAG_h = 0x10000,
    ZEPH10VOLFLAG_B = 0x20000,
    ZEPH10VOLFLAG_l = 0x40000,
    ZEPH10VOLFLAG_L = 0x80000,
    ZEPH10VOLFLAG_O = 0x100000,
    ZEPH10VOLFLAG_X = 0x200000,
    ZEPH10VOLFLAG_c = 0x400000,
    ZEPH10VOLFLAG_n = 0x800000,
    ZEPH10VOLFLAG_K = 0x1000000,
    ZEPH10VOLFLAG_Z = 0x2000000,
    ZEPH10VOLFLAG_H = 0x4000000,
    ZEPH10VOLFLAG_F = 0x8000000,
    ZEPH10VOLFLAG_p = 0x10000000,
    ZEPH10VOLFLAG_W = 0x20000000,
    ZEPH10VOLFLAG_o = 0x40000000,
    ZEPH10VOLFLAG_d = 0x80000000,
};

// The bits whose meaning the programs rely on.
enum : uint32_t {
    ZEPH10VOL_MOVING = ZEPH10VOLFLAG_M,
    ZEPH10VOL_REQUESTED = ZEPH10VOLFLAG_r,    // requested from the vault
    ZEPH10VOL_SCANNED_OUT = ZEPH10VOLFLAG_U,
    ZEPH10VOL_OVERDUE = ZEPH10VOLFLAG_o,
    ZEPH10VOL_CONTAINER = ZEPH10VOLFLAG_B,
    ZEPH10VOL_OFFSITE_AUDIT_FAILED = ZEPH10VOLFLAG_O | ZEPH10VOLFLAG_a,  // both bits set
};

// The bit a flag letter names, or 0 for a character that is not a flag letter.
inline uint32_t ZEPH10VolumeFlag_Bit(char letter) { return OBQFlags_Bit(letter); }

// The 36-byte stamp that begins the volume body, precedes each of its three repository-ids and
// begins the attribute body (in the export file; the target's stamp carries the program and
// user-id of the move).
struct ZEPH10StampLayout {
    static constexpr size_t kProgram = 4;  // 16 bits
    static constexpr size_t kUser = 8, kUserWidth = 16;
    static constexpr size_t kTime = 24;
    static constexpr size_t kWord = 28;
    static constexpr size_t kSize = 36;
};

// Offsets inside the volume body.
struct ZEPH10VolumeBodyLayout {
    static constexpr size_t kFlags = 36;
    static constexpr size_t kMoveProgram = 44;
    static constexpr size_t kMoveUser = 48, kMoveUserWidth = 16;
    static constexpr size_t kTargetRepository = 76;
    static constexpr size_t kTargetSlot = 80;
    static constexpr size_t kCurrentRepository = 120;
    static constexpr size_t kCurrentSlot = 124;
    static constexpr size_t kThirdRepository = 164;
    static constexpr size_t kLastReadTime = 192;
    static constexpr size_t kMoveStartTime = 216;
    static constexpr size_t kNextMoveDate = 220;
    static constexpr size_t kRequestedTime = 224;
    static constexpr size_t kExpiryDate = 232;
    static constexpr size_t kDataCluster = 236;
    static constexpr size_t kLastWriteTime = 240;
    static constexpr size_t kLastMountTime = 252;
    static constexpr size_t kContainer = 264;
    static constexpr size_t kContentCount = 272;
    static constexpr size_t kSize = 300;

    // The stamps: the body's own, then one in front of each location's repository-id and slot.
    static constexpr size_t kStamp = 0;
    static constexpr size_t kTargetStamp = kTargetRepository - ZEPH10StampLayout::kSize;
    static constexpr size_t kCurrentStamp = kCurrentRepository - ZEPH10StampLayout::kSize;
    static constexpr size_t kThirdStamp = kThirdRepository - ZEPH10StampLayout::kSize;
    static constexpr size_t kThirdSlot = kThirdRepository + 4;
};
static_assert(ZEPH10VolumeBodyLayout::kTargetStamp + ZEPH10StampLayout::kProgram == ZEPH10VolumeBodyLayout::kMoveProgram &&
                  ZEPH10VolumeBodyLayout::kTargetStamp + ZEPH10StampLayout::kUser == ZEPH10VolumeBodyLayout::kMoveUser &&
                  ZEPH10StampLayout::kUserWidth == ZEPH10VolumeBodyLayout::kMoveUserWidth,
              "the target location's stamp holds the program and user-id of the move");
static_assert(ZEPH10VolumeBodyLayout::kTargetSlot == ZEPH10VolumeBodyLayout::kTargetRepository + 4 &&
                  ZEPH10VolumeBodyLayout::kCurrentSlot == ZEPH10VolumeBodyLayout::kCurrentRepository + 4,
              "a location is stamp, repository-id, slot");

// Accessors of the body fields for a record whose body starts at Base.
template <class Record, size_t Base>
class ZEPH10VolumeBodyFields {
    using L = ZEPH10VolumeBodyLayout;
    const Record& r() const { return static_cast<const Record&>(*this); }
    Record& r() { return static_cast<Record&>(*this); }

public:
    static constexpr size_t kBodyOffset = Base;

    // The flag word (its bits above).
    uint32_t flags() const { return r().U32(Base + L::kFlags); }
    void setFlags(uint32_t v) { r().SetU32(Base + L::kFlags, v); }
    // Program identifier of the move (16 bits).
    uint16_t moveProgram() const { return r().U16(Base + L::kMoveProgram); }
    void setMoveProgram(uint16_t v) { r().SetU16(Base + L::kMoveProgram, v); }
    std::string moveUser() const { return r().Text(Base + L::kMoveUser, L::kMoveUserWidth); }
    void setMoveUser(std::string_view v) { r().SetText(Base + L::kMoveUser, L::kMoveUserWidth, v); }
    std::string targetRepository() const { return r().Text(Base + L::kTargetRepository, ZEPH10_REPOSITORY_ID_WIDTH); }
    void setTargetRepository(std::string_view v) { r().SetText(Base + L::kTargetRepository, ZEPH10_REPOSITORY_ID_WIDTH, v); }
    int32_t targetSlot() const { return r().I32(Base + L::kTargetSlot); }
    void setTargetSlot(int32_t v) { r().SetI32(Base + L::kTargetSlot, v); }
    std::string currentRepository() const { return r().Text(Base + L::kCurrentRepository, ZEPH10_REPOSITORY_ID_WIDTH); }
    void setCurrentRepository(std::string_view v) { r().SetText(Base + L::kCurrentRepository, ZEPH10_REPOSITORY_ID_WIDTH, v); }
    int32_t currentSlot() const { return r().I32(Base + L::kCurrentSlot); }
    void setCurrentSlot(int32_t v) { r().SetI32(Base + L::kCurrentSlot, v); }
    std::string thirdRepository() const { return r().Text(Base + L::kThirdRepository, ZEPH10_REPOSITORY_ID_WIDTH); }
    void setThirdRepository(std::string_view v) { r().SetText(Base + L::kThirdRepository, ZEPH10_REPOSITORY_ID_WIDTH, v); }
    int32_t thirdSlot() const { return r().I32(Base + L::kThirdSlot); }
    void setThirdSlot(int32_t v) { r().SetI32(Base + L::kThirdSlot, v); }
    // Times are seconds since 1970 UTC, 0 = not set; dates are packed dates (text/packed_date.h).
    uint32_t lastReadTime() const { return r().U32(Base + L::kLastReadTime); }
    void setLastReadTime(uint32_t v) { r().SetU32(Base + L::kLastReadTime, v); }
    uint32_t moveStartTime() const { return r().U32(Base + L::kMoveStartTime); }
    void setMoveStartTime(uint32_t v) { r().SetU32(Base + L::kMoveStartTime, v); }
    uint32_t nextMoveDate() const { return r().U32(Base + L::kNextMoveDate); }
    void setNextMoveDate(uint32_t v) { r().SetU32(Base + L::kNextMoveDate, v); }
    // 0 = not requested.
    uint32_t requestedTime() const { return r().U32(Base + L::kRequestedTime); }
    void setRequestedTime(uint32_t v) { r().SetU32(Base + L::kRequestedTime, v); }
    uint32_t expiryDate() const { return r().U32(Base + L::kExpiryDate); }
    void setExpiryDate(uint32_t v) { r().SetU32(Base + L::kExpiryDate, v); }
    // 0 = no data cluster.
    uint32_t dataCluster() const { return r().U32(Base + L::kDataCluster); }
    void setDataCluster(uint32_t v) { r().SetU32(Base + L::kDataCluster, v); }
    uint32_t lastWriteTime() const { return r().U32(Base + L::kLastWriteTime); }
    void setLastWriteTime(uint32_t v) { r().SetU32(Base + L::kLastWriteTime, v); }
    uint32_t lastMountTime() const { return r().U32(Base + L::kLastMountTime); }
    void setLastMountTime(uint32_t v) { r().SetU32(Base + L::kLastMountTime, v); }
    // 0 = not in a container.
    uint32_t container() const { return r().U32(Base + L::kContainer); }
    void setContainer(uint32_t v) { r().SetU32(Base + L::kContainer, v); }
    uint32_t contentCount() const { return r().U32(Base + L::kContentCount); }
    void setContentCount(uint32_t v) { r().SetU32(Base + L::kContentCount, v); }
    // Raw field pointers, for matching with their widths.
    const char* currentRepositoryField() const { return r().Field(Base + L::kCurrentRepository); }
    const char* targetRepositoryField() const { return r().Field(Base + L::kTargetRepository); }
};

// The volume body alone (Get-Volume reply).
class ZEPH10VolumeBody : public ZEPH10FixedRecord<300>, public ZEPH10VolumeBodyFields<ZEPH10VolumeBody, 0> {};

// A volume record of a List-Volume reply.
class ZEPH10VolumeRecord : public ZEPH10FixedRecord<312>, public ZEPH10VolumeBodyFields<ZEPH10VolumeRecord, 12> {
public:
    static constexpr size_t kVolumeId = 0;
    static constexpr size_t kReserved = 10;

    std::string volumeId() const { return Text(kVolumeId, ZEPH10_VOLUME_ID_WIDTH); }
    void setVolumeId(std::string_view v) { SetText(kVolumeId, ZEPH10_VOLUME_ID_WIDTH, v); }
    const char* volumeIdField() const { return Field(kVolumeId); }

    ZEPH10VolumeBody body() const {
        ZEPH10VolumeBody b;
        b.Decode(data() + kBodyOffset, ZEPH10VolumeBody::kSize);
        return b;
    }
    void setBody(const ZEPH10VolumeBody& b) { b.Encode(data() + kBodyOffset); }
};

// Payload of Update-Volume and Add-Volume: customer-id, media-id, then a volume record.
class ZEPH10VolumeUpdateBuffer : public ZEPH10FixedRecord<320>,
                                 public ZEPH10VolumeBodyFields<ZEPH10VolumeUpdateBuffer, 20> {
public:
    static constexpr size_t kCustomerId = 0;
    static constexpr size_t kMediaId = 4;
    static constexpr size_t kVolumeId = 8;
    static constexpr size_t kReserved = 18;
    static constexpr size_t kVolumeRecord = 8;

    // The buffer for a volume read with Get-Volume: its body travels back byte for byte.
    static ZEPH10VolumeUpdateBuffer FromBody(std::string_view customerId, std::string_view mediaId,
                                             std::string_view volumeId, const ZEPH10VolumeBody& body) {
        ZEPH10VolumeUpdateBuffer u;
        u.setCustomerId(customerId);
        u.setMediaId(mediaId);
        u.setVolumeId(volumeId);
        body.Encode(u.data() + kBodyOffset);
        return u;
    }

    std::string customerId() const { return Text(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH); }
    void setCustomerId(std::string_view v) { SetText(kCustomerId, ZEPH10_CUSTOMER_ID_WIDTH, v); }
    std::string mediaId() const { return Text(kMediaId, ZEPH10_MEDIA_ID_WIDTH); }
    void setMediaId(std::string_view v) { SetText(kMediaId, ZEPH10_MEDIA_ID_WIDTH, v); }
    std::string volumeId() const { return Text(kVolumeId, ZEPH10_VOLUME_ID_WIDTH); }
    void setVolumeId(std::string_view v) { SetText(kVolumeId, ZEPH10_VOLUME_ID_WIDTH, v); }

    ZEPH10VolumeBody body() const {
        ZEPH10VolumeBody b;
        b.Decode(data() + kBodyOffset, ZEPH10VolumeBody::kSize);
        return b;
    }
    ZEPH10VolumeRecord volumeRecord() const {
        ZEPH10VolumeRecord v;
        v.Decode(data() + kVolumeRecord, ZEPH10VolumeRecord::kSize);
        return v;
    }
};
