// The packed-RGB kernels against plain per-element formulas, at every count
// from 0 to 17 (the unrolled passes and their tails), with a guard element
// past the end that must stay untouched.
#include "raster/RGBColorMix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

// A packed word holds three ten-bit fields at shifts 20, 10 and 0. The two top bits belong to no
// field and are masked away.
uint32_t F(uint32_t w, int field) { return (w >> (20 - 10 * field)) & 1023; } // field 0 R, 1 G, 2 B
// Drops the two high bits without clamping: 700 becomes 188, not 255.
uint32_t Low(uint32_t w, int field) { return F(w, field) & 255; }
uint32_t Packed(uint32_t r, uint32_t g, uint32_t b) { return r << 20 | g << 10 | b; }
uint32_t C(uint32_t p, int channel) { return (p >> (16 - 8 * channel)) & 255; } // 0 R, 1 G, 2 B
uint32_t Clamp(uint32_t f) { return f <= 255 ? f : 255; }

// Reference formulas, one element at a time.
uint32_t RefClamp(uint32_t w)
{
    // The mask covers the two high bits of each field, so zero means that no field exceeds 255.
    // The word is then returned as it is, including its two top bits, which rebuilding it would
    // lose.
    if ((w & 0x300C0300) == 0)
        return w;
    return Packed(Clamp(F(w, 0)), Clamp(F(w, 1)), Clamp(F(w, 2)));
}
uint32_t RefMin(uint32_t d, uint32_t t)
{
    // Only the low eight bits take part, so a field of 256 counts as 0. Accumulators should be
    // clamped before this if larger sums are to count as full.
    return Packed(std::min(Low(d, 0), Low(t, 0)), std::min(Low(d, 1), Low(t, 1)), std::min(Low(d, 2), Low(t, 2)));
}
uint32_t RefMax(uint32_t d, uint32_t t)
{
    return Packed(std::max(Low(d, 0), Low(t, 0)), std::max(Low(d, 1), Low(t, 1)), std::max(Low(d, 2), Low(t, 2)));
}
uint32_t RefBlend(uint32_t d, uint32_t t, uint32_t s)
{
    // The end weights return a whole word, with fields above 255 intact. The weights between use
    // the low eight bits only and round down, so the two paths differ for large fields.
    if (s == 0)
        return d;
    if (s == 255)
        return t;
    uint32_t f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = (s * Low(t, i) + (255 - s) * Low(d, i)) / 255;
    return Packed(f[0], f[1], f[2]);
}
uint32_t RefBlendNegative(uint32_t d, uint32_t const* table, uint32_t s)
{
    // The weights are swapped against RefBlend: a sample of 0 takes the table and 255 keeps the
    // destination. With s 51, table field 100 and destination 200 the result is (204 * 100 + 51 *
    // 200) / 255 = 120.
    if (s == 0)
        return table[0];
    if (s == 255)
        return d;
    uint32_t t = table[s];
    uint32_t f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = ((255 - s) * Low(t, i) + s * Low(d, i)) / 255;
    return Packed(f[0], f[1], f[2]);
}
// Clamping comes before the fields are moved to byte positions; otherwise the ninth bit of one
// channel would run into the next.
uint32_t RefRGB(uint32_t w) { return Clamp(F(w, 0)) << 16 | Clamp(F(w, 1)) << 8 | Clamp(F(w, 2)); }
uint32_t RefScaleChannel(uint32_t c, float factor)
{
    // Rounds to nearest with halves going up: 201 * 0.5 + 0.5 is 101, and 200 * 0.5 + 0.5 is
    // 100.5, cut to 100. The test for a negative value comes first because converting one to
    // unsigned is undefined.
    float v = float(c) * factor + 0.5f;
    return v < 0 ? 0 : uint32_t(v);
}
uint32_t RefScale(uint32_t p, float factor)
{
    return RefScaleChannel(C(p, 0), factor) << 16 | RefScaleChannel(C(p, 1), factor) << 8 |
           RefScaleChannel(C(p, 2), factor);
}
uint32_t RefSubtract(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        // Computed as signed so that 16 - 32 can be recognised as negative and set to 0 instead of
        // wrapping.
        int v = int(C(a, i)) - int(C(b, i));
        out |= uint32_t(v < 0 ? 0 : v) << (16 - 8 * i);
    }
    return out;
}

struct SInputs {
    std::vector<uint32_t> acc;     // packed fields up to 1023
    std::vector<uint32_t> pixels;  // display pixels
    std::vector<uint32_t> other;   // display pixels
    std::vector<uint8_t> samples;
    uint32_t table[256];
};

constexpr uint32_t kGuard = 0xA5A5A5A5;

