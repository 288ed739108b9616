// A point in time by which a whole step on a socket must be done: a connect, the whole reply to a
// request (header and payload), a proxy's whole answer to CONNECT. A socket time-out alone starts
// again with every receive, so a peer that trickles its bytes could hold a run for as long as it
// likes; before each wait the socket is told only the time that is left of the step.
#pragma once
#include <chrono>
#include <cstdint>

class OBQDeadline {
public:
    // `seconds` from now; 0: no deadline (every wait may last for ever).
    explicit OBQDeadline(uint32_t seconds);

    bool limited() const { return limited_; }
    // Milliseconds left, at least 1 while any time is left; 0 once it has passed; -1 without a
    // deadline (poll's "wait for ever").
    int MillisecondsLeft() const;
    // Limits the socket's next receive (SO_RCVTIMEO) or send (SO_SNDTIMEO) to the time left.
    // False when the deadline has passed: the caller takes that as a time-out without waiting.
    // A descriptor that is not a socket is left as it is.
    bool LimitNextWait(int fd, int option) const;

private:
    bool limited_;
    std::chrono::steady_clock::time_point at_;
};
