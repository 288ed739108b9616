/*
 * Admits a walk only when it holds the lowest waiting sequence and, once some walk has ended, when
 * the total already counted plus one more walk at the largest size fits the limit. Enter and Leave
 * change the counts under the one mutex and wake every waiter, and each waiter then checks Admits
 * again.
 */
#include "volumes/listing_budget.h"

#include <algorithm>

bool ZEPH10ListingBudget::Admits(size_t sequence) const {
    if (*waiting_.begin() != sequence) return false;  // an earlier media first
    if (walking_ == 0) return true;
    if (!known_) return false;
    const uint64_t limit = std::max(floor_, largest_);
    // With floor 100 and largest 30, two walks in progress are counted at 60: 60+30=90 fits, so a
    // third is admitted, but then 90+30=120 does not, so a fourth waits.
    return counted_ + largest_ <= limit;
}

uint64_t ZEPH10ListingBudget::Enter(size_t sequence) {
    std::unique_lock<std::mutex> hold(mutex_);
    waiting_.insert(sequence);
    changed_.wait(hold, [&] { return Admits(sequence); });
    waiting_.erase(sequence);
    const uint64_t counted = largest_;
    counted_ += counted;
    ++walking_;
    mostAtOnce_ = std::max(mostAtOnce_, walking_);
    // The next media may be let in beside this one.
    changed_.notify_all();
    return counted;
}

void ZEPH10ListingBudget::Leave(uint64_t counted, uint64_t heldBytes) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        counted_ -= counted;
        --walking_;
        largest_ = std::max(largest_, heldBytes);
        known_ = true;
    }
    changed_.notify_all();
}

uint64_t ZEPH10ListingBudget::Largest() {
    std::lock_guard<std::mutex> hold(mutex_);
    return largest_;
}

size_t ZEPH10ListingBudget::MostAtOnce() {
    std::lock_guard<std::mutex> hold(mutex_);
    return mostAtOnce_;
}

size_t ZEPH10ListingBudget::Waiting() {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_.size();
}
