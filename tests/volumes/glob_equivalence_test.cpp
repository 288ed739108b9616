// The glob matcher against the C library's fnmatch(FNM_EXTMATCH): the same answer on a table of
// hand-picked cases and on many random small patterns and subjects (fixed seeds), and bounded
// time on the patterns that make fnmatch backtrack for seconds or minutes.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "support/support.h"
#include "text/glob_match.h"

using testsupport::ScopedEnv;

namespace {

int Ours(const std::string& pattern, const std::string& subject) {
    return OBQGlob_Match(pattern.data(), pattern.size(), subject.data(), subject.size());
}

// fnmatch's answer as a match flag; any result other than "no match" counts as a match.
int Theirs(const std::string& pattern, const std::string& subject) {
    return fnmatch(pattern.c_str(), subject.c_str(), FNM_EXTMATCH) != FNM_NOMATCH;
}

struct Case {
    const char* pattern;
    const char* subject;
    int expected;
};

void ExpectTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(Ours(c.pattern, c.subject), c.expected) << "ours: '" << c.pattern << "' / '" << c.subject << "'";
        EXPECT_EQ(Theirs(c.pattern, c.subject), c.expected) << "fnmatch: '" << c.pattern << "' / '" << c.subject << "'";
    }
}

TEST(GlobEquivalence, HandPickedCases) {
    ScopedEnv posix("POSIXLY_CORRECT", std::nullopt);
    ExpectTable({
        // the plain wildcards
        {"", "", 1}, {"", "a", 0}, {"*", "", 1}, {"?", "", 0}, {"a?c", "abc", 1}, {"*b*", "abc", 1},
        {"*a*b", "xaxb", 1}, {"*a*b", "xbxa", 0}, {"a**?", "ab", 1}, {"A*", "a", 0},
        // escapes: a trailing backslash matches nothing
        {"\\*", "*", 1}, {"\\*", "a", 0}, {"\\", "\\", 0}, {"a\\", "a", 0}, {"*\\", "x\\", 0},
        // brackets: ranges, negation, "]" first, "-" at the ends, escapes, classes
        {"[a-c]", "b", 1}, {"[a-c]", "d", 0}, {"[!a-c]", "d", 1}, {"[^a-c]", "b", 0}, {"[]a]", "]", 1},
        {"[!]a]", "]", 0}, {"[a-]", "-", 1}, {"[-a]", "-", 1}, {"[a-c-e]", "e", 1}, {"[a-c-e]", "d", 0},
        {"[\\]]", "]", 1}, {"[a\\-c]", "b", 0}, {"[[:alpha:]]", "q", 1}, {"[[:alpha:]]", "1", 0},
        {"[[:upper:][:digit:]]", "7", 1}, {"[![:space:]]", " ", 0}, {"[[:xdigit:]]", "F", 1},
        {"[[:punct:]]", "!", 1}, {"[[:alnum:]]", "_", 0}, {"[[:cntrl:]]", "\x01", 1},
        {"[[=a=]]", "a", 1}, {"[[.a.]]", "a", 1}, {"[[.-.]a]", "-", 1}, {"[a-[.c.]]", "b", 1},
        // unclosed brackets are literal "[", except where fnmatch gives up on them
        {"[a", "[a", 1}, {"[a", "a", 0}, {"[]", "[]", 1}, {"[!]", "[!]", 1}, {"[a-", "[a-", 0}, {"[\\", "[\\", 0},
        // invalid or too long class names and bad collating symbols match nothing
        {"[[:nonsense:]]", "a", 0}, {"[[:combining:]]", "a", 0}, {"[[.ab.]]", "a", 0}, {"[a[:foo:]]", "a", 1},
        {"[[:aZ:]]", "Z]", 1},  // not a class name: "[", ":", "a", "Z", ":" are members, then a "]"
        // extended groups
        {"?(a)b", "b", 1}, {"?(a)b", "ab", 1}, {"?(a)b", "aab", 0}, {"*(ab)", "", 1}, {"*(ab)", "abab", 1},
        {"+(ab)", "", 0}, {"+(a|bc)d", "abcad", 1}, {"@(a|b)", "ab", 0}, {"@(a|b)", "b", 1},
        {"!(a)", "a", 0}, {"!(a)", "", 1}, {"!(a)", "aa", 1}, {"!(*a)b", "xab", 0}, {"!(*a)b", "xbb", 1}, {"a!(b)c", "abc", 0},
        {"@(a|@(b|c)d)", "cd", 1}, {"*(a|+(b))c", "abbac", 1}, {"!(+(a))", "aaa", 0}, {"!(+(a))", "aab", 1},
        {"+()", "", 1}, {"@()a", "a", 1}, {"@(|a)", "", 1}, {"@([)])", ")", 1}, {"@([|])", "|", 1},
        // unclosed groups are ordinary characters
        {"@(a", "@(a", 1}, {"*(a", "x(a", 1}, {"+(a|b", "+(a|b", 1}, {"!(", "!(", 1},
        // quirks kept from fnmatch: an alternative of "@(" and "?(" is joined to the rest of the
        // pattern as text, so a trailing backslash escapes what follows the group ...
        {"@(a\\|b)c", "ac", 1}, {"@(a\\)b)", "ab)", 1},
        // ... after a star, the rest is never tried at the end of the subject ...
        {"a*@(x|)", "a", 0}, {"a*!(x)", "a", 0}, {"a*+(b|)", "a", 0}, {"*!(x)", "", 0}, {"!(x)", "", 1},
        // ... and a star skips a following "*(...)" only when its ")" is not right after a
        // nested group's ")"
        {"*?(a)b", "xab", 1}, {"**(a*(b))x", "zzx", 0}, {"**(a*(b)c)x", "zzx", 1},
        // slash and leading period are ordinary, case matters
        {"*", ".profile", 1}, {"a/*", "a/b/c", 1}, {"?", "/", 1}, {"[!a]", ".", 1}, {"ACME", "acme", 0},
    });
}

