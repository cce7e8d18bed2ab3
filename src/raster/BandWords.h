// Reading 32 one-bit pixels at any bit offset of a row of 32-bit words
// (leftmost pixel in the most significant bit), for the line kernels and the
// dot-gain filters.
#pragma once

#include <cstdint>

inline uint32_t SwapWord32(uint32_t w) { return __builtin_bswap32(w); }

// The 32 pixels that start `shift` bits (0..31) into `first` and run on into `second`.
inline uint32_t ShiftWords(uint32_t first, uint32_t second, int shift)
{
    if (shift == 0)
        return first;
    return (first << shift) | (second >> (32 - shift));
}

// The same for words stored most significant byte first and read on a
// little-endian host; the result is in the stored byte order.
inline uint32_t ShiftWordsBigEndian(uint32_t first, uint32_t second, int shift)
{
    if (shift == 0)
        return first;
    return SwapWord32((SwapWord32(first) << shift) | (SwapWord32(second) >> (32 - shift)));
}

// Copies n 32-bit words from src to dst reversing the byte order of each
// (the ranges must not overlap; either may be unaligned).
void CopySwappedWords(void* dst, void const* src, int64_t n);
