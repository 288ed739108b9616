// OBQProgress: periodic progress-point lines of a long task.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

class OBQLog;

struct OBQProgress {
    OBQLog* owner = nullptr;      // where lines go; none means count only
    uint64_t total = 0;
    uint64_t expected = 0;        // 0 when unknown
    uint64_t lastCount = 0;
    unsigned numberStyle = 0;     // OBQFormat_Number style for counts
    unsigned interval = 0;        // seconds between lines, 0 = never
    time_t lastTime = 0;
    time_t startTime = 0;
    std::string task = "Main-Task";  // at most 32 characters shown
    std::string unit = "items";      // at most 32 characters shown
    uint32_t flags = 0;              // 0x1: lines switched off

    // Adds count and writes a progress line when one is due.
    void Add(uint64_t count);
};

void OBQProgress_Init(OBQProgress* progress, OBQLog* owner, unsigned interval);
inline void OBQProgress_Add(OBQProgress* progress, uint64_t count) { progress->Add(count); }
