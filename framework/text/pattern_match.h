// The one pattern matcher of the system: glob patterns with the extended groups, FUZZY patterns,
// and named lists of patterns ("*LIST:" files and "*REG:" lists, see docs/lists.md).
#pragma once
#include <cstddef>

// 1 when subject matches pattern, else 0. Both are read up to their length or their first NUL,
// so fixed-width record fields can be passed with their width. Never reports an error: anything
// that cannot be evaluated (an unreadable list, a FUZZY pattern without text) is no match.
int ZEPH10Pattern_Match(const char* pattern, const char* subject, size_t patternLength, size_t subjectLength);
