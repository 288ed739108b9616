// An input file that opens but cannot be read: a directory (EISDIR), or a terminal that hangs up
// part way through (EIO, see pty_input.h). Read-fault tables name the file as "{input}" in their
// arguments and messages; Substituted puts the path in its place.
#pragma once
#include <string>

namespace testsupport {

enum class UnreadableInput { kDirectory, kBrokenTerminal };

inline std::string Substituted(std::string text, const std::string& path) {
    for (size_t at = text.find("{input}"); at != std::string::npos; at = text.find("{input}", at + path.size()))
        text.replace(at, 7, path);
    return text;
}

}  // namespace testsupport
