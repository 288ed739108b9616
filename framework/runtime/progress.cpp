/*
 * Counts the work done and writes a progress-point line through the owner's log at most once every
 * interval seconds. Init resets the whole record, so task, unit, expected and numberStyle must be
 * set after calling it. ZEPHPROGRESSDISABLE keeps the counting and the timing but stops the lines.
 */
#include "runtime/progress.h"

#include <cstdlib>

#include "runtime/log.h"
#include "text/clock.h"
#include "text/format.h"

void OBQProgress_Init(OBQProgress* progress, OBQLog* owner, unsigned interval) {
    *progress = OBQProgress{};
    progress->owner = owner;
    progress->interval = interval;
    if (getenv("ZEPHPROGRESSDISABLE")) progress->flags |= 0x1;
}

void OBQProgress::Add(uint64_t count) {
    time_t now = OBQClock_Now();
    total += count;
    if (startTime == 0) startTime = now;
    // The first call only records the times, so no line can come before a second call.
    if (lastTime == 0) {
        lastTime = now;
        return;
    }
    // A line is due only when strictly more than interval seconds have passed.
    if (now - lastTime <= time_t(interval)) return;
    // With interval 0 or no owner, lastCount stays put and only lastTime moves.
    if (interval != 0 && owner) {
        uint64_t delta = total - lastCount;
        uint64_t elapsed = uint64_t(now - startTime);
        double percent = 0, remaining = 0;
        if (expected != 0) {
            percent = double(total) / double(expected) * 100.0;
            // With 250 of 1000 done after 60 s: 25 percent, and (100/25)*60-60 = 180 s remaining.
            remaining = (100.0 / percent) * double(elapsed) - double(elapsed);
        }
        if (!(flags & 0x1)) {
            char totalText[64], deltaText[64], elapsedText[64];
            OBQFormat_Number(total, totalText, sizeof totalText, numberStyle);
            OBQFormat_Number(delta, deltaText, sizeof deltaText, numberStyle);
            snprintf(elapsedText, sizeof elapsedText, "%s", OBQFormat_Duration(elapsed));
            if (percent > 0) {
                owner->Message(OBQ_EVENT, 0,
                               "[%.*s] Progress point: %s %.*s processed in %s. %s in the last %u seconds "
                               "(%2.2f%% complete. %s remaining)",
                               32, task.c_str(), totalText, 32, unit.c_str(), elapsedText, deltaText, interval,
                               percent, OBQFormat_Duration(uint64_t(remaining)));
            } else {
                double sinceStart = double(now - startTime);
                owner->Message(OBQ_EVENT, 0,
                               "[%.*s] Progress point: %s %.*s processed in %s. %s in the last %u seconds "
                               "(%.2f/second - %.2f/second-average)",
                               32, task.c_str(), totalText, 32, unit.c_str(), elapsedText, deltaText, interval,
                               double(delta) / interval, sinceStart > 0 ? double(total) / sinceStart : 0.0);
            }
        }
        // This advances even when lines are switched off, so delta always counts from the previous
        // due point.
        lastCount = total;
    }
    lastTime = now;
}
