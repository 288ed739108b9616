/*
 * Keeps the first read failure of the run in one process-wide state behind a mutex. Later records
 * are dropped, and both queries read the flag and the text under the same lock.
 */
#include "text/read_failure.h"

#include <cstring>
#include <mutex>

namespace {

struct ReadFailure {
    std::mutex lock;
    bool happened = false;
    std::string text;
};

// A function-local static, so the state is built on first use, whichever thread asks first.
ReadFailure& State() {
    static ReadFailure state;
    return state;
}

}  // namespace

void OBQReadFailure_Record(const char* what, const std::string& path, int error) {
    ReadFailure& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.happened) return;
    state.happened = true;
    state.text = std::string("Failed to read the ") + what + " " + path + ": " + std::strerror(error);
}

bool OBQReadFailure_Happened() {
    ReadFailure& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.happened;
}

std::string OBQReadFailure_Text() {
    ReadFailure& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.text;
}
