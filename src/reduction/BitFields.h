// Bit counts of the fields of a 1-bit line word, shared by the reduction kernels.
#pragma once

#include <cstdint>

namespace qvreduce {

// Per-field bit counts of a word: fields of K bits (K = 2, 4, 8, 16), the
// whole word for 32; each field holds the count of its own bits.
template <int K> inline uint32_t FieldCounts(uint32_t x)
{
    uint32_t c = x - ((x >> 1) & 0x55555555u);
    if constexpr (K == 2)
        return c;
    c = (c & 0x33333333u) + ((c >> 2) & 0x33333333u);
    if constexpr (K == 4)
        return c;
    c = (c + (c >> 4)) & 0x0F0F0F0Fu;
    if constexpr (K == 8)
        return c;
    c = (c + (c >> 8)) & 0x00FF00FFu;
    if constexpr (K == 16)
        return c;
    return (c + (c >> 16)) & 0xFFu;
}

} // namespace qvreduce
