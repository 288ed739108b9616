/*
 * Tells from the environment whether tests run under CI, and finds programs by walking PATH and
 * then the system directories.
 */
#include "support/required_tool.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace testsupport {

bool underCI() {
    const char* ci = getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string findTool(const std::string& name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    // The system directories come after PATH, so a program found in PATH wins.
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace testsupport
