// Work items handed in one by one by the caller's thread, done on several lanes (one thread and
// one server session each) and their results handed back in the order the items came in. Items
// of one key always go to the same lane and are done there in the order they came in: a key's
// lane is chosen when the key is first seen and kept for the run, so whatever a lane remembers
// of a key (a list read from the server, changes it made) stays true. The caller's thread writes
// the results, at most a bounded number of items ahead of the writing.
//
// A failed item stops every lane from taking another item: the items before it that were in
// flight still finish and are written, the failed item's partial result is written, nothing
// after it is.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ZEPH10KeyedLanes {
public:
    // Does one item on a lane (0 to lanes-1) into its result text; false when the lane's session
    // failed (the text holds what the item had done before).
    using Work = std::function<bool(size_t lane, std::string& text)>;
    // Takes the next result in input order; false to stop (a failed write).
    using Write = std::function<bool(const std::string& text)>;
    // What an item leaves to do on its lane once its result has been written (Send marks the
    // volumes its sections list); false when the lane's session failed.
    using AfterWritten = std::function<bool(size_t lane)>;

    // Items in flight per lane: enough to keep every lane busy while the writer waits for the
    // oldest, few enough that memory stays near the serial run's.
    static constexpr size_t kItemsPerLane = 8;

    ZEPH10KeyedLanes(size_t lanes, Write write);
    ~ZEPH10KeyedLanes();
    ZEPH10KeyedLanes(const ZEPH10KeyedLanes&) = delete;
    ZEPH10KeyedLanes& operator=(const ZEPH10KeyedLanes&) = delete;

    // Queues an item of `key`; while the window is full, writes the results that are done and
    // waits. False once the run has stopped (a failed item or write): nothing was queued, and the
    // caller hands in no more. `afterWritten`, when given, runs on the item's lane after its
    // result was written, before the lane takes its next item; not after a stop.
    bool Submit(const std::string& key, Work work, AfterWritten afterWritten = nullptr);
    // Waits for every item queued and writes the rest of the results; the lanes' threads end.
    void Finish();

    // Whether an item failed (its lane's session), and whether the run stopped for any reason.
    bool Failed() const { return failed_; }
    bool Stopped();

private:
    struct Item {
        Work work;
        AfterWritten afterWritten;
        size_t lane = 0;
        std::string text;
        bool taken = false;
        bool done = false;
        bool failed = false;
    };
    struct Lane {
        std::deque<size_t> queued;  // sequence numbers, oldest first
        std::deque<AfterWritten> followUps;  // of items written, done before the queued ones
        size_t load = 0;            // items queued or being done
    };

    void LaneLoop(size_t lane);
    // Writes the results at the front that are done; with `wait`, first waits for the front one
    // (unless no lane will ever do it). False when the run stopped. Called with the lock held.
    bool WriteDone(std::unique_lock<std::mutex>& hold, bool wait);
    size_t LaneFor(const std::string& key);

    Write write_;
    std::mutex mutex_;
    std::condition_variable work_;    // an item for a lane, or the end
    std::condition_variable result_;  // an item done
    std::deque<Item> items_;          // front: the next to write
    size_t frontSequence_ = 0;
    std::vector<Lane> lanes_;
    std::map<std::string, size_t> laneOfKey_;
    std::vector<std::thread> threads_;
    bool stop_ = false;      // no lane takes another item
    bool ending_ = false;    // no item comes any more
    bool written_ = false;   // every result is written: no follow-up comes any more
    bool failed_ = false;
    bool finished_ = false;
};
