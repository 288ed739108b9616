// The volume flag word of the volume record and the letters that name its bits in filter strings
// (OBQFlags_Letters in runtime/flags.h writes a flag word with the same letters).
#pragma once
#include <cstdint>

// One constant per letter.
enum : uint32_t {
    ZEPH10VOLFLAG_a = 0x1,
    ZEPH10VOLFLAG_Q = 0x2,
    ZEPH10VOLFLAG_S = 0x4,
    ZEPH10VOLFLAG_U = 0x8,
    ZEPH10VOLFLAG_D = 0x10,
    ZEPH10VOLFLAG_I = 0x20,
    ZEPH10VOLFLAG_M = 0x40,
    ZEPH10VOLFLAG_C = 0x80,
    ZEPH10VOLFLAG_u = 0x100,
    ZEPH10VOLFLAG_r = 0x200,
    ZEPH10VOLFLAG_G = 0x400,
    ZEPH10VOLFLAG_E = 0x800,
    ZEPH10VOLFLAG_N = 0x1000,
    ZEPH10VOLFLAG_t = 0x2000,
    ZEPH10VOLFLAG_m = 0x4000,
    ZEPH10VOLFLAG_A = 0x8000,
    ZEPH10VOLFLAG_h = 0x10000,
    ZEPH10VOLFLAG_B = 0x20000,
    ZEPH10VOLFLAG_l = 0x40000,
    ZEPH10VOLFLAG_L = 0x80000,
    ZEPH10VOLFLAG_O = 0x100000,
    ZEPH10VOLFLAG_X = 0x200000,
    ZEPH10VOLFLAG_c = 0x400000,
    ZEPH10VOLFLAG_n = 0x800000,
    ZEPH10VOLFLAG_K = 0x1000000,
    ZEPH10VOLFLAG_Z = 0x2000000,
    ZEPH10VOLFLAG_H = 0x4000000,
    ZEPH10VOLFLAG_F = 0x8000000,
    ZEPH10VOLFLAG_p = 0x10000000,
    ZEPH10VOLFLAG_W = 0x20000000,
    ZEPH10VOLFLAG_o = 0x40000000,
    ZEPH10VOLFLAG_d = 0x80000000,
};

// The bits whose meaning the programs rely on.
enum : uint32_t {
    ZEPH10VOL_MOVING = ZEPH10VOLFLAG_M,
    ZEPH10VOL_REQUESTED = ZEPH10VOLFLAG_r,    // requested from the vault
    ZEPH10VOL_SCANNED_OUT = ZEPH10VOLFLAG_U,
    ZEPH10VOL_OVERDUE = ZEPH10VOLFLAG_o,
    ZEPH10VOL_CONTAINER = ZEPH10VOLFLAG_B,
    ZEPH10VOL_OFFSITE_AUDIT_FAILED = ZEPH10VOLFLAG_O | ZEPH10VOLFLAG_a,  // both bits set
};

// The bit a flag letter names, or 0 for a character that is not a flag letter.
uint32_t ZEPH10VolumeFlag_Bit(char letter);
