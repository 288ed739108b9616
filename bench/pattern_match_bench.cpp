// Matches per second of ZEPH10Pattern_Match on typical patterns against 10-character subjects
// (volume-ids), half of which match; the same glob patterns through the glob matcher alone and
// through the C library's fnmatch(FNM_EXTMATCH); and the time of one match on patterns that make
// fnmatch backtrack exponentially, at growing subject lengths (fnmatch only while one match takes
// under a second).
#include <fnmatch.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "text/glob_match.h"
#include "text/pattern_match.h"

namespace {

// Wall time of one call of `work` on the steady clock, in seconds.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument sets the iteration count per column; the default is 2,000,000.
    const long iterations = argc > 1 ? std::atol(argv[1]) : 2000000;
    const std::vector<std::string> subjects = {"ACME000001", "AC00000002", "BCX0000003", "acme000004",
                                               "XYZ0000005", "ACMEVAULT6", "ABC0000007", "Q000000008"};
    const char* patterns[] = {"A*", "ACME", "+(A|B)C*", "FUZZY:acme"};
    std::printf("%-12s %14s %14s %14s %10s\n", "pattern", "matches/s", "glob only/s", "fnmatch/s", "hits");
    for (const char* pattern : patterns) {
        const std::string p(pattern);
        long hits = 0;
        // Subjects are taken in turn (i % 8), so every pattern meets each subject equally often.
        const double whole = Seconds([&] {
            for (long i = 0; i < iterations; ++i) {
                const std::string& s = subjects[static_cast<size_t>(i) % subjects.size()];
                hits += ZEPH10Pattern_Match(pattern, s.data(), p.size(), s.size());
            }
        });
        // Only the glob and fnmatch hit counts are compared with each other; the first column's
        // hits are printed as they are.
        long globHits = 0, libcHits = 0;
        const double glob = Seconds([&] {
            for (long i = 0; i < iterations; ++i) {
                const std::string& s = subjects[static_cast<size_t>(i) % subjects.size()];
                globHits += OBQGlob_Match(p.data(), p.size(), s.data(), s.size());
            }
        });
        const double libc = Seconds([&] {
            for (long i = 0; i < iterations; ++i) {
                const std::string& s = subjects[static_cast<size_t>(i) % subjects.size()];
                // fnmatch returns 0 on a match, so the comparison adds 1 per match.
                libcHits += fnmatch(pattern, s.c_str(), FNM_EXTMATCH) == 0;
            }
        });
        std::printf("%-12s %14.0f %14.0f %14.0f %10ld%s\n", pattern, iterations / whole, iterations / glob,
                    iterations / libc, hits, globHits == libcHits ? "" : "  (glob and fnmatch disagree!)");
    }

    // Each case repeats `fill` to a growing length: fnmatch is timed from fnmatchFrom in steps of
    // `step`, and the glob matcher alone is timed once more at `ours`.
    struct Pathological {
        const char* pattern;
        char fill;
        size_t fnmatchFrom;  // first subject length tried with fnmatch
        size_t step;
        size_t ours;         // subject length for ours
    } cases[] = {
        {"*(a)*(a)*(a)*(a)*(a)*(a)b", 'a', 10, 4, 30},
        {"+(a|aa)+(a|aa)+(a|aa)b", 'a', 10, 4, 100},
        {"@(*a|*a)@(*a|*a)@(*a|*a)@(*a|*a)@(*a|*a)b", 'a', 10, 4, 200},
        {"!(!(!(a)))*(a)b", 'a', 10, 4, 200},
    };
    std::printf("\n%-44s %8s %14s %14s\n", "pathological pattern", "length", "fnmatch s", "ours s");
    for (const auto& c : cases) {
        const std::string p(c.pattern);
        double last = 0;
        // The loop stops after the first fnmatch match that takes a second or more, or past
        // `ours`. The first case tries 10, 14, 18, 22, 26 and 30 when every match stays under a
        // second.
        for (size_t length = c.fnmatchFrom; last < 1.0 && length <= c.ours; length += c.step) {
            const std::string s(length, c.fill);
            int libcResult = 0, ourResult = 0;
            last = Seconds([&] { libcResult = fnmatch(c.pattern, s.c_str(), FNM_EXTMATCH) == 0; });
            const double ours = Seconds([&] { ourResult = OBQGlob_Match(p.data(), p.size(), s.data(), s.size()); });
            std::printf("%-44s %8zu %14.6f %14.6f%s\n", c.pattern, length, last, ours,
                        libcResult == ourResult ? "" : "  (results differ!)");
        }
        // This row times only the glob matcher at the full length, with "-" in the fnmatch column.
        const std::string s(c.ours, c.fill);
        const double ours = Seconds([&] { OBQGlob_Match(p.data(), p.size(), s.data(), s.size()); });
        std::printf("%-44s %8zu %14s %14.6f\n", c.pattern, c.ours, "-", ours);
    }
    return 0;
}
