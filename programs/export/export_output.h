// The export file as it is written: every write and the close are checked, and a regular file
// is written under a temporary name beside it and renamed into place only once it is complete,
// so a failed run never leaves a file that looks like a finished export.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "runtime/file.h"

class OBQProgram;

// The system calls the export file goes through, as slots: a test makes one of them fail the way
// a full or failing disk does (return the failure and set errno).
struct ZEPH10ExportFileOperations {
    std::function<size_t(const void* data, size_t n, FILE* stream)> Write =
        [](const void* data, size_t n, FILE* stream) { return fwrite(data, 1, n, stream); };
    std::function<int(FILE* stream)> Flush = [](FILE* stream) { return fflush(stream); };
    std::function<int(int fd)> Sync = [](int fd) { return fsync(fd); };
    std::function<int(FILE* stream)> Close = [](FILE* stream) { return fclose(stream); };
    std::function<int(const char* from, const char* to)> Rename = [](const char* from, const char* to) {
        return rename(from, to);
    };
};

class ZEPH10ExportOutput {
public:
    ZEPH10ExportOutput() = default;
    ~ZEPH10ExportOutput() { Abandon(); }
    ZEPH10ExportOutput(const ZEPH10ExportOutput&) = delete;
    ZEPH10ExportOutput& operator=(const ZEPH10ExportOutput&) = delete;

    // Opens path for binary writing under the description "Export output file". Returns false
    // (after the message) when it cannot be opened.
    bool Open(OBQProgram* log, const std::string& path);
    // Writes n bytes; false (after one message) once a write has failed.
    bool Write(const void* data, size_t n);
    // Room for up to n bytes (at most kBatchSize) at the end of what is to be written, or
    // nullptr (after one message) once a write has failed; Append then takes the bytes put
    // there. Records are encoded straight into the batch, which is written out with one call
    // whenever it is full.
    uint8_t* Room(size_t n);
    void Append(size_t used) { used_ += used; }
    static constexpr size_t kBatchSize = 1 << 20;
    // Writes out what is left, puts a temporary file on disk (fsync), closes it and renames it
    // to its final name, so that the previous export is replaced only by a complete one. False
    // after a message with the system's text when anything failed; the temporary file is then
    // removed.
    bool Commit();
    // Closes without committing and removes the temporary file (safe to call more than once).
    void Abandon();
    // Removes the temporary file only; for the interrupt handler, which must not close streams.
    void RemoveTemporary() const;

    bool failed() const { return failed_; }
    const std::string& path() const { return path_; }
    FILE* stream() const { return record_.file; }

    ZEPH10ExportFileOperations operations;

private:
    void Fail(const char* what);

    // Writes the batch to the stream; false once a write has failed.
    bool Flush();

    OBQProgram* log_ = nullptr;
    std::unique_ptr<uint8_t[]> batch_;
    size_t used_ = 0;  // bytes of the batch not yet written
    OBQFile record_;
    std::string path_;       // the final name
    std::string temporary_;  // the name written to, when it differs
    bool failed_ = false;
};
