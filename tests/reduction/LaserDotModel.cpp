// The laser-spot model: band boundaries, its invariants, mirror symmetry, the
// 5 x 5 classification, and the tone response of a screen cell.
#include "reduction/Calibrate.h"
#include "reduction/LaserDotModel.h"
#include "support/LaserSpotReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265359;

// The band bounds and the next value above each.
std::vector<double> BoundaryRadii()
{
    std::vector<double> out;
    for (double b : {0.5, 0.7071067811865476, 1.0, 1.118033988749895, 1.4142135623730951, 1.5}) {
        out.push_back(b);
        out.push_back(std::nextafter(b, 10.0));
    }
    for (double r : {1.6, 1.8027756377319946, 2.0, std::nextafter(2.0, 0.0), 2.1, 2.3, 2.5})
        out.push_back(r);
    return out;
}

// Coverage of the centre of a 3 x 3 pattern (bit 8 - (3 (dy + 1) + dx + 1) is
// the pixel at (dx, dy)), evaluated on a 5 x 5 grid so no wrap touches it.
double Coverage3(double r, double weight, unsigned bits, bool positive = true)
{
    CLaserDotModel m;
    m.SetLaserDot(r, weight, positive);
    EXPECT_TRUE(m.SetGrid(5, 5, nullptr));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            m.SetPixel(2 + dx, 2 + dy, (bits >> (8 - (3 * (dy + 1) + dx + 1))) & 1);
    return m.PixelCoverage(2, 2);
}

double Coverage25(double r, double weight, unsigned pattern)
{
    CLaserDotModel m;
    m.SetLaserDot(r, weight, true);
    EXPECT_TRUE(m.SetGrid(5, 5, nullptr));
    m.SetPattern(pattern);
    return m.PixelCoverage(2, 2);
}

unsigned Mirror3(unsigned b)
{
    unsigned out = 0;
    for (int row = 0; row < 3; ++row) {
        unsigned v = (b >> (6 - 3 * row)) & 7;
        v = ((v & 1) << 2) | (v & 2) | (v >> 2);
        out |= v << (6 - 3 * row);
    }
    return out;
}
unsigned Flip3(unsigned b) { return ((b & 7) << 6) | (b & 0x38) | (b >> 6); }

unsigned Mirror25(unsigned p)
{
    unsigned out = 0;
    for (int row = 0; row < 5; ++row)
        for (int c = 0; c < 5; ++c)
            if (p & (1u << (20 - 5 * row + c)))
                out |= 1u << (20 - 5 * row + 4 - c);
    return out;
}
unsigned Flip25(unsigned p)
{
    unsigned out = 0;
    for (int row = 0; row < 5; ++row)
        out |= ((p >> (20 - 5 * row)) & 0x1F) << (5 * row);
    return out;
}

} // namespace

TEST(LaserDotModel, ReachChangesAboveOnePointFive)
{
    CLaserDotModel m;
    m.SetLaserDot(1.5, 1, true);
    EXPECT_EQ(m.Reach(), 1);
    m.SetLaserDot(std::nextafter(1.5, 2.0), 1, true);
    EXPECT_EQ(m.Reach(), 2);
    m.SetLaserDot(3.0, 1, true);
    EXPECT_EQ(m.Radius(), 2.5);
}

TEST(LaserDotModel, SmallSpotClosedForms)
{
    // r = 0.5: an isolated exposed pixel covers w pi / 4; one inside a run of
    // three covers 1 (two half stripes, no spot).
    for (double w : {1.0, 0.6})
        EXPECT_NEAR(Coverage3(0.5, w, 0x010), w * kPi / 4, 1e-12) << w;
    EXPECT_DOUBLE_EQ(Coverage3(0.5, 0.6, 0x038), 1.0);
    // Weight 0 (full exposure): only stripes count.
    EXPECT_EQ(Coverage3(0.5, 0.0, 0x010), 0.0);
    EXPECT_EQ(Coverage3(2.0, 0.0, 0x010), 0.0);
}

