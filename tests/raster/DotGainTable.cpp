// Dot-gain neighbourhood tables built from the laser-spot model.
#include "raster/DotGainTable.h"

#include "foundation/Memory.h"
#include "reduction/LaserDotModel.h"
#include "support/LaserSpotReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

// The 21-bit index of a 25-bit window without its corners.
unsigned Compact(unsigned e) { return ((e & 0xE00000) >> 3) | ((e & 0xFFFE0) >> 2) | ((e & 0xE) >> 1); }

} // namespace

// Build turns its first argument into a spot radius of 0.5 + 0.5 x value, and a radius up to and
// including 1.5 is served by the 3 x 3 table alone. 2.0f lands exactly on that limit, so a strict
// comparison would fail here.
TEST(DotGainTable, WindowSizeFollowsTheSpotRadius)
{
    CDotGainTable t;
    EXPECT_EQ(t.ColorIndex(), -1);
    EXPECT_EQ(t.WindowRadius(), 0);
    ASSERT_TRUE(t.Build(2.0f, 0.0f, true, false)); // radius exactly 1.5
    EXPECT_EQ(t.WindowRadius(), 1);
    EXPECT_EQ(t.table5x5, nullptr);
    // The next float above 2.0f moves the radius just past 1.5, the smallest change that must
    // bring in the 5 x 5 table.
    ASSERT_TRUE(t.Build(std::nextafter(2.0f, 3.0f), 0.0f, true, false));
    EXPECT_EQ(t.WindowRadius(), 2);
    EXPECT_NE(t.table5x5, nullptr);
    // A later 3 x 3 build keeps the 5 x 5 block for reuse.
    ASSERT_TRUE(t.Build(0.5f, 0.0f, true, false));
    EXPECT_EQ(t.WindowRadius(), 1);
    EXPECT_NE(t.table5x5, nullptr);
}

TEST(DotGainTable, ThreeByThreeValuesPairsAndSymmetry)
{
    // These values give radii from 0.5 to 1.5, so all of them stay within the 3 x 3 window.
    for (float laserDot : {0.0f, 0.12837917f, 0.6f, 1.2f, 2.0f})
        for (bool sense : {true, false}) {
            CDotGainTable pos, neg;
            ASSERT_TRUE(pos.Build(laserDot, 0.25f, sense, false));
            ASSERT_TRUE(neg.Build(laserDot, 0.25f, sense, true));
            for (unsigned f = 0; f < 512; ++f) {
                const uint8_t v = pos.table3x3[f];
                ASSERT_EQ(pos.table3x3[CDotGainTable::FlipRows3(f)], v) << f;
                ASSERT_EQ(pos.table3x3[CDotGainTable::MirrorRows3(f)], v) << f;
                // The mask keeps the complement within nine bits. For f = 0 the negative table's
                // entry 511 must be 255 minus the positive table's entry 0.
                ASSERT_EQ(neg.table3x3[~f & 511], 255 - v) << "negative at the complement, " << f;
            }
            for (unsigned j = 0; j < 4096; ++j) {
                // j holds three rows of four pixels, top row in bits 11-8. The left window drops
                // the last column and the right window drops the first: j = 0x800 gives l = 0x100
                // and r = 0.
                const unsigned l = (((j >> 9) & 7) << 6) | (((j >> 5) & 7) << 3) | ((j >> 1) & 7);
                const unsigned r = (((j >> 8) & 7) << 6) | (((j >> 4) & 7) << 3) | (j & 7);
                ASSERT_EQ(pos.pair[j][0], pos.table3x3[l]);
                ASSERT_EQ(pos.pair[j][1], pos.table3x3[r]);
                // Two entries can add up to 510, so the sum does not fit a byte.
                ASSERT_EQ(pos.pairSum[j], pos.table3x3[l] + pos.table3x3[r]);
            }
        }
    // An empty neighbourhood is unexposed paper, a full one is covered.
    CDotGainTable t;
    ASSERT_TRUE(t.Build(0.5f, 0.0f, true, false));
    EXPECT_EQ(t.table3x3[0], 0);
    EXPECT_EQ(t.table3x3[511], 255);
    // The centre value is the model's coverage of the centre pixel.
    CLaserDotModel m;
    // This is the radius Build derives from 0.5f, namely 0.75, with the weight 1 - 0 for an
    // exposure of zero.
    m.SetLaserDot(0.5 + 0.5 * 0.5, 1.0, true);
    ASSERT_TRUE(m.SetGrid(3, 3, nullptr));
    m.SetPixel(1, 1, 1);
    // Index 0x010 has only the centre bit set. Full coverage would give 256, hence the limit of
    // 255.
    EXPECT_EQ(t.table3x3[0x010], std::min(255, int(256 * m.PixelCoverage(1, 1))));
}

