// Fuzzy match score of a pattern against a text (higher is better).
#pragma once
#include <climits>

constexpr int OBQFUZZY_NO_MATCH = INT_MIN;

// Returns the score, or OBQFUZZY_NO_MATCH when the pattern's characters cannot be found in order.
int OBQFuzzy_Score(const char* pattern, const char* text);
