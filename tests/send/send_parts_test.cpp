// The Send program's pieces that need no server: the volume-id edit, the Iron Mountain customer
// of a Spoolmark customer, and the section lines.
#include <cstdio>

#include <gtest/gtest.h>

#include "send_context.h"

namespace {

TEST(SendEdit, EditsPartByPart) {
    struct Case {
        const char* volume;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"A00001", "~~~~~~L4", "A00001L4"},
        {"AB.CD", "X*.*Y", "XAB.CDY"},            // each part with its own pattern part
        {"AB.CD.EF", "*Z", "ABZ"},                // parts beyond the shorter count are dropped
        {"AB", "*1.*2", "AB1"},
        {"..AB..CD", "*.*", "AB.CD"},             // empty parts do not count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(c.expected), ZEPH10IRMSend_EditVolume(c.volume, c.pattern)) << c.volume << " with " << c.pattern;
    }
}

TEST(SendCustomer, MapThenAccountThenCustomerId) {
    OBQMap map;
    map.items = {{"A*", "11111"}, {"ACME", "22222"}, {"B?TA", "33333"}};
    EXPECT_EQ("11111", ZEPH10IRMSend_IronMountainCustomer(map, "ACME", 70000));  // first match wins
    EXPECT_EQ("33333", ZEPH10IRMSend_IronMountainCustomer(map, "BETA", 0));
    const OBQMap empty;
    // The whole 32-bit account, not its low 16 bits (70000 would otherwise read 4464).
    EXPECT_EQ("70000", ZEPH10IRMSend_IronMountainCustomer(empty, "ACME", 70000));
    EXPECT_EQ("4294967295", ZEPH10IRMSend_IronMountainCustomer(empty, "ACME", 4294967295u));
    // An id that fills its 4 characters is not terminated in the record.
    const char unterminated[6] = {'G', 'A', 'M', 'A', 'X', 'X'};
    EXPECT_EQ("GAMA", ZEPH10IRMSend_IronMountainCustomer(empty, unterminated, 0));
}

std::string Section(bool csv, const std::vector<ZEPH10IRMSend_Entry>& entries) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ZEPH10IRMSend_WriteSection(out, 'P', "12345", "LTO4", entries, csv);
    fclose(out);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(SendSection, FixedAndCsvLinesWithFullWidthFields) {
    ZEPH10IRMSend_Entry a;
    memcpy(a.volumeId, "A00001", 6);
    a.slot = 17;
    memcpy(a.description, "Weekly", 6);
    ZEPH10IRMSend_Entry full;  // both fields fill their width and carry no terminator
    memcpy(full.volumeId, "ABCDEFGHIJ", 10);
    full.slot = 123456;
    memset(full.description, 'd', sizeof full.description);
    const std::string fifty(50, 'd');
    EXPECT_EQ("StartHeaderText~P~12345~LTO4~EndHeaderText\n"
              "A00001           00017 Weekly\n"
              "ABCDEFGHIJ       123456 " + fifty + "\n"
              "StartfooterText~P~12345~LTO4~EndFooterText\n",
              Section(false, {a, full}));
    EXPECT_EQ("A00001,00017,Weekly\nABCDEFGHIJ,123456," + fifty + "\n", Section(true, {a, full}));
}

}  // namespace
