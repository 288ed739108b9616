// Glob matching with the extended groups ?(...) *(...) +(...) @(...) !(...), in bounded time.
//
// The rules are those of the C library's fnmatch with FNM_EXTMATCH and no other flag, in the C
// locale: star, question mark, bracket expressions (ranges, "!" and, unless POSIXLY_CORRECT is
// set, "^" negation, [:class:], [=c=], [.c.]), backslash escapes, case-sensitive, no special
// slash or leading period. Unclosed brackets and groups are taken literally the same way, and so
// are its other quirks, so results never change against patterns that worked with fnmatch.
//
// Unlike fnmatch, the time is polynomial in the lengths of pattern and subject: every partial
// match is evaluated once and remembered, instead of backtracking through the groups again and
// again.
#pragma once
#include <cstddef>

// 1 when the whole subject matches the pattern, else 0. Both are byte strings of the given
// lengths (a NUL inside ends them). A group nested deeper than 32 levels is refused: no match.
int OBQGlob_Match(const char* pattern, size_t patternLength, const char* subject, size_t subjectLength);
