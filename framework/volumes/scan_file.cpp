/*
 * Holds a scan file's volumes in a hash map keyed by an 18-byte customer, media and volume key,
 * built the same way whether callers pass three fields or a key block. Add counts how often each
 * key was loaded, and Find counts how often it was asked for, or counts a miss. Sorted orders the
 * items by bytes for Statistics and Report, which recount the four statistics from the items each
 * time they run, while notInScanFile keeps growing with each counted miss.
 */
#include "volumes/scan_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reports/report.h"
#include "runtime/program.h"
#include "runtime/side_output.h"
#include "volumes/volume_identity.h"

namespace {

// The 18-byte key of a volume; customer-id and media-id stay zero for an unqualified scan-file.
std::string MakeKey(const ZEPH10ScanFile& scanFile, const char* customerId, const char* mediaId, const char* volumeId) {
    // The key starts as 18 NULs, so a field shorter than its width, or a null one, leaves zeros:
    // volume-id AB12 fills four bytes and leaves six zero.
    std::string key(ZEPH10SCAN_KEY_SIZE, '\0');
    auto put = [&key](size_t offset, size_t width, const char* field) {
        for (size_t i = 0; field && i < width && field[i]; ++i) key[offset + i] = field[i];
    };
    // Unqualified keys leave customer and media zero, so the same volume-id under two customers is
    // one key, and the second add counts as a duplicate.
    if (!(scanFile.flags & ZEPH10SCAN_UNQUALIFIED)) {
        put(0, 4, customerId);
        put(4, 4, mediaId);
    }
    put(8, 10, volumeId);
    return key;
}

// The key block as its three fields (each read up to its width or its first NUL).
std::string KeyFromBlock(const ZEPH10ScanFile& scanFile, const uint8_t* block) {
    // One byte more than each width keeps the copies terminated, and put stops at the first NUL,
    // so the block and field forms give equal keys.
    char customer[5] = {}, media[5] = {}, volume[11] = {};
    std::memcpy(customer, block, 4);
    std::memcpy(media, block + 4, 4);
    std::memcpy(volume, block + 8, 10);
    return MakeKey(scanFile, customer, media, volume);
}

int FindKey(ZEPH10ScanFile& scanFile, const std::string& key, int count, ZEPH10ScanFileItem** item) {
    auto it = scanFile.entries.find(key);
    if (it == scanFile.entries.end()) {
        // Only counted lookups touch the statistics; a lookup with count 0 just answers.
        if (count) ++scanFile.notInScanFile;
        if (item) *item = nullptr;
        return 0;
    }
    if (count) ++it->second.lookups;
    if (item) *item = &it->second;
    return 1;
}

uint32_t AddKey(ZEPH10ScanFile& scanFile, const std::string& key, uint32_t lookups) {
    // try_emplace inserts a default item only for a new key; for an existing key the stored
    // lookups are kept and the lookups argument is ignored.
    auto [it, inserted] = scanFile.entries.try_emplace(key);
    ZEPH10ScanFileItem& item = it->second;
    if (inserted) {
        std::memcpy(item.customerId, key.data(), 4);
        std::memcpy(item.mediaId, key.data() + 4, 4);
        std::memcpy(item.volumeId, key.data() + 8, 10);
        item.lookups = lookups;
    }
    // Returns the loads before this one, 0 for a new key, so 1 or more tells the caller the key
    // was a duplicate.
    return item.loads++;
}

// Adds one item's share to the four statistics.
void Count(ZEPH10ScanFile& scanFile, const ZEPH10ScanFileItem& item) {
    if (item.lookups == 0) ++scanFile.neverLookedUp;
    else ++scanFile.lookedUp;
    // Two or more lookups count here; an item loaded three times counts once as a duplicate.
    if (item.lookups != 0 && item.lookups != 1) ++scanFile.lookedUpMoreThanOnce;
    if (item.loads > 1) ++scanFile.loadedMoreThanOnce;
}

void ResetStatistics(ZEPH10ScanFile& scanFile) {
    scanFile.neverLookedUp = scanFile.lookedUp = scanFile.lookedUpMoreThanOnce = scanFile.loadedMoreThanOnce = 0;
}

}  // namespace

std::string ZEPH10ScanFileItem::key() const {
    std::string k(ZEPH10SCAN_KEY_SIZE, '\0');
    std::memcpy(&k[0], customerId, 4);
    std::memcpy(&k[4], mediaId, 4);
    std::memcpy(&k[8], volumeId, 10);
    return k;
}

void ZEPH10ScanFile_Init(ZEPH10ScanFile& scanFile, OBQProgram* log, const char* reportTitle) {
    scanFile.entries.clear();
    scanFile.flags = 0;
    // Only whether each variable is set matters, not its value.
    if (std::getenv("ZEPHSCANFILENOPARSE")) scanFile.flags |= ZEPH10SCAN_NO_PARSE;
    if (std::getenv("ZEPSCANFILEUNQUALIFIED")) scanFile.flags |= ZEPH10SCAN_UNQUALIFIED;
    scanFile.loadTime = 0;
    scanFile.notInScanFile = 0;
    scanFile.reportTitle = reportTitle ? reportTitle : "Scan-File Load Report";
    // The progress record is reset before Init so nothing from an earlier use carries over.
    scanFile.progress = OBQProgress();
    OBQProgress_Init(&scanFile.progress, log, 30);
    ResetStatistics(scanFile);
    scanFile.loaded = scanFile.rejected = 0;
    scanFile.log = log;
    scanFile.reportOutput = OBQSideOutput();
    scanFile.Destroy = ZEPH10ScanFile_Destroy;
    scanFile.rejectionHook = nullptr;
}

