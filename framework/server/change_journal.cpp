#include "server/change_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/program.h"
#include "runtime/replace_file.h"

std::string ZEPH10ChangeJournal_Directory() {
    for (const char* variable : {ZEPH10_JOURNAL_DIRECTORY_VARIABLE, "ZEPHSTDERRDIR"}) {
        const char* value = getenv(variable);
        if (value && *value) return value;
    }
    return ".";
}

ZEPH10ChangeJournal::ZEPH10ChangeJournal(OBQProgram* log, std::string program, time_t startedAt, bool preview)
    : log_(log), program_(std::move(program)), startedAt_(startedAt), preview_(preview) {}

ZEPH10ChangeJournal::~ZEPH10ChangeJournal() { Finish(); }

bool ZEPH10ChangeJournal::Fail(const std::string& what, int error) {
    if (!failed_ && log_)
        log_->Message(OBQ_ERROR, 0, "%s: %s", what.c_str(), strerror(error ? error : EIO));
    failed_ = true;
    return false;
}

bool ZEPH10ChangeJournal::Prepare() {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ >= 0) return true;
    directory_ = ZEPH10ChangeJournal_Directory();
    // Made new beside its final name: nothing planted under either name is written through.
    temporary_ = directory_ + "/." + program_ + "-journal.XXXXXX";
    fd_ = OBQTemporary_Create(temporary_, true);
    if (fd_ < 0) return Fail("The journal of this run's changes cannot be created in " + directory_, errno);
    return true;
}

// Gives the file its name: the program and the start time, and a number when a run that started
// in the same second has the name already. link() never replaces and never follows a name.
bool ZEPH10ChangeJournal::Name() {
    struct tm local {};
    char stamp[32] = "00000000000000";
    if (localtime_r(&startedAt_, &local)) strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const std::string base = directory_ + "/" + program_ + "-" + stamp + (preview_ ? "-preview" : "") + "-journal";
    for (int n = 1; n < 100; ++n) {
        const std::string candidate = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".jsonl";
        if (link(temporary_.c_str(), candidate.c_str()) == 0) {
            unlink(temporary_.c_str());
            OBQTemporary_Forget(temporary_);
            path_ = candidate;
            return true;
        }
        if (errno != EEXIST) return Fail("The journal " + candidate + " cannot be created", errno);
    }
    return Fail("The journal " + base + ".jsonl cannot be created", EEXIST);
}

void ZEPH10ChangeJournal::Append(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0 || failed_) {
        if (fd_ < 0) Fail("The journal of this run's changes is not open", EBADF);
        return;
    }
    if (path_.empty() && !Name()) return;
    // One write of the whole line: it reaches the file (and the system) before the run goes on.
    const std::string whole = line + "\n";
    size_t written = 0;
    while (written < whole.size()) {
        const ssize_t n = write(fd_, whole.data() + written, whole.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // A line cut short would make the whole journal unreadable: it goes again.
            if (ftruncate(fd_, size_) == 0) lseek(fd_, size_, SEEK_SET);
            Fail("A line of the journal " + path_ + " could not be written", error);
            return;
        }
        written += static_cast<size_t>(n);
    }
    size_ += static_cast<off_t>(whole.size());
    ++lines_;
}

bool ZEPH10ChangeJournal::Finish() {
    std::lock_guard<std::mutex> hold(lock_);
    if (finished_) return !failed_;
    finished_ = true;
    if (fd_ < 0) return !failed_;
    bool synced = fsync(fd_) == 0;
    const int error = errno;
    if (close(fd_) != 0) synced = false;
    fd_ = -1;
    if (path_.empty()) {
        // Nothing was changed: no journal.
        unlink(temporary_.c_str());
        OBQTemporary_Forget(temporary_);
        return !failed_;
    }
    // The name, too, must survive a crash.
    const int directory = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    if (!synced) Fail("The journal " + path_ + " could not be written to the disk", error);
    if (log_) log_->Message(OBQ_EVENT, 0, "Journal written to %s", path_.c_str());
    return !failed_;
}

std::string ZEPH10ChangeJournal::path() const {
    std::lock_guard<std::mutex> hold(lock_);
    return path_;
}

size_t ZEPH10ChangeJournal::lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
}

bool ZEPH10ChangeJournal::failed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}
