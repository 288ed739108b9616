#include "server/ordered_lookups.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Item {
    unsigned number = 0;
    std::string text;    // the item, then its result
    bool done = false;
    bool failed = false;
};

// The window of items between the reader and the writer, guarded by one mutex.
struct Window {
    std::mutex mutex;
    std::condition_variable work;    // an item to take, or the end
    std::condition_variable result;  // an item done, or a session stopped
    std::deque<Item> items;          // front: the next to write
    size_t frontSequence = 0;        // sequence number of items.front()
    size_t nextToTake = 0;           // sequence number of the next item no session took
    bool inputEnded = false;
    bool stop = false;

    bool HasUntaken() const { return nextToTake < frontSequence + items.size(); }
};

void Worker(Window& window, ZEPH10APIControl& session, const ZEPH10OrderedLookups::Resolve& resolve) {
    std::unique_lock<std::mutex> hold(window.mutex);
    for (;;) {
        window.work.wait(hold, [&] { return window.stop || window.HasUntaken() || window.inputEnded; });
        if (window.stop || !window.HasUntaken()) return;
        // A deque keeps references to its other elements when the writer pops the front.
        Item& item = window.items[window.nextToTake - window.frontSequence];
        ++window.nextToTake;
        std::string record = std::move(item.text);
        hold.unlock();
        std::string text;
        const bool ok = resolve(session, item.number, record, text);
        hold.lock();
        item.text = std::move(text);
        item.done = true;
        if (!ok) {
            item.failed = true;
            window.stop = true;  // no session takes another item
            window.work.notify_all();
        }
        window.result.notify_all();
    }
}

}  // namespace

ZEPH10OrderedLookups::ZEPH10OrderedLookups(std::vector<ZEPH10APIControl*> sessions, Resolve resolve)
    : sessions_(std::move(sessions)), resolve_(std::move(resolve)) {}

void ZEPH10OrderedLookups::Run(const Next& next, const Write& write) {
    Window window;
    const size_t limit = kItemsPerSession * sessions_.size();
    std::vector<std::thread> threads;
    threads.reserve(sessions_.size());
    for (ZEPH10APIControl* session : sessions_)
        threads.emplace_back(Worker, std::ref(window), std::ref(*session), std::cref(resolve_));

    std::unique_lock<std::mutex> hold(window.mutex);
    for (;;) {
        // Fill the window; the input is read without the lock.
        while (!window.stop && !window.inputEnded && window.items.size() < limit) {
            Item item;
            hold.unlock();
            const bool more = next(item.number, item.text);
            hold.lock();
            if (!more) {
                window.inputEnded = true;
            } else {
                window.items.push_back(std::move(item));
            }
            window.work.notify_all();
        }
        if (window.items.empty()) break;
        // The oldest item: wait for it unless no session will ever take it.
        window.result.wait(hold, [&] {
            return window.items.front().done || (window.stop && window.nextToTake <= window.frontSequence);
        });
        Item& front = window.items.front();
        if (!front.done) break;
        const std::string text = std::move(front.text);
        const bool failed = front.failed;
        window.items.pop_front();
        ++window.frontSequence;
        hold.unlock();
        const bool written = write(text);
        hold.lock();
        if (failed) {
            failed_ = true;
            break;
        }
        if (!written) break;
    }
    window.stop = true;
    window.work.notify_all();
    hold.unlock();
    for (std::thread& thread : threads) thread.join();
}
