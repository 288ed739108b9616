/*
 * Now comes from the installed function when one is set, else from time().
 */
#include "text/clock.h"

namespace {
std::function<time_t()>& clockSlot() {
    static std::function<time_t()> slot;
    return slot;
}
}  // namespace

time_t OBQClock_Now() {
    auto& slot = clockSlot();
    return slot ? slot() : time(nullptr);
}

void OBQClock_Set(std::function<time_t()> clock) { clockSlot() = std::move(clock); }
