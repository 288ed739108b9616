// Times the import engine alone on an inventory file: the definition is loaded and the input is
// read with a callback that only reads the fields, so the figure is the engine's own cost.
// Usage: import_bench DEFINITION INVENTORY
#include <chrono>
#include <cstdio>
#include <cstring>

#include "definitions/import.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s DEFINITION INVENTORY\n", argv[0]);
        return 2;
    }
    OBQImport engine;
    engine.Init(nullptr);
    for (const char* name : {"CUSTOMER", "MEDIA", "VOLUME", "INDATE", "OUTDATE", "DESCRIPTION", "MOVEDATE"})
        engine.AddField(name);
    unsigned long long bytes = 0;
    engine.recordCallback = [&](OBQImport& e) {
        char value[257];
        for (const char* name : {"CUSTOMER", "MEDIA", "VOLUME", "INDATE", "OUTDATE", "DESCRIPTION", "MOVEDATE"}) {
            e.GetValue(name, value, 256);
            bytes += strnlen(value, 256);
        }
        return 1;
    };
    if (!engine.Load(argv[1])) return 1;
    if (!freopen(argv[2], "r", stdin)) return 1;
    const auto start = std::chrono::steady_clock::now();
    const int result = engine.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("records %u  seconds %.3f  records/s %.0f  (value bytes %llu, result %d)\n", engine.processedCount, seconds,
           engine.processedCount / seconds, bytes, result);
    return result;
}
