// The duplex ink kernels of the page buffer against a plain per-channel
// reference, over counts that leave a remainder after eight-pixel passes.
#include "raster/PageBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Channel 0 is the lowest byte: for 0x00FF8000, k = 1 gives 0x80, that is 128.
uint32_t Channel(uint32_t p, int k) { return (p >> (8 * k)) & 0xFF; }

uint32_t ScaleReference(uint32_t p, float f, bool inverted)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        double const c = inverted ? 255.0 - Channel(p, k) : Channel(p, k);
        // Halves round up. A factor from 0 to 1 keeps the result within 0 to 255, so it cannot
        // spill into the next channel's byte.
        double v = std::floor(c * f + 0.5);
        if (inverted)
            v = 255.0 - v;
        out |= uint32_t(v) << (8 * k);
    }
    return out;
}

uint32_t SubtractReference(uint32_t a, uint32_t b, bool inverted)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        // Inverted pixels hold the complement of the ink. With a = 100 and b = 200, plain ink
        // gives 100 - 200, held at 0, while inverted ink is 55 and leaves 45.
        int const ink = inverted ? 255 - int(Channel(b, k)) : int(Channel(b, k));
        int const v = int(Channel(a, k)) - ink;
        out |= uint32_t(v < 0 ? 0 : v) << (8 * k);
    }
    return out;
}

std::vector<uint32_t> RandomPixels(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(static_cast<size_t>(n), 0u);
    // The top byte is cleared because the references leave it 0 and whole words are compared.
    for (uint32_t& p : v)
        p = rng() & 0x00FFFFFF;
    return v;
}

TEST(DuplexInk, ScaleAndSubtractMatchThePlainReference)
{
    // 1 and 7 never fill a pass of eight, 8 and 256 leave no remainder, and 37 is four passes and
    // five pixels over.
    for (int n : {1, 7, 8, 37, 256}) {
        for (float f : {0.0f, 0.3f, 0.5f, 1.0f}) {
            for (bool inverted : {false, true}) {
                // The seed depends on count and factor only (8 and 0.3 give 248 + 3 = 251), so
                // both polarities scale the same pixels and a failure repeats.
                std::vector<uint32_t> pixels = RandomPixels(n, unsigned(n * 31 + int(f * 10)));
                std::vector<uint32_t> want(pixels.size());
                // The expected values come first, because the kernel overwrites the pixels in
                // place.
                for (size_t i = 0; i < pixels.size(); ++i)
                    want[i] = ScaleReference(pixels[i], f, inverted);
                if (inverted)
                    CPageBuffer::ScaleInkInverted(pixels.data(), n, f);
                else
                    CPageBuffer::ScaleInk(pixels.data(), n, f);
                ASSERT_EQ(pixels, want) << "scale n " << n << " f " << f << " inverted " << inverted;
            }
        }
        for (bool inverted : {false, true}) {
            std::vector<uint32_t> front = RandomPixels(n, 7), back = RandomPixels(n, 11);
            std::vector<uint32_t> want(front.size());
            for (size_t i = 0; i < front.size(); ++i)
                want[i] = SubtractReference(front[i], back[i], inverted);
            // The kernel takes its first buffer as int and writes the result there, hence the
            // copy.
            std::vector<int> first(front.begin(), front.end());
            if (inverted)
                CPageBuffer::SubtractInkInverted(first.data(), back.data(), n);
            else
                CPageBuffer::SubtractInk(first.data(), back.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(uint32_t(first[size_t(i)]), want[size_t(i)]) << "subtract " << i << " inverted " << inverted;
        }
    }
}

TEST(DuplexInk, HalfInkRoundsUpAndFullInkOnWhiteLeavesTheBack)
{
    unsigned p = 0x00FF8000; // channels 255, 128, 0 (complements 0, 127, 255)
    CPageBuffer::ScaleInkInverted(&p, 1, 0.5f);
    EXPECT_EQ(p, 0x00FFBF7Fu); // 255 - round(0), 255 - round(63.5), 255 - round(127.5)
    int white = 0x00FFFFFF;
    unsigned cyan = 0x0000FFFF;
    // The back's complements are 0, 0 and 255, so white keeps its two low channels and loses the
    // third.
    CPageBuffer::SubtractInkInverted(&white, &cyan, 1);
    EXPECT_EQ(white, 0x0000FFFF);
}

} // namespace
