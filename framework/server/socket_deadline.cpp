/*
 * Measures a step's time limit on the steady clock, so changes to the wall clock do not move it,
 * and before each wait hands the socket only the milliseconds left.
 */
#include "server/socket_deadline.h"

#include <sys/socket.h>
#include <sys/time.h>

OBQDeadline::OBQDeadline(uint32_t seconds)
    : limited_(seconds != 0), at_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}

int OBQDeadline::MillisecondsLeft() const {
    if (!limited_) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now()).count();
    // A remainder below one millisecond still counts as 1 while the deadline lies ahead, so the
    // step is not ended early.
    if (left <= 0) return std::chrono::steady_clock::now() < at_ ? 1 : 0;
    return left > 2000000000 ? 2000000000 : static_cast<int>(left);
}

bool OBQDeadline::LimitNextWait(int fd, int option) const {
    if (!limited_) return true;
    int left = MillisecondsLeft();
    if (left == 0) return false;
    // A zero timeval would mean "no time-out": the last millisecond is still one.
    struct timeval limit = {static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
    setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit);
    return true;
}
