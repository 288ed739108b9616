// Stepping through UTF-8 text one sequence at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// The length (1 to 4) of the UTF-8 sequence that starts at text[at], with its code point in
// *point; 0 when the bytes there form no sequence (a byte that cannot lead one, a sequence cut
// by the text's end, a byte that cannot continue one). Overlong forms and surrogates are decoded
// as they stand: a caller that must refuse them checks the code point.
size_t OBQUtf8_Sequence(std::string_view text, size_t at, uint32_t* point = nullptr);

// True when the whole text is a series of such sequences.
bool OBQUtf8_Valid(std::string_view text);
