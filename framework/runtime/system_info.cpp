/*
 * Fills the banner's machine facts from uname and the distribution's os-release file; when uname
 * fails, the name falls back to "Linux", the other uname fields stay empty, and 0 is returned.
 */
#include "runtime/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

namespace {
std::string osReleaseName() {
    // The first file holding a PRETTY_NAME line wins; "Unknown" when neither file has one.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                std::string value = line.substr(12);
                // A value opening with a quote loses its first and last characters:
                // PRETTY_NAME="Example OS 1" yields Example OS 1.
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
                return value;
            }
        }
    }
    return "Unknown";
}
}  // namespace

int OBQSystemInfo_Fill(OBQSystemInfo* info) {
    utsname names{};
    int ok = uname(&names) == 0;
    info->osName = ok ? names.sysname : "Linux";
    info->version = ok ? names.release : "";
    info->productType = osReleaseName();
    info->computerName = ok ? names.nodename : "";
    info->domain = ok ? names.domainname : "";
    // Linux reports "(none)" when no domain is set; the banner shows that as empty.
    if (info->domain == "(none)") info->domain.clear();
    return ok;
}
