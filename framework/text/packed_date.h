// The server's 32-bit date field: a plain time value, or a packed date with bits 31 and 30 set,
// day in bits 24-29, month in bits 16-19 and year in bits 0-15.
#pragma once
#include <cstdint>
#include <ctime>

// That day at 01:00:01 local standard time; 0 for 0 or an unconvertible field.
time_t OBQDate_FromPacked(uint32_t field);
// Packs the local date of value (0 means now) into out; 0 when local time cannot be computed.
int OBQDate_ToPacked(uint32_t* out, time_t value);
// The date with pattern (default "%A, %B %d, %Y"); "Unable to form a propper date" on failure.
const char* OBQDate_Format(uint32_t field, const char* pattern = nullptr);
