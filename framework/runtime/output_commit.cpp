/*
 * Puts a result file's text on its stream and then settles it on disk. Each failure becomes a 0
 * with errno set, so callers check every Write and one Commit at the end.
 */
#include "runtime/output_commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OBQOutput_Write(FILE* stream, std::string_view text) {
    if (!stream) {
        errno = EBADF;
        return 0;
    }
    if (text.empty()) return std::ferror(stream) ? 0 : 1;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        if (errno == 0) errno = EIO;
        return 0;
    }
    return 1;
}

int OBQOutput_Commit(FILE* stream) {
    if (!stream) {
        errno = EBADF;
        return 0;
    }
    errno = 0;
    if (std::fflush(stream) != 0) {
        if (errno == 0) errno = EIO;
        return 0;
    }
    if (std::ferror(stream)) {
        // An earlier write failed; the stream does not keep its reason.
        if (errno == 0) errno = EIO;
        return 0;
    }
    const int fd = fileno(stream);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // Only regular files are synced, since pipes and terminals refuse fsync; a sync cut short
        // by a signal is retried.
        while (fsync(fd) != 0) {
            if (errno != EINTR) return 0;
        }
    }
    return 1;
}
