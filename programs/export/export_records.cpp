/*
 * Encodes the export file's bytes: the stamp, the 296-byte header, and all records of one volume.
 * ZEPH10Export_Plan turns a volume's dates into flags, stamp time, next move and move times.
 * EncodeVolume writes the records from that plan and can note where the fields that vary from
 * volume to volume lie. ZEPH10ExportVolumeWriter encodes each layout once, with those fields zero,
 * and for every further volume copies those bytes and writes its values in at the noted positions.
 */
#include "export_records.h"

#include <algorithm>
#include <cstring>

#include "text/packed_date.h"

namespace {

// Keeps the low 32 bits of the two's-complement value: 0x100000005 gives 5, and -1 gives
// 0xFFFFFFFF.
uint32_t Low32(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value)); }

}  // namespace

void ZEPH10Export_Stamp(uint8_t* out, uint32_t time, uint32_t word28) {
    using S = ZEPH10StampLayout;
    // Clearing first makes every byte the setters below do not write zero.
    memset(out, 0, S::kSize);
    zeph10::PutLE16(out + S::kProgram, 0);
    zeph10::PutText(out + S::kUser, S::kUserWidth, "coilwarden");
    zeph10::PutLE32(out + S::kTime, time);
    zeph10::PutLE32(out + S::kWord, word28);
}

void ZEPH10ExportEncoder::Stamp(uint32_t time, uint32_t word28) {
    ZEPH10Export_Stamp(Take(ZEPH10StampLayout::kSize), time, word28);
}

// 280 title characters plus two 8-byte numbers make exactly kZEPH10ExportHeaderSize, 296 bytes.
void ZEPH10Export_Header(uint8_t* out, time_t created) {
    ZEPH10ExportEncoder e(out);
    e.Chars("Spoolmark Export", 280);
    e.U64(static_cast<uint64_t>(static_cast<int64_t>(created)));
    e.U64(2);
}

ZEPH10ExportPlan ZEPH10Export_Plan(const ZEPH10ExportVolume& v) {
    ZEPH10ExportPlan plan;
    // Examples: in 1000 and out 0 is in the vault with moves {1000, 1000}. In 1000 and out 2000 is
    // in the library with moves {1000, 1000, 2000}.
    plan.inVault = v.out < v.in;
    plan.stampTime = Low32(std::max(v.in, v.out));
    plan.flags = ZEPH10VOLFLAG_C;
    if (!v.description.empty()) plan.flags |= ZEPH10VOLFLAG_N;
    if (plan.inVault) plan.flags |= ZEPH10VOLFLAG_O;
    if (plan.inVault && v.move != 0) plan.flags |= ZEPH10VOLFLAG_D;
    // When the date cannot be packed, nextMove is written as 0 while the D flag stays set.
    if (plan.inVault && v.move != 0 && !OBQDate_ToPacked(&plan.nextMove, static_cast<time_t>(v.move))) plan.nextMove = 0;
    // The moves: created in the library, sent to the vault, and back when it has come back.
    const int64_t earliest = std::min(v.in, v.out);
    // With no out date the minimum is 0, so the creation takes the in date instead.
    plan.moveTimes[0] = Low32(earliest != 0 ? earliest : v.in);
    plan.moveTimes[1] = Low32(v.in);
    plan.moveTimes[2] = Low32(v.out);
    plan.moveCount = v.out != 0 ? 3 : 2;
    plan.description = !v.description.empty();
    plan.longBarcode = !v.longBarcode.empty();
    return plan;
}

