/*
 * Maps each volume flag letter to its bit through one table, in both directions. OBQFlags_Letters
 * walks the table in its order and writes the letter of every set bit. OBQFlags_Bit looks a single
 * letter up.
 */
#include "runtime/flags.h"

#include <cstddef>

namespace {

struct FlagLetter {
    char letter;
    uint32_t bit;
};

// The order in which the letters are written.
constexpr FlagLetter kLetters[] = {
    {'a', 0x00000001}, {'A', 0x00008000}, {'B', 0x00020000}, {'c', 0x00400000},
    {'C', 0x00000080}, {'d', 0x80000000}, {'D', 0x00000010}, {'E', 0x00000800},
    {'G', 0x00000400}, {'h', 0x00010000}, {'H', 0x04000000}, {'I', 0x00000020},
    {'K', 0x01000000}, {'l', 0x00040000}, {'L', 0x00080000}, {'m', 0x00004000},
    {'M', 0x00000040}, {'n', 0x00800000}, {'N', 0x00001000}, {'o', 0x40000000},
    {'O', 0x00100000}, {'p', 0x10000000}, {'Q', 0x00000002}, {'r', 0x00000200},
    {'F', 0x08000000}, {'S', 0x00000004}, {'t', 0x00002000}, {'u', 0x00000100},
    {'U', 0x00000008}, {'W', 0x20000000}, {'X', 0x00200000}, {'Z', 0x02000000},
};

}  // namespace

const char* OBQFlags_Letters(uint32_t flags) {
    // One per thread: the sessions of a run (-j) tell flags side by side.
    thread_local char buffer[sizeof kLetters / sizeof kLetters[0] + 1];
    // The buffer has room for one letter per table row plus the terminator, so n cannot overrun.
    // Bits with no row are dropped silently. For example, flags 0x00000003 give "aQ", in table
    // order rather than bit order.
    size_t n = 0;
    for (const FlagLetter& f : kLetters)
        if (flags & f.bit) buffer[n++] = f.letter;
    buffer[n] = '\0';
    return buffer;
}

// A linear search that is case-sensitive, so 'a' and 'A' give different bits. Any character
// without a row, '\0' included, gives 0.
uint32_t OBQFlags_Bit(char letter) {
    for (const FlagLetter& f : kLetters)
        if (f.letter == letter) return f.bit;
    return 0;
}
