// Bit-order tables shared by the 1-bit mirror and rotation code.
//
// BitReverse16[i] is i with its 16 bits in reverse order (bit k becomes bit
// 15 - k); ByteBitReverse16[i] reverses the bits of each byte of i and leaves
// the bytes in place. PlaneExpansion[p][i] is two words that put v = 0x80 >> p
// into byte n of the 8-byte entry for every set bit n of i (bits 0-3 in the
// first word, 4-7 in the second): ORing the entries of eight rows, row p
// looked up in table p, gives the eight bytes of the transposed 8 x 8 bit
// block, byte k holding bit k of every row (row p in bit 7 - p).
//
// The tables are constants computed by the compiler: nothing to build at
// start-up, nothing that can be read before it is filled.
#pragma once

#include <array>
#include <cstdint>

using BitReverseTable = std::array<uint16_t, 65536>;
using PlaneExpansionTables = std::array<std::array<std::array<uint32_t, 2>, 256>, 8>;

extern const BitReverseTable BitReverse16;
extern const BitReverseTable ByteBitReverse16;
extern const PlaneExpansionTables PlaneExpansion;
