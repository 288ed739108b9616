// OBQMap: the key/value map file (customer mapping).
#pragma once
#include <string>
#include <vector>

struct OBQMapItem {
    std::string key;
    std::string value;
};

struct OBQMap {
    std::vector<OBQMapItem> items;
    size_t limit = 255;  // most items the map may hold (the Reconcile program uses 1023)
};

// Loads path into map ("-" before the name lists the items after loading). Logs through the
// current log (OBQLog_Current). Returns 1, or 0 on failure (map left empty).
int OBQMap_Load(const char* path, OBQMap* map);
void OBQMap_Free(OBQMap* map);
// True for "NUL" (any case): the null device of the system the map files were first written
// for, taken here as an empty map.
bool OBQMap_NamesNullDevice(const std::string& path);
