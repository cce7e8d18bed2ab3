// Small helpers shared by the band codecs.
#pragma once

#include <cstdint>

// Width rounded up to the row alignment (a power of two, at least 32 bits),
// or -1 when the arguments make no sense.
inline int64_t AlignedCodecWidth(int width, int alignment)
{
    if (width <= 0 || alignment < 32 || (alignment & (alignment - 1)) != 0)
        return -1;
    return (int64_t(width) + alignment - 1) & ~int64_t(alignment - 1);
}
