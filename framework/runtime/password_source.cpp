/*
 * Builds the fallback password file paths GetPassword uses and the phrase telling the operator
 * where a password came from. It checks in GetPassword's order: inline, prompt, named file,
 * ZEPHPWPATH, then the default file.
 */
#include "runtime/password_source.h"

#include <cstdlib>

std::string OBQPassword_EnvironmentPath(const std::string& user) {
    const char* directory = getenv("ZEPHPWPATH");
    if (!directory) return std::string();
    std::string path = std::string(directory) + "/" + user;
    // Paths longer than 255 characters are cut, not refused, so an overlong directory yields a
    // truncated path.
    if (path.size() > 255) path.resize(255);
    return path;
}

std::string OBQPassword_DefaultPath(const std::string& user) {
    std::string path = "C:/spoolmark/pw/" + user;
    if (path.size() > 254) path.resize(254);
    return path;
}

std::string OBQPassword_Source(const std::string& user, const std::string& passwordPart) {
    if (!passwordPart.empty()) {
        if (passwordPart[0] == '-') return "given inline in -S";
        if (passwordPart[0] == '+') return "typed at the prompt";
        return "read from the password file named in -S";
    }
    const std::string fromEnvironment = OBQPassword_EnvironmentPath(user);
    if (!fromEnvironment.empty()) return "read from the password file " + fromEnvironment + " (ZEPHPWPATH)";
    return "read from the default password file " + OBQPassword_DefaultPath(user);
}