TEST(DotGainTable, FiveByFiveTableMatchesTheModel)
{
    CDotGainTable t;
    ASSERT_TRUE(t.Build(3.0f, 0.3f, true, false)); // radius 2
    ASSERT_EQ(t.WindowRadius(), 2);
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed samples the 2097152 entries, so a failing index comes up again on the next
        // run.
        const unsigned f = rng() & 0x1FFFFF;
        const uint8_t v = t.table5x5[f];
        ASSERT_EQ(t.table5x5[CDotGainTable::FlipRows5(f)], v) << f;
        ASSERT_EQ(t.table5x5[CDotGainTable::MirrorRows5(f)], v) << f;
    }
    // Windows are given in 25-bit form with the corner bits clear: empty, centre only, centre with
    // its left and right neighbours, all 21 pixels, and a mixed pattern.
    for (unsigned e : {0u, 0x1000u, 0x3800u, 0x0EFFFEEu, 0x0A5A5A4u}) {
        CLaserDotModel m;
        // The weight starts from the float 0.3f, as Build receives it. A plain 0.3 differs
        // slightly and could tip a truncated byte.
        m.SetLaserDot(2.0, 1.0 - double(0.3f), true);
        ASSERT_TRUE(m.SetGrid(5, 5, nullptr));
        m.SetPattern(e);
        const int want = std::clamp(int(256 * m.PixelCoverage(2, 2)), 0, 255);
        // Compact drops the corners to get the index: the centre, 0x1000, becomes 0x400.
        EXPECT_EQ(t.table5x5[Compact(e)], want) << std::hex << e;
    }
}

TEST(DotGainTable, EntriesAreTheWorkedOutCoverages)
{
    // Table bytes against coverages worked out without the model's code
    // (support/LaserSpotReference.h): 256 x coverage, truncated.
    const float exposure = 0.4f;
    const double weight = 1.0 - double(exposure);
    // Truncates rather than rounds, then clamps: 0.5 gives 128, and 1.0 gives 256, stored as 255.
    auto byte = [](double coverage) { return std::clamp(int(256.0 * coverage), 0, 255); };
    // 3 x 3: the chosen neighbourhoods of every radius band.
    for (auto const& c : laserref::Cases3()) {
        const float laserDot = float(2 * c.r - 1);
        // The radius is worked out again from the rounded float, so the reference uses the same
        // value as the table.
        const double r = 0.5 + 0.5 * double(laserDot);
        double B = 0, T = 0;
        c.terms(laserref::TermsFor(r), B, T);
        CDotGainTable t;
        ASSERT_TRUE(t.Build(laserDot, exposure, true, false));
        EXPECT_EQ(t.table3x3[laserref::Pattern3(c.rows)], byte(laserref::Combine(weight, B, T)))
            << c.rule << " (" << c.rows << ")";
    }
    // 5 x 5: sampled coverages of windows across the index.
    for (float laserDot : {3.0f, 4.0f}) { // radius 2 and 2.5
        const double r = 0.5 + 0.5 * double(laserDot);
        CDotGainTable t;
        ASSERT_TRUE(t.Build(laserDot, exposure, true, false));
        std::mt19937 rng(9);
        for (int i = 0; i < 3000; ++i) {
            // Odd rounds combine two draws with AND, leaving about a quarter of the bits set, so
            // sparse windows are tested as well as half-full ones.
            unsigned f = rng() & 0x1FFFFF;
            if (i & 1)
                f &= rng();
            // Index bits 0-2, 3-17 and 18-20 are window bits 1-3, 5-19 and 21-23.
            const unsigned e = ((f & 0x7) << 1) | (((f >> 3) & 0x7FFF) << 5) | (((f >> 18) & 0x7) << 21);
            double spot = 0, stripe = 0;
            laserref::Sample5x5(e, r, spot, stripe);
            ASSERT_EQ(t.table5x5[f], byte(laserref::Combine(weight, spot, stripe))) << "radius " << r << " index " << f;
        }
    }
}

