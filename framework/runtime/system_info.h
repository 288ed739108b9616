// OBQSystemInfo: what the banner says about the machine.
#pragma once
#include <string>

struct OBQSystemInfo {
    std::string osName;       // the kernel's name, e.g. "Linux"
    std::string version;      // the kernel release
    std::string productType;  // the distribution's name from the OS release file
    std::string computerName;
    std::string domain;
};

// Fills info; returns 1 when the version was read, 0 otherwise.
int OBQSystemInfo_Fill(OBQSystemInfo* info);
