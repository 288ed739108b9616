// OBQLock: the recursive lock that serialises message output, with a counter changed under it.
#pragma once
#include <mutex>

class OBQLock {
public:
    OBQLock() = default;
    OBQLock(const OBQLock&) = delete;
    OBQLock& operator=(const OBQLock&) = delete;

    int Enter() { section_.lock(); return 1; }
    int Leave() { section_.unlock(); return 1; }
    // So that std::lock_guard can hold it.
    void lock() { section_.lock(); }
    void unlock() { section_.unlock(); }
    // Adds n to the counter under the lock and returns the new value.
    int Add(int n) {
        std::lock_guard<std::recursive_mutex> hold(section_);
        counter_ += n;
        return counter_;
    }
    int counter() const { return counter_; }
    bool initialised() const { return true; }

private:
    std::recursive_mutex section_;
    int counter_ = 0;
};
