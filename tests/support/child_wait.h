// Bounded waits on a child process the test started: for words on one of its descriptors, and for
// its end.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

namespace testsupport {

// Reads what the child wrote on `fd` into `text` until `wanted` shows or `limit` passes.
bool ReadUntil(int fd, std::string& text, const std::string& wanted, std::chrono::milliseconds limit);

// Waits for the child at most `limit`: its exit status, 256 when a signal ended it, -1 when it is
// still running (it is then killed).
int WaitBounded(pid_t pid, std::chrono::milliseconds limit);

}  // namespace testsupport
