/*
 * Builds a compound file holding a single stream, all in one string. The layout is the header
 * sector, then the stream's sectors, one directory sector, the allocation table sectors, and any
 * extension sectors that list table sectors beyond those the header can hold. Sector numbers count
 * from the first sector after the header. The stream is padded to at least the small-stream
 * cutoff, so its chain lives in the main table and no small-stream table is written.
 */
#include "reports/compound_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kMiniStreamCutoff = 4096;
// kFree, kEndOfChain, kFatSector and kDifatSector are allocation table markers. kNoStream marks a
// missing sibling or child in a directory entry.
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// The header holds this many table sector numbers, and each sector holds 128 four-byte entries.
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kIdsPerSector = kSectorSize / 4;

// Little-endian writers into an existing string; at must leave room for all of the value's bytes.
void Put16(std::string& out, size_t at, uint16_t v) {
    out[at] = char(v & 0xFF);
    out[at + 1] = char(v >> 8);
}
void Put32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}

// One 128-byte directory entry.
std::string DirectoryEntry(const std::string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    std::string entry(128, '\0');
    // Each name byte is widened to a 16-bit character, up to 31 of them. The length at 64 counts
    // those characters plus a 2-byte terminator, so "Root Entry" gives (10 + 1) * 2 = 22.
    for (size_t i = 0; i < name.size() && i < 31; ++i) Put16(entry, i * 2, uint8_t(name[i]));
    Put16(entry, 64, name.empty() ? 0 : uint16_t((std::min<size_t>(name.size(), 31) + 1) * 2));
    entry[66] = char(type);
    entry[67] = char(type == 0 ? 0 : 1);  // black
    // There are no siblings at 68 and 72; the child goes at 76, the first sector at 116 and the
    // size at 120.
    Put32(entry, 68, kNoStream);
    Put32(entry, 72, kNoStream);
    Put32(entry, 76, child);
    Put32(entry, 116, start);
    Put32(entry, 120, size);
    return entry;
}

}  // namespace

std::string OBQCompoundFile_Build(const std::string& streamName, std::string data) {
    // For example, 100 bytes of data become 4096, stored as 8 sectors.
    if (data.size() < kMiniStreamCutoff) data.resize(kMiniStreamCutoff, '\0');
    const uint32_t streamSize = uint32_t(data.size());
    const uint32_t streamSectors = uint32_t((data.size() + kSectorSize - 1) / kSectorSize);
    const uint32_t directorySectors = 1;

    // The allocation table must also describe its own sectors and those of its extension.
    uint32_t fatSectors = 0, difatSectors = 0;
    // The loop repeats until the counts stop changing, because added table sectors may need more
    // table entries. With 8 stream sectors, a total of 9 needs 1 table sector, and 10 still needs
    // 1, so the loop ends with one table sector and no extension.
    for (;;) {
        const uint32_t total = streamSectors + directorySectors + fatSectors + difatSectors;
        const uint32_t needFat = (total + kIdsPerSector - 1) / kIdsPerSector;
        const uint32_t needDifat =
            needFat > kHeaderDifatEntries ? (needFat - kHeaderDifatEntries + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const uint32_t directoryStart = streamSectors;
    const uint32_t fatStart = directoryStart + directorySectors;
    const uint32_t difatStart = fatStart + fatSectors;

    // The table has whole sectors' worth of entries, and entries past the last used sector stay
    // free.
    std::vector<uint32_t> fat(size_t(fatSectors) * kIdsPerSector, kFree);
    // The stream is one chain over the consecutive sectors 0 to streamSectors - 1.
    for (uint32_t i = 0; i < streamSectors; ++i) fat[i] = (i + 1 < streamSectors) ? i + 1 : kEndOfChain;
    fat[directoryStart] = kEndOfChain;
    for (uint32_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSector;
    for (uint32_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifatSector;

    std::string out(kSectorSize, '\0');
    const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) out[i] = char(signature[i]);
    Put16(out, 24, 0x003E);  // minor version
    Put16(out, 26, 0x0003);  // major version 3
    Put16(out, 28, 0xFFFE);  // little-endian
    Put16(out, 30, 9);       // 512-byte sectors
    Put16(out, 32, 6);       // 64-byte mini sectors
    Put32(out, 44, fatSectors);
    Put32(out, 48, directoryStart);
    Put32(out, 56, kMiniStreamCutoff);
    Put32(out, 60, kEndOfChain);  // no mini allocation table
    Put32(out, 64, 0);
    Put32(out, 68, difatSectors ? difatStart : kEndOfChain);
    Put32(out, 72, difatSectors);
    // The first 109 table sector numbers go in the header, and the rest go in the extension
    // sectors.
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i) Put32(out, 76 + i * 4, i < fatSectors ? fatStart + i : kFree);

    // Pads the stream's last sector to a whole 512 bytes.
    data.resize(size_t(streamSectors) * kSectorSize, '\0');
    out += data;

    std::string directory;
    // The root entry at index 0 names the stream entry at index 1 as its child, and the two empty
    // entries fill out the 512-byte directory sector.
    directory += DirectoryEntry("Root Entry", 5, 1, kEndOfChain, 0);
    directory += DirectoryEntry(streamName, 2, kNoStream, 0, streamSize);
    directory += DirectoryEntry("", 0, kNoStream, 0, 0);
    directory += DirectoryEntry("", 0, kNoStream, 0, 0);
    out += directory;

    // Table entries are written little-endian in sector order, filling exactly fatSectors sectors.
    for (uint32_t id : fat) {
        char bytes[4] = {char(id & 0xFF), char((id >> 8) & 0xFF), char((id >> 16) & 0xFF), char(id >> 24)};
        out.append(bytes, 4);
    }
    // Extension sectors: 127 FAT sector numbers each, then the next extension sector.
    uint32_t nextFat = kHeaderDifatEntries;
    for (uint32_t s = 0; s < difatSectors; ++s) {
        std::string sector(kSectorSize, '\0');
        for (uint32_t i = 0; i < kIdsPerSector - 1; ++i, ++nextFat)
            Put32(sector, i * 4, nextFat < fatSectors ? fatStart + nextFat : kFree);
        // The last entry of each extension sector links to the next one, and the final one ends
        // the chain.
        Put32(sector, (kIdsPerSector - 1) * 4, s + 1 < difatSectors ? difatStart + s + 1 : kEndOfChain);
        out += sector;
    }
    return out;
}