TEST(GlobEquivalence, CaretNegatesUnlessPosixlyCorrect) {
    {
        ScopedEnv posix("POSIXLY_CORRECT", std::nullopt);
        EXPECT_EQ(Ours("[^a]", "b"), 1);
        EXPECT_EQ(Ours("[^a]", "a"), 0);
        EXPECT_EQ(Ours("@([^]|a)", "a"), 0);  // "[^]|a)" is an unclosed bracket: no group
        EXPECT_EQ(Ours("@([^]|a)", "@([^]|a)"), 1);
    }
    ScopedEnv posix("POSIXLY_CORRECT", std::string("1"));
    EXPECT_EQ(Ours("[^a]", "^"), 1);
    EXPECT_EQ(Ours("[^a]", "b"), 0);
    // Inside a group, "[^]" is now a whole bracket, so "|" separates alternatives.
    EXPECT_EQ(Ours("@([^]|a)", "a"), 1);
    EXPECT_EQ(Ours("@([^]|a)", "^"), 1);
}

// Random texts over the characters that mean something to the matcher.
TEST(GlobEquivalence, RandomCharacterSoup) {
    ScopedEnv posix("POSIXLY_CORRECT", std::nullopt);
    const std::string alphabet = "abA[]!^-*?+@()|\\:";
    std::mt19937 random(20240611);
    long compared = 0, matches = 0;
    for (int i = 0; i < 150000; ++i) {
        std::string pattern, subject;
        for (size_t k = random() % 10; k > 0; --k) pattern += alphabet[random() % alphabet.size()];
        for (size_t k = random() % 7; k > 0; --k) subject += alphabet[random() % alphabet.size()];
        const int theirs = Theirs(pattern, subject);
        ASSERT_EQ(Ours(pattern, subject), theirs) << "'" << pattern << "' / '" << subject << "'";
        ++compared;
        matches += theirs;
    }
    EXPECT_GT(matches, 1000) << "the generator should produce matches too";
    EXPECT_EQ(compared, 150000);
}

// Random well-formed patterns built from a small grammar (so that groups, classes and nesting
// are common), each against every subject over "a", "b", "-" up to 5 characters.
class PatternGrammar {
public:
    explicit PatternGrammar(unsigned seed) : random_(seed) {}
    std::string Sequence(int depth) {
        std::string out;
        for (size_t k = random_() % 4; k > 0; --k) out += Atom(depth);
        return out;
    }

private:
    std::string Atom(int depth) {
        static const char* const plain[] = {"a", "b", "-", "?", "*", "[ab]", "[!a]", "[^-]", "[a-b]", "[]a]",
                                            "[[:lower:]]", "[[:punct:]]", "\\*", "\\-", "[", "(", ")", "|"};
        if (depth < 3 && random_() % 3 == 0) {
            static const char openers[] = "?*+@!";
            std::string group(1, openers[random_() % 5]);
            group += '(';
            for (size_t k = random_() % 3 + 1; k > 0; --k) {
                if (group.back() != '(') group += '|';
                group += Sequence(depth + 1);
            }
            return group + ')';
        }
        return plain[random_() % (sizeof plain / sizeof plain[0])];
    }
    std::mt19937 random_;
};

