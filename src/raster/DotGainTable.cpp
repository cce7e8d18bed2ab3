/*
 * Build turns three settings into lookup tables by running a local laser-spot model on pixel
 * patterns. Bit i of a pattern is the pixel in column i % width of row i / width. Patterns that
 * are flips or mirrors of one another share one evaluation, whose result goes to all of them. The
 * radius, which tells readers which table applies, is set after the tables are filled.
 */
#include "raster/DotGainTable.h"

#include "reduction/Allocation.h"
#include "reduction/LaserDotModel.h"

#include <algorithm>
#include <cmath>

namespace {

unsigned Reverse3(unsigned v) { return ((v & 1) << 2) | (v & 2) | ((v >> 2) & 1); }

unsigned Reverse5(unsigned v)
{
    return ((v & 1) << 4) | ((v & 2) << 2) | (v & 4) | ((v >> 2) & 2) | ((v >> 4) & 1);
}

// The 25-bit window of a 21-bit index: its four corners clear.
unsigned Expand21(unsigned f)
{
    // Rows hold 3, 5, 5, 5 and 3 bits; the shifts leave bits 0, 4, 20 and 24 clear. Index 7
    // becomes 0xE.
    return ((f & 0x1C0000) << 3) | ((f & 0x3FFF8) << 2) | ((f & 7) << 1);
}

// True when f is the smallest index of its flip and mirror class.
template <class Flip, class Mirror> bool SmallestOfClass(unsigned f, Flip flip, Mirror mirror)
{
    const unsigned a = flip(f);
    if (a < f)
        return false;
    const unsigned b = mirror(a);
    if (b < f)
        return false;
    // Flip and mirror commute, so flipping b gives the plain mirror of f, the last of the four
    // members.
    return flip(b) >= f;
}

} // namespace

CDotGainTable::~CDotGainTable() { qvreduce::Release(table5x5); }

unsigned CDotGainTable::FlipRows3(unsigned i) { return ((i & 7) << 6) | (i & 0x38) | ((i >> 6) & 7); }

unsigned CDotGainTable::MirrorRows3(unsigned i)
{
    return (Reverse3((i >> 6) & 7) << 6) | (Reverse3((i >> 3) & 7) << 3) | Reverse3(i & 7);
}

unsigned CDotGainTable::FlipRows5(unsigned i)
{
    return ((i & 7) << 18) | (((i >> 3) & 0x1F) << 13) | (i & 0x1F00) | (((i >> 13) & 0x1F) << 3) | ((i >> 18) & 7);
}

unsigned CDotGainTable::MirrorRows5(unsigned i)
{
    return (Reverse3((i >> 18) & 7) << 18) | (Reverse5((i >> 13) & 0x1F) << 13) | (Reverse5((i >> 8) & 0x1F) << 8) |
           (Reverse5((i >> 3) & 0x1F) << 3) | Reverse3(i & 7);
}

bool CDotGainTable::AllocateTable5()
{
    if (table5x5 == nullptr)
        table5x5 = static_cast<uint8_t*>(qvreduce::Allocate(uint64_t(1) << 21));
    return table5x5 != nullptr;
}

void CDotGainTable::SetModelPixels(CLaserDotModel* model, unsigned pattern, int width, int height)
{
    for (int i = 0; i < width * height; ++i)
        model->SetPixel(i % width, i / width, (pattern >> i) & 1);
}

int CDotGainTable::ModelValue(CLaserDotModel* model, bool dotSense, bool negative, int width, int height)
{
    const double x = model->PixelCoverage((width - 1) / 2, (height - 1) / 2);
    // Full coverage gives 256, hence the clamp; 0.5 gives 128, or 127 when negative.
    int v = int(256.0 * (dotSense ? x : 1.0 - x));
    v = std::clamp(v, 0, 255);
    return negative ? 255 - v : v;
}

bool CDotGainTable::Build(float laserDot, float exposure, bool dotSense, bool negative)
{
    if (!std::isfinite(laserDot) || !std::isfinite(exposure))
        return false;
    const double spot = 0.5 + 0.5 * double(laserDot);
    // A laserDot of 2 gives exactly 1.5 and still takes the 3 x 3 branch.
    const bool five = spot > 1.5;
    CLaserDotModel model;
    model.SetLaserDot(spot, 1.0 - double(exposure), dotSense);

    if (!five) {
        if (!model.SetGrid(3, 3, nullptr))
            return false;
        for (unsigned f = 0; f < 512; ++f) {
            if (!SmallestOfClass(f, FlipRows3, MirrorRows3))
                continue;
            // The model sees the complement while the value is stored under f, so with negative
            // entry 0 comes from a fully set window.
            const unsigned i = negative ? (~f & 511u) : f;
            SetModelPixels(&model, i, 3, 3);
            const uint8_t v = uint8_t(ModelValue(&model, dotSense, negative, 3, 3));
            const unsigned flipped = FlipRows3(f);
            table3x3[f] = table3x3[flipped] = table3x3[MirrorRows3(f)] = table3x3[MirrorRows3(flipped)] = v;
        }
        for (unsigned j = 0; j < 4096; ++j) {
            // j holds three rows of four pixels; the windows share the two middle columns. For j =
            // 0x060 left is 0x18 and right 0x30, mirror images with equal values.
            const unsigned left = (((j >> 9) & 7) << 6) | (((j >> 5) & 7) << 3) | ((j >> 1) & 7);
            const unsigned right = (((j >> 8) & 7) << 6) | (((j >> 4) & 7) << 3) | (j & 7);
            pair[j][0] = table3x3[left];
            pair[j][1] = table3x3[right];
            pairSum[j] = uint16_t(table3x3[left] + table3x3[right]);
        }
        radius = 1;
        return true;
    }

    // Allocation comes before any write, so a failure leaves the old radius and values in force.
    if (!AllocateTable5())
        return false;
    if (!model.SetGrid(5, 5, nullptr))
        return false;
    // Only corner-free windows are visited: the index holds no corner pixel,
    // and the model sees the raster's corners as clear.
    for (unsigned f = 0; f < (1u << 21); ++f) {
        if (!SmallestOfClass(f, FlipRows5, MirrorRows5))
            continue;
        const unsigned e = Expand21(f);
        // The complement covers all 25 bits, so with negative the corners reach the model set.
        const unsigned k = negative ? (~e & 0x1FFFFFFu) : e;
        model.SetPattern(k);
        const uint8_t v = uint8_t(ModelValue(&model, dotSense, negative, 5, 5));
        const unsigned flipped = FlipRows5(f);
        table5x5[f] = table5x5[flipped] = table5x5[MirrorRows5(f)] = table5x5[MirrorRows5(flipped)] = v;
    }
    radius = 2;
    return true;
}
