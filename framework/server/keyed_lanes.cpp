/*
 * Runs a bounded window of work items on a fixed set of lane threads and passes their results to
 * write_ in the order they were submitted. A single mutex guards all state: work_ wakes the lanes
 * and result_ wakes the writer. Submit and Finish run on the caller's thread and both call
 * WriteDone, which pops finished items from the front, writes them with the lock released, and
 * then queues each item's afterWritten on that item's lane. Lanes find their items by sequence
 * number, taken relative to frontSequence_.
 */
#include "server/keyed_lanes.h"

// A lane count of zero is treated as one. The threads start right away, which works because lanes_
// is declared, and so built, before threads_.
ZEPH10KeyedLanes::ZEPH10KeyedLanes(size_t lanes, Write write) : write_(std::move(write)), lanes_(lanes ? lanes : 1) {
    threads_.reserve(lanes_.size());
    for (size_t lane = 0; lane < lanes_.size(); ++lane) threads_.emplace_back(&ZEPH10KeyedLanes::LaneLoop, this, lane);
}

ZEPH10KeyedLanes::~ZEPH10KeyedLanes() { Finish(); }

void ZEPH10KeyedLanes::LaneLoop(size_t lane) {
    std::unique_lock<std::mutex> hold(mutex_);
    Lane& own = lanes_[lane];
    for (;;) {
        work_.wait(hold, [&] {
            // A lane wakes when the run stops, when it has work of its own, or when no more items
            // or follow-ups can come.
            return stop_ || !own.queued.empty() || !own.followUps.empty() || (ending_ && written_);
        });
        if (stop_) return;
        // Follow-ups go before queued items, so an item's afterWritten runs before its lane takes
        // the next item.
        if (!own.followUps.empty()) {
            AfterWritten followUp = std::move(own.followUps.front());
            own.followUps.pop_front();
            hold.unlock();
            const bool ok = followUp(lane);
            hold.lock();
            --own.load;
            if (!ok) {
                failed_ = true;
                stop_ = true;
                work_.notify_all();
                result_.notify_all();
            }
            continue;
        }
        // Only reached once ending_ and written_ are both set and this lane has nothing left.
        if (own.queued.empty()) return;  // the end: nothing queued, nothing to follow
        const size_t sequence = own.queued.front();
        own.queued.pop_front();
        // A deque keeps references to its other elements when the writer pops the front; this
        // item is not popped before it is done.
        Item& item = items_[sequence - frontSequence_];
        item.taken = true;
        Work work = std::move(item.work);
        hold.unlock();
        std::string text;
        const bool ok = work(lane, text);
        hold.lock();
        item.text = std::move(text);
        item.done = true;
        --own.load;
        if (!ok) {
            item.failed = true;
            // The failed item is still marked done, so its partial text gets written.
            stop_ = true;  // no lane takes another item
            work_.notify_all();
        }
        result_.notify_all();
    }
}

bool ZEPH10KeyedLanes::WriteDone(std::unique_lock<std::mutex>& hold, bool wait) {
    while (!items_.empty()) {
        if (wait) {
            // The oldest item: wait for it unless no lane will ever take it.
            result_.wait(hold, [&] {
                const Item& front = items_.front();
                return front.done || (stop_ && !front.taken);
            });
        }
        Item& front = items_.front();
        // Without waiting, an unfinished front item ends the pass; with waiting, it is unfinished
        // only after a stop, and then the result is false.
        if (!front.done) return !stop_;
        const std::string text = std::move(front.text);
        const bool failed = front.failed;
        AfterWritten afterWritten = std::move(front.afterWritten);
        const size_t lane = front.lane;
        items_.pop_front();
        ++frontSequence_;
        hold.unlock();
        const bool written = write_(text);
        hold.lock();
        // failed_ records item failures only; a failed write just stops the run.
        if (failed || !written) {
            failed_ = failed_ || failed;
            stop_ = true;
            work_.notify_all();
            return false;
        }
        // After a stop, no follow-up is queued.
        if (afterWritten && !stop_) {
            lanes_[lane].followUps.push_back(std::move(afterWritten));
            ++lanes_[lane].load;
            work_.notify_all();
        }
        // After the first item, only results that are already done get written.
        wait = false;
    }
    return !stop_;
}

size_t ZEPH10KeyedLanes::LaneFor(const std::string& key) {
    const auto known = laneOfKey_.find(key);
    if (known != laneOfKey_.end()) return known->second;
    // A new key goes to the lane with the least work waiting.
    size_t chosen = 0;
    for (size_t lane = 1; lane < lanes_.size(); ++lane)
        if (lanes_[lane].load < lanes_[chosen].load) chosen = lane;
    laneOfKey_.emplace(key, chosen);
    return chosen;
}

bool ZEPH10KeyedLanes::Submit(const std::string& key, Work work, AfterWritten afterWritten) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (finished_ || stop_) return false;
    // For example, 4 lanes allow 32 items in flight.
    const size_t limit = kItemsPerLane * lanes_.size();
    if (!WriteDone(hold, false)) return false;
    while (items_.size() >= limit)
        if (!WriteDone(hold, true)) return false;
    const size_t lane = LaneFor(key);
    Item item;
    item.work = std::move(work);
    item.afterWritten = std::move(afterWritten);
    item.lane = lane;
    items_.push_back(std::move(item));
    // The new item's sequence number is its position in items_ plus frontSequence_.
    lanes_[lane].queued.push_back(frontSequence_ + items_.size() - 1);
    ++lanes_[lane].load;
    work_.notify_all();
    return true;
}

void ZEPH10KeyedLanes::Finish() {
    std::unique_lock<std::mutex> hold(mutex_);
    if (finished_) return;
    finished_ = true;
    ending_ = true;
    work_.notify_all();
    // Repeats until every result is written or the run has stopped.
    while (WriteDone(hold, true) && !items_.empty()) {
    }
    // Lanes end once their queue and their follow-ups are done; after a stop they take nothing more.
    written_ = true;
    work_.notify_all();
    hold.unlock();
    // Joined outside the lock, since the lanes need the lock to finish.
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

bool ZEPH10KeyedLanes::Stopped() {
    std::lock_guard<std::mutex> hold(mutex_);
    return stop_;
}
