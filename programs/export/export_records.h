// The Spoolmark export file: a 296-byte header, then typed records (a 32-bit type, a 32-bit
// payload length, the payload). Everything is encoded field by field, numbers little-endian
// (server/records/byte_order.h), character fields NUL-padded to their full width. The volume
// body and the attribute body are laid out by the server records' own layouts
// (server/records/volume.h, attribute.h), the flag word with the volume flag constants there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "server/records/attribute.h"
#include "server/records/byte_order.h"
#include "server/records/volume.h"

// Record types the export writes.
enum : uint32_t {
    ZEPH10EXPORT_CUSTOMER = 0,     // customer-id, 4 characters
    ZEPH10EXPORT_MEDIA = 2,        // media-id, 4 characters
    ZEPH10EXPORT_VOLUME_ID = 6,    // volume-id, 10 characters
    ZEPH10EXPORT_VOLUME = 7,       // volume body, 300 bytes
    ZEPH10EXPORT_ATTRIBUTE = 8,    // attribute body, 308 bytes
    ZEPH10EXPORT_MOVE = 9,         // move record, 84 bytes
    ZEPH10EXPORT_ATTRIBUTE_NO = 10 // attribute number for the type 8 record that follows
};

// Move codes.
enum : uint16_t { ZEPH10EXPORT_MOVE_CREATE = 16, ZEPH10EXPORT_MOVE_TRANSFER = 6 };

constexpr size_t kZEPH10ExportHeaderSize = 296;
constexpr size_t kZEPH10ExportVolumeBodySize = ZEPH10VolumeBodyLayout::kSize;
constexpr size_t kZEPH10ExportAttributeBodySize = ZEPH10AttributeRecord::kBodyWidth;
constexpr size_t kZEPH10ExportMoveSize = 84;
constexpr size_t kZEPH10ExportStampSize = ZEPH10StampLayout::kSize;

// Writes encoded fields one after another into a caller's buffer that is large enough for the
// records of one volume (kZEPH10ExportMaxVolumeBytes); nothing is allocated per volume.
class ZEPH10ExportEncoder {
public:
    explicit ZEPH10ExportEncoder(uint8_t* out) : start_(out), p_(out) {}

    void U16(uint16_t v) {
        zeph10::PutLE16(p_, v);
        p_ += 2;
    }
    void U32(uint32_t v) {
        zeph10::PutLE32(p_, v);
        p_ += 4;
    }
    void U64(uint64_t v) {
        zeph10::PutLE64(p_, v);
        p_ += 8;
    }
    void Zeros(size_t n) {
        memset(p_, 0, n);
        p_ += n;
    }
    // The next n bytes as they are, for a block the caller lays out itself.
    uint8_t* Take(size_t n) {
        uint8_t* at = p_;
        p_ += n;
        return at;
    }
    // The text (up to its first NUL) cut or NUL-padded to width.
    void Chars(std::string_view text, size_t width) {
        size_t n = text.size() < width ? text.size() : width;
        if (width <= kShortField) {
            // Ids of a few characters: a plain loop costs less than the library calls.
            size_t i = 0;
            for (; i < n && text[i] != '\0'; ++i) p_[i] = static_cast<uint8_t>(text[i]);
            for (; i < width; ++i) p_[i] = 0;
            p_ += width;
            return;
        }
        if (n > 0) {  // an empty view may have no characters at all to point at
            if (const void* nul = memchr(text.data(), 0, n))
                n = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
            memcpy(p_, text.data(), n);
        }
        memset(p_ + n, 0, width - n);
        p_ += width;
    }
    // A 4-character id prepared once with Chars (see ZEPH10ExportId4).
    void Id4(const uint8_t (&id)[4]) {
        memcpy(p_, id, 4);
        p_ += 4;
    }
    // The 36-byte stamp (ZEPH10Export_Stamp).
    void Stamp(uint32_t time, uint32_t word28);
    void RecordHeader(uint32_t type, uint32_t length) {
        U32(type);
        U32(length);
    }
    size_t Size() const { return static_cast<size_t>(p_ - start_); }

private:
    static constexpr size_t kShortField = 16;
    uint8_t* start_;
    uint8_t* p_;
};

// Writes the stamp (ZEPH10StampLayout) at out: program 0, user "coilwarden", the time and the
// word at offset 28, everything else zero.
void ZEPH10Export_Stamp(uint8_t* out, uint32_t time, uint32_t word28);