void ZEPH10ScanFile_Destroy(ZEPH10ScanFile& scanFile) {
    // Swapping with an empty map releases its memory.
    std::unordered_map<std::string, ZEPH10ScanFileItem>().swap(scanFile.entries);
}

int ZEPH10ScanFile_Find(ZEPH10ScanFile& scanFile, const char* customerId, const char* mediaId, const char* volumeId,
                        int count, ZEPH10ScanFileItem** item) {
    return FindKey(scanFile, MakeKey(scanFile, customerId, mediaId, volumeId), count, item);
}

int ZEPH10ScanFile_FindByKey(ZEPH10ScanFile& scanFile, const uint8_t* key, int count, ZEPH10ScanFileItem** item) {
    return FindKey(scanFile, KeyFromBlock(scanFile, key), count, item);
}

uint32_t ZEPH10ScanFile_Add(ZEPH10ScanFile& scanFile, const char* customerId, const char* mediaId,
                            const char* volumeId, uint32_t lookups) {
    return AddKey(scanFile, MakeKey(scanFile, customerId, mediaId, volumeId), lookups);
}

uint32_t ZEPH10ScanFile_AddByKey(ZEPH10ScanFile& scanFile, const uint8_t* key, uint32_t lookups) {
    return AddKey(scanFile, KeyFromBlock(scanFile, key), lookups);
}

std::vector<const ZEPH10ScanFileItem*> ZEPH10ScanFile_Sorted(const ZEPH10ScanFile& scanFile) {
    std::vector<const ZEPH10ScanFileItem*> items;
    items.reserve(scanFile.entries.size());
    for (const auto& [key, item] : scanFile.entries) items.push_back(&item);
    // The map keys are the 18 bytes in customer, media, volume order: compare them as unsigned bytes.
    std::sort(items.begin(), items.end(), [](const ZEPH10ScanFileItem* a, const ZEPH10ScanFileItem* b) {
        return std::memcmp(a->customerId, b->customerId, 4) != 0 ? std::memcmp(a->customerId, b->customerId, 4) < 0
               : std::memcmp(a->mediaId, b->mediaId, 4) != 0   ? std::memcmp(a->mediaId, b->mediaId, 4) < 0
                                                                : std::memcmp(a->volumeId, b->volumeId, 10) < 0;
    });
    return items;
}

void ZEPH10ScanFile_Statistics(ZEPH10ScanFile& scanFile) {
    ResetStatistics(scanFile);
    // The order does not change the counts; the sorted list is simply one walk over all items.
    for (const ZEPH10ScanFileItem* item : ZEPH10ScanFile_Sorted(scanFile)) Count(scanFile, *item);
}

void ZEPH10ScanFile_Report(ZEPH10ScanFile& scanFile, OBQProgram* log, const char* title, int listAll, int statistics) {
    // The statistics are counted afresh for every report, so a second report shows the same totals.
    ResetStatistics(scanFile);
    {
        OBQReport report;
        OBQReport_Init(&report);
        report.output = scanFile.reportOutput;
        report.width = 1;
        report.AddColumn(6, "Seq.", OBQCOL_RIGHT | OBQCOL_COUNT);
        report.AddColumn(20, "Barcode", 0);
        report.AddColumn(9, "Instances", OBQCOL_RIGHT | OBQCOL_NUMERIC);
        report.AddColumn(7, "Scanned", OBQCOL_RIGHT | OBQCOL_NUMERIC);
        report.AddColumn(60, "Notes", 0);
        report.Header(nullptr, title ? title : "", nullptr);
        // number counts every item in sorted order, including those left out of the list, so Seq
        // is the position in the whole scan file.
        unsigned number = 0;
        for (const ZEPH10ScanFileItem* item : ZEPH10ScanFile_Sorted(scanFile)) {
            ++number;
            // Every item is counted before the filter, so the statistics cover all items even when
            // only the notable ones are listed.
            Count(scanFile, *item);
            const bool never = item->lookups == 0, twice = item->loads > 1;
            // Without listAll, only items never looked up or loaded more than once get a row.
            if (!listAll && !never && !twice) continue;
            std::string notes;
            if (never) notes = "No lookup";
            if (twice) notes += std::string(notes.empty() ? "" : ", ") + "Appears more than once in Scan-File";
            report.Row("%u|%s |%u|%u|%s", number, ZEPH10Volume_Identity(item->customerId, item->mediaId, item->volumeId),
                       item->loads, item->lookups, notes.c_str());
        }
        report.Close();
    }
    if (!statistics) return;
    OBQReport report;
    OBQReport_Init(&report);
    report.output = scanFile.reportOutput;
    report.width = 1;
    report.AddColumn(35, "Statistic", 0);
    report.AddColumn(10, "Total", OBQCOL_RIGHT | OBQCOL_NUMERIC);
    report.Header(nullptr, "Scan-File Statistics", nullptr);
    report.Row("Total scanned at least once|%u", scanFile.lookedUp);
    report.Row("Total with no looked-up|%u", scanFile.neverLookedUp);
    report.Row("Total scanned multiple times|%u", scanFile.lookedUpMoreThanOnce);
    report.Row("Total Scan-File duplicates|%u", scanFile.loadedMoreThanOnce);
    // This total is not reset by the report; it holds every counted miss since Init.
    report.Row("Total scanned but not in Scan-File|%u", scanFile.notInScanFile);
    report.Close();
}
