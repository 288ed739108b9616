// Starts the Spoolmark Server emulator (build/bin/spoolmark-sim) for a test and stops it again.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class SimProcess {
public:
    // Starts the emulator with these arguments ("--listen 127.0.0.1:0" is added unless given) and
    // waits for the address line it prints. ok() tells whether it came up.
    explicit SimProcess(std::vector<std::string> arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return pid_ > 0 && !port_.empty(); }
    // The emulator's process id (to read its memory from /proc).
    pid_t pid() const { return pid_; }
    const std::string& host() const { return host_; }
    const std::string& port() const { return port_; }
    // "host:port".
    std::string address() const { return host_ + ":" + port_; }
    // Sends SIGTERM and waits; returns the exit status (128 + signal when killed). Idempotent.
    int Stop();
    // What the emulator wrote on standard error so far (after Stop: all of it).
    std::string errors() const;

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    std::string host_, port_;
    std::string errPath_;
};

}  // namespace testsupport