TEST(LaserDotModel, InvariantsAtEveryBandBoundary)
{
    for (double r : BoundaryRadii()) {
        const std::string at = "r = " + std::to_string(r);
        if (r <= 1.5) {
            for (unsigned b = 0; b < 512; ++b) {
                // An unexposed pixel with no exposed neighbour covers nothing.
                if (b == 0) {
                    EXPECT_EQ(Coverage3(r, 0.7, b), 0.0) << at;
                }
                // With weight 1 an exposed pixel covers all of itself above 1/sqrt 2.
                if ((b & 0x10) && r > 0.7071067811865476) {
                    ASSERT_NEAR(Coverage3(r, 1.0, b), 1.0, 1e-12) << at << " pattern " << b;
                }
                const double c = Coverage3(r, 0.8, b);
                ASSERT_TRUE(c >= 0.0 && c <= 1.0) << at;
            }
        } else {
            EXPECT_EQ(Coverage25(r, 0.7, 0), 0.0) << at;
            std::mt19937 rng(uint32_t(r * 1000));
            for (int i = 0; i < 3000; ++i) {
                const unsigned p = (rng() & 0x1FFFFFF) | 0x1000;
                ASSERT_DOUBLE_EQ(Coverage25(r, 1.0, p), 1.0) << at << " pattern " << p;
            }
        }
    }
}

TEST(LaserDotModel, CoverageIsMirrorSymmetricInEveryBand)
{
    for (double r : BoundaryRadii()) {
        const std::string at = "r = " + std::to_string(r);
        if (r <= 1.5) {
            for (unsigned b = 0; b < 512; ++b) {
                const double c = Coverage3(r, 0.8, b);
                ASSERT_NEAR(Coverage3(r, 0.8, Mirror3(b)), c, 1e-12) << at << " left-right, pattern " << b;
                ASSERT_NEAR(Coverage3(r, 0.8, Flip3(b)), c, 1e-12) << at << " top-bottom, pattern " << b;
            }
        } else {
            std::mt19937 rng(uint32_t(r * 977));
            for (int i = 0; i < 4000; ++i) {
                // Sparse and dense neighbourhoods both.
                unsigned p = rng() & 0x1FFFFFF;
                if (i & 1)
                    p &= rng();
                const double c = Coverage25(r, 0.8, p);
                ASSERT_NEAR(Coverage25(r, 0.8, Mirror25(p)), c, 1e-12) << at << " left-right, pattern " << p;
                ASSERT_NEAR(Coverage25(r, 0.8, Flip25(p)), c, 1e-12) << at << " top-bottom, pattern " << p;
            }
        }
    }
}

TEST(LaserDotModel, ThreeByThreeCoveragesFollowTheBandRules)
{
    // Each neighbourhood's value worked out from the band's rules and terms
    // (support/LaserSpotReference.h), for two spot weights.
    for (auto const& c : laserref::Cases3())
        for (double w : {0.6, 0.35}) {
            const laserref::Terms t = laserref::TermsFor(c.r);
            double B = 0, T = 0;
            c.terms(t, B, T);
            const double want = laserref::Combine(w, B, T);
            ASSERT_TRUE(want > 0 && want < 1) << c.rule << ": a clamped value would hide the terms";
            EXPECT_NEAR(Coverage3(c.r, w, laserref::Pattern3(c.rows)), want, 1e-12)
                << c.rule << " (r " << c.r << ", " << c.rows << ", weight " << w << ")";
        }
}