namespace {

size_t EncodeVolume(uint8_t* out, const ZEPH10ExportVolume& v, const ZEPH10ExportPlan& plan,
                    ZEPH10ExportPositions* positions) {
    ZEPH10ExportPositions ignored;
    // Without a caller's positions, the positions are still worked out, into a local that is
    // thrown away.
    ZEPH10ExportPositions& at = positions ? *positions : ignored;
    at = ZEPH10ExportPositions{};
    ZEPH10ExportEncoder e(out);
    const ZEPH10ExportId4 offsite(v.offsite), library(v.library);
    const std::string_view repository = plan.inVault ? v.offsite : v.library;

    e.RecordHeader(ZEPH10EXPORT_CUSTOMER, 4);
    at.customer = e.Size();
    e.Chars(v.customerId, 4);
    e.RecordHeader(ZEPH10EXPORT_MEDIA, 4);
    at.media = e.Size();
    e.Chars(v.mediaId, 4);
    e.RecordHeader(ZEPH10EXPORT_VOLUME_ID, 10);
    at.volumeId = e.Size();
    e.Chars(v.volumeId, 10);

    // The volume body: the volume record's body layout, every location at the one repository.
    e.RecordHeader(ZEPH10EXPORT_VOLUME, kZEPH10ExportVolumeBodySize);
    using L = ZEPH10VolumeBodyLayout;
    const size_t bodyAt = e.Size();
    ZEPH10VolumeBody body;
    // Four stamps here and one per attribute, at most two, fill all six stamp slots of
    // ZEPH10ExportPositions.
    for (size_t stampAt : {L::kStamp, L::kTargetStamp, L::kCurrentStamp, L::kThirdStamp}) {
        ZEPH10Export_Stamp(body.data() + stampAt, plan.stampTime, 0);
        at.stamps[at.stampCount++] = bodyAt + stampAt + ZEPH10StampLayout::kTime;
    }
    body.setFlags(plan.flags);
    body.setTargetRepository(repository);
    body.setTargetSlot(0);
    body.setCurrentRepository(repository);
    body.setCurrentSlot(0);
    body.setThirdRepository(repository);
    body.setThirdSlot(0);
    body.setNextMoveDate(plan.nextMove);
    at.nextMove = bodyAt + L::kNextMoveDate;
    body.Encode(e.Take(kZEPH10ExportVolumeBodySize));

    // An attribute body: the attribute record's body (stamp, value at its place).
    auto attribute = [&](std::string_view text, size_t& position) {
        using A = ZEPH10AttributeRecord;
        e.RecordHeader(ZEPH10EXPORT_ATTRIBUTE, kZEPH10ExportAttributeBodySize);
        const size_t attributeAt = e.Size();
        A record;
        ZEPH10Export_Stamp(record.data() + A::kBody, plan.stampTime, 0);
        at.stamps[at.stampCount++] = attributeAt + ZEPH10StampLayout::kTime;
        record.setValue(text);
        // The record's data holds more than its body, and only the body is copied out, so the
        // value's position counts from kBody.
        position = attributeAt + (A::kValue - A::kBody);
        memcpy(e.Take(kZEPH10ExportAttributeBodySize), record.data() + A::kBody, kZEPH10ExportAttributeBodySize);
    };
    if (plan.description) attribute(v.description, at.description);
    // The attribute number record comes right before the attribute it numbers.
    if (plan.longBarcode) {
        e.RecordHeader(ZEPH10EXPORT_ATTRIBUTE_NO, 4);
        e.U32(v.attributeIndex);
        attribute(v.longBarcode, at.longBarcode);
    }

    struct Move {
        uint16_t code;
        const ZEPH10ExportId4* from;
        const ZEPH10ExportId4* to;
        uint32_t word28;
    };
    // The first plan.moveCount entries are written. Only the move to the vault carries 1 in its
    // stamp's word at offset 28.
    const Move moves[] = {{ZEPH10EXPORT_MOVE_CREATE, &library, &library, 0},
                          {ZEPH10EXPORT_MOVE_TRANSFER, &library, &offsite, 1},
                          {ZEPH10EXPORT_MOVE_TRANSFER, &offsite, &library, 0}};
    for (size_t i = 0; i < plan.moveCount; ++i) {
        const Move& m = moves[i];
        e.RecordHeader(ZEPH10EXPORT_MOVE, kZEPH10ExportMoveSize);
        // A move's body is the 36-byte stamp, then 2+2+4+4+4+32 bytes, 84 in all
        // (kZEPH10ExportMoveSize). Its stamp time lies kTime bytes in.
        at.moves[i] = e.Size() + ZEPH10StampLayout::kTime;
        e.Stamp(plan.moveTimes[i], m.word28);
        e.U16(m.code);
        e.Zeros(2);
        e.Id4(m.from->bytes);
        e.Zeros(4);
        e.Id4(m.to->bytes);
        e.Zeros(32);
    }
    return e.Size();
}

// Writes text (up to its first NUL, at most width characters) over zeros.
void PutChars(uint8_t* p, std::string_view text, size_t width) {
    size_t n = text.size() < width ? text.size() : width;
    // Nothing is padded: the copied shape bytes already hold zeros in every text field.
    if (width <= 16) {
        // Ids of a few characters: a plain loop costs less than the library calls.
        for (size_t i = 0; i < n && text[i] != '\0'; ++i) p[i] = static_cast<uint8_t>(text[i]);
        return;
    }
    if (n == 0) return;  // an empty view may have no characters at all to point at
    if (const void* nul = memchr(text.data(), 0, n)) n = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
    memcpy(p, text.data(), n);
}

}  // namespace

