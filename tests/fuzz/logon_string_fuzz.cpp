// Feeds arbitrary text to the logon string parser.
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/logon_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    OBQLogonString logon;
    logon.Parse(text.c_str(), nullptr);
    // Without "@" a password part (in-line "-..." or "+") never becomes the host or the port.
    const std::string read = std::string(text.c_str()).substr(0, 512);
    if (read.find('@') == std::string::npos) {
        auto passwordLike = [](const std::string& part) { return !part.empty() && (part[0] == '-' || part[0] == '+'); };
        if (passwordLike(logon.host) || passwordLike(logon.port)) __builtin_trap();
    }
    // Parse again on top of the first result: earlier values become the defaults.
    logon.Parse(text.c_str() + text.size() / 2, nullptr);
    if (logon.user.size() > 512 || logon.host.size() > 512) __builtin_trap();
    return 0;
}
