// The kernels that lay the back side of a duplex sheet under the front: the
// back's ink thinned by the sheet's opacity, then taken off the front. The
// first forms treat the channel values as ink (additive colorants), the
// Inverted forms their complements (printing inks on white).
//
// Pixels go eight at a time through fixed-length inner loops without
// branches, which the compiler turns into vector code; the rest one by one.
#include "raster/PageBuffer.h"

#include <cstdint>

namespace {

constexpr int kLanes = 8;

inline uint32_t ScaleOne(uint32_t p, float f, bool inverted)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t c = (p >> shift) & 0xFF;
        if (inverted)
            c = 255 - c;
        uint32_t v = uint32_t(float(c) * f + 0.5f);
        v = v > 255 ? 255 : v;
        if (inverted)
            v = 255 - v;
        out |= v << shift;
    }
    return out;
}

inline uint32_t SubtractOne(uint32_t a, uint32_t b, bool inverted)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int const ca = int((a >> shift) & 0xFF);
        int cb = int((b >> shift) & 0xFF);
        if (inverted)
            cb = 255 - cb;
        int const v = ca - cb;
        out |= uint32_t(v < 0 ? 0 : v) << shift;
    }
    return out;
}

template <bool Inverted> void Scale(unsigned* pixels, int count, float factor)
{
    if (pixels == nullptr || count <= 0)
        return;
    int i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int k = 0; k < kLanes; ++k)
            pixels[i + k] = ScaleOne(pixels[i + k], factor, Inverted);
    for (; i < count; ++i)
        pixels[i] = ScaleOne(pixels[i], factor, Inverted);
}

template <bool Inverted> void Subtract(int* first, unsigned const* second, int count)
{
    if (first == nullptr || second == nullptr || count <= 0)
        return;
    int i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int k = 0; k < kLanes; ++k)
            first[i + k] = int(SubtractOne(uint32_t(first[i + k]), second[i + k], Inverted));
    for (; i < count; ++i)
        first[i] = int(SubtractOne(uint32_t(first[i]), second[i], Inverted));
}

} // namespace

void CPageBuffer::ScaleInk(unsigned* pixels, int count, float factor) { Scale<false>(pixels, count, factor); }

void CPageBuffer::ScaleInkInverted(unsigned* pixels, int count, float factor)
{
    Scale<true>(pixels, count, factor);
}

void CPageBuffer::SubtractInk(int* first, unsigned* second, int count) { Subtract<false>(first, second, count); }

void CPageBuffer::SubtractInkInverted(int* first, unsigned* second, int count)
{
    Subtract<true>(first, second, count);
}
