#include "runtime/map_file.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/file.h"
#include "runtime/log.h"
#include "text/format.h"

namespace {

constexpr size_t kLineLimit = 1023;  // characters of a line that are read

// Reads the next line into line (without its line end, cut to kLineLimit characters).
// Returns false at the end of the file, and when the file cannot be read (error then holds
// the reason: a directory, an I/O error).
bool readLine(FILE* file, std::string& line, char*& buffer, size_t& capacity, int& error) {
    errno = 0;
    const ssize_t n = getline(&buffer, &capacity, file);
    if (n < 0) {
        if (ferror(file)) error = errno != 0 ? errno : EIO;
        return false;
    }
    size_t length = strnlen(buffer, static_cast<size_t>(n));
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) --length;
    line.assign(buffer, length > kLineLimit ? kLineLimit : length);
    return true;
}

bool isBlank(const std::string& line) {
    for (char c : line)
        if (static_cast<unsigned char>(c) > 32) return false;
    return true;
}

}  // namespace

int OBQMap_Load(const char* path, OBQMap* map) {
    if (!map) return 0;
    OBQMap_Free(map);
    if (!path || path[0] == '\0') return 0;
    const bool listing = path[0] == '-';
    if (listing) ++path;

    OBQLog* log = OBQLog_Current();
    OBQFile file;
    file.owner = log;
    if (!OBQFile_Open(&file, path, "r", "Customer Map File")) return 0;

    // Every line read counts against the limit, comments and blank lines included.
    unsigned linesRead = 0;
    std::string line;
    char* buffer = nullptr;
    size_t capacity = 0;
    int readError = 0;
    while (readLine(file.file, line, buffer, capacity, readError)) {
        ++linesRead;
        if (linesRead > map->limit) break;  // the load fails; no need to read further
        if (line.empty() || line[0] == '#' || isBlank(line)) continue;
        const size_t cut = line.find_first_of("= \t");
        OBQMapItem item;
        if (cut == std::string::npos) {
            item.key = line;
        } else {
            item.key = line.substr(0, cut);
            item.value = OBQFormat_Trim(line.substr(cut + 1));
        }
        map->items.push_back(std::move(item));
    }
    free(buffer);
    OBQFile_Close(&file);

    // A map cut short by a read error would send customers to the wrong Iron Mountain account.
    if (readError != 0) {
        if (log) log->Message(OBQ_ERROR, 0, "Failed to read the Customer Map File %s: %s", path, strerror(readError));
        OBQMap_Free(map);
        return 0;
    }

    if (linesRead > map->limit) {
        if (log)
            log->Message(OBQ_ERROR, 0, "You have exceeded the maximum allowable map items of %u",
                         static_cast<unsigned>(map->limit));
        OBQMap_Free(map);
        return 0;
    }
    if (log) log->Message(OBQ_NORMAL, 0, "Total item(s) loaded into map=%u", linesRead);
    if (listing && log) {
        log->Message(OBQ_NORMAL, 0, "---Listing items:");
        unsigned n = 0;
        for (const OBQMapItem& item : map->items) {
            ++n;
            log->Message(OBQ_NORMAL, 0, "------%6.6u: Key(%s)", n, item.key.c_str());
            if (!item.value.empty()) log->Message(OBQ_NORMAL, 0, "------%6.6u: Value(%s)", n, item.value.c_str());
        }
    }
    return 1;
}

void OBQMap_Free(OBQMap* map) {
    if (!map) return;
    map->items.clear();
    map->items.shrink_to_fit();
}

bool OBQMap_NamesNullDevice(const std::string& path) { return strcasecmp(path.c_str(), "NUL") == 0; }
