/*
 * Scans a value for the first byte outside the shell-neutral set and names that byte; a leading
 * dash is refused last.
 */
#include "definitions/command_value.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool MeansNothingToTheShell(unsigned char c) {
    // strchr would find the terminator for zero, hence c != '\0'; c < 128 keeps a locale from
    // counting high bytes as letters.
    return (c < 128 && std::isalnum(c)) || (c != '\0' && strchr("._-/+,:@%", c) != nullptr);
}

}  // namespace

std::string OBQCommandValue_Refusal(const std::string& value) {
    if (value.empty()) return "is empty";
    for (const char character : value) {
        const unsigned char c = static_cast<unsigned char>(character);
        if (MeansNothingToTheShell(c)) continue;
        char text[48];
        if (c == ' ')
            snprintf(text, sizeof text, "holds a space");
        else if (c < ' ' || c == 127)
            snprintf(text, sizeof text, "holds control character 0x%02X", c);
        else if (c > 127)
            snprintf(text, sizeof text, "holds byte 0x%02X", c);
        else
            snprintf(text, sizeof text, "holds \"%c\"", c);
        return text;
    }
    // Checked after the scan, so "-a b" is refused for its space.
    if (value[0] == '-') return "begins with \"-\"";
    return std::string();
}
