// Pattern matcher on arbitrary pattern and subject bytes (split at the first NUL).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/pattern_match.h"

namespace {
// The glob matcher takes polynomial time, but nested "!(...)" and "*(...)" groups cost about the
// cube of the subject length: a 120-byte subject of non-printable bytes (240 characters once
// printable) takes a fifth of a second, which under the sanitizers trips the fuzzer's timeout.
// The lengths stay at those real filters and fields have, so the fuzzer spends its time on variety.
bool Bounded(const std::string& pattern, size_t subjectLength) { return pattern.size() <= 128 && subjectLength <= 64; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A fixed list store, so that "*REG:" patterns resolve to real lists.
    const char* path = "/tmp/pattern_match_fuzz_lists.cfg";
    if (FILE* f = fopen(path, "w")) {
        fputs("lists = { A = \"A*;;+(B|C)*\"; SELF = \"*REG:SELF\"; F = \"FUZZY:acme:120\"; };\n", f);
        fclose(f);
    }
    setenv("ZEPHREGLISTFILE", path, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = memchr(data, 0, size);
    size_t patternLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    std::string pattern(text, patternLength);
    std::string subject = nul ? std::string(text + patternLength + 1, size - patternLength - 1) : std::string();
    // File lists read whatever file the input names (a device can block or never end).
    if (pattern.rfind("*LIST:", 0) == 0) return 0;
    if (!Bounded(pattern, subject.size())) return 0;
    // Lengths larger than the data are allowed: the matcher stops at the first NUL.
    ZEPH10Pattern_Match(pattern.c_str(), subject.c_str(), pattern.size() + 1, subject.size() + 1);
    ZEPH10Pattern_Match(pattern.data(), subject.data(), pattern.size(), subject.size());
    return 0;
}
