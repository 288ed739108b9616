/*
 * Reads the process's I/O counters from /proc/self/io into OBQIOCounts, taking key and value pairs
 * until the stream fails.
 */
#include <fstream>
#include <string>

#include "runtime/process_hooks.h"

int OBQIOCounts_Read(OBQIOCounts* counts) {
    std::ifstream in("/proc/self/io");
    if (!in) return 0;
    std::string key;
    uint64_t value = 0;
    int found = 0;
    while (in >> key >> value) {
        if (key == "syscr:") counts->readOperations = value, ++found;
        else if (key == "rchar:") counts->readBytes = value, ++found;
        else if (key == "syscw:") counts->writeOperations = value, ++found;
        else if (key == "wchar:") counts->writeBytes = value, ++found;
    }
    // Returns 1 only when all four keys were seen. Fields filled before a partial read stay
    // filled.
    return found == 4;
}
