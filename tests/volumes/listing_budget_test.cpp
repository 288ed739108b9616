// The listing budget lets media walks overlap while the lists they hold stay small, lets walks
// of the largest kind in one at a time, and lets the earliest waiting media in first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "volumes/listing_budget.h"

namespace {

using namespace std::chrono_literals;

// Whether `entered` becomes true within a short while (it is set by another thread).
bool Within(const std::atomic<bool>& entered, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!entered && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return entered;
}

TEST(ListingBudget, NothingKnownTheFirstWalkGoesAlone) {
    ZEPH10ListingBudget budget(uint64_t(2) << 20);
    const uint64_t first = budget.Enter(0);
    std::atomic<bool> entered{false};
    std::thread second([&] {
        const uint64_t counted = budget.Enter(1);
        entered = true;
        budget.Leave(counted, 1000);
    });
    EXPECT_FALSE(Within(entered, 100ms));
    budget.Leave(first, 1000);
    EXPECT_TRUE(Within(entered, 5000ms));
    second.join();
    EXPECT_EQ(1u, budget.MostAtOnce());
    EXPECT_EQ(1000u, budget.Largest());
}

TEST(ListingBudget, SmallListsOverlapLargeOnesGoOneAtATime) {
    const uint64_t floor = uint64_t(2) << 20;
    const struct {
        uint64_t seen;   // the list of the walk that ended first
        bool joins;      // whether a second walk joins one in progress
    } rows[] = {
        {300 << 10, true},              // a tenth of the floor
        {floor / 2, true},              // two fill the floor exactly
        {floor / 2 + 1, false},
        {floor, false},
        {floor * 4, false},             // beyond the floor: the largest is the limit
    };
    for (const auto& row : rows) {
        ZEPH10ListingBudget budget(floor);
        budget.Leave(budget.Enter(0), row.seen);
        const uint64_t inProgress = budget.Enter(1);
        std::atomic<bool> entered{false};
        std::thread other([&] {
            const uint64_t counted = budget.Enter(2);
            entered = true;
            budget.Leave(counted, row.seen);
        });
        EXPECT_EQ(row.joins, Within(entered, row.joins ? 5000ms : 100ms)) << row.seen;
        budget.Leave(inProgress, row.seen);
        other.join();
        EXPECT_TRUE(entered) << row.seen;
        EXPECT_EQ(row.joins ? 2u : 1u, budget.MostAtOnce()) << row.seen;
    }
}

TEST(ListingBudget, TheEarliestWaitingMediaGoesFirst) {
    ZEPH10ListingBudget budget(1);  // every walk alone
    const uint64_t first = budget.Enter(0);
    std::mutex mutex;
    std::vector<size_t> order;
    std::vector<std::thread> waiting;
    for (size_t sequence : {7u, 3u, 5u}) {
        waiting.emplace_back([&, sequence] {
            const uint64_t counted = budget.Enter(sequence);
            {
                std::lock_guard<std::mutex> hold(mutex);
                order.push_back(sequence);
            }
            budget.Leave(counted, 10);
        });
    }
    for (int i = 0; i < 5000 && budget.Waiting() < 3; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(3u, budget.Waiting());
    budget.Leave(first, 10);
    for (std::thread& t : waiting) t.join();
    EXPECT_EQ((std::vector<size_t>{3, 5, 7}), order);
}

}  // namespace
