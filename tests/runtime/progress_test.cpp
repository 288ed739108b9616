/*
 * Exercises OBQProgress with a clock the test drives. Clock points the time source at a lambda
 * that reads the global now, so each step of a test is a plain addition to now. Owner captures
 * what the program record logs. After OBQProgress_Init binds a progress record to that program and
 * an interval, each Add call counts items and writes a report only once the interval has passed.
 * Reports show a percentage and the time remaining when expected is set, and rates otherwise.
 */
#include <gtest/gtest.h>

#include "runtime/program.h"
#include "runtime/progress.h"
#include "support/log_capture.h"
#include "support/support.h"
#include "text/clock.h"

namespace {
time_t now = 1000000;
struct Clock {
    // The constructor resets now so each test starts from 1000000, whatever an earlier test added.
    // The destructor passes nullptr to hand time back to the default source.
    Clock() { now = 1000000; OBQClock_Set([] { return now; }); }
    ~Clock() { OBQClock_Set(nullptr); }
};
// A control record whose messages are captured (support/log_capture.h).
struct Owner : testsupport::LogCapture {
    std::string log() { return raw(); }
};
}  // namespace

TEST(Progress, PercentAndRemainingTime) {
    Clock clock;
    Owner owner;
    OBQProgress progress;
    OBQProgress_Init(&progress, &owner.program, 30);
    progress.expected = 200;
    progress.Add(0);
    now += 100;
    progress.Add(50);
    // 50 of 200 items is 25.00%. 100 seconds is M1:40, and the 150 items left at that rate take
    // 300 seconds, M5:00.
    EXPECT_NE(owner.log().find("[Main-Task] Progress point: 50 items processed in M1:40. 50 in the last 30 seconds "
                               "(25.00% complete. M5:00 remaining)"),
              std::string::npos)
        << owner.log();
}

TEST(Progress, RateFormIntervalsAndSwitches) {
    Clock clock;
    Owner owner;
    OBQProgress progress;
    OBQProgress_Init(&progress, &owner.program, 10);
    progress.task = "Walk";
    progress.unit = "volumes";
    progress.Add(1);
    for (int i = 0; i < 5; ++i) { now += 1; progress.Add(1); }  // within the interval: nothing
    EXPECT_EQ(owner.log(), "");
    now += 20;
    progress.Add(20);
    now += 11;
    progress.Add(10);
    std::string log = owner.log();
    // The first report comes at 25 seconds after 1+5+20=26 items. The rate is 26 items over the
    // 10-second interval, 2.60, and the average is 26/25, 1.04.
    EXPECT_NE(log.find("[Walk] Progress point: 26 volumes processed in S25. 26 in the last 10 seconds (2.60/second - 1.04/second-average)"), std::string::npos) << log;
    EXPECT_NE(log.find("[Walk] Progress point: 36 volumes processed in S36. 10 in the last 10 seconds"), std::string::npos) << log;

    // With ZEPHPROGRESSDISABLE set, Add still counts (1+5=6) but logs nothing. An interval of 0
    // likewise never reports.
    testsupport::ScopedEnv off("ZEPHPROGRESSDISABLE", "1");
    Owner quiet;
    OBQProgress disabled;
    OBQProgress_Init(&disabled, &quiet.program, 10);
    disabled.Add(1);
    now += 100;
    disabled.Add(5);
    EXPECT_EQ(disabled.total, 6u);
    EXPECT_EQ(quiet.log(), "");

    OBQProgress never;
    OBQProgress_Init(&never, &quiet.program, 0);
    never.Add(1);
    now += 100;
    never.Add(1);
    EXPECT_EQ(quiet.log(), "");
}
