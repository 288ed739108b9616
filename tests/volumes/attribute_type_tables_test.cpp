// The lanes of one walk read each customer's attribute type table once between them; a read that
// failed is asked again by the next lane that needs the table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "volumes/attribute_type_tables.h"

namespace {

TEST(AttributeTypeTables, EachCustomerIsReadOnceForEveryLane) {
    ZEPH10AttributeTypeTables tables;
    std::atomic<int> reads{0};
    const auto read = [&](std::vector<uint8_t>& table) {
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // lanes asking meanwhile wait
        table = {1, 2, 3};
        return true;
    };
    std::vector<std::thread> lanes;
    std::atomic<int> same{0};
    for (int lane = 0; lane < 8; ++lane)
        lanes.emplace_back([&] {
            std::vector<uint8_t> table;
            // Customer-ids are fields: "C001" followed by anything is the same customer.
            if (tables.Get("C001XXXX", read, table) && table == std::vector<uint8_t>{1, 2, 3}) ++same;
        });
    for (std::thread& lane : lanes) lane.join();
    EXPECT_EQ(1, reads.load());
    EXPECT_EQ(8, same.load());
    std::vector<uint8_t> other;
    EXPECT_TRUE(tables.Get("C002", read, other));
    EXPECT_EQ(2, reads.load());
}

TEST(AttributeTypeTables, AFailedReadIsNotKept) {
    ZEPH10AttributeTypeTables tables;
    int reads = 0;
    bool serverAnswers = false;
    const auto read = [&](std::vector<uint8_t>& table) {
        ++reads;
        if (!serverAnswers) return false;
        table = {7};
        return true;
    };
    std::vector<uint8_t> table;
    EXPECT_FALSE(tables.Get("C001", read, table));
    EXPECT_TRUE(table.empty());
    serverAnswers = true;
    EXPECT_TRUE(tables.Get("C001", read, table));
    EXPECT_TRUE(tables.Get("C001", read, table));
    EXPECT_EQ((std::vector<uint8_t>{7}), table);
    EXPECT_EQ(2, reads);
}

}  // namespace
