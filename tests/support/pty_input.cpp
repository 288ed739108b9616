/*
 * Puts a pseudo-terminal in front of a program under test, and builds the input-fault cases and
 * command lines that use it. Write pushes bytes through the master and polls the slave's queued
 * count until all have arrived. HangUpOnceRead starts a thread that closes the master once the
 * queue is empty and another process is blocked reading the slave; HungUpWhileReading joins that
 * thread. The destructor joins before closing, since the thread uses master_.
 */
#include "support/pty_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/support.h"

namespace testsupport {

namespace {

std::string LinkOf(const std::string& path) {
    char target[256];
    // readlink does not terminate the text, so the string is built from the returned count; a
    // failed readlink gives an empty string.
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

PtyInput::PtyInput() {
    // Neither side may be inherited: a program holding the master would keep the terminal alive.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (!name) return;
    path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return;
    struct termios mode {};
    // cfmakeraw turns off line buffering and echo, so a reader gets the bytes at once, not only
    // after a newline.
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
}

PtyInput::~PtyInput() {
    if (watcher_.joinable()) watcher_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

size_t PtyInput::Queued() const {
    int n = 0;
    // FIONREAD on the slave counts the bytes waiting there; a failing ioctl reads as 0.
    return ioctl(slave_, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}

bool PtyInput::Write(const std::string& bytes) {
    if (!ok()) return false;
    // Bytes already queued are counted in: with 3 queued and 5 written, the wait ends when 8 are
    // queued.
    const size_t before = Queued();
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + written, bytes.size() - written);
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    // The terminal hands the bytes to its reading side a moment later.
    for (int i = 0; i < 2000; ++i) {
        // At most 2000 polls 1 ms apart, about two seconds.
        if (Queued() >= before + bytes.size()) return true;
        usleep(1000);
    }
    return false;
}

pid_t PtyInput::WaitingReader() const {
    DIR* processes = opendir("/proc");
    if (!processes) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0 || pid == getpid()) continue;
        // "<number> <first argument> ..." while the process waits in a system call.
        std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
        long number = -1;
        std::string fd;
        // Only a process blocked in read counts; read's first argument, its descriptor, is printed
        // in hexadecimal, hence base 16. Processes whose syscall file cannot be read are skipped.
        if (!(in >> number >> fd) || number != SYS_read) continue;
        const long descriptor = strtol(fd.c_str(), nullptr, 16);
        if (LinkOf("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor)) == path_) {
            found = pid;
            break;
        }
    }
    closedir(processes);
    return found;
}

void PtyInput::HangUpOnceRead(std::chrono::milliseconds limit) {
    watcher_ = std::thread([this, limit] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Both conditions are needed: an empty queue means everything was read, and a blocked
            // reader means its pending read is the one the close makes fail.
            if (Queued() == 0 && WaitingReader() != 0) {
                sawReader_ = true;
                break;
            }
            usleep(2000);
        }
        // Closed in any case, so that a program that never reads does not wait for ever.
        close(master_);
        master_ = -1;
    });
}

bool PtyInput::HungUpWhileReading() {
    // After the join sawReader_ no longer changes; without HangUpOnceRead it stays false.
    if (watcher_.joinable()) watcher_.join();
    return sawReader_;
}

std::vector<BrokenInventory> brokenInventories(const std::string& lines, const std::string& partialLine) {
    return {BrokenInventory{"standard_input", InventorySource::kStandardInput, lines},
            BrokenInventory{"standard_input_cut_within_a_line", InventorySource::kStandardInput, lines + partialLine},
            BrokenInventory{"standard_input_utf16", InventorySource::kStandardInput, utf16LittleEndian(lines)},
            BrokenInventory{"file_named_by_the_definition", InventorySource::kSetFile, lines}};
}

std::vector<std::string> withStandardInput(const std::string& path, const std::vector<std::string>& argv) {
    // The shell redirects the file onto standard input and execs the rest, "$0" taking argv[0] and
    // "$@" the remaining arguments, so run's own input pipe is replaced.
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"" + path + "\""};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

}  // namespace testsupport