SInputs MakeInputs(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    SInputs in;
    for (int i = 0; i <= n; ++i) { // one extra: the guard
        uint32_t r = rng() % 1024, g = rng() % 1024, b = rng() % 1024;
        // Large and small words must both occur, so that clamping kernels meet words to change as
        // well as words to pass through.
        if (rng() % 2) // half of them in display range
            r &= 255, g &= 255, b &= 255;
        in.acc.push_back(Packed(r, g, b));
        in.pixels.push_back(rng() & 0xFFFFFF);
        in.other.push_back(rng() & 0xFFFFFF);
        // Samples include the end values the blends treat apart.
        uint32_t s = rng() % 6 == 0 ? (rng() % 2 ? 0 : 255) : rng() % 256;
        in.samples.push_back(uint8_t(s));
    }
    for (uint32_t& t : in.table)
        t = Packed(rng() % 1024, rng() % 1024, rng() % 1024);
    // The guard goes only into the two arrays that the kernels write to. The spare elements of the
    // others are merely read data.
    in.acc[size_t(n)] = kGuard;
    in.pixels[size_t(n)] = kGuard;
    return in;
}

class MixKernels : public testing::TestWithParam<int> {};

TEST_P(MixKernels, MatchTheFormulasAndStayInsideTheCount)
{
    int const n = GetParam();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // The seeds differ for each pair of count and seed, so no two runs share their input, and
        // a failing pair can be reproduced from the message.
        SInputs in = MakeInputs(n, seed + 100u * unsigned(n));
        // The expected value is computed from the inputs in "in", which must stay unchanged; the
        // kernels work on the copy "a", renewed before each call. A failed ASSERT leaves only this
        // lambda, so the remaining kernels are still checked.
        auto check = [&](char const* name, std::vector<uint32_t> got, std::function<uint32_t(int)> want) {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(got[size_t(i)], want(i)) << name << " n " << n << " i " << i << " seed " << seed;
            ASSERT_EQ(got[size_t(n)], kGuard) << name << " wrote past the count";
        };
        uint8_t const* s = in.samples.data();
        uint32_t const* t = in.table;
        std::vector<uint32_t> a;

        a = in.acc;
        CRGBColorMix::FillPixels(a.data(), n, 0x12345678);
        check("FillPixels", a, [&](int) { return 0x12345678u; });
        a = in.acc;
        CRGBColorMix::SetFromTable(a.data(), s, n, t);
        check("SetFromTable", a, [&](int i) { return t[s[i]]; });
        a = in.acc;
        CRGBColorMix::AddFromTable(a.data(), s, n, t);
        // Whole words are added without masking, so a field sum above 1023 carries into its
        // neighbour and the kernel must do the same.
        check("AddFromTable", a, [&](int i) { return in.acc[size_t(i)] + t[s[i]]; });
        a = in.acc;
        CRGBColorMix::ClampMix(a.data(), n);
        check("ClampMix", a, [&](int i) { return RefClamp(in.acc[size_t(i)]); });
        a = in.acc;
        CRGBColorMix::MinFromTable(a.data(), s, n, t);
        check("MinFromTable", a, [&](int i) { return RefMin(in.acc[size_t(i)], t[s[i]]); });
        a = in.acc;
        CRGBColorMix::MaxFromTable(a.data(), s, n, t);
        check("MaxFromTable", a, [&](int i) { return RefMax(in.acc[size_t(i)], t[s[i]]); });
        a = in.acc;
        CRGBColorMix::BlendFromTable(a.data(), s, n, t);
        check("BlendFromTable", a, [&](int i) { return RefBlend(in.acc[size_t(i)], t[s[i]], s[i]); });
        a = in.acc;
        CRGBColorMix::BlendFromTableNegative(a.data(), s, n, t);
        check("BlendFromTableNegative", a, [&](int i) { return RefBlendNegative(in.acc[size_t(i)], t, s[i]); });
        a = in.acc;
        CRGBColorMix::MixToRGB(a.data(), n);
        check("MixToRGB", a, [&](int i) { return RefRGB(in.acc[size_t(i)]); });
        a = in.acc;
        CRGBColorMix::MixToInvertedRGB(a.data(), n);
        check("MixToInvertedRGB", a, [&](int i) { return 0xFFFFFFu - RefRGB(in.acc[size_t(i)]); });
        // No factor exceeds 1, so the largest result is 255 * 1 + 0.5, cut to 255, and a channel
        // can't spill into the next.
        for (float factor : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
            a = in.pixels;
            CRGBColorMix::ScaleRGB(a.data(), n, factor);
            check("ScaleRGB", a, [&](int i) { return RefScale(in.pixels[size_t(i)], factor); });
            a = in.pixels;
            CRGBColorMix::ScaleInvertedRGB(a.data(), n, factor);
            check("ScaleInvertedRGB", a,
                  [&](int i) { return 0xFFFFFFu - RefScale(0xFFFFFFu - in.pixels[size_t(i)], factor); });
        }
        a = in.pixels;
        CRGBColorMix::SubtractRGB(a.data(), in.other.data(), n);
        check("SubtractRGB", a, [&](int i) { return RefSubtract(in.pixels[size_t(i)], in.other[size_t(i)]); });
        a = in.pixels;
        CRGBColorMix::SubtractInvertedRGB(a.data(), in.other.data(), n);
        // Here the distances from 255 add up: 255 - (a + b - 255) equals (255 - a) + (255 - b).
        // With 255 and 128 the result is 128, and sums below 255 give 0.
        check("SubtractInvertedRGB", a, [&](int i) {
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                int v = int(C(in.pixels[size_t(i)], c)) + int(C(in.other[size_t(i)], c)) - 255;
                out |= uint32_t(v < 0 ? 0 : v) << (16 - 8 * c);
            }
            return out;
        });
        a = in.acc;
        CRGBColorMix::InvertWords(a.data(), n);
        // All 32 bits are inverted, including the two top bits outside the fields.
        check("InvertWords", a, [&](int i) { return 0xFFFFFFFFu - in.acc[size_t(i)]; });
    }
}

