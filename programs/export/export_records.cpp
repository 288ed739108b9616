#include "export_records.h"

#include <algorithm>
#include <cstring>

#include "runtime/packed_date.h"

namespace {

uint32_t Low32(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value)); }

}  // namespace

void ZEPH10Export_Header(uint8_t* out, time_t created) {
    ZEPH10ExportEncoder e(out);
    e.Chars("Spoolmark Export", 280);
    e.U64(static_cast<uint64_t>(static_cast<int64_t>(created)));
    e.U64(2);
}

size_t ZEPH10Export_Volume(uint8_t* out, const ZEPH10ExportVolume& v) {
    ZEPH10ExportEncoder e(out);
    const bool inVault = v.out < v.in;
    const ZEPH10ExportId4 offsite(v.offsite), library(v.library);
    const ZEPH10ExportId4& repository = inVault ? offsite : library;
    const uint32_t stampTime = Low32(std::max(v.in, v.out));

    e.RecordHeader(ZEPH10EXPORT_CUSTOMER, 4);
    e.Chars(v.customerId, 4);
    e.RecordHeader(ZEPH10EXPORT_MEDIA, 4);
    e.Chars(v.mediaId, 4);
    e.RecordHeader(ZEPH10EXPORT_VOLUME_ID, 10);
    e.Chars(v.volumeId, 10);

    uint32_t flags = ZEPH10EXPORT_FLAG_C;
    if (!v.description.empty()) flags |= ZEPH10EXPORT_FLAG_N;
    if (inVault) flags |= ZEPH10EXPORT_FLAG_O;
    if (inVault && v.move != 0) flags |= ZEPH10EXPORT_FLAG_D;
    uint32_t nextMove = 0;
    if (inVault && v.move != 0 && !OBQDate_ToPacked(&nextMove, static_cast<time_t>(v.move))) nextMove = 0;

    e.RecordHeader(ZEPH10EXPORT_VOLUME, kZEPH10ExportVolumeBodySize);
    e.Stamp(stampTime, 0);
    e.U32(flags);
    for (int block = 0; block < 3; ++block) {  // target, current and third location
        e.Stamp(stampTime, 0);
        e.Id4(repository.bytes);
        e.U32(0);  // slot
    }
    e.Zeros(48);
    e.U32(nextMove);
    e.Zeros(76);

    auto attribute = [&](std::string_view text) {
        e.RecordHeader(ZEPH10EXPORT_ATTRIBUTE, kZEPH10ExportAttributeBodySize);
        e.Stamp(stampTime, 0);
        e.Zeros(16);
        e.Chars(text, 256);
    };
    if (!v.description.empty()) attribute(v.description);
    if (!v.longBarcode.empty()) {
        e.RecordHeader(ZEPH10EXPORT_ATTRIBUTE_NO, 4);
        e.U32(v.attributeIndex);
        attribute(v.longBarcode);
    }

    // The moves: created in the library, sent to the vault, and back when it has come back.
    struct Move {
        uint16_t code;
        const ZEPH10ExportId4* from;
        const ZEPH10ExportId4* to;
        int64_t time;
        uint32_t word28;
    };
    const int64_t earliest = std::min(v.in, v.out);
    const Move moves[] = {{ZEPH10EXPORT_MOVE_CREATE, &library, &library, earliest != 0 ? earliest : v.in, 0},
                          {ZEPH10EXPORT_MOVE_TRANSFER, &library, &offsite, v.in, 1},
                          {ZEPH10EXPORT_MOVE_TRANSFER, &offsite, &library, v.out, 0}};
    const size_t moveCount = v.out != 0 ? 3 : 2;
    for (size_t i = 0; i < moveCount; ++i) {
        const Move& m = moves[i];
        e.RecordHeader(ZEPH10EXPORT_MOVE, kZEPH10ExportMoveSize);
        e.Stamp(Low32(m.time), m.word28);
        e.U16(m.code);
        e.Zeros(2);
        e.Id4(m.from->bytes);
        e.Zeros(4);
        e.Id4(m.to->bytes);
        e.Zeros(32);
    }
    return e.Size();
}
