// Items handed in one by one and done on several lanes come back in input order whatever order the
// lanes finish them in; the items of one key run on one lane, in input order; the work an item
// leaves for after its result is written runs on its lane, after the write; a failed item stops
// the lanes, nothing after it is written and nothing more is followed up. The work sleeps instead
// of asking a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "server/keyed_lanes.h"

namespace {

// Later items of every group of four finish first.
void Delay(unsigned number) { std::this_thread::sleep_for(std::chrono::microseconds(200 + (3 - number % 4) * 400)); }

struct Outcome {
    std::vector<std::string> written;
    std::map<unsigned, std::vector<unsigned>> runByKey;  // item numbers in the order they ran
    std::map<unsigned, std::set<size_t>> lanesOfKey;
    std::set<unsigned> followedUp;
    std::vector<std::string> problems;
    bool failed = false;
};

// Hands in `count` items (key: number % keys) on `lanes` lanes; item `failAt` (0: none) fails.
Outcome RunItems(size_t lanes, unsigned count, unsigned keys, unsigned failAt) {
    Outcome o;
    std::mutex lock;
    std::set<unsigned> writtenNumbers;
    ZEPH10KeyedLanes run(lanes, [&](const std::string& text) {
        // A write that takes a while: a follow-up that did not wait for it would be seen.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        std::lock_guard<std::mutex> hold(lock);
        o.written.push_back(text);
        writtenNumbers.insert(static_cast<unsigned>(std::stoul(text)));
        return true;
    });
    for (unsigned n = 1; n <= count; ++n) {
        const unsigned key = n % keys;
        const bool queued = run.Submit(
            std::to_string(key),
            [&, n, key](size_t lane, std::string& text) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    o.runByKey[key].push_back(n);
                    o.lanesOfKey[key].insert(lane);
                }
                Delay(n);
                text = std::to_string(n);
                return n != failAt;
            },
            [&, n](size_t) {
                std::lock_guard<std::mutex> hold(lock);
                if (!writtenNumbers.count(n)) o.problems.push_back("item " + std::to_string(n) + " followed up unwritten");
                o.followedUp.insert(n);
                return true;
            });
        if (!queued) break;
    }
    run.Finish();
    o.failed = run.Failed();
    return o;
}

TEST(KeyedLanes, InputOrderOneLanePerKeyAndFollowUpsAfterTheWrite) {
    for (size_t lanes : {1u, 3u, 8u}) {
        const Outcome o = RunItems(lanes, 120, 7, 0);
        EXPECT_FALSE(o.failed) << lanes;
        EXPECT_TRUE(o.problems.empty()) << lanes << ": " << o.problems.front();
        ASSERT_EQ(120u, o.written.size()) << lanes;
        for (unsigned n = 1; n <= 120; ++n) EXPECT_EQ(std::to_string(n), o.written[n - 1]) << lanes;
        for (const auto& [key, numbers] : o.runByKey) {
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << lanes << " lanes, key " << key;
            EXPECT_EQ(1u, o.lanesOfKey.at(key).size()) << lanes << " lanes, key " << key;
        }
        EXPECT_EQ(120u, o.followedUp.size()) << lanes;
    }
}

TEST(KeyedLanes, AFailedItemStopsTheLanes) {
    for (size_t lanes : {1u, 4u}) {
        const Outcome o = RunItems(lanes, 200, 5, 40);
        EXPECT_TRUE(o.failed) << lanes;
        EXPECT_TRUE(o.problems.empty()) << lanes;
        // What is written is the input's beginning, up to the failed item at most.
        ASSERT_FALSE(o.written.empty()) << lanes;
        ASSERT_LE(o.written.size(), 40u) << lanes;
        for (size_t i = 0; i < o.written.size(); ++i) EXPECT_EQ(std::to_string(i + 1), o.written[i]) << lanes;
        // The failed item is not followed up, and the lanes stopped well before the end.
        EXPECT_EQ(0u, o.followedUp.count(40)) << lanes;
        unsigned ran = 0;
        for (const auto& [key, numbers] : o.runByKey) ran += static_cast<unsigned>(numbers.size());
        EXPECT_LT(ran, 40u + 8u * lanes + 1u) << lanes;
    }
}

}  // namespace
