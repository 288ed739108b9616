// The inventory record reader of the Reconcile program: record length, columns of short lines,
// trimming, account numbers and the date rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "inventory_record.h"
#include "support/support.h"

namespace {

std::vector<std::string> ReadAll(const std::string& text) {
    FILE* f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    std::vector<std::string> out;
    std::string record;
    while (ZEPH10IRMInventory_Read(f, record)) out.push_back(record);
    fclose(f);
    return out;
}

std::string Day(time_t t) {
    if (t == -1) return "none";
    struct tm local {};
    localtime_r(&t, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

TEST(InventoryRead, LongLinesSplitAndLineEndsDoNotMakeRecords) {
    const std::string full(ZEPH10IRM_RECORD_ROOM, 'x');
    struct Case {
        std::string input;
        std::vector<std::string> records;
    } cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},       // CR LF, and a last line without a line end
        {"\n\n", {"", ""}},           // blank lines are records
        {full + "\n" + "b\n", {full, "b"}},          // exactly full: its line end is its own
        {full + "\r\n" + "b\n", {full, "b"}},
        {full + "yz\n", {full, "yz"}},               // longer: the rest is the next record
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAll(c.input), c.records) << c.input.size();
}

TEST(InventoryCut, ColumnsTrimmingAndShortLines) {
    std::string line(230, ' ');
    line.replace(0, 6, "070000");
    line.replace(7, 20, "  A00001\t\x80       ");
    line.replace(163, 8, "03022025");
    line.replace(209, 8, "24022025");
    ZEPH10IRMInventoryRecord r = ZEPH10IRMInventory_Cut(line);
    EXPECT_EQ(r.account, "070000");
    EXPECT_EQ(r.volumeSerial, "A00001");  // tab and a byte above 127 trimmed like spaces
    EXPECT_TRUE(r.hasInDate);
    EXPECT_TRUE(r.hasOutDate);
    EXPECT_EQ(r.outDate, "24022025");

    // A line that ends before the date columns has no dates.
    r = ZEPH10IRMInventory_Cut("123456 S00001");
    EXPECT_EQ(r.account, "123456");
    EXPECT_EQ(r.volumeSerial, "S00001");
    EXPECT_FALSE(r.hasInDate);
    EXPECT_FALSE(r.hasOutDate);

    // Presence is decided by the fifth column of the date alone.
    line.replace(209, 8, "2402 025");
    EXPECT_FALSE(ZEPH10IRMInventory_Cut(line).hasOutDate);
    line.replace(209, 8, "    2025");
    EXPECT_TRUE(ZEPH10IRMInventory_Cut(line).hasOutDate);
}

TEST(InventoryAccount, DecimalValueOrZero) {
    EXPECT_EQ(ZEPH10IRMInventory_AccountNumber("070000"), 70000u);
    EXPECT_EQ(ZEPH10IRMInventory_AccountNumber("000000"), 0u);
    EXPECT_EQ(ZEPH10IRMInventory_AccountNumber("ABCDEF"), 0u);
    EXPECT_EQ(ZEPH10IRMInventory_AccountNumber("12AB"), 12u);
    EXPECT_EQ(ZEPH10IRMInventory_AccountNumber(""), 0u);
}

TEST(ReconcileDate, DayFirstUsAndCalendarRollOver) {
    testsupport::ScopedEnv tz("TZ", std::string("Europe/London"));
    tzset();
    struct Case {
        const char* field;
        bool us;
        const char* day;
    } cases[] = {
        {"02012025", false, "2025-01-02 01:01:00"},
        {"02012025", true, "2025-02-01 01:01:00"},
        {"00032025", false, "2025-02-28 01:01:00"},  // day 0: the last day of the month before
        {"32012025", false, "2025-02-01 01:01:00"},
        {"0101 025", false, "none"},                 // fifth character a space: no date
        {"        ", false, "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(Day(ZEPH10IRMReconcile_ParseDate(c.field, c.us)), c.day) << c.field;
    // In summer the time is 01:01 standard time, which the clock shows as 02:01.
    EXPECT_EQ(Day(ZEPH10IRMReconcile_ParseDate("01072025", false)), "2025-07-01 02:01:00");
}
