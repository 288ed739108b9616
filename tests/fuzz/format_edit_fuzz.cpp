// Edit patterns, printable copies, trimming, case changes and the fuzzy score over arbitrary
// text. The input is split at its first line feed into text and pattern.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/format.h"
#include "text/fuzzy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string text = input.substr(0, cut);
    const std::string pattern = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    const std::string edited = OBQFormat_Edit(text, pattern);
    // Each pattern character yields at most the whole text (a star) or one character; "#" alone
    // is the ten-character identifier.
    const size_t most = pattern == "#" ? 10 : pattern.size() * (text.size() + 1);
    if (edited.size() > most) abort();
    if (OBQFormat_Edit(text, "#").size() != 10) abort();
    // The edit written into a room of its own gives the start of the same text and never
    // writes past the room (a guard byte after it).
    for (size_t room : {size_t(0), size_t(1), edited.size() / 2, edited.size(), edited.size() + 3}) {
        std::vector<char> out(room + 1, '\x7f');
        const size_t n = OBQFormat_EditTo(text, pattern, out.data(), room);
        if (n > room || out[room] != '\x7f' || edited.compare(0, n, out.data(), n) != 0) abort();
        if (n < room && n != edited.size()) abort();
    }

    const std::string printable = OBQFormat_Printable(text.c_str(), text.size());
    if (printable.size() > 2 * text.size()) abort();

    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    for (int mode = 0; mode <= 4; ++mode) OBQFormat_Case(buffer.data(), mode);
    OBQFormat_Trim(buffer.data());
    if (OBQFormat_Trim(text).size() > text.size()) abort();

    // Bounded so that one run stays quick: the score is quadratic in the lengths.
    if (pattern.size() <= 256 && text.size() <= 4096) {
        const int score = OBQFuzzy_Score(pattern.c_str(), text.c_str());
        if (pattern.c_str()[0] == '\0' && score != 100) abort();
    }
    return 0;
}