TEST(LaserDotModel, FiveByFiveEqualsPointSamplingOfTheSpots)
{
    // Above r = 1.5 the classification decides whole pixels and quadrants and
    // samples the rest; the result is that of sampling every point, at every
    // threshold radius of the rules and between them.
    const double radii[] = {std::nextafter(1.5, 2.0), 1.55, 1.5811388300841898, 1.6, 1.8027756377319946, 1.9,
                            std::nextafter(2.0, 0.0), 2.0, 2.0615528128088303, 2.1213203435596424, 2.2,
                            2.23606797749979, 2.4, 2.5};
    std::mt19937 rng(11);
    for (double r : radii)
        for (int i = 0; i < 300; ++i) {
            unsigned p = rng() & 0x1FFFFFF;
            if (i % 3 == 1)
                p &= rng();
            else if (i % 3 == 2)
                p &= rng() & rng();
            p &= ~0x1100011u; // the corners take no part
            CLaserDotModel m;
            m.SetLaserDot(r, 0.7, true);
            ASSERT_TRUE(m.SetGrid(5, 5, nullptr));
            m.SetPattern(p);
            const double spot = m.Coverage5x5(2, 2);
            double wantSpot = 0, wantStripe = 0;
            laserref::Sample5x5(p, r, wantSpot, wantStripe);
            ASSERT_EQ(spot, wantSpot) << "r " << r << " pattern " << std::hex << p;
            ASSERT_EQ(m.LastStripeTerm(), wantStripe) << "r " << r << " pattern " << std::hex << p;
        }
}

TEST(LaserDotModel, FiveByFiveClassification)
{
    for (double r : {1.6, 2.0, 2.4}) {
        CLaserDotModel m;
        m.SetLaserDot(r, 0.7, true);
        ASSERT_TRUE(m.SetGrid(5, 5, nullptr));
        // Only the pixel itself: four full quadrants of spot.
        m.SetPattern(0x1000);
        EXPECT_DOUBLE_EQ(m.Coverage5x5(2, 2), 1.0);
        EXPECT_EQ(m.LastStripeTerm(), 0.0);
        // Left and right pairs through the pixel: all stripe, whatever the weight.
        m.SetPattern(0x3800);
        EXPECT_EQ(m.Coverage5x5(2, 2), 0.0);
        EXPECT_EQ(m.LastStripeTerm(), 1.0);
        m.SetPattern(0);
        EXPECT_EQ(m.Coverage5x5(2, 2), 0.0);
        EXPECT_EQ(m.LastStripeTerm(), 0.0);
    }
    // Weight exactly 1: the lone pixel is taken as stripe.
    CLaserDotModel one;
    one.SetLaserDot(2.0, 1.0, true);
    ASSERT_TRUE(one.SetGrid(5, 5, nullptr));
    one.SetPattern(0x1000);
    EXPECT_EQ(one.Coverage5x5(2, 2), 0.0);
    EXPECT_EQ(one.LastStripeTerm(), 1.0);
}

TEST(LaserDotModel, SenseGridWrapAndPatternLifetime)
{
    // Negative sense stores the complement and evaluates the complemented pattern.
    CLaserDotModel neg;
    neg.SetLaserDot(2.0, 0.7, false);
    ASSERT_TRUE(neg.SetGrid(5, 5, nullptr));
    neg.SetPattern(0);
    EXPECT_DOUBLE_EQ(neg.PixelCoverage(2, 2), Coverage25(2.0, 0.7, 0x1FFFFFF));
    uint8_t grid[9];
    std::memset(grid, 7, sizeof grid);
    CLaserDotModel m;
    m.SetLaserDot(1.2, 0.7, false);
    ASSERT_TRUE(m.SetGrid(3, 3, grid));
    for (uint8_t g : grid)
        EXPECT_EQ(g, 0) << "a caller's grid is cleared";
    m.SetPixel(1, 1, 1);
    EXPECT_EQ(grid[4], 0);
    m.SetPixel(0, 0, 0);
    EXPECT_EQ(grid[0], 1);

    // Reading at x = -1 wraps to the other edge; the cache takes the wrapped pixel.
    CLaserDotModel w;
    w.SetLaserDot(0.9, 0.8, true);
    ASSERT_TRUE(w.SetGrid(4, 4, nullptr));
    w.SetPixel(3, 1, 1);
    const double c = w.PixelCoverage(-1, 1);
    EXPECT_GT(c, 0.0);
    EXPECT_EQ(w.CachedCoverage(3, 1), c);
    EXPECT_EQ(w.CachedCoverage(-1, 1), c);

    // Above 1.5 a pattern serves one evaluation; the next reads the grid.
    CLaserDotModel p;
    p.SetLaserDot(2.0, 0.7, true);
    ASSERT_TRUE(p.SetGrid(5, 5, nullptr));
    p.SetPattern(0x1000);
    EXPECT_DOUBLE_EQ(p.PixelCoverage(2, 2), 0.7);
    EXPECT_EQ(p.PixelCoverage(2, 2), 0.0);

    EXPECT_FALSE(p.SetGrid(0, 5, nullptr));
    EXPECT_FALSE(p.SetGrid(5, -1, nullptr));
}

