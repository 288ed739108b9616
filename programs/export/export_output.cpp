#include "export_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/program.h"
#include "runtime/replace_file.h"

namespace {

const char* const kDescription = "Export output file";

// The directory holding `path`, opened for syncing; -1 when it cannot be opened (the sync is then
// left to the file system).
int OpenDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool ZEPH10ExportOutput::Open(OBQProgram* log, const std::string& path) {
    log_ = log;
    path_ = path;
    record_.owner = log;
    // The generated name is predictable: whatever is planted under it (a symbolic link, a FIFO,
    // a directory) is refused, never written through. A device the operator names is written
    // directly (-f /dev/null).
    const std::string refusal = OBQReplaceFile_Refusal(path);
    if (!refusal.empty()) {
        if (log) log->Message(OBQ_ERROR, 1, "Error opening %s %s: %s", kDescription, path.c_str(), refusal.c_str());
        return false;
    }
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode))
        return OBQFile_Open(&record_, path.c_str(), "wb", kDescription) != nullptr;
    if (log) log->Message(OBQ_NORMAL, 1, "Opening %s file: %s", kDescription, path.c_str());
    std::string name = path + ".tmp-XXXXXX";
    const int fd = OBQTemporary_Create(name, false);
    FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!stream) {
        const int error = errno;
        if (fd >= 0) {
            close(fd);
            unlink(name.c_str());
            OBQTemporary_Forget(name);
        }
        if (log) log->Message(OBQ_ERROR, 1, "Error opening file: %s", strerror(error));
        return false;
    }
    temporary_ = name;
    record_.file = stream;
    record_.description = kDescription;
    record_.path = temporary_;
    OBQFile_Info(&record_);
    return true;
}

void ZEPH10ExportOutput::Fail(const char* what) {
    const int error = errno;
    if (!failed_ && log_)
        log_->Message(OBQ_ERROR, 0, "%s export file %s failed: %s", what, path_.c_str(), strerror(error));
    failed_ = true;
}

bool ZEPH10ExportOutput::Write(const void* data, size_t n) {
    while (n > 0) {
        const size_t part = n < kBatchSize ? n : kBatchSize;
        uint8_t* room = Room(part);
        if (!room) return false;
        memcpy(room, data, part);
        Append(part);
        data = static_cast<const uint8_t*>(data) + part;
        n -= part;
    }
    return !failed_ && record_.file;
}

uint8_t* ZEPH10ExportOutput::Room(size_t n) {
    if (failed_ || !record_.file || n > kBatchSize) return nullptr;
    if (!batch_) batch_ = std::make_unique<uint8_t[]>(kBatchSize);
    if (used_ + n > kBatchSize && !Flush()) return nullptr;
    return batch_.get() + used_;
}

bool ZEPH10ExportOutput::Flush() {
    if (failed_ || !record_.file) return false;
    const size_t n = used_;
    used_ = 0;
    if (n > 0 && operations.Write(batch_.get(), n, record_.file) != n) {
        Fail("Writing to");
        return false;
    }
    return true;
}

bool ZEPH10ExportOutput::Commit() {
    if (!record_.file) return false;
    if (failed_) {
        Abandon();
        return false;
    }
    errno = 0;
    Flush();
    if (!failed_ && operations.Flush(record_.file) != 0) Fail("Writing to");
    // On disk before it takes the place of the previous export: a crash after the rename must
    // not leave an export file whose blocks were never written.
    if (!failed_ && !temporary_.empty() && operations.Sync(fileno(record_.file)) != 0) Fail("Syncing");
    if (log_) log_->Message(OBQ_NORMAL, 1, "Closing file: %s", record_.description.c_str());
    FILE* stream = record_.file;
    record_.file = nullptr;
    // A standard stream named as the output stays open for the rest of the run.
    const bool standard = stream == stdin || stream == stdout || stream == stderr;
    if ((standard ? operations.Flush(stream) : operations.Close(stream)) != 0) Fail("Closing");
    if (failed_) {
        Abandon();
        return false;
    }
    if (!temporary_.empty()) {
        if (operations.Rename(temporary_.c_str(), path_.c_str()) != 0) {
            Fail("Renaming the");
            Abandon();
            return false;
        }
        OBQTemporary_Forget(temporary_);
        temporary_.clear();
        // The rename itself lives in the directory: synced too, so that after a crash the
        // directory names the new export and not the previous one or none.
        const int directory = OpenDirectoryOf(path_);
        if (directory >= 0) {
            const bool synced = operations.Sync(directory) == 0;
            if (!synced) Fail("Syncing the directory of the");
            close(directory);
            if (!synced) return false;
        }
    }
    return true;
}

void ZEPH10ExportOutput::Abandon() {
    used_ = 0;
    if (record_.file) {
        FILE* stream = record_.file;
        record_.file = nullptr;
        if (stream != stdin && stream != stdout && stream != stderr) operations.Close(stream);
    }
    RemoveTemporary();
    if (!temporary_.empty()) OBQTemporary_Forget(temporary_);
    temporary_.clear();
}

void ZEPH10ExportOutput::RemoveTemporary() const {
    if (!temporary_.empty()) unlink(temporary_.c_str());
}
