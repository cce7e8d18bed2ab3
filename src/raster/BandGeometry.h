// Band geometry from header values, in 64 bits so that a corrupt or huge
// header cannot wrap a product before it is checked.
#pragma once

#include <cstdint>

// Bytes of one stored row: style 2 rows hold every channel's sample of each
// pixel, padded to a multiple of `packing` samples; 1-bit rows are padded to a
// multiple of `packing` bits; 8-bit rows to a multiple of `packing` samples.
inline int64_t StoredRowBytes(int64_t width, int64_t channels, int depth, int style, int64_t packing)
{
    int64_t m = packing - 1;
    if (style == 2)
        return (width * channels + m) / packing * packing;
    if (depth == 1)
        return (width + m) / packing * packing / 8;
    return (width + m) / packing * packing;
}

inline int64_t RoundUpTo(int64_t value, int64_t unit) { return (value + unit - 1) / unit * unit; }

// Words per side row of the dot-gain filters for a row of `width` pixels:
// the row's words and a pad word on each side.
inline int64_t SideRowWords(int64_t width) { return (width + 31) / 32 + 2; }
