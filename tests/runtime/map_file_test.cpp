/*
 * Tests OBQMap_Load, which reads a key/value file into an OBQMap's items and returns 1 on success
 * or 0 on failure, logging the open, the close and a line count. Each test writes a file in a
 * temporary directory, loads it, and compares the items with the captured log lines. A "-" before
 * the path also lists each item. A line limit, 255 on a default map, makes a longer file fail as a
 * whole. Loading into a map that already holds items replaces them.
 */
#include "runtime/map_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "support/support.h"

using testsupport::TempDir;
using testsupport::writeFile;
using utiltest::LogCapture;

namespace {

// Builds "KEY1=C1\n" through "KEYn=Cn\n", one item per line, so count is both the number of lines
// and the number of items.
std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "KEY" + std::to_string(i) + "=C" + std::to_string(i) + "\n";
    return text;
}

// Only a whole-line match counts, so a line that merely starts with wanted is not enough.
bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& l : lines)
        if (l == wanted) return true;
    return false;
}

TEST(MapFile, SeparatorsCommentsAndBlankLines) {
    LogCapture log;
    TempDir dir;
    const std::string path = dir.file("customers.map");
    // A key ends at the first "=", space or tab. Blanks after that separator and at the line's
    // end, "\r" included, are trimmed. So "ACC5==X" keeps "=X", "ACC6 = SIX" keeps "= SIX", and
    // "LONE" gets an empty value.
    writeFile(path,
              "# customer mapping\n"
              "\n"
              "ACC1=ACME\n"
              "ACC2 BETA  \n"
              "ACC3\tGAMA\r\n"
              "ACC4=  spaced value \t\n"
              "ACC5==X\n"
              "LONE\n"
              "   \n"
              "ACC6 = SIX");  // no line end on the last line
    OBQMap map;
    ASSERT_EQ(OBQMap_Load(path.c_str(), &map), 1);
    struct Pair {
        const char* key;
        const char* value;
    } expected[] = {{"ACC1", "ACME"},   {"ACC2", "BETA"}, {"ACC3", "GAMA"}, {"ACC4", "spaced value"},
                    {"ACC5", "=X"},     {"LONE", ""},     {"ACC6", "= SIX"}};
    // Ten lines give seven items: the comment, the empty line and the blank-only line add none.
    ASSERT_EQ(map.items.size(), std::size(expected));
    for (size_t i = 0; i < map.items.size(); ++i) {
        EXPECT_EQ(map.items[i].key, expected[i].key) << i;
        EXPECT_EQ(map.items[i].value, expected[i].value) << i;
    }
    const auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "ZBT001N Opening Customer Map File file: " + path)) << lines[0];
    EXPECT_TRUE(contains(lines, "ZBT001N Closing file: Customer Map File"));
    // Every line read counts, comments and blank lines included.
    EXPECT_TRUE(contains(lines, "ZBT000N Total item(s) loaded into map=10"));
    // Without a "-" before the path, no listing is written.
    EXPECT_FALSE(contains(lines, "ZBT000N ---Listing items:"));
    OBQMap_Free(&map);
    // OBQMap_Free leaves the map with no items.
    EXPECT_TRUE(map.items.empty());
}

TEST(MapFile, ListingWithDashPrefix) {
    LogCapture log;
    TempDir dir;
    const std::string path = dir.file("m.map");
    writeFile(path, "A=1\nB\n");
    OBQMap map;
    ASSERT_EQ(OBQMap_Load(("-" + path).c_str(), &map), 1);
    const auto lines = log.lines();
    // The listing is the last four lines: a header, then for each item a six-digit index with its
    // key, plus a value line only when the value is non-empty. That is why "B" has no value line.
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ZBT000N ---Listing items:", "ZBT000N ------000001: Key(A)",
                                              "ZBT000N ------000001: Value(1)", "ZBT000N ------000002: Key(B)"}));
}

