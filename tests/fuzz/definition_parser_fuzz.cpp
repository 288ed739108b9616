// Feeds arbitrary definition files to the import engine's parser (general and engine
// directives), then reads the same bytes as input with whatever the definition set up.
// Pre- and post-commands are never run: only the reading of records is exercised.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "definitions/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char path[] = "/tmp/definition-fuzz-XXXXXX";
    static int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    static bool quiet = [] {
        // Nothing the input names may wait for a terminal.
        return freopen("/dev/null", "r", stdin) != nullptr;
    }();
    (void)quiet;

    OBQImport engine;
    engine.Init(nullptr);
    for (const char* name : {"CUSTOMER", "MEDIA", "VOLUME", "INDATE", "OUTDATE", "DESCRIPTION", "MOVEDATE"})
        engine.AddField(name);
    unsigned long long seen = 0;
    engine.recordCallback = [&seen](OBQImport& e) {
        char value[64];
        e.GetValue("VOLUME", value, sizeof value);
        seen += e.recordIndex;
        return 1;
    };
    if (engine.Load(path)) {
        // Read the same bytes as the input, from standard input whatever SETFILE or SETODBC said.
        engine.flags &= ~(OBQIMPF_FILE | OBQIMPF_ODBC);
        if (freopen(path, "r", stdin)) {
            engine.ReadText();
            if (!freopen("/dev/null", "r", stdin)) return 0;
        }
    }
    engine.Destroy();
    return 0;
}
