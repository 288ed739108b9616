/*
 * Holds one process-wide side stream, read and set atomically; while it is unset or set to null,
 * standard output is returned.
 */
#include "runtime/side_output.h"

#include <atomic>

namespace {
std::atomic<FILE*> sideOutput{nullptr};
}

FILE* OBQSideOutput() {
    FILE* stream = sideOutput.load(std::memory_order_relaxed);
    return stream ? stream : stdout;
}

void OBQSideOutput_Set(FILE* stream) { sideOutput.store(stream, std::memory_order_relaxed); }
