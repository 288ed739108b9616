/*
 * Tests OBQFuzzy_Score against worked values and against a brute-force reference. bestWay
 * recursively tries every left-to-right placement of the pattern's characters in the text,
 * ignoring case, and sums bonuses for each placed character. referenceScore turns the best sum
 * into 100 + pattern length − text length + sum; an empty pattern gives 100, and a text with no
 * placement gives OBQFUZZY_NO_MATCH. Small random cases must agree exactly, and a long repetitive
 * case checks that the real scorer stays quick.
 */
#include "text/fuzzy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <string>

namespace {

// Reference: tries every way of placing the pattern's characters, as the score is defined.
long long bestWay(const std::string& pattern, const std::string& text, size_t i, size_t start, bool any) {
    // Once every pattern character is placed, nothing more is added. LLONG_MIN is kept as the mark
    // for no placement.
    if (i == pattern.size()) return 0;
    long long best = LLONG_MIN;
    for (size_t p = start; p < text.size(); ++p) {
        if (tolower(static_cast<unsigned char>(text[p])) != tolower(static_cast<unsigned char>(pattern[i])))
            continue;
        long long score = 0;
        auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
        auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
        auto alnum = [&](char c) { return upper(c) || lower(c) || (c >= '0' && c <= '9'); };
        // A first character matched at text position 0 gets 15 and no neighbour checks, since
        // there is no p-1. In every other case p is at least 1: either i is 0 and p > 0, or start
        // ≥ 1.
        if (i == 0 && p == 0) {
            score = 15;
        } else {
            if (i != 0 && p == start) score += 15;
            if (upper(text[p]) && lower(text[p - 1])) score += 30;
            if (alnum(text[p]) && !alnum(text[p - 1])) score += 30;
            // The first character pays 5 for each skipped character, capped at 15, so skipping 2
            // costs 10 and skipping 3 or more costs 15.
            if (i == 0) score -= std::min<long long>(5 * static_cast<long long>(p - start), 15);
        }
        const long long rest = bestWay(pattern, text, i + 1, p + 1, any);
        // A placement that leaves later characters with no place is dropped, so LLONG_MIN is never
        // added to.
        if (rest == LLONG_MIN) continue;
        best = std::max(best, score + rest);
    }
    return best;
}

int referenceScore(const std::string& pattern, const std::string& text) {
    if (pattern.empty()) return 100;
    if (text.size() < pattern.size()) return OBQFUZZY_NO_MATCH;
    const long long best = bestWay(pattern, text, 0, 0, false);
    if (best == LLONG_MIN) return OBQFUZZY_NO_MATCH;
    // "a" in "a": the best sum is 15, so 100 + 1 − 1 + 15 = 115. "acme" in "ACME" gives 100 + 4 −
    // 4 + 60 = 160.
    return static_cast<int>(100 + static_cast<long long>(pattern.size()) - static_cast<long long>(text.size()) + best);
}

TEST(FuzzyScore, KnownValues) {
    struct Case {
        const char* pattern;
        const char* text;
        int expected;
    } cases[] = {
        {"", "anything", 100},
        {"", "", 100},
        {"acme", "ACME", 160},          // 4 x 15, same length
        {"acme", "AC", OBQFUZZY_NO_MATCH},
        {"acme", "ACMX", OBQFUZZY_NO_MATCH},
        {"a", "a", 115},
        // 'b' found at 2 after "a-": +30 word start, -10 for the two skipped characters.
        {"b", "a-b", 100 + 1 - 3 + 30 - 10},
        // Camel-case start: "fooBar" / "b": upper after lower +30, alnum after alnum 0, skip 3 -> -15.
        {"b", "fooBar", 100 + 1 - 6 + 30 - 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OBQFuzzy_Score(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
}

TEST(FuzzyScore, EqualTextBeatsSpreadText) {
    const int equal = OBQFuzzy_Score("vault", "vault");
    const int spread = OBQFuzzy_Score("vault", "xvxaxuxlxtx");
    ASSERT_NE(spread, OBQFUZZY_NO_MATCH);
    EXPECT_GT(equal, spread);
    // The longer text costs one point for each extra character: 10 here.
    EXPECT_GT(OBQFuzzy_Score("ListVolume", "ListVolume"), OBQFuzzy_Score("ListVolume", "ListVolumeByCustomer"));
}

TEST(FuzzyScore, BestWayIsChosen) {
    // The first 'a' would give a poor start; the later word start is better.
    EXPECT_EQ(OBQFuzzy_Score("ab", "xxa_ab"), referenceScore("ab", "xxa_ab"));
    EXPECT_EQ(OBQFuzzy_Score("ab", "aXab"), referenceScore("ab", "aXab"));
}

TEST(FuzzyScore, SameAsTryingEveryWay) {
    // The fixed seed makes each run test the same cases. Patterns of 0 to 4 characters use only
    // the four letters, while texts of 0 to 10 characters also use '-', '_', '1' and space, which
    // trigger the word-start bonus.
    std::mt19937 random(12345);
    const std::string alphabet = "aAbB-_1 ";
    for (int round = 0; round < 3000; ++round) {
        std::string pattern, text;
        const int pl = static_cast<int>(random() % 5);
        const int tl = static_cast<int>(random() % 11);
        for (int i = 0; i < pl; ++i) pattern += alphabet[random() % 4];
        for (int i = 0; i < tl; ++i) text += alphabet[random() % alphabet.size()];
        ASSERT_EQ(OBQFuzzy_Score(pattern.c_str(), text.c_str()), referenceScore(pattern, text))
            << "pattern '" << pattern << "' text '" << text << "'";
    }
}

TEST(FuzzyScore, LongInputsStayFast) {
    // A repetitive text has exponentially many ways; the score must still come at once.
    const std::string pattern(40, 'a');
    const std::string text(4000, 'a');
    const auto start = std::chrono::steady_clock::now();
    const int score = OBQFuzzy_Score(pattern.c_str(), text.c_str());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_NE(score, OBQFUZZY_NO_MATCH);
    // All 40 directly in a row at the start: 15 + 39 x 15.
    EXPECT_EQ(score, 100 + 40 - 4000 + 40 * 15);
    // duration_cast truncates, so any elapsed time under two whole seconds passes.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 2);
}

}  // namespace
