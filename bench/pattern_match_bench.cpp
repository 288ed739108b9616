// Matches per second of ZEPH10Pattern_Match on typical patterns against 10-character subjects
// (volume-ids), half of which match.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "volumes/pattern_match.h"

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : 2000000;
    const std::vector<std::string> subjects = {"ACME000001", "AC00000002", "BCX0000003", "acme000004",
                                               "XYZ0000005", "ACMEVAULT6", "ABC0000007", "Q000000008"};
    const char* patterns[] = {"A*", "ACME", "+(A|B)C*", "FUZZY:acme"};
    std::printf("%-12s %14s %10s\n", "pattern", "matches/s", "hits");
    for (const char* pattern : patterns) {
        const size_t patternLength = std::string(pattern).size();
        long hits = 0;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < iterations; ++i) {
            const std::string& s = subjects[static_cast<size_t>(i) % subjects.size()];
            hits += ZEPH10Pattern_Match(pattern, s.data(), patternLength, s.size());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-12s %14.0f %10ld\n", pattern, iterations / seconds, hits);
    }
    return 0;
}
