// The one source of "now" for the framework, so that tests can fix the clock.
#pragma once
#include <ctime>
#include <functional>

time_t OBQClock_Now();
// Replaces the clock (an empty function restores the system clock).
void OBQClock_Set(std::function<time_t()> clock);
