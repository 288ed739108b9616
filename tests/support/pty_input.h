// A pseudo-terminal as the input of a program that goes away part way, the way the terminal of
// an interactive job or the pipe of a dying producer does: text is queued on the terminal, and
// once a program has read all of it and waits in a read for more, the master side is closed.
// The read that waits then fails with EIO (a later one would only see the end of input).
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class PtyInput {
public:
    // Opens the master and the slave (raw mode: bytes pass unchanged, nothing is echoed).
    PtyInput();
    ~PtyInput();
    PtyInput(const PtyInput&) = delete;
    PtyInput& operator=(const PtyInput&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    // The slave device, for a program that opens it by name or takes it as standard input.
    const std::string& path() const { return path_; }

    // Queues bytes for the reader and waits (bounded) until the terminal holds all of them.
    // False when they did not arrive.
    bool Write(const std::string& bytes);

    // From now on, in the background: waits (at most `limit`) until another process has read
    // everything queued and sits in a read of the slave, then closes the master. A program
    // started after this call is the one watched.
    void HangUpOnceRead(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits for the watcher; true when the master was closed while a reader waited.
    bool HungUpWhileReading();

private:
    // The process (not this one) that sits in a read of the slave, or 0.
    pid_t WaitingReader() const;
    size_t Queued() const;

    int master_ = -1;
    int slave_ = -1;  // kept open so that what is queued can be counted
    std::string path_;
    std::thread watcher_;
    std::atomic<bool> sawReader_{false};
};

// The command line that runs argv with the file at `path` as standard input (through /bin/sh),
// for testsupport::run, which gives its child a pipe of its own.
std::vector<std::string> withStandardInput(const std::string& path, const std::vector<std::string>& argv);

// How a program is given the terminal as its inventory: as standard input, or by the file name
// the definition's SETFILE holds.
enum class InventorySource { kStandardInput, kSetFile };

// A parameter of the tests whose inventory is a terminal that goes away part way.
struct BrokenInventory {
    const char* name;
    InventorySource source;
    std::string bytes;  // what the terminal gives before it goes away
};
// Shown by its name in test output.
inline void PrintTo(const BrokenInventory& c, std::ostream* out) { *out << c.name; }

// The cases of the input-fault tests for an inventory of whole `lines`: the lines on standard
// input, the same cut after `partialLine` (the start of one more line), the lines in UTF-16 on
// standard input, and the lines in the file the definition's SETFILE names.
std::vector<BrokenInventory> brokenInventories(const std::string& lines, const std::string& partialLine);

}  // namespace testsupport
