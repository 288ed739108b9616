// Loads arbitrary bytes as a key/value map file, with and without listing, under a small limit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/map_file.h"
#include "runtime/program.h"

namespace {

OBQProgram& quietLog() {
    static OBQProgram program;
    static bool ready = false;
    if (!ready) {
        program.output = fopen("/dev/null", "w");
        program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
        program.prefix = "ZBT";
        OBQProgram_SetCurrent(&program);
        ready = true;
    }
    return program;
}

std::string tempPath() {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/map_file_fuzz.XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quietLog();
    const std::string path = tempPath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    OBQMap map;
    map.limit = 40;  // small enough that the fuzzer reaches the limit
    if (OBQMap_Load(("-" + path).c_str(), &map)) {
        if (map.items.size() > map.limit) abort();
        for (const OBQMapItem& item : map.items) {
            if (item.key.size() > 1023 || item.value.size() > 1023) abort();
            if (!item.value.empty() && static_cast<unsigned char>(item.value.front()) <= 32) abort();
        }
    } else if (!map.items.empty()) {
        abort();  // a failed load leaves the map empty
    }
    OBQMap_Free(&map);
    return 0;
}