TEST(MapFile, LimitOf255Lines) {
    TempDir dir;
    const std::string full = dir.file("full.map");
    const std::string over = dir.file("over.map");
    // 255 lines load. A 256th line makes the whole load return 0 with no items, and its error
    // becomes the program's summary.
    writeFile(full, numberedLines(255));
    writeFile(over, numberedLines(256));
    {
        LogCapture log;
        OBQMap map;
        ASSERT_EQ(OBQMap_Load(full.c_str(), &map), 1);
        EXPECT_EQ(map.items.size(), 255u);
        EXPECT_EQ(map.items.back().key, "KEY255");
        EXPECT_TRUE(contains(log.lines(), "ZBT000N Total item(s) loaded into map=255"));
    }
    {
        LogCapture log;
        OBQMap map;
        EXPECT_EQ(OBQMap_Load(over.c_str(), &map), 0);
        EXPECT_TRUE(map.items.empty());
        const auto lines = log.lines();
        EXPECT_TRUE(contains(lines, "ZBT000E You have exceeded the maximum allowable map items of 255"));
        EXPECT_EQ(log.program.summary, "You have exceeded the maximum allowable map items of 255");
    }
}

TEST(MapFile, LargerLimitFor1023Items) {
    TempDir dir;
    const std::string path = dir.file("big.map");
    writeFile(path, numberedLines(1023));
    LogCapture log;
    OBQMap map;
    // The limit is raised before loading. The same map is then reloaded from a 1024-line file,
    // which fails, and the message names the raised limit.
    map.limit = 1023;
    ASSERT_EQ(OBQMap_Load(path.c_str(), &map), 1);
    EXPECT_EQ(map.items.size(), 1023u);
    writeFile(path, numberedLines(1024));
    EXPECT_EQ(OBQMap_Load(path.c_str(), &map), 0);
    EXPECT_TRUE(contains(log.lines(), "ZBT000E You have exceeded the maximum allowable map items of 1023"));
}

TEST(MapFile, LongLinesAreCutNotSplit) {
    TempDir dir;
    const std::string path = dir.file("long.map");
    writeFile(path, "K=" + std::string(3000, 'v') + "\nNEXT=1\n");
    LogCapture log;
    OBQMap map;
    ASSERT_EQ(OBQMap_Load(path.c_str(), &map), 1);
    // The rest of the long line is thrown away rather than read as more items, so exactly two
    // items result and the next key is intact.
    ASSERT_EQ(map.items.size(), 2u);
    EXPECT_EQ(map.items[0].value.size(), 1021u);  // 1023 characters of line less "K="
    EXPECT_EQ(map.items[1].key, "NEXT");
}

TEST(MapFile, MissingFileAndEmptyPath) {
    LogCapture log;
    OBQMap map;
    // A stale item is added first, so the check below shows that even the failing empty path
    // clears the items.
    map.items.push_back({"OLD", "X"});
    EXPECT_EQ(OBQMap_Load("", &map), 0);
    EXPECT_TRUE(map.items.empty());
    // A missing file fails after its open line has been logged, and the system's error text
    // follows.
    EXPECT_EQ(OBQMap_Load("/nonexistent/dir/none.map", &map), 0);
    const auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "ZBT001N Opening Customer Map File file: /nonexistent/dir/none.map"));
    EXPECT_TRUE(contains(lines, "ZBT001E Error opening file: No such file or directory"));
}

TEST(MapFile, ReloadReplacesTheItems) {
    TempDir dir;
    const std::string a = dir.file("a.map"), b = dir.file("b.map");
    writeFile(a, "A=1\nB=2\n");
    writeFile(b, "C=3\n");
    LogCapture log;
    OBQMap map;
    ASSERT_EQ(OBQMap_Load(a.c_str(), &map), 1);
    // The second load on the same map leaves only "C", so earlier items are replaced, not appended
    // to.
    ASSERT_EQ(OBQMap_Load(b.c_str(), &map), 1);
    ASSERT_EQ(map.items.size(), 1u);
    EXPECT_EQ(map.items[0].key, "C");
}

}  // namespace
