// Barcode parse result: the first 72 bytes of a Split-BarCode reply. Only the volume-id and the
// flag word are named; the barcode parser reads the rest from the raw bytes.
#pragma once
#include "server/records/fixed_record.h"

class ZEPH10BarcodeParseResult : public ZEPH10FixedRecord<72> {
public:
    static constexpr size_t kVolumeId = 0;
    static constexpr size_t kFlags = 28;

    std::string volumeId() const { return Text(kVolumeId, ZEPH10_VOLUME_ID_WIDTH); }
    void setVolumeId(std::string_view v) { SetText(kVolumeId, ZEPH10_VOLUME_ID_WIDTH, v); }
    uint32_t flags() const { return U32(kFlags); }
    void setFlags(uint32_t v) { SetU32(kFlags, v); }
};
