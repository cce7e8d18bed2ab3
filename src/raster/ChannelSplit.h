// One channel of pixel-interleaved 8-bit rows into planar rows: band access
// splits whole bands with it, region rendering the rows of a region.
#pragma once

#include <cstdint>

// Rows of `lines` x `width` samples of one channel: row y takes every
// `channels`-th byte from src + y * srcRow and goes to dst + y * dstRow.
// kChannels > 0 fixes the channel count (eight pixels per pass), 0 reads it
// from `channels`.
template <int kChannels>
void SplitChannelRows(
    uint8_t const* src, uint8_t* dst, int lines, int width, int64_t srcRow, int64_t dstRow, int channels)
{
    int const n = kChannels > 0 ? kChannels : channels;
    for (int y = 0; y < lines; ++y) {
        uint8_t const* s = src + y * srcRow;
        uint8_t* d = dst + y * dstRow;
        int x = 0;
        if constexpr (kChannels > 0) {
            for (; x + 8 <= width; x += 8) {
                uint8_t const* p = s + x * kChannels;
                d[x] = p[0];
                d[x + 1] = p[kChannels];
                d[x + 2] = p[2 * kChannels];
                d[x + 3] = p[3 * kChannels];
                d[x + 4] = p[4 * kChannels];
                d[x + 5] = p[5 * kChannels];
                d[x + 6] = p[6 * kChannels];
                d[x + 7] = p[7 * kChannels];
            }
        }
        for (; x < width; ++x)
            d[x] = s[int64_t(x) * n];
    }
}
