// Date expressions and date ranges on arbitrary text, against a fixed clock.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/clock.h"
#include "text/date_parse.h"
#include "volumes/date_range.h"

// Runs once before any input: the offset-file variable is removed from the environment and the
// clock is pinned to one fixed time, so relative dates resolve the same way on every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("OBQDATERANGEOFFSETFILE");
    OBQClock_Set([] { return time_t(1742385600); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t date = 0, kind = 0;
    // The two calls reach both the branch that stores the kind and the one handed a null pointer;
    // the second call overwrites date.
    OBQDate_Parse(text.c_str(), &date, &kind);
    OBQDate_Parse(text.c_str(), &date, nullptr);
    OBQDateRange range;
    if (OBQDateRange_Parse(range, text.c_str())) {
        OBQDateRange_CheckDate(range, date);
        // A date with its two top bits set and the input size, masked to 30 bits, below them.
        OBQDateRange_CheckDate(range, 0xC0000000u | (size & 0x3FFFFFFF));
        OBQDateRange_CheckTime(range, static_cast<time_t>(size) * 86400);
        OBQDateRange_CheckTime(range, 0);
    }
    return 0;
}