TEST(GlobEquivalence, RandomGrammarPatternsAgainstAllShortSubjects) {
    ScopedEnv posix("POSIXLY_CORRECT", std::nullopt);
    std::vector<std::string> subjects = {""};
    for (size_t from = 0, length = 1; length <= 5; ++length) {
        const size_t to = subjects.size();
        for (size_t i = from; i < to; ++i)
            for (char c : std::string("ab-")) subjects.push_back(subjects[i] + c);
        from = to;
    }
    PatternGrammar grammar(7);
    long matches = 0, patterns = 0;
    while (patterns < 1500) {
        const std::string pattern = grammar.Sequence(0);
        if (pattern.size() > 20) continue;  // keeps fnmatch itself fast
        ++patterns;
        for (const std::string& subject : subjects) {
            const int theirs = Theirs(pattern, subject);
            ASSERT_EQ(Ours(pattern, subject), theirs) << "'" << pattern << "' / '" << subject << "'";
            matches += theirs;
        }
    }
    EXPECT_GT(matches, 10000);
}

// Patterns that make fnmatch backtrack exponentially: ours answers at once, and correctly.
TEST(GlobEquivalence, PathologicalPatternsTakeBoundedTime) {
    struct {
        std::string pattern;
        std::string subject;
        int expected;
    } cases[] = {
        {"*(a)*(a)*(a)*(a)*(a)*(a)b", std::string(30, 'a'), 0},
        {"*(a)*(a)*(a)*(a)*(a)*(a)b", std::string(30, 'a') + "b", 1},
        {"+(a|aa)+(a|aa)+(a|aa)b", std::string(100, 'a'), 0},
        {"+(a|aa)+(a|aa)+(a|aa)", std::string(100, 'a'), 1},
        {"*(*(*(*(*(a)))))b", std::string(200, 'a'), 0},
        {"!(!(!(!(a))))*(a)b", std::string(200, 'a'), 0},
        {"@(*a|*a|*a)@(*a|*a|*a)@(*a|*a|*a)@(*a|*a|*a)b", std::string(200, 'a'), 0},
        {"*a*a*a*a*a*a*a*a*a*b", std::string(1000, 'a'), 0},
        {"+(?)+(?)+(?)+(?)!(x)", std::string(300, 'a'), 1},
        // a star followed by a long chain of unclosed groups (scanned once each, and refused as
        // deeper than 32 levels)
        {"?**(" + [] { std::string s; for (int i = 0; i < 60; ++i) s += "*(#"; return s; }(), "ACME", 0},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Ours(c.pattern, c.subject), c.expected) << c.pattern;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 2.0) << c.pattern << " against " << c.subject.size() << " characters";
    }
}

TEST(GlobEquivalence, NestingDeeperThan32IsRefused) {
    auto nested = [](int levels) {
        std::string pattern;
        for (int i = 0; i < levels; ++i) pattern += "@(";
        pattern += "a";
        for (int i = 0; i < levels; ++i) pattern += ")";
        return pattern;
    };
    EXPECT_EQ(Ours(nested(32), "a"), 1);
    EXPECT_EQ(Ours(nested(33), "a"), 0);
    EXPECT_EQ(Ours("*" + nested(40), "a"), 0);   // after a star too
    EXPECT_EQ(Ours(nested(33) + "(", "a"), 0);   // closed groups inside an unclosed one still count
    // Many groups one after the other are not nesting.
    std::string sequence;
    for (int i = 0; i < 100; ++i) sequence += "@(a|b)";
    EXPECT_EQ(Ours(sequence, std::string(100, 'b')), 1);
    EXPECT_EQ(Ours(sequence, std::string(99, 'b')), 0);
}

TEST(GlobEquivalence, LengthsAndNuls) {
    EXPECT_EQ(OBQGlob_Match("a*xyz", 2, "abc", 3), 1);
    EXPECT_EQ(OBQGlob_Match("a?", 2, "a\0c", 3), 0);  // the subject ends at its NUL
    EXPECT_EQ(OBQGlob_Match(nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(OBQGlob_Match("*", 1, "\xff\x80", 2), 1);
}

}  // namespace
