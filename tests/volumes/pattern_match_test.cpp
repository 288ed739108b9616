// The pattern matcher: globs with extended groups, FUZZY patterns, "*LIST:" files and "*REG:"
// lists, and the guard that keeps lists from expanding further lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/support.h"
#include "text/pattern_lists.h"
#include "text/pattern_match.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

int Match(const std::string& pattern, const std::string& subject) {
    return ZEPH10Pattern_Match(pattern.data(), subject.data(), pattern.size(), subject.size());
}

TEST(PatternMatch, Globs) {
    ScopedEnv posix("POSIXLY_CORRECT", std::nullopt);
    struct {
        const char* pattern;
        std::string subject;
        int expected;
    } cases[] = {
        {"", "", 1},
        {"", "ABCD", 0},
        {"*", "", 1},
        {"*", "ANYTHING", 1},
        {"A*", "ACME", 1},
        {"A*", "acme", 0},  // case-sensitive
        {"ACME", "ACME", 1},
        {"AC?E", "ACME", 1},
        {"AC?E", "ACE", 0},
        {"+(A|B)C", "ABAC", 1},
        {"+(A|B)C", "C", 0},
        {"@(VLT1|VLT2)", "VLT2", 1},
        {"@(VLT1|VLT2)", "VLT3", 0},
        {"?(X)123", "123", 1},
        {"*(AB)", "ABAB", 1},
        {"*(AB)", "ABA", 0},
        {"!(INIT)", "VLT1", 1},
        {"!(INIT)", "INIT", 0},
        {"[A-C]00*", "B0012", 1},
        {"[!A]*", "BX", 1},
        {"[!A]*", "AX", 0},
        {"[^A]*", "AX", 0},
        {"[[:digit:]][[:upper:]]", "7Q", 1},
        {"[[:digit:]][[:upper:]]", "7q", 0},
        {"\\*X", "*X", 1},
        {"\\*X", "AX", 0},
        {"*/B", "A/B", 1},      // no special slash
        {"*", ".hidden", 1},    // nor leading period
        {"*FF", "A\xFF", 1},    // non-printable bytes are compared as hex digits
        {"[[:nonsense:]]", "a", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Match(c.pattern, c.subject), c.expected) << c.pattern << " / " << c.subject;
}

TEST(PatternMatch, ReadsFieldsUpToLengthOrFirstNul) {
    const char record[] = "X000000001VLT1";  // a volume-id field of 10 followed by other bytes
    EXPECT_EQ(ZEPH10Pattern_Match("X*1", record, 3, 10), 1);
    EXPECT_EQ(ZEPH10Pattern_Match("*VLT1", record, 5, 10), 0);
    EXPECT_EQ(ZEPH10Pattern_Match("A0", "A0\0\0", 2, 4), 1);
    EXPECT_EQ(ZEPH10Pattern_Match("A0XYZ", "A0", 2, 2), 1);  // pattern cut at its length
    EXPECT_EQ(ZEPH10Pattern_Match(nullptr, nullptr, 5, 5), 1);
    EXPECT_EQ(ZEPH10Pattern_Match("*", nullptr, 1, 4), 1);
}

TEST(PatternMatch, Fuzzy) {
    struct {
        const char* pattern;
        const char* subject;
        int expected;
    } cases[] = {
        {"FUZZY:acme", "ACME", 1},      // 100 + 4 x 15 = 160 >= 101
        {"FUZZY:acme:160", "ACME", 1},
        {"FUZZY:acme:161", "ACME", 0},
        {"FUZZY:acme:200", "ACME", 0},
        {"FUZZY:acme", "AC", 0},        // subject shorter than the text: no score
        {"FUZZY:acme:", "ACME", 1},     // empty threshold: 101
        {"FUZZY::acme", "ACME", 1},     // leading colons skipped
        {"FUZZY:acme:0", "ACME", 0},    // threshold 0 never matches
        {"FUZZY:acme:x", "ACME", 0},    // not a number: 0
        {"FUZZY:::", "ACME", 0},        // no comparison text
        {"FUZZY:acme:-1000", "A-C-M-E-", 1},
        {"FUZZY:", "FUZZY:", 1},        // 6 bytes: a plain glob
        {"FUZZY:", "FUZZY:x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Match(c.pattern, c.subject), c.expected) << c.pattern << " / " << c.subject;
}

class PatternLists : public ::testing::Test {
protected:
    void SetStore(const std::string& contents) { writeFile(store, contents); }
    TempDir dir;
    std::string store = dir.file("lists.cfg");
    ScopedEnv env{"ZEPHREGLISTFILE", store};
};

TEST_F(PatternLists, RegistryListSkipsEmptyEntriesAndStopsAtFirstMatch) {
    SetStore("lists = { X = \"A*;;B*\"; Vaults = \"VLT?;OFF*\"; F = \"FUZZY:acme\"; Number = 5; };\n");
    EXPECT_EQ(Match("*REG:X", "B7"), 1);
    EXPECT_EQ(Match("*REG:X", "A1"), 1);
    EXPECT_EQ(Match("*REG:X", "C1"), 0);
    EXPECT_EQ(Match("*REG:X", ""), 0);  // the empty entry is skipped, not matched
    EXPECT_EQ(Match("*REG:vaults", "OFF1"), 1);  // names compared without regard to case
    EXPECT_EQ(Match("*REG:F", "ACME"), 1);      // FUZZY works inside a list
    EXPECT_EQ(Match("*REG:Missing", "A1"), 0);
    EXPECT_EQ(Match("*REG:Number", "5"), 0);    // not a string value
}

TEST_F(PatternLists, UnreadableStoreIsNoMatch) {
    EXPECT_EQ(Match("*REG:X", "A1"), 0);  // no file
    SetStore("lists = { X = \"A*\" \n");   // syntax error
    EXPECT_EQ(Match("*REG:X", "A1"), 0);
    SetStore("lists = { X = \"A*\"; };\n");
    EXPECT_EQ(Match("*REG:X", "A1"), 1);  // a changed store is read again
    SetStore("lists = { X = \"B*\"; Y = \"\"; };\n");
    EXPECT_EQ(Match("*REG:X", "A1"), 0);
}

TEST_F(PatternLists, FileListTakesRegistryLinesAsGlobs) {
    SetStore("lists = { X = \"B*\"; };\n");
    const std::string list = dir.file("volumes.lst");
    writeFile(list, "A*\r\n*REG:X\n");
    EXPECT_EQ(Match("*LIST:" + list, "B1"), 0);
    EXPECT_EQ(Match("*LIST:" + list, "A1"), 1);  // line end removed
    EXPECT_EQ(Match("*LIST:" + list, "xREG:X"), 1);  // '*' then literal text
    EXPECT_EQ(Match("*LIST:" + dir.file("missing.lst"), "A1"), 0);
    EXPECT_EQ(Match("*LIST:", "*LIST:"), 1);  // 6 bytes: a plain glob
}

TEST_F(PatternLists, ListsNeverExpandThemselves) {
    const std::string list = dir.file("self.lst");
    writeFile(list, "*LIST:" + list + "\n");
    SetStore("lists = { SELF = \"*REG:SELF\"; };\n");
    EXPECT_EQ(Match("*LIST:" + list, "B1"), 0);
    EXPECT_EQ(Match("*REG:SELF", "B1"), 0);
    EXPECT_EQ(Match("*REG:SELF", "aREG:SELF"), 1);
    // The depth is back to 0 afterwards: a list still expands.
    SetStore("lists = { X = \"A*\"; };\n");
    EXPECT_EQ(Match("*REG:X", "A1"), 1);
}

TEST_F(PatternLists, LongLinesAreMatchedInPiecesOf1023) {
    const std::string list = dir.file("long.lst");
    writeFile(list, std::string(1023, 'x') + "A*\n");
    EXPECT_EQ(Match("*LIST:" + list, "A1"), 1);  // the second piece is "A*"
}

TEST(PatternListsPath, EnvironmentThenXdgThenHome) {
    {
        ScopedEnv file("ZEPHREGLISTFILE", std::string("/x/lists.cfg"));
        EXPECT_EQ(ZEPH10PatternLists_Path(), "/x/lists.cfg");
    }
    ScopedEnv file("ZEPHREGLISTFILE", std::nullopt);
    ScopedEnv home("HOME", std::string("/home/op"));
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", std::string("/cfg"));
        EXPECT_EQ(ZEPH10PatternLists_Path(), "/cfg/spoolmark/lists.cfg");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", std::string("relative"));
        EXPECT_EQ(ZEPH10PatternLists_Path(), "/home/op/.config/spoolmark/lists.cfg");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(ZEPH10PatternLists_Path(), "/home/op/.config/spoolmark/lists.cfg");
}

}  // namespace
