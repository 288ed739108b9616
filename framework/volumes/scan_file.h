// ZEPH10ScanFile: the set of volumes a scan file lists (barcodes read at a place, or the volumes
// an inventory holds), with a count of how often each was asked for. It answers "is this volume
// in the scan file?", and reports the volumes never asked for, those listed twice and how many
// lookups found nothing. Text scan files (also UTF-16) and scan-list definitions (".qxidef",
// barcodes taken from any input the import engine reads) are loaded.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/progress.h"
#include "server/api_control.h"

class OBQProgram;
class OBQReport;

// Flags of the scan-file.
enum : uint32_t {
    ZEPH10SCAN_NO_PARSE = 0x1,     // ZEPHSCANFILENOPARSE: the first 10 characters are the volume-id
    ZEPH10SCAN_UNQUALIFIED = 0x2,  // ZEPSCANFILEUNQUALIFIED: keys carry the volume-id only
};

// Size of the key block: customer-id (4), media-id (4), volume-id (10).
constexpr size_t ZEPH10SCAN_KEY_SIZE = 18;

struct ZEPH10ScanFileItem {
    char customerId[4] = {};
    char mediaId[4] = {};
    char volumeId[10] = {};
    uint32_t lookups = 0;  // counted lookups that found it
    uint32_t loads = 0;    // times it was added

    std::string key() const;  // the 18 bytes
};

struct ZEPH10ScanFile {
    ZEPH10ScanFile() = default;
    ZEPH10ScanFile(const ZEPH10ScanFile&) = delete;
    ZEPH10ScanFile& operator=(const ZEPH10ScanFile&) = delete;

    std::unordered_map<std::string, ZEPH10ScanFileItem> entries;  // keyed by the 18-byte key
    uint32_t flags = 0;
    time_t loadTime = 0;
    uint32_t notInScanFile = 0;       // counted lookups that found nothing
    std::string reportTitle;          // "Scan-File Load Report"
    OBQProgress progress;             // one item per line read
    uint32_t neverLookedUp = 0;
    uint32_t lookedUp = 0;            // at least once
    uint32_t lookedUpMoreThanOnce = 0;
    uint32_t loadedMoreThanOnce = 0;
    uint32_t loaded = 0;              // records accepted by loads
    uint32_t rejected = 0;            // records refused by loads
    OBQProgram* log = nullptr;        // messages of loads made without an API control
    FILE* reportOutput = stdout;      // where the reports of Report go

    // Why slots: Destroy stays a slot only because a program's main function calls it through
    // the record (ZEPH10ScanFile_Destroy is the same); the other operations are the plain
    // functions below, as nothing replaces them. rejectionHook is a callback tests install.
    std::function<void(ZEPH10ScanFile&)> Destroy;

    // Called for every refused record with (scan-file, line number, record text, 0, reason).
    std::function<void(ZEPH10ScanFile&, uint32_t line, const char* record, int, const char* reason)> rejectionHook;
};

// Sets the record up cleared, with the flags from the environment, the report title and the
// progress record (30-second interval, lines through log).
void ZEPH10ScanFile_Init(ZEPH10ScanFile& scanFile, OBQProgram* log, const char* reportTitle = "Scan-File Load Report");

// Identifier arguments are fixed-width fields.
// path nullptr: standard input. loadReport may be nullptr. 1 loaded, 0 failed.
int ZEPH10ScanFile_Load(ZEPH10ScanFile& scanFile, ZEPH10APIControl* api, const char* path, OBQReport* loadReport);
void ZEPH10ScanFile_Destroy(ZEPH10ScanFile& scanFile);
// 1 found, 0 not. With count set, a hit raises the item's lookups, a miss notInScanFile.
int ZEPH10ScanFile_Find(ZEPH10ScanFile& scanFile, const char* customerId, const char* mediaId, const char* volumeId,
                        int count, ZEPH10ScanFileItem** item = nullptr);
int ZEPH10ScanFile_FindByKey(ZEPH10ScanFile& scanFile, const uint8_t* key, int count,
                             ZEPH10ScanFileItem** item = nullptr);
void ZEPH10ScanFile_Report(ZEPH10ScanFile& scanFile, OBQProgram* log, const char* title, int listAll, int statistics);
// How many times the key had been added before (0 for a new item).
uint32_t ZEPH10ScanFile_Add(ZEPH10ScanFile& scanFile, const char* customerId, const char* mediaId,
                            const char* volumeId, uint32_t lookups);
uint32_t ZEPH10ScanFile_AddByKey(ZEPH10ScanFile& scanFile, const uint8_t* key, uint32_t lookups);
void ZEPH10ScanFile_Statistics(ZEPH10ScanFile& scanFile);
// The items in key order (customer-id, media-id, volume-id, byte order).
std::vector<const ZEPH10ScanFileItem*> ZEPH10ScanFile_Sorted(const ZEPH10ScanFile& scanFile);

// Internal to the load: a scan-list definition (".qxidef").
int ZEPH10ScanFile_LoadDefinition(ZEPH10ScanFile& scanFile, ZEPH10APIControl* api, const char* path,
                                  OBQReport* loadReport, OBQProgram* log);
