// Volume filter strings: parse anything, then match typical fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "volumes/volume_filter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ZEPHREGLISTFILE", "/nonexistent/lists.cfg", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // File lists read whatever file the input names (a device can block or never end).
    if (text.find("*LIST:") != std::string::npos) return 0;

    ZEPH10VolumeFilter filter;
    ZEPH10VolumeFilter_Parse(filter, text.c_str(), nullptr);
    ZEPH10VolumeFilter copy(filter);
    const char record[] = "ACMELTO4X000000001VLT1";
    ZEPH10VolumeFilter_MatchCustomer(copy, record);
    ZEPH10VolumeFilter_MatchMedia(copy, record + 4);
    ZEPH10VolumeFilter_MatchVolume(copy, record + 8);
    ZEPH10VolumeFilter_MatchRepository(copy, record + 18);
    ZEPH10VolumeFilter_MatchFlags(copy, 0x40);
    return 0;
}
