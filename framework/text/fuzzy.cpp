#include "text/fuzzy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// The score is the best total over every way of finding the pattern's characters in the text in
// order. Since a character's score depends only on where it is found and whether it directly
// follows the previous one, the best total is found by dynamic programming over (pattern index,
// text position) in O(pattern length x text length) instead of trying every way.

namespace {

bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isAlnum(unsigned char c) { return isUpper(c) || isLower(c) || (c >= '0' && c <= '9'); }
unsigned char fold(unsigned char c) { return isUpper(c) ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Bonus for a character at p (p > 0) that starts a word: upper case after lower case, and a
// letter or digit after anything else.
int64_t boundaryBonus(const unsigned char* text, size_t p) {
    int64_t bonus = 0;
    if (isUpper(text[p]) && isLower(text[p - 1])) bonus += 30;
    if (isAlnum(text[p]) && !isAlnum(text[p - 1])) bonus += 30;
    return bonus;
}

constexpr int64_t kNone = INT64_MIN / 4;

}  // namespace

int OBQFuzzy_Score(const char* pattern, const char* text) {
    if (!pattern || pattern[0] == '\0') return 100;
    if (!text) return OBQFUZZY_NO_MATCH;
    const size_t m = strlen(pattern);
    const size_t n = strlen(text);
    if (n < m) return OBQFUZZY_NO_MATCH;
    const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
    const auto* txt = reinterpret_cast<const unsigned char*>(text);

    // previous[p]: best total of pattern characters 0..i-1 with character i-1 found at p.
    std::vector<int64_t> previous(n, kNone), current(n, kNone);
    const unsigned char first = fold(pat[0]);
    for (size_t p = 0; p + m <= n; ++p) {
        if (fold(txt[p]) != first) continue;
        if (p == 0) {
            previous[p] = 15;
        } else {
            const int64_t skipped = static_cast<int64_t>(p) * 5;
            previous[p] = boundaryBonus(txt, p) - std::min<int64_t>(skipped, 15);
        }
    }
    for (size_t i = 1; i < m; ++i) {
        const unsigned char wanted = fold(pat[i]);
        std::fill(current.begin(), current.end(), kNone);
        // bestBefore: best of previous[q] for q < p - 1 (characters found with a gap).
        int64_t bestBefore = kNone;
        for (size_t p = i; p + (m - i) <= n; ++p) {
            if (p >= 2) bestBefore = std::max(bestBefore, previous[p - 2]);
            if (fold(txt[p]) != wanted) continue;
            int64_t best = bestBefore;
            if (previous[p - 1] != kNone) best = std::max(best, previous[p - 1] + 15);
            if (best == kNone) continue;
            current[p] = best + boundaryBonus(txt, p);
        }
        previous.swap(current);
    }
    int64_t best = kNone;
    for (int64_t total : previous) best = std::max(best, total);
    if (best == kNone) return OBQFUZZY_NO_MATCH;
    const int64_t score = 100 + static_cast<int64_t>(m) - static_cast<int64_t>(n) + best;
    return static_cast<int>(std::clamp<int64_t>(score, INT32_MIN + 1, INT32_MAX));
}
