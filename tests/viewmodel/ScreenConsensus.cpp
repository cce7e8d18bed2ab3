// The consensus over hand-made estimate tables and the size-skipping rule,
// without any transform.
#include "viewmodel/RoamManager.h"

#include "viewmodel/ScreenFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "qv_test_paths.h"

namespace {

using namespace qvtest;

// A 2400 dpi page whose resolution the statistics read; the table is
// written by hand.
struct STable {
    SScreenView v{{Flat(0)}, 64, 64, 2400};
    SScreenResult results[kScreenResults];

    STable()
    {
        EXPECT_TRUE(v.Open());
        Reset();
    }
    void Reset()
    {
        for (int r = 0; r < kScreenMaxSize; ++r)
            for (int j = 0; j < kScreenResults; ++j)
                v.roam.ScreenEstimateRow(r)[j] = SScreenEstimate{};
        v.roam.PrepareScreenResults(results);
    }
    // Row r, entry 0: a valid estimate of a square large enough for the size check.
    SScreenEstimate& Put(int r, float ruling, float angle, float quality)
    {
        SScreenEstimate& e = v.roam.ScreenEstimateRow(r)[0];
        e.colorName = results[0].colorName;
        e.valid = 1;
        e.measure = 1;
        e.screen = 1;
        e.ruling = ruling;
        e.angle = angle;
        e.quality = quality;
        e.transformWidth = e.transformHeight = 200;
        e.peakColumn = 9;
        e.peakRow = 9;
        e.lowRuling = ruling - 1.0f;
        e.highRuling = ruling + 1.0f;
        e.lowAngle = angle - 0.5f;
        e.highAngle = angle + 0.5f;
        return e;
    }
    SScreenEstimate const& At(int r) { return v.roam.ScreenEstimateRow(r)[0]; }
};

// ---- Survivors ---------------------------------------------------------------------------

struct SSurvivorCase {
    int survivors;
    bool result;
    bool skips;
};

class Survivors : public testing::TestWithParam<SSurvivorCase> {};

TEST_P(Survivors, FifteenGiveNothingSixteenAResultThirtyTwoACheckpoint)
{
    SSurvivorCase const c = GetParam();
    STable t;
    ASSERT_NE(t.results[0].colorName, nullptr);
    int const largest = 100;
    // Invalid rows, zero and huge rulings in between never count.
    for (int i = 0; i < c.survivors; ++i)
        t.Put(i * 2, 152.73f, 45.0f, 0.9f + 0.002f * float(i));
    t.Put(1, 0.0f, 45.0f, 0.99f);
    t.Put(3, 1000.0f, 45.0f, 0.99f);
    t.Put(5, 152.73f, 45.0f, 0.99f).valid = 0;
    SScreenEstimate& top = t.Put(largest - 1, 152.73f, 45.0f, 0.2f);
    (void)top;
    int const counted = c.survivors + 1; // row 99 is valid too
    for (int r = largest; r < kScreenMaxSize; ++r)
        t.v.roam.ScreenEstimateRow(r)[0].measure = 1;

    t.v.roam.ScreenStatistics(largest, t.results);

    EXPECT_EQ(t.results[0].ruling != 0.0f, c.result) << counted;
    EXPECT_EQ(t.At(largest - 1).final != 0, c.result);
    if (c.result) {
        EXPECT_FLOAT_EQ(t.results[0].ruling, 152.73f);
        EXPECT_FLOAT_EQ(t.results[0].angle, 45.0f);
        EXPECT_FLOAT_EQ(t.At(largest - 1).finalRuling, 152.73f);
    }
    int checkpoints = 0, cleared = 0;
    for (int r = largest; r < kScreenMaxSize; ++r) {
        checkpoints += t.At(r).checkpoint;
        cleared += t.At(r).measure == 0 ? 1 : 0;
    }
    if (!c.skips) {
        EXPECT_EQ(checkpoints, 0);
        return;
    }
    // The box of the winner narrowed by every good estimate, skipped as the
    // rule counts it.
    int const skip = t.v.roam.CountSizesToSkip(&t.At(largest - 1), 152.73f - 1.0f, 152.73f + 1.0f, 44.5f, 45.5f);
    EXPECT_EQ(checkpoints, 1);
    EXPECT_EQ(t.At(largest + skip).checkpoint, 1);
    for (int r = largest; r < largest + skip; ++r)
        EXPECT_EQ(t.At(r).measure, 0) << r;
    EXPECT_NE(t.At(largest + skip).measure, 0);
}

// Counted survivors are survivors + 1 (the largest row).
INSTANTIATE_TEST_SUITE_P(Counts, Survivors,
                         testing::Values(SSurvivorCase{14, false, false}, SSurvivorCase{15, true, false},
                                         SSurvivorCase{30, true, false}, SSurvivorCase{31, true, true}));

TEST(Survivors, NoSkippingWhenTheLargestSizeHasNoEstimate)
{
    STable t;
    for (int i = 0; i < 40; ++i)
        t.Put(i, 152.73f, 45.0f, 0.5f + 0.01f * float(i));
    t.v.roam.ScreenStatistics(60, t.results); // row 59 is not valid
    EXPECT_FLOAT_EQ(t.results[0].ruling, 152.73f);
    for (int r = 60; r < kScreenMaxSize; ++r)
        ASSERT_EQ(t.At(r).checkpoint, 0) << r;
}

TEST(Survivors, TooFewPeriodsAcrossTheSquareDoNotCount)
{
    STable t;
    // 3 x 2400 / 150 = 48: squares of side 47 are too small.
    for (int i = 0; i < 16; ++i)
        t.Put(i, 150.0f, 45.0f, 0.5f).transformWidth = i == 0 ? 47 : 48;
    t.v.roam.ScreenStatistics(16, t.results);
    EXPECT_EQ(t.results[0].ruling, 0.0f);
    t.Put(0, 150.0f, 45.0f, 0.5f).transformHeight = 48;
    t.v.roam.ScreenStatistics(16, t.results);
    EXPECT_FLOAT_EQ(t.results[0].ruling, 150.0f);
}

// ---- The winner and the rejection bounds ----------------------------------------------------

struct SWinnerCase {
    float ruling, angle; // of the best estimate
    float expectRuling, expectAngle;
};

class Winner : public testing::TestWithParam<SWinnerCase> {};

// Rows 0 .. 19 at 100 lpi 45 degrees, of rising quality, one at 110 lpi in
// the better half: the median of the better half is 100 and its largest 110,
// so rulings 89 .. 111 stay; angles stay within 40 .. 50. The best estimate
// wins when it stays inside, else the next best (row 18).
TEST_P(Winner, BoundsAreIncluded)
{
    SWinnerCase const c = GetParam();
    STable t;
    for (int i = 0; i < 20; ++i)
        t.Put(i, i == 15 ? 110.0f : 100.0f, 45.0f, 0.3f + 0.02f * float(i));
    t.Put(18, 101.0f, 46.0f, 0.9f);
    t.Put(19, c.ruling, c.angle, 0.95f);
    t.v.roam.ScreenStatistics(20, t.results);
    EXPECT_FLOAT_EQ(t.results[0].ruling, c.expectRuling);
    EXPECT_FLOAT_EQ(t.results[0].angle, c.expectAngle);
}

INSTANTIATE_TEST_SUITE_P(Cases, Winner,
                         testing::Values(SWinnerCase{89.0f, 45.0f, 89.0f, 45.0f},
                                         SWinnerCase{88.99f, 45.0f, 101.0f, 46.0f},
                                         SWinnerCase{100.0f, 40.0f, 100.0f, 40.0f},
                                         SWinnerCase{100.0f, 39.99f, 101.0f, 46.0f},
                                         SWinnerCase{100.0f, 50.0f, 100.0f, 50.0f},
                                         SWinnerCase{100.0f, 50.01f, 101.0f, 46.0f}));

TEST(Winner, OfEqualBestQualitiesTheLaterWins)
{
    STable t;
    for (int i = 0; i < 20; ++i)
        t.Put(i, 150.0f, 45.0f, 0.3f + 0.01f * float(i));
    // The list ends sorted by angle: 46 comes after 44 whichever row holds it.
    t.Put(3, 151.0f, 46.0f, 0.9f);
    t.Put(12, 150.5f, 44.0f, 0.9f);
    t.v.roam.ScreenStatistics(20, t.results);
    EXPECT_FLOAT_EQ(t.results[0].ruling, 151.0f);
    EXPECT_FLOAT_EQ(t.results[0].angle, 46.0f);
}

// Only an estimate whose spectrum showed a screen wins: a better one that
// showed none still counts in the consensus but does not give the result;
// when none showed one the area holds no screen.
TEST(Winner, OnlyAnEstimateThatShowedAScreenWins)
{
    STable t;
    for (int i = 0; i < 20; ++i)
        t.Put(i, 150.0f, 45.0f, 0.3f + 0.01f * float(i)).screen = 0;
    t.Put(7, 150.4f, 44.5f, 0.6f);
    t.Put(12, 149.8f, 45.5f, 0.95f).screen = 0;
    t.v.roam.ScreenStatistics(20, t.results);
    EXPECT_FLOAT_EQ(t.results[0].ruling, 150.4f);
    EXPECT_FLOAT_EQ(t.results[0].angle, 44.5f);
    EXPECT_EQ(t.At(19).final, 1);

    t.Reset();
    for (int i = 0; i < 40; ++i)
        t.Put(i, 150.0f, 45.0f, 0.3f + 0.01f * float(i)).screen = 0;
    for (int r = 40; r < kScreenMaxSize; ++r)
        t.v.roam.ScreenEstimateRow(r)[0].measure = 1;
    t.v.roam.ScreenStatistics(40, t.results);
    EXPECT_EQ(t.results[0].ruling, 0.0f);
    EXPECT_EQ(t.results[0].angle, 0.0f);
    EXPECT_EQ(t.At(39).final, 0);
    // Nothing is skipped on the strength of estimates that showed no screen.
    for (int r = 40; r < kScreenMaxSize; ++r)
        ASSERT_EQ(t.At(r).measure, 1) << r;
}

// Only squares at least half as wide as the widest that showed a screen
// compete: the even-looking peak of a small square that straddles a patch's
// edge loses to the poorer one of a square four times as wide, while one
// exactly half as wide still wins.
TEST(Winner, OnlySquaresHalfAsWideAsTheWidestCompete)
{
    STable t;
    for (int i = 0; i < 20; ++i)
        t.Put(i + 20, 150.0f, 0.0f, 0.3f + 0.01f * float(i)).transformWidth = 400;
    for (int i = 0; i < 4; ++i)
        t.Put(i, 152.8f, 0.0f, 0.9f).transformWidth = 199;
    t.Put(10, 150.5f, 0.0f, 0.8f).transformWidth = 200;
    t.v.roam.ScreenStatistics(40, t.results);
    EXPECT_FLOAT_EQ(t.results[0].ruling, 150.5f);

    t.Reset();
    for (int i = 0; i < 20; ++i)
        t.Put(i + 20, 150.0f, 0.0f, 0.3f + 0.01f * float(i)).transformWidth = 400;
    for (int i = 0; i < 4; ++i)
        t.Put(i, 152.8f, 0.0f, 0.9f).transformWidth = 199;
    t.v.roam.ScreenStatistics(40, t.results);
    EXPECT_FLOAT_EQ(t.results[0].ruling, 150.0f);
}

// Estimates of no screen that outvote those of one (a thin strip of the ink
// at the squares' edge first) leave the screens to decide alone, when there
// are enough of them for a consensus of their own.
struct SOutvotedCase {
    int screens;
    float expectRuling;
};

class Outvoted : public testing::TestWithParam<SOutvotedCase> {};

TEST_P(Outvoted, TheScreensDecideAlone)
{
    SOutvotedCase const c = GetParam();
    STable t;
    for (int i = 0; i < 24; ++i)
        t.Put(i, 190.0f + 0.1f * float(i), 0.0f, 0.5f + 0.01f * float(i)).screen = 0;
    for (int i = 0; i < c.screens; ++i)
        t.Put(100 + i, 141.4f, 45.0f, 0.2f + 0.01f * float(i));
    t.v.roam.ScreenStatistics(200, t.results);
    EXPECT_FLOAT_EQ(t.results[0].ruling, c.expectRuling);
    EXPECT_FLOAT_EQ(t.results[0].angle, c.expectRuling != 0.0f ? 45.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Counts, Outvoted,
                         testing::Values(SOutvotedCase{16, 141.4f}, SOutvotedCase{15, 0.0f}));

// A poor estimate does not narrow the box the skipping uses, however far off
// its range lies: the sizes skipped are those the good estimates' box gives.
TEST(Survivors, APoorEstimateDoesNotNarrowTheSkipBox)
{
    STable t;
    for (int i = 0; i < 40; ++i) {
        SScreenEstimate& e = t.Put(i + 60, 132.52f, 83.66f, 0.95f + 0.001f * float(i));
        e.lowRuling = 132.3f;
        e.highRuling = 132.7f;
        e.lowAngle = 83.5f;
        e.highAngle = 83.8f;
    }
    SScreenEstimate& poor = t.Put(30, 130.36f, 83.66f, 0.745f);
    poor.lowRuling = 130.0f;
    poor.highRuling = 130.7f;
    for (int r = 100; r < kScreenMaxSize; ++r)
        t.v.roam.ScreenEstimateRow(r)[0].measure = 1;
    t.v.roam.ScreenStatistics(100, t.results);
    EXPECT_FLOAT_EQ(t.results[0].ruling, 132.52f);
    int const skip = t.v.roam.CountSizesToSkip(&t.At(99), 132.3f, 132.7f, 83.5f, 83.8f);
    ASSERT_GT(skip, 0);
    EXPECT_EQ(t.At(100 + skip).checkpoint, 1);
    for (int r = 100; r < 100 + skip; ++r)
        EXPECT_EQ(t.At(r).measure, 0) << r;
}

// With no estimate good enough to narrow the box, the sizes above 128 go in
// strides of an eighth: the next one is that of the stride whose grid puts
// the result nearest a bin, the sizes before it are skipped.
TEST(Survivors, WithoutANarrowBoxTheNextSizeIsTheStridesBestGrid)
{
    STable t;
    int const largest = 200;
    for (int i = 0; i < 40; ++i)
        t.Put(largest - 40 + i, 150.0f, 45.0f, 0.5f + 0.005f * float(i));
    for (int r = largest; r < kScreenMaxSize; ++r)
        t.v.roam.ScreenEstimateRow(r)[0].measure = 1;
    t.v.roam.ScreenStatistics(largest, t.results);
    ASSERT_FLOAT_EQ(t.results[0].ruling, 150.0f);
    // 150 lpi at 45 degrees, 2400 dpi: 150 / 2400 x cos 45 bins a pixel of side.
    double const perSide = 150.0 / 2400.0 * std::cos(M_PI / 4);
    int const first = (largest * 9 + 7) / 8, last = first + first / 8;
    int best = first;
    for (int size = first; size <= last; ++size) {
        double const x = perSide * size, bx = perSide * best;
        if (std::fabs(x - std::round(x)) < std::fabs(bx - std::round(bx)))
            best = size;
    }
    for (int r = largest; r < best - 1; ++r)
        ASSERT_EQ(t.At(r).measure, 0) << "size " << r + 1;
    EXPECT_EQ(t.At(best - 1).measure, 1);
    EXPECT_EQ(t.At(best - 1).checkpoint, 1) << "size " << best;
}

// ---- CountSizesToSkip -----------------------------------------------------------------------

double Round2(double v) { return std::trunc(v * 100.0 + 0.5) * 0.01; }

// The rule searched plainly: every bin of the quadrant at every next size.
int BruteSkip(int n, double res, double minR, double maxR, double minA, double maxA, int const* cost, bool* found)
{
    *found = false;
    if (minR > maxR || minA > maxA || n + 1 > 1024)
        return 0;
    float const lo = float(minR) - 0.01f, hi = float(maxR) + 0.01f, alo = float(minA) - 0.01f,
                ahi = float(maxA) + 0.01f;
    for (int size = n + 1; size <= n + 63; ++size) {
        for (int col = 0; col <= size / 2; ++col)
            for (int row = 0; row <= size / 2; ++row) {
                double fx = col * res / size, fy = row * res / size;
                double r = Round2(std::sqrt(fx * fx + fy * fy));
                double a = Round2(90.0 - std::atan2(fy, fx) * 180.0 / M_PI);
                if (r >= lo && r <= hi && a >= alo && a <= ahi) {
                    *found = true;
                    return size - n - 1;
                }
            }
        if (size + 1 > 1024)
            return size - n;
    }
    if (n + 63 > 1023)
        return 63;
    int best = n + 48;
    for (int size = n + 48; size <= n + 63; ++size)
        if (cost[size] <= cost[best])
            best = size;
    return best - n;
}

struct SSkipCase {
    int n;
    int column, row;
    float minR, maxR, minA, maxA;
    int found; // 1 a bin in reach, 0 none, -1 either
};

class SkipRule : public testing::TestWithParam<SSkipCase> {};

TEST_P(SkipRule, AgreesWithASearchOfEveryBin)
{
    SSkipCase const c = GetParam();
    STable t;
    std::vector<int> cost(1025, 100);
    if (c.n + 63 <= 1024) {
        cost[size_t(c.n + 50)] = 5;
        cost[size_t(c.n + 57)] = 5; // equal costs: the larger size
        cost[size_t(c.n + 40)] = 1; // outside the 16 sizes looked at
    }
    qvscreen::SetScreenTransformCosts(cost.data());
    SScreenEstimate e;
    e.transformWidth = e.transformHeight = c.n;
    e.peakColumn = c.column;
    e.peakRow = c.row;
    bool found = false;
    int const expect = BruteSkip(c.n, 2400.0, c.minR, c.maxR, c.minA, c.maxA, cost.data(), &found);
    EXPECT_EQ(t.v.roam.CountSizesToSkip(&e, c.minR, c.maxR, c.minA, c.maxA), expect);
    if (c.found >= 0) {
        EXPECT_EQ(found, c.found != 0);
    }
    if (c.found == 0 && c.n + 63 <= 1023 && c.minR <= c.maxR) {
        EXPECT_EQ(expect, 57);
    }
    qvscreen::SetScreenTransformCosts(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipRule,
    testing::Values(SSkipCase{200, 9, 9, 150.0f, 155.0f, 40.0f, 50.0f, 1},     // the next size
                    SSkipCase{200, 9, 9, 152.5f, 152.6f, 44.9f, 45.1f, -1},
                    SSkipCase{200, 9, 9, 152.0f, 152.05f, 44.0f, 44.6f, -1},   // narrow
                    SSkipCase{300, 13, 5, 112.0f, 112.2f, 68.0f, 68.5f, -1},
                    SSkipCase{200, 9, 9, 151.234f, 151.234f, 44.3f, 44.3f, 0}, // none: the cheapest
                    SSkipCase{1000, 62, 62, 211.0f, 211.01f, 44.95f, 45.0f, -1}, // runs into 1024
                    SSkipCase{1000, 62, 62, 211.0f, 211.0f, 44.0f, 44.0f, 0},
                    SSkipCase{200, 9, 9, 155.0f, 150.0f, 40.0f, 50.0f, 0},     // empty box
                    SSkipCase{1023, 46, 46, 150.0f, 155.0f, 40.0f, 50.0f, 1},
                    SSkipCase{1024, 46, 46, 150.0f, 155.0f, 40.0f, 50.0f, 0}));

} // namespace

// ---- The transform cost table ---------------------------------------------------------------

namespace {

std::string ReadText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CostTable, TheShippedTableHoldsEverySize)
{
    std::vector<int> table(1025, -1);
    std::string const text = ReadText(std::string(QV_SOURCE_DIR) + "/resources/Data/TransformCost.txt");
    ASSERT_TRUE(qvscreen::ParseTransformCosts(text.c_str(), table.data()));
    for (int n = 1; n <= 1024; ++n)
        ASSERT_GE(table[size_t(n)], 0) << n;
    // Large prime factors cost more than the power of two beside them.
    EXPECT_GT(table[691], table[1024]);
    EXPECT_GT(table[1019], table[1024]);
}

TEST(CostTable, AMissingSizeOrABadLineIsRefused)
{
    std::string full = "# comment\n";
    for (int n = 0; n <= 1024; ++n)
        full += std::to_string(n) + " " + std::to_string(n * 3) + "\r\n";
    std::vector<int> table(1025, -1);
    ASSERT_TRUE(qvscreen::ParseTransformCosts(full.c_str(), table.data()));
    EXPECT_EQ(table[1000], 3000);
    std::string missing = full;
    missing.erase(missing.find("\n517 ") + 1, std::string("517 1551\r\n").size());
    EXPECT_FALSE(qvscreen::ParseTransformCosts(missing.c_str(), table.data()));
    EXPECT_FALSE(qvscreen::ParseTransformCosts((full + "1025 4\n").c_str(), table.data()));
    EXPECT_FALSE(qvscreen::ParseTransformCosts((full + "12\n").c_str(), table.data()));
    EXPECT_FALSE(qvscreen::ParseTransformCosts((full + "12 -4\n").c_str(), table.data()));
}

} // namespace
