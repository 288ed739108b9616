#include "volumes/volume_flags.h"

namespace {
// Letter of each bit, from bit 0 up.
constexpr char kLetters[33] = "aQSUDIMCurGENtmAhBlLOXcnKZHFpWod";
}  // namespace

uint32_t ZEPH10VolumeFlag_Bit(char letter) {
    for (int bit = 0; bit < 32; ++bit)
        if (kLetters[bit] == letter) return 1u << bit;
    return 0;
}
