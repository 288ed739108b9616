/*
 * Writes a file through a hidden temporary beside it that Commit renames over the final name, so a
 * reader sees either the old contents or the whole new file. Character devices are written
 * directly instead. Each temporary is recorded in a process-wide set so that
 * OBQTemporary_RemoveAll can unlink any left after an interrupt; Commit, Abandon and OpenInPlace
 * remove names once they are renamed or deleted. The usual order is Open, write to stream(), then
 * Commit, or Abandon on failure; OBQReplaceFile_Write does this for one buffer.
 */
#include "runtime/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex temporariesLock;
std::set<std::string>& Temporaries() {
    // The set is never freed, so RemoveAll still finds it after static destructors have run.
    static std::set<std::string>* kept = new std::set<std::string>;  // outlives static destructors
    return *kept;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a" gives "/", "x/y/a" gives "x/y".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a name that exists as `mode` is not written.
std::string RefusalOf(mode_t mode) {
    if (S_ISDIR(mode)) return strerror(EISDIR);
    const char* kind = S_ISLNK(mode) ? "a symbolic link" : S_ISFIFO(mode) ? "a FIFO" : S_ISSOCK(mode) ? "a socket"
                       : S_ISBLK(mode) ? "a block device" : "something other than a file";
    // A symbolic link gives "a symbolic link is in its place; not followed".
    return std::string(kind) + " is in its place; not " + (S_ISLNK(mode) ? "followed" : "written");
}

// Makes the rename durable; any failure here is ignored.
void SyncDirectory(const std::string& path) {
    const int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

// name must end in the "XXXXXX" template, which is replaced in place with the real name.
int OBQTemporary_Create(std::string& name, bool ownerOnly) {
    // mkostemp creates the file new (O_EXCL: never through a link) with mode 0600.
    const int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) return -1;
    OBQTemporary_Keep(name);
    if (!ownerOnly) {
        // The umask can only be read by setting it, so it is restored at once; with umask 022 the
        // mode becomes 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

void OBQTemporary_Keep(const std::string& path) {
    std::lock_guard<std::mutex> hold(temporariesLock);
    Temporaries().insert(path);
}

void OBQTemporary_Forget(const std::string& path) {
    std::lock_guard<std::mutex> hold(temporariesLock);
    Temporaries().erase(path);
}

void OBQTemporary_RemoveAll() {
    // Called on the interrupt handler's thread while the main thread may be inside Keep: a lock
    // that cannot be had is not waited for (the files are then left, as before).
    std::unique_lock<std::mutex> hold(temporariesLock, std::try_to_lock);
    if (!hold.owns_lock()) return;
    for (const std::string& path : Temporaries()) unlink(path.c_str());
    Temporaries().clear();
}

std::string OBQReplaceFile_Refusal(const std::string& path) {
    struct stat status {};
    // A name that does not exist gets no refusal; regular files and character devices are
    // accepted.
    if (lstat(path.c_str(), &status) != 0) return "";
    if (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode)) return "";
    return RefusalOf(status.st_mode);
}

bool OBQReplaceFile::Fail(const std::string& why) {
    reason_ = why;
    Abandon();
    return false;
}

bool OBQReplaceFile::Open(const std::string& path, bool ownerOnly) {
    // Reusing the object first drops any unfinished temporary.
    Abandon();
    path_ = path;
    reason_.clear();
    if (path.empty()) return Fail("no file name");
    const std::string refusal = OBQReplaceFile_Refusal(path);
    if (!refusal.empty()) return Fail(refusal);
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode)) {
        // A device holds nothing to keep: written as it is, never through a link.
        const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        struct stat opened {};
        // fstat checks again because the name could have changed between lstat and open.
        if (fd < 0 || fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
            const std::string why = fd < 0 ? strerror(errno) : path + " is no longer a device";
            if (fd >= 0) close(fd);
            return Fail(why);
        }
        stream_ = fdopen(fd, "wb");
        if (!stream_) {
            close(fd);
            return Fail(strerror(errno));
        }
        return true;
    }
    // Hidden beside the final name, in the same directory so that the rename cannot cross file
    // systems.
    std::string name = DirectoryOf(path) + "/." + BaseOf(path) + ".tmp-XXXXXX";
    const int fd = OBQTemporary_Create(name, ownerOnly);
    if (fd < 0) return Fail(strerror(errno));
    temporary_ = name;
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        // errno is saved because close may overwrite it.
        const int error = errno;
        close(fd);
        return Fail(strerror(error));
    }
    return true;
}

bool OBQReplaceFile::OpenInPlace(const std::string& path, bool ownerOnly) {
    if (!Open(path, ownerOnly)) return false;
    // The empty temporary replaces path at once, so later writes go straight to the final name.
    if (temporary_.empty()) return true;
    if (rename(temporary_.c_str(), path.c_str()) != 0) return Fail(strerror(errno));
    OBQTemporary_Forget(temporary_);
    temporary_.clear();
    return true;
}

bool OBQReplaceFile::Commit() {
    if (!stream_) return false;
    int error = 0;
    errno = 0;
    if (fflush(stream_) != 0 || ferror(stream_)) error = errno ? errno : EIO;
    struct stat status {};
    // Only regular files are fsynced; devices are not.
    if (!error && fstat(fileno(stream_), &status) == 0 && S_ISREG(status.st_mode)) {
        while (fsync(fileno(stream_)) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    // The stream is cleared before fclose so that Fail's Abandon cannot close it a second time.
    FILE* stream = stream_;
    stream_ = nullptr;
    errno = 0;
    if (fclose(stream) != 0 && !error) error = errno ? errno : EIO;
    if (error) return Fail(strerror(error));
    if (!temporary_.empty()) {
        // If the rename fails, Fail unlinks the temporary and the old file stays.
        if (rename(temporary_.c_str(), path_.c_str()) != 0) return Fail(strerror(errno));
        OBQTemporary_Forget(temporary_);
        temporary_.clear();
        SyncDirectory(path_);
    }
    return true;
}

void OBQReplaceFile::Abandon() {
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        OBQTemporary_Forget(temporary_);
        temporary_.clear();
    }
}

bool OBQReplaceFile_Write(const std::string& path, std::string_view bytes, bool ownerOnly, std::string* reason) {
    OBQReplaceFile file;
    bool ok = file.Open(path, ownerOnly);
    if (ok) {
        errno = 0;
        // On a short write the reason comes from errno, or EIO when errno is 0.
        if (fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
            const std::string why = strerror(errno ? errno : EIO);
            file.Abandon();
            if (reason) *reason = why;
            return false;
        }
        ok = file.Commit();
    }
    // Covers failures in both Open and Commit.
    if (!ok && reason) *reason = file.reason();
    return ok;
}
