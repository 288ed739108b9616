// OBQFile: opens, describes and closes a file with log lines.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class OBQLog;

struct OBQFile {
    FILE* file = nullptr;
    OBQLog* owner = nullptr;       // none: silent
    struct stat status {};
    std::string description;       // at most 127 characters
    std::string path;              // the path given to OBQFile_Open
    uint64_t bufferSize = 0;       // when not 0, set with setvbuf after opening
    std::vector<char> buffer;      // the stream buffer of that size; lives until the file is closed

    ~OBQFile();
};

// Opens path ("stdin" in any case is standard input) with mode. Returns the stream or nullptr.
FILE* OBQFile_Open(OBQFile* record, const char* path, const char* mode, const char* description);
void OBQFile_Info(OBQFile* record);
int OBQFile_Close(OBQFile* record);
// Clears buffer and reads min(file size, size - 1) bytes from the current position.
size_t OBQFile_ReadAll(OBQFile* record, char* buffer, size_t size);
