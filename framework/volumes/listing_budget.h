// How many media walks of lanes may hold their lists at once. A media's volumes arrive whole in
// one reply, so each lane walking a media holds that media's list; a serial walk holds one at a
// time. The budget lets walks overlap while what they hold stays within a limit: the larger of
// a floor and the largest walk seen so far, each walk counted at the size of the largest walk
// seen. So small media are walked side by side and media of the largest kind one at a time,
// as serially. Nothing is known before the first walk has ended: it goes alone.
//
// Of the walks waiting, the one of the earliest media (in the serial order) goes first, so the
// results reach the writer nearly in its order and seldom wait in memory for an earlier media.
// A walk waits only for walks in progress and for earlier waiting ones, and every walk leaves,
// so none waits for ever.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

class ZEPH10ListingBudget {
public:
    explicit ZEPH10ListingBudget(uint64_t floorBytes) : floor_(floorBytes) {}

    // Waits until the walk of media `sequence` (its place in the serial walk) may start; returns
    // the bytes it was counted at, for Leave.
    uint64_t Enter(size_t sequence);
    // The walk counted at `counted` ended, having received `heldBytes` of lists.
    void Leave(uint64_t counted, uint64_t heldBytes);

    // The largest walk seen so far, in bytes received (0 before the first ended).
    uint64_t Largest();
    // The most walks that were in progress at once.
    size_t MostAtOnce();
    // Walks waiting to start.
    size_t Waiting();

private:
    bool Admits(size_t sequence) const;

    const uint64_t floor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<size_t> waiting_;
    uint64_t largest_ = 0;
    uint64_t counted_ = 0;   // what the walks in progress are counted at
    size_t walking_ = 0;
    size_t mostAtOnce_ = 0;
    bool known_ = false;     // a walk has ended: largest_ means something
};