size_t ZEPH10Export_Volume(uint8_t* out, const ZEPH10ExportVolume& v, ZEPH10ExportPositions* positions) {
    return EncodeVolume(out, v, ZEPH10Export_Plan(v), positions);
}

ZEPH10ExportVolumeWriter::ZEPH10ExportVolumeWriter(std::string_view offsite, std::string_view library,
                                                   uint32_t attributeIndex)
    : offsite_(offsite), library_(library), attributeIndex_(attributeIndex),
      shapes_(std::make_unique<Shape[]>(ZEPH10ExportPlan::kShapes)) {}

size_t ZEPH10ExportVolumeWriter::Write(uint8_t* out, const ZEPH10ExportVolume& v) {
    const ZEPH10ExportPlan plan = ZEPH10Export_Plan(v);
    // The shape bits fix the flag word, the repository, whether the attributes are present and the
    // move count. So only ids, texts, stamp times, the next move and move times differ between
    // volumes of one shape.
    Shape& shape = shapes_[plan.Shape()];
    if (!shape.built) {
        // The shape's bytes: every text empty (all zeros), every time and the next move 0.
        ZEPH10ExportVolume blank;
        blank.offsite = offsite_;
        blank.library = library_;
        blank.attributeIndex = attributeIndex_;
        ZEPH10ExportPlan blankPlan = plan;
        blankPlan.stampTime = 0;
        blankPlan.nextMove = 0;
        for (uint32_t& time : blankPlan.moveTimes) time = 0;
        shape.size = EncodeVolume(shape.bytes, blank, blankPlan, &shape.at);
        shape.built = true;
    }
    // Texts are written only up to their first NUL, and the remainder of each field keeps the
    // shape's zeros.
    memcpy(out, shape.bytes, shape.size);
    const ZEPH10ExportPositions& at = shape.at;
    PutChars(out + at.customer, v.customerId, 4);
    PutChars(out + at.media, v.mediaId, 4);
    PutChars(out + at.volumeId, v.volumeId, 10);
    for (size_t i = 0; i < at.stampCount; ++i) zeph10::PutLE32(out + at.stamps[i], plan.stampTime);
    zeph10::PutLE32(out + at.nextMove, plan.nextMove);
    for (size_t i = 0; i < plan.moveCount; ++i) zeph10::PutLE32(out + at.moves[i], plan.moveTimes[i]);
    if (plan.description) PutChars(out + at.description, v.description, 256);
    if (plan.longBarcode) PutChars(out + at.longBarcode, v.longBarcode, 256);
    return shape.size;
}