TEST(DotGainTable, IndexTransformsAreInvolutions)
{
    // Applying a transform twice would also succeed if it did nothing, so the single-bit cases
    // below pin down where pixels go.
    for (unsigned f = 0; f < 512; ++f) {
        EXPECT_EQ(CDotGainTable::FlipRows3(CDotGainTable::FlipRows3(f)), f);
        EXPECT_EQ(CDotGainTable::MirrorRows3(CDotGainTable::MirrorRows3(f)), f);
    }
    // Top-left of the top row (index bit 20) goes to the bottom row's left pixel (bit 2)
    // when flipped, and to the top row's right pixel (bit 18) when mirrored.
    EXPECT_EQ(CDotGainTable::FlipRows5(1u << 20), 1u << 2);
    EXPECT_EQ(CDotGainTable::MirrorRows5(1u << 20), 1u << 18);
    // Bit 17 starts the second row, which is five pixels wide, so its mirror image is four bits
    // lower. The top row is only three wide.
    EXPECT_EQ(CDotGainTable::MirrorRows5(1u << 17), 1u << 13);
    std::mt19937 rng(5);
    for (int i = 0; i < 1000; ++i) {
        const unsigned f = rng() & 0x1FFFFF;
        EXPECT_EQ(CDotGainTable::FlipRows5(CDotGainTable::FlipRows5(f)), f);
        EXPECT_EQ(CDotGainTable::MirrorRows5(CDotGainTable::MirrorRows5(f)), f);
    }
}

TEST(DotGainTable, FailedFiveByFiveBuildKeepsTheTable)
{
    CDotGainTable t;
    ASSERT_TRUE(t.Build(1.0f, 0.0f, true, false));
    const uint8_t centre = t.table3x3[0x010];
    // The next Build needs the 5 x 5 block for the first time (radius 2), so its allocation is the
    // one made to fail.
    InjectAllocationFailure(0, 1);
    EXPECT_FALSE(t.Build(3.0f, 0.0f, true, false));
    InjectAllocationFailure(0, 0);
    EXPECT_EQ(t.WindowRadius(), 1);
    // The refused build must leave the radius, the pointer and the 3 x 3 bytes agreeing with each
    // other, so that the earlier table stays usable.
    EXPECT_EQ(t.table5x5, nullptr);
    EXPECT_EQ(t.table3x3[0x010], centre);
}

TEST(DotGainTable, SettingsThatAreNoNumbersAreRefused)
{
    CDotGainTable t;
    EXPECT_FALSE(t.Build(std::nanf(""), 0.0f, true, false));
    EXPECT_FALSE(t.Build(0.5f, std::numeric_limits<float>::infinity(), true, false));
    EXPECT_EQ(t.WindowRadius(), 0);
    CLaserDotModel m;
    // The model itself takes the NaN without refusing it, but its coverage must still be a number
    // from 0 to 1. A NaN result fails both comparisons.
    m.SetLaserDot(std::nan(""), 1.0, true);
    ASSERT_TRUE(m.SetGrid(3, 3, nullptr));
    m.SetPixel(1, 1, 1);
    const double c = m.PixelCoverage(1, 1);
    EXPECT_TRUE(c >= 0.0 && c <= 1.0) << c;
}
