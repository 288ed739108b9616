// Items resolved on several sessions at once come back in input order, whatever order the
// sessions finish them in; the window between reading and writing stays bounded; a session that
// fails stops the others from taking new items, and what is written is what one session would
// have written up to that item. The sessions here are bare control records: the resolver sleeps
// instead of asking a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "server/api_control.h"
#include "server/ordered_lookups.h"

namespace {

struct Sessions {
    explicit Sessions(unsigned n) {
        for (unsigned i = 0; i < n; ++i) owned.push_back(std::make_unique<ZEPH10APIControl>());
        for (auto& s : owned) pointers.push_back(s.get());
    }
    std::vector<std::unique_ptr<ZEPH10APIControl>> owned;
    std::vector<ZEPH10APIControl*> pointers;
};

// Later items of every group of four finish first.
void Delay(unsigned number) { std::this_thread::sleep_for(std::chrono::milliseconds(1 + (3 - number % 4) * 2)); }

struct Outcome {
    std::vector<std::string> written;
    std::set<unsigned> resolved;
    size_t mostAhead = 0;  // items read but not yet written, at most
    bool failed = false;
};

// Runs `count` items numbered from 1 on `sessions` sessions; the item `failAt` (0: none) fails
// its session after giving a partial result.
Outcome RunItems(unsigned sessions, unsigned count, unsigned failAt) {
    Sessions s(sessions);
    Outcome outcome;
    std::mutex guard;
    std::set<ZEPH10APIControl*> busy;  // a session is never used by two threads at once
    bool sharedSession = false;
    ZEPH10OrderedLookups lookups(s.pointers, [&](ZEPH10APIControl& api, unsigned number, const std::string& item,
                                                 std::string& text) {
        {
            std::lock_guard<std::mutex> hold(guard);
            if (!busy.insert(&api).second) sharedSession = true;
            outcome.resolved.insert(number);
        }
        Delay(number);
        {
            std::lock_guard<std::mutex> hold(guard);
            busy.erase(&api);
        }
        if (number == failAt) {
            text = "partial " + item;
            return false;
        }
        text = "line " + item;
        return true;
    });
    unsigned next = 0, read = 0;
    lookups.Run(
        [&](unsigned& number, std::string& item) {
            if (next == count) return false;
            number = ++next;
            item = std::to_string(number);
            ++read;
            outcome.mostAhead = std::max<size_t>(outcome.mostAhead, read - outcome.written.size());
            return true;
        },
        [&](const std::string& text) {
            outcome.written.push_back(text);
            return true;
        });
    outcome.failed = lookups.Failed();
    EXPECT_FALSE(sharedSession);
    return outcome;
}

TEST(OrderedLookups, ResultsInInputOrderWithABoundedWindow) {
    for (unsigned sessions : {1u, 2u, 3u, 8u}) {
        const Outcome o = RunItems(sessions, 60, 0);
        ASSERT_EQ(60u, o.written.size()) << sessions;
        for (unsigned i = 0; i < 60; ++i) EXPECT_EQ("line " + std::to_string(i + 1), o.written[i]) << sessions;
        EXPECT_FALSE(o.failed);
        EXPECT_LE(o.mostAhead, ZEPH10OrderedLookups::kItemsPerSession * sessions + 1) << sessions;
    }
}

TEST(OrderedLookups, AFailedSessionStopsTheOthersAtItsItem) {
    for (unsigned sessions : {1u, 4u}) {
        const unsigned failAt = 10;
        const Outcome o = RunItems(sessions, 60, failAt);
        EXPECT_TRUE(o.failed);
        // Everything before the failed item, its partial result, nothing after it.
        ASSERT_EQ(failAt, o.written.size()) << sessions;
        for (unsigned i = 0; i + 1 < failAt; ++i) EXPECT_EQ("line " + std::to_string(i + 1), o.written[i]);
        EXPECT_EQ("partial 10", o.written.back());
        // After the failure only what the other sessions already had under way was resolved.
        const unsigned after = unsigned(std::count_if(o.resolved.begin(), o.resolved.end(),
                                                       [&](unsigned n) { return n > failAt; }));
        EXPECT_LE(after, sessions - 1) << sessions;
    }
}

TEST(OrderedLookups, AFailedWriteStopsTheRun) {
    Sessions s(3);
    std::atomic<unsigned> resolved{0};
    ZEPH10OrderedLookups lookups(s.pointers, [&](ZEPH10APIControl&, unsigned, const std::string&, std::string& text) {
        ++resolved;
        text = "x";
        return true;
    });
    unsigned next = 0, writes = 0;
    lookups.Run([&](unsigned& number, std::string&) { number = ++next; return next <= 1000; },
                [&](const std::string&) { return ++writes < 5; });
    EXPECT_EQ(5u, writes);
    EXPECT_FALSE(lookups.Failed());
    EXPECT_LE(resolved.load(), 5u + ZEPH10OrderedLookups::kItemsPerSession * 3);
}

}  // namespace
