// The Sync program's state, shared by the import engine's record callback (phase 1) and the
// traversal's volume sub-routine (phase 2).
#pragma once
#include <cstdint>
#include <string>

#include "definitions/import.h"
#include "reports/report.h"
#include "server/api_control.h"
#include "volumes/scan_file.h"
#include "volumes/traversal.h"
#include "volumes/volume_cache.h"
#include "volumes/volume_filter.h"

struct ZEPH10IRMSync_Context {
    OBQReport* report = nullptr;
    const std::string* offsiteRepository = nullptr;  // -O
    const std::string* libraryRepository = nullptr;  // -L
    ZEPH10VolumeCache* volumeCache = nullptr;        // phase 1 lookups
    ZEPH10ScanFile* scanFile = nullptr;              // the volumes the inventory holds
    uint32_t phase2Rows = 0;
    ZEPH10VolumeFilter* filter = nullptr;            // -V, for phase 1
    uint32_t longBarcodeAttribute = 0;               // -A
    ZEPH10APIControl* api = nullptr;                 // the session phase 1 writes through
};

// The fields an inventory definition may fill.
extern const char* const ZEPH10IRMSync_Fields[16];

// Phase 1: one inventory record.
int ZEPH10IRMSync_InventoryRecord(OBQImport& engine);
// Phase 2: one server volume.
int ZEPH10IRMSync_ReturnVolume(ZEPH10Traversal& traversal);
// The volume-id of an inventory volume text: the text itself when at most 10 characters, else
// "X-" and the CRC-32 of the text in 8 upper-case hexadecimal digits.
std::string ZEPH10IRMSync_VolumeId(const char* volume, size_t length);
