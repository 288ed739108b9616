/*
 * Lists the non-directory entries of one directory whose names match a wildcard (letters compared
 * without case), recording each one's path, times and size. Search substitutes variables into the
 * pattern, splits it at the last slash into a directory and a wildcard, and refills the finder's
 * entries. Sort then reorders those entries in place, and At reads them, so both see only what the
 * latest Search left.
 */
#include "definitions/find_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Bounds both the substituted pattern and each stored path; the substitution buffer adds one byte
// for the terminator.
constexpr size_t kMaxPath = 255;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Uses the statx birth time when the headers define STATX_BTIME and the call reports it in its
// mask. Otherwise it falls back to st_ctime from the earlier stat.
time_t BirthTime(const char* path, const struct stat& status) {
#ifdef STATX_BTIME
    struct statx extended {};
    if (statx(AT_FDCWD, path, 0, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME))
        return static_cast<time_t>(extended.stx_btime.tv_sec);
#endif
    return status.st_ctime;
}

}  // namespace

void OBQFindFile_Init(OBQFindFile* finder, config_t* store) {
    finder->entries.clear();
    finder->variables.Init(store, store != nullptr);
}

int OBQFindFile_Search(OBQFindFile* finder, const char* pattern) {
    // Each search starts empty, so a directory that cannot be opened leaves no entries from an
    // earlier search.
    finder->entries.clear();
    char substituted[kMaxPath + 1];
    finder->variables.Substitute(pattern ? pattern : "", substituted, sizeof substituted, false);
    const std::string text(substituted);
    const size_t slash = text.find_last_of('/');
    // "/srv/in-*.txt" lists "/srv" with wildcard "in-*.txt"; "/x*" lists "/"; "x*" has no slash
    // and lists ".".
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
    const std::string wildcard = slash == std::string::npos ? text : text.substr(slash + 1);
    std::unique_ptr<DIR, DirCloser> listing(opendir(directory.c_str()));
    if (!listing) return 0;
    bool found = false;
    while (const dirent* entry = readdir(listing.get())) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        if (fnmatch(wildcard.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
        // found is set before stat, so a matching sub-directory, or an entry that stat cannot
        // read, still makes the result 1 while adding no entry.
        found = true;
        // At the root this gives "/name" rather than "//name".
        std::string path = (directory == "/" ? std::string() : directory) + "/" + entry->d_name;
        struct stat status {};
        if (stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
        OBQFoundFile file;
        file.path = path.substr(0, kMaxPath);
        file.creation = BirthTime(path.c_str(), status);
        file.lastAccess = status.st_atime;
        file.lastWrite = status.st_mtime;
        file.size = static_cast<uint64_t>(status.st_size);
        finder->entries.push_back(std::move(file));
    }
    return found ? 1 : 0;
}

// The sort is stable, so equal keys keep directory order. NAME compares up to 256 characters of
// the path, and SIZE compares the unsigned size. The times compare as long long, and any other
// order value sorts by size through the key's default.
void OBQFindFile_Sort(OBQFindFile* finder, int order) {
    auto key = [order](const OBQFoundFile& f) -> long long {
        switch (order) {
            case OBQFIND_CREATION: return static_cast<long long>(f.creation);
            case OBQFIND_LASTACCESS: return static_cast<long long>(f.lastAccess);
            case OBQFIND_LASTWRITE: return static_cast<long long>(f.lastWrite);
            default: return static_cast<long long>(f.size);
        }
    };
    std::stable_sort(finder->entries.begin(), finder->entries.end(),
                     [&](const OBQFoundFile& a, const OBQFoundFile& b) {
                         if (order == OBQFIND_NAME) return strncmp(a.path.c_str(), b.path.c_str(), 256) < 0;
                         if (order == OBQFIND_SIZE) return a.size < b.size;
                         return key(a) < key(b);
                     });
}

const char* OBQFindFile_At(const OBQFindFile* finder, int offset) {
    const long long n = static_cast<long long>(finder->entries.size());
    if (offset == 0 || n == 0) return nullptr;
    // With 5 entries, offset 2 gives index 1 and offset -1 gives index 4, while 6 gives 5 and -6
    // gives -1, and both of those are rejected.
    long long index = offset > 0 ? offset - 1 : n + offset;
    if (index < 0 || index >= n) return nullptr;
    return finder->entries[static_cast<size_t>(index)].path.c_str();
}
