// Bounded waits on a child process the test started: for words on one of its descriptors, and for
// its end.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Reads what the child wrote on `fd` into `text` until `wanted` shows or `limit` passes.
bool ReadUntil(int fd, std::string& text, const std::string& wanted, std::chrono::milliseconds limit);

// Waits for the child at most `limit`: its exit status, 256 when a signal ended it, -1 when it is
// still running (it is then killed).
int WaitBounded(pid_t pid, std::chrono::milliseconds limit);

// A program interrupted by Ctrl-C part way through its run.
struct InterruptedRun {
    bool reached = false;  // the words to wait for showed on standard error within 20 s
    int code = -1;         // as WaitBounded gives it (at most 10 s after the interrupt)
    std::chrono::milliseconds took{0};  // from the interrupt to the end of the program
    std::string log;       // standard error
};

// Runs `argv` with standard input from `input` (none when empty), standard output into `output`
// and `environment` added; sends SIGINT once `reached` shows on standard error.
InterruptedRun InterruptOnceLogged(const std::vector<std::string>& argv, const std::string& input,
                                   const std::string& output, const std::map<std::string, std::string>& environment,
                                   const std::string& reached);

}  // namespace testsupport