// The end of Range is exclusive, so the last count is 17.
INSTANTIATE_TEST_SUITE_P(Counts, MixKernels, testing::Range(0, 18));

TEST(MixKernelExamples, EndValuesAndRounding)
{
    uint32_t w[2] = {Packed(1023, 1023, 1023), 0};
    CRGBColorMix::MixToRGB(w, 2);
    EXPECT_EQ(w[0], 0x00FFFFFFu);
    EXPECT_EQ(w[1], 0u);
    w[0] = 0;
    CRGBColorMix::MixToInvertedRGB(w, 1);
    EXPECT_EQ(w[0], 0x00FFFFFFu);

    uint32_t c[2] = {Packed(255, 255, 255), Packed(256, 0, 0)};
    CRGBColorMix::ClampMix(c, 2);
    EXPECT_EQ(c[0], Packed(255, 255, 255));
    EXPECT_EQ(c[1], Packed(255, 0, 0));

    uint32_t table[256] = {};
    table[128] = Packed(0, 0, 0);
    table[255] = Packed(700, 300, 1000); // copied whole, high bits included
    uint8_t s[2] = {128, 255};
    uint32_t acc[2] = {Packed(200, 200, 200), Packed(1, 2, 3)};
    CRGBColorMix::BlendFromTable(acc, s, 2, table);
    // Weight 128 against a zero table entry leaves 200 * 127 / 255 = 99.6, rounded down to 99.
    EXPECT_EQ(acc[0], Packed(99, 99, 99));
    EXPECT_EQ(acc[1], Packed(700, 300, 1000));

    uint32_t p[2] = {201u << 16 | 200u << 8, 0};
    CRGBColorMix::ScaleRGB(p, 1, 0.5f);
    EXPECT_EQ(p[0], 101u << 16 | 100u << 8);

    uint32_t a[2] = {0x00FFFFFF, 16u << 16 | 32u << 8 | 48u};
    uint32_t b[2] = {0x00808080, 32u << 16 | 32u << 8 | 32u};
    // The count of 1 restricts this call to the first pair; the second pair is kept for
    // SubtractRGB, where red gives 16 - 32, clamped to 0, green 0, and blue 48 - 32 = 16.
    CRGBColorMix::SubtractInvertedRGB(a, b, 1);
    EXPECT_EQ(a[0], 0x00808080u);
    CRGBColorMix::SubtractRGB(a + 1, b + 1, 1);
    EXPECT_EQ(a[1], 16u);

    uint32_t untouched[1] = {7};
    // A negative count must be treated as empty, not turned into a huge unsigned one.
    CRGBColorMix::FillPixels(untouched, -3, 0);
    CRGBColorMix::InvertWords(untouched, -1);
    EXPECT_EQ(untouched[0], 7u);
}

TEST(MixKernelExamples, BlendDivisionIsExactForEveryWeight)
{
    // Every sample weight against every pair of field values at the ends and middle.
    uint32_t table[256];
    // Weights 0 and 255 are left out because they copy whole words and involve no division.
    for (uint32_t s = 1; s < 255; ++s) {
        for (uint32_t t : {0u, 1u, 127u, 128u, 254u, 255u}) {
            for (uint32_t d : {0u, 1u, 128u, 200u, 255u}) {
                // Only this entry of the table is set for the current weight, so the kernel must
                // look up no other.
                table[s] = Packed(t, t, t);
                uint8_t sample = uint8_t(s);
                uint32_t acc = Packed(d, d, d);
                CRGBColorMix::BlendFromTable(&acc, &sample, 1, table);
                // Integer division rounds down, with numerators up to 255 * 255 = 65025. A faster
                // substitute for the division in the kernel has to give the same result, since one
                // step of difference fails the test.
                uint32_t want = (s * t + (255 - s) * d) / 255;
                ASSERT_EQ(acc, Packed(want, want, want)) << s << " " << t << " " << d;
            }
        }
    }
}

} // namespace