// A 4-character id (a repository-id) cut and NUL-padded once, for an id written many times.
struct ZEPH10ExportId4 {
    explicit ZEPH10ExportId4(std::string_view text) { ZEPH10ExportEncoder(bytes).Chars(text, sizeof bytes); }
    uint8_t bytes[4];
};

// The most one volume can take: ids, volume body, two attributes with their number, three moves.
constexpr size_t kZEPH10ExportMaxVolumeBytes = (8 + 4) * 2 + (8 + 10) + (8 + kZEPH10ExportVolumeBodySize) +
                                               2 * (8 + kZEPH10ExportAttributeBodySize) + (8 + 4) +
                                               3 * (8 + kZEPH10ExportMoveSize);

// The file header (kZEPH10ExportHeaderSize bytes): title, creation time, format number 2.
void ZEPH10Export_Header(uint8_t* out, time_t created);

// What the export writes for one volume.
struct ZEPH10ExportVolume {
    std::string_view customerId;   // at most 4 characters
    std::string_view mediaId;      // at most 4
    std::string_view volumeId;     // at most 10
    std::string_view description;  // the attribute text, empty for none (at most 256)
    std::string_view longBarcode;  // the full volume text, empty when it is not kept apart
    uint32_t attributeIndex = 0;   // for the long barcode
    int64_t in = 0;                // in-date (already defaulted)
    int64_t out = 0;               // out-date, 0 for none
    int64_t move = 0;              // next move date, 0 for none
    std::string_view offsite;      // repository-ids, at most 4 characters each
    std::string_view library;
};

// What a volume's records hold besides its texts, worked out from its dates.
struct ZEPH10ExportPlan {
    bool inVault = false;      // out-date before in-date: the volume is in the vault
    uint32_t flags = 0;        // the volume body's flag letters
    uint32_t stampTime = 0;    // the body's, locations' and attributes' stamp time
    uint32_t nextMove = 0;     // packed next move date, 0 for none
    uint32_t moveTimes[3] = {};
    size_t moveCount = 0;      // 2, or 3 when the volume has come back
    bool description = false;  // an attribute for the description
    bool longBarcode = false;  // an attribute number and an attribute for the full volume text
    // The records' layout depends on these alone.
    unsigned Shape() const {
        return unsigned(inVault) | unsigned(moveCount == 3) << 1 | unsigned(description) << 2 |
               unsigned(longBarcode) << 3 | unsigned((flags & ZEPH10VOLFLAG_D) != 0) << 4;
    }
    static constexpr unsigned kShapes = 32;
};
ZEPH10ExportPlan ZEPH10Export_Plan(const ZEPH10ExportVolume& volume);

// Where the fields that differ from volume to volume lie in the records of one shape.
struct ZEPH10ExportPositions {
    static constexpr size_t kMaxStamps = 6;
    size_t customer = 0, media = 0, volumeId = 0;
    size_t stamps[kMaxStamps] = {};  // 32-bit stamp times of the plan's stampTime
    size_t stampCount = 0;
    size_t nextMove = 0;
    size_t moves[3] = {};            // the moves' stamp times
    size_t description = 0, longBarcode = 0;  // 256-character texts (0 when absent)
};

// All records of one volume, written to out (room for kZEPH10ExportMaxVolumeBytes); returns
// the number of bytes written. With positions, also says where the varying fields went.
size_t ZEPH10Export_Volume(uint8_t* out, const ZEPH10ExportVolume& volume, ZEPH10ExportPositions* positions = nullptr);

// Writes volumes as ZEPH10Export_Volume does, byte for byte, at a fraction of the cost: the
// records of each shape are encoded once, without the volume's own values, and every volume
// is a copy of its shape's bytes with its ids, texts and times written in. The repository-ids
// and the attribute index are the same for every volume of a run.
class ZEPH10ExportVolumeWriter {
public:
    ZEPH10ExportVolumeWriter(std::string_view offsite, std::string_view library, uint32_t attributeIndex);
    size_t Write(uint8_t* out, const ZEPH10ExportVolume& volume);

private:
    struct Shape {
        bool built = false;
        size_t size = 0;
        ZEPH10ExportPositions at;
        uint8_t bytes[kZEPH10ExportMaxVolumeBytes];
    };
    std::string offsite_, library_;
    uint32_t attributeIndex_;
    std::unique_ptr<Shape[]> shapes_;
};
