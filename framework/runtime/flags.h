// Volume flag words and their letters: the one table of which letter names which bit.
#pragma once
#include <cstdint>

// One letter for each set bit, in the fixed order a A B c C d D E G h H I K l L m M n N o O p Q r F S t u U W X Z.
const char* OBQFlags_Letters(uint32_t flags);
// The bit a flag letter names, or 0 for a character that is not a flag letter.
uint32_t OBQFlags_Bit(char letter);
