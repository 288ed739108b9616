// The volume writer copies a shape's prepared bytes and writes each volume's own values into
// them: for every kind of volume it must give exactly what encoding the volume field by field
// gives, also when one writer serves volumes of every shape one after another.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export_records.h"

namespace {

// One volume's own texts and times; the repository names and attribute index come from the loop
// below, so each case is tried under both repository pairs.
struct Case {
    const char* name;
    std::string customer, media, volumeId, description, longBarcode;
    // A zero is how the cases give a volume no such date, as in "no dates"; negative times and
    // times above 32 bits are tried too.
    int64_t in, out, move;
};

// The length constructor copies exactly n bytes, so embedded NULs and bytes after them compare and
// print as they are instead of ending the string.
std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Where two encodings first differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
    // i stops at the first unequal byte or, when one is a prefix of the other, at the shorter
    // size: "ABC" against "ABD" gives 2, and "AB" against "ABC" also gives 2.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

}  // namespace

TEST(ExportVolumeWriter, GivesTheFieldByFieldBytesForEveryKindOfVolume) {
    // Seconds since 1970; out lies 1740355200 - 1738540800 = 1814400 seconds, 21 days, after in.
    const int64_t day = 86400, in = 1738540800, out = 1740355200;
    const std::string longText(300, 'L');
    // Given the length 5, the string keeps the NUL at index 2; built from the literal alone it
    // would stop at "AB".
    const std::string withNul = std::string("AB\0CD", 5);
    const std::vector<Case> cases = {
        {"in the vault", "ACME", "LTO7", "A00001L7", "WEEKLY", "", in, 0, 0},
        {"returned", "ACME", "LTO7", "A00002L7", "DAILY", "", in, out, 0},
        {"in the vault with a next move", "GLBX", "3592", "B1", "X", "", in, 0, in + 30 * day},
        {"returned with a next move", "GLBX", "3592", "B2", "X", "", in, out, in + 30 * day},
        {"no description", "0505", "DLT4", "D30001", "", "", in, 0, 0},
        {"no dates", "0505", "DLT4", "D30002", "", "", 0, 0, 0},
        {"out before 1970", "0505", "DLT4", "D3", "Y", "", in, -5 * day, 0},
        {"times past 32 bits", "0505", "DLT4", "D4", "Y", "", (int64_t(1) << 33) + 7, (int64_t(1) << 34) + 9, 0},
        {"long barcode and description", "ACME", "LTO9", "X-1234ABCD", "YEAR END", "NORTHSITE-ARCH-0042", in, 0, 0},
        {"long barcode without description", "ACME", "LTO9", "X-1234ABCE", "", "NORTHSITE-ARCH-0043", in, out,
         in + day},
        {"texts longer than their fields", "ACMEX", "LTO7XX", "ABCDEFGHIJKL", longText, longText, in, 0, 0},
        {"texts cut at a NUL", withNul, withNul, withNul, withNul, withNul, in, out, 0},
        {"short ids", "A", "", "V", "d", "", in, 0, 0},
    };
    struct Repositories {
        const char* offsite;
        const char* library;
        uint32_t attributeIndex;
    };
    // Each pair gets one writer that serves every case in turn, so whatever a prepared shape
    // leaves in the writer meets volumes of other shapes and other name lengths.
    for (const Repositories& r : {Repositories{"OFFS", "LIBR", 0}, Repositories{"VLT", "LIBRARY", 7}}) {
        ZEPH10ExportVolumeWriter writer(r.offsite, r.library, r.attributeIndex);
        // Twice through: the second round meets shapes already prepared.
        for (int round = 0; round < 2; ++round) {
            for (const Case& c : cases) {
                ZEPH10ExportVolume v;
                v.customerId = c.customer;
                v.mediaId = c.media;
                v.volumeId = c.volumeId;
                v.description = c.description;
                v.longBarcode = c.longBarcode;
                v.attributeIndex = r.attributeIndex;
                v.in = c.in;
                v.out = c.out;
                v.move = c.move;
                v.offsite = r.offsite;
                v.library = r.library;
                // The two buffers start with different filler bytes, so a byte the writer leaves
                // unwritten inside its returned length shows up as a difference instead of
                // matching by chance.
                std::vector<uint8_t> expected(kZEPH10ExportMaxVolumeBytes, 0xEE), actual(kZEPH10ExportMaxVolumeBytes, 0xDD);
                // Both calls return the count of bytes written; only that prefix is compared, and
                // a different count fails through the sizes.
                const size_t n = ZEPH10Export_Volume(expected.data(), v);
                const size_t m = writer.Write(actual.data(), v);
                const std::string a = Bytes(expected.data(), n), b = Bytes(actual.data(), m);
                EXPECT_EQ(a, b) << c.name << " (" << r.offsite << ", round " << round << "): " << FirstDifference(a, b);
            }
        }
    }
}
