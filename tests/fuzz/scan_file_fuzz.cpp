// Scan-file loads of arbitrary bytes (plain and UTF-16 text, long lines, control characters)
// without a server: every line is taken as a bare volume-id. Then lookups, statistics and both
// reports over whatever was loaded.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "volumes/scan_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/scan_file_fuzz." + std::to_string(getpid()) + ".txt";
    static FILE* sink = std::fopen("/dev/null", "w");
    setenv("ZEPHSCANFILENOPARSE", "1", 1);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ZEPH10ScanFile scanFile;
    ZEPH10ScanFile_Init(scanFile, nullptr);
    scanFile.reportOutput = sink;
    ZEPH10ScanFile_Load(scanFile, nullptr, path.c_str(), nullptr);
    ZEPH10ScanFile_Find(scanFile, "", "", "A00001", 1, nullptr);
    if (size >= 18) ZEPH10ScanFile_FindByKey(scanFile, data, 1, nullptr);
    ZEPH10ScanFile_Statistics(scanFile);
    ZEPH10ScanFile_Report(scanFile, nullptr, "Fuzz", 1, 1);
    scanFile.Destroy(scanFile);
    return 0;
}