// ---- Tone response of a screen cell -----------------------------------------

namespace {

struct Order {
    std::vector<uint16_t> x, y;
};

Order RowOrder(int w, int h)
{
    Order o;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            o.x.push_back(uint16_t(x));
            o.y.push_back(uint16_t(y));
        }
    return o;
}

} // namespace

TEST(Calibrate, FirstPixelOfASmallSpot)
{
    CLaserDotModel model;
    model.SetLaserDot(0.5, 1.0, true);
    const Order o = RowOrder(3, 3);
    CCalibrate cal;
    ASSERT_TRUE(cal.Calibrate(&model, 3, 3, o.x.data(), o.y.data(), true));
    ASSERT_EQ(cal.CalibrationSize(), 9);
    EXPECT_FLOAT_EQ(cal.CalibrationCurve()[0], 0.0f);
    EXPECT_FLOAT_EQ(cal.CalibrationCurve()[1], 0.087f);
}

TEST(Calibrate, CurveShapeInBothSenses)
{
    for (double r : {0.8, 1.3, 2.0})
        for (bool positive : {true, false}) {
            CLaserDotModel model;
            model.SetLaserDot(r, 1.0, positive);
            const Order o = RowOrder(8, 8);
            CCalibrate cal;
            ASSERT_TRUE(cal.Calibrate(&model, 8, 8, o.x.data(), o.y.data(), positive));
            float const* c = cal.CalibrationCurve();
            if (positive) {
                EXPECT_EQ(c[0], 0.0f);
                EXPECT_NEAR(c[64], 1.0f, 1e-6) << "all pixels on cover the cell, r " << r;
            } else {
                EXPECT_EQ(c[64], 1.0f);
            }
            for (int k = 0; k <= 64; ++k) {
                const double milli = double(c[k]) * 1000.0;
                EXPECT_NEAR(milli, std::round(milli), 1e-3) << k;
            }
            for (int k = 1; k <= 64 && positive; ++k)
                EXPECT_GE(c[k], c[k - 1]) << "more pixels never cover less, k " << k;
        }
}

TEST(Calibrate, RefusesBadCellsAndRecalibrates)
{
    CLaserDotModel model;
    model.SetLaserDot(1.0, 0.9, true);
    const Order o = RowOrder(4, 4);
    CCalibrate cal;
    EXPECT_FALSE(cal.Calibrate(&model, 0, 4, o.x.data(), o.y.data(), true));
    std::vector<uint16_t> bad = o.x;
    bad[3] = 4;
    EXPECT_FALSE(cal.Calibrate(&model, 4, 4, bad.data(), o.y.data(), true));
    ASSERT_TRUE(cal.Calibrate(&model, 4, 4, o.x.data(), o.y.data(), true));
    CLaserDotModel again;
    again.SetLaserDot(1.0, 0.9, true);
    ASSERT_TRUE(cal.Calibrate(&again, 4, 4, o.x.data(), o.y.data(), true));
    EXPECT_EQ(cal.CalibrationSize(), 16);

    // A cell narrower than the model's reach still sums every pixel once.
    CLaserDotModel small;
    small.SetLaserDot(2.0, 1.0, true);
    const Order tiny = RowOrder(2, 2);
    ASSERT_TRUE(cal.Calibrate(&small, 2, 2, tiny.x.data(), tiny.y.data(), true));
    EXPECT_NEAR(cal.CalibrationCurve()[4], 1.0f, 1e-6);
}
