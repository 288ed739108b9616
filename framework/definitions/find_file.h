// OBQFindFile: the files whose names match a wildcard pattern in the last component of a path
// ("*" and "?", letters compared without case), with their times and sizes, sorted and picked
// by position. Directories are not listed.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "definitions/variables.h"

// Sort orders.
enum : int {
    OBQFIND_NAME = 0,
    OBQFIND_CREATION = 1,
    OBQFIND_LASTACCESS = 2,
    OBQFIND_LASTWRITE = 3,
    OBQFIND_SIZE = 4,
};

struct OBQFoundFile {
    std::string path;       // the directory, "/" and the file name (at most 255 characters)
    time_t creation = 0;    // birth time where the file system keeps one, else the status change
    time_t lastAccess = 0;
    time_t lastWrite = 0;
    uint64_t size = 0;
};

struct OBQFindFile {
    OBQVariables variables;     // the pattern is substituted once more with these
    std::vector<OBQFoundFile> entries;
};

// Prepares a finder whose variables share store (or use their own when store is null).
void OBQFindFile_Init(OBQFindFile* finder, config_t* store);
// 1 when the directory could be listed and held a matching entry (sub-directories included,
// though they are not kept); 0 otherwise.
int OBQFindFile_Search(OBQFindFile* finder, const char* pattern);
void OBQFindFile_Sort(OBQFindFile* finder, int order);
// Offset 1..n from the top, -1..-n from the bottom; nullptr for 0 or beyond the list.
const char* OBQFindFile_At(const OBQFindFile* finder, int offset);
