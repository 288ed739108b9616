#include "runtime/file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "runtime/log.h"
#include "text/format.h"

namespace {

bool isStandardStream(FILE* file) { return file == stdin || file == stdout || file == stderr; }

// The final path of an open file: the /proc link of its descriptor (which follows renames and
// symbolic links), else the canonical form of the path it was opened with.
std::string finalPath(FILE* file, const std::string& openedPath) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(file));
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) return std::string(target, static_cast<size_t>(n));
    if (!openedPath.empty()) {
        char resolved[PATH_MAX];
        if (realpath(openedPath.c_str(), resolved)) return resolved;
    }
    return std::string();
}

// The time the file was created: its birth time where the file system keeps one, else the
// time its status last changed (the nearest the file system offers).
time_t creationTime(FILE* file, const struct stat& status) {
#ifdef STATX_BTIME
    struct statx extended {};
    if (statx(fileno(file), "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME))
        return static_cast<time_t>(extended.stx_btime.tv_sec);
#endif
    return status.st_ctime;
}

}  // namespace

OBQFile::~OBQFile() {
    // A record that goes away still open closes its file quietly.
    if (file && !isStandardStream(file)) fclose(file);
    file = nullptr;
}

FILE* OBQFile_Open(OBQFile* record, const char* path, const char* mode, const char* description) {
    if (!record) return nullptr;
    OBQLog* log = record->owner;
    const char* name = path ? path : "";
    const char* what = description ? description : "";
    if (log) log->Message(OBQ_NORMAL, 1, "Opening %s file: %s", what, name);

    FILE* stream = nullptr;
    if (strcasecmp(name, "stdin") == 0) {
        stream = stdin;
    } else if (name[0] == '\0') {
        errno = ENOENT;
    } else {
        stream = fopen(name, mode ? mode : "r");
    }
    if (!stream) {
        // Callers report the same error in their own words: keep errno for them.
        const int error = errno;
        if (log) log->Message(OBQ_ERROR, 1, "Error opening file: %s", strerror(error));
        errno = error;
        return nullptr;
    }

    record->file = stream;
    record->description.assign(what, strnlen(what, 127));
    // Without a buffer of our own the C library keeps its small default and ignores the size.
    // Standard streams outlive the record, so they only get the mode.
    char* buffer = nullptr;
    if (record->bufferSize != 0 && !isStandardStream(stream)) {
        record->buffer.assign(static_cast<size_t>(record->bufferSize), '\0');
        buffer = record->buffer.data();
    }
    if (record->bufferSize != 0 && setvbuf(stream, buffer, _IOFBF, static_cast<size_t>(record->bufferSize)) != 0) {
        if (log) log->Message(OBQ_ERROR, 1, "setvbuf failed");
    }
    record->path = name;
    OBQFile_Info(record);
    return stream;
}

void OBQFile_Info(OBQFile* record) {
    if (!record || !record->file) return;
    FILE* file = record->file;
    // The status is kept even when nothing is logged: reading the whole file relies on it.
    const bool haveStatus = fstat(fileno(file), &record->status) == 0;
    const int savedErrno = errno;
    OBQLog* log = record->owner;
    if (!log) return;

    log->Message(OBQ_NORMAL, 1, "File Information for: %s", record->description.c_str());
    if (file == stdin) {
        log->Message(OBQ_NORMAL, 1, "\tFile is STDIN");
        return;
    }
    if (file == stdout) {
        log->Message(OBQ_NORMAL, 1, "\tFile is STDOUT");
        return;
    }
    if (file == stderr) {
        log->Message(OBQ_NORMAL, 1, "\tFile is STDERR");
        return;
    }
    const std::string path = finalPath(file, record->path);
    if (!path.empty()) log->Message(OBQ_NORMAL, 1, "\tFile Path: %s", path.c_str());
    if (!haveStatus) {
        log->Message(OBQ_EVENT, 1, "Failed to obtain file information: %s", strerror(savedErrno));
        return;
    }
    char size[64];
    log->Message(OBQ_NORMAL, 1, "\tFile Size: %s",
                 OBQFormat_Number(static_cast<uint64_t>(record->status.st_size), size, sizeof size, 0));
    log->Message(OBQ_NORMAL, 1, "\tFile Created: %s", OBQFormat_Time(creationTime(file, record->status)));
    log->Message(OBQ_NORMAL, 1, "\tFile Last Accessed: %s", OBQFormat_Time(record->status.st_atime));
}

int OBQFile_Close(OBQFile* record) {
    if (!record || !record->file || record->file == stdin) return 0;
    if (record->owner) record->owner->Message(OBQ_NORMAL, 1, "Closing file: %s", record->description.c_str());
    FILE* file = record->file;
    record->file = nullptr;
    // Standard output and error stay usable for the rest of the run: flush them, do not close.
    if (file == stdout || file == stderr) return fflush(file);
    return fclose(file);
}

size_t OBQFile_ReadAll(OBQFile* record, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    memset(buffer, 0, size);
    if (!record || !record->file) return 0;
    size_t wanted = size - 1;
    struct stat status {};
    // A regular file is read up to its size; a pipe or terminal up to the buffer.
    if (fstat(fileno(record->file), &status) == 0) {
        record->status = status;
        if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) < wanted)
            wanted = static_cast<size_t>(status.st_size);
    }
    size_t total = 0;
    while (total < wanted) {
        const size_t n = fread(buffer + total, 1, wanted - total, record->file);
        if (n == 0) break;
        total += n;
    }
    return total;
}
