// The screen measurement through the roam manager: anchoring and direction,
// reuse of computed sizes, areas without a result, slices, the point
// measurement, data not ready, the one-pixel square and the wisdom file.
#include "viewmodel/RoamManager.h"

#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "raster/BitMap.h"
#include "viewmodel/ScreenFixtures.h"

#include "support/TempResources.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace qvtest;

RasterPlan Plan(int width, int height, double lpi, double angle, double tint = 0.5)
{
    RasterPlan plan = MakeRasterPlan(RasterKind::AMHalftone, width, height);
    plan.dpi = 2400;
    plan.lpi = lpi;
    plan.angleDegrees = angle;
    plan.tint = tint;
    return plan;
}

void ExpectScreen(SScreenResult const& r, double lpi, double planAngle)
{
    EXPECT_NEAR(r.ruling, lpi, 1.0);
    EXPECT_LE(AngleDifference(r.angle, CounterClockwise(planAngle), 90.0), 0.5) << r.angle;
}

// ---- Anchor and direction ----------------------------------------------------------------

// The page turned half round, dragged from the top left, holds the squares
// the original holds at its bottom right: the spectra's powers and so the
// estimates are the same.
TEST(Anchor, ADragFromBottomRightGrowsTheSquaresFromThere)
{
    int const side = 160;
    RasterPlan plan = Plan(side, side, 150, 30);
    ScreenPixel px = AMScreen(plan);
    ScreenPixel turned = [px](int x, int y) { return px(side - 1 - x, side - 1 - y); };
    SScreenView a({px}, side, side, 2400), b({turned}, side, side, 2400);
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, the same in both
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    SScreenResult ra[kScreenResults], rb[kScreenResults];
    int sa = 0, sb = 0;
    ASSERT_TRUE(a.MeasureAll(side - 1, side - 1, 0, 0, ra, &sa));
    ASSERT_TRUE(b.MeasureAll(0, 0, side - 1, side - 1, rb, &sb));
    EXPECT_EQ(a.roam.ScreenAnchorX(), side - 1);
    EXPECT_EQ(a.roam.ScreenAnchorY(), side - 1);
    EXPECT_EQ(a.roam.ScreenDirectionX(), -1);
    EXPECT_EQ(a.roam.ScreenDirectionY(), -1);
    int compared = 0;
    for (int r = 0; r < side; ++r) {
        SScreenEstimate const& ea = a.roam.ScreenEstimateRow(r)[0];
        SScreenEstimate const& eb = b.roam.ScreenEstimateRow(r)[0];
        ASSERT_EQ(ea.valid, eb.valid) << r;
        if (ea.valid == 0)
            continue;
        ++compared;
        EXPECT_NEAR(ea.ruling, eb.ruling, 0.011) << r;
        EXPECT_NEAR(ea.angle, eb.angle, 0.011) << r;
        EXPECT_NEAR(ea.quality, eb.quality, 1e-4) << r;
    }
    EXPECT_GT(compared, 100);
    ExpectScreen(ra[0], 150, 30);
}

TEST(Anchor, ReversingOneAxisRestartsAtSizeOne)
{
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    RasterPlan plan = Plan(200, 200, 150, 45);
    SScreenView v({AMScreen(plan)}, 200, 200, 2400);
    ASSERT_TRUE(v.Open());
    SScreenResult res[kScreenResults];
    int status = 0;
    ASSERT_TRUE(v.MeasureAll(10, 10, 109, 109, res, &status));
    ASSERT_EQ(v.roam.IntegrateScreenSize(), 100);
    long long const before = v.roam.ScreenTransforms();
    // The same rectangle dragged from its top right corner.
    ASSERT_TRUE(v.roam.MeasureScreenAuto(109, 10, 60, 59, res, &status));
    // Every row was reset: the sizes above 50 computed before are gone.
    for (int r = 50; r < 100; ++r)
        ASSERT_EQ(v.roam.ScreenEstimateRow(r)[0].valid, 0) << r;
    EXPECT_EQ(v.roam.ScreenDirectionX(), -1);
    EXPECT_EQ(v.roam.ScreenDirectionY(), 1);
    EXPECT_EQ(v.roam.ScreenAnchorX(), 109);
    EXPECT_EQ(v.roam.ScreenAnchorY(), 10);
    EXPECT_EQ(v.roam.IntegrateScreenSize(), 50);
    // Sizes 1 .. 50 again: all but the smallest squares (pure white or
    // black at tint 50 %) transformed.
    EXPECT_GE(v.roam.ScreenTransforms() - before, 45);
    EXPECT_LE(v.roam.ScreenTransforms() - before, 50);
}

TEST(Anchor, ALargerRectangleTransformsOnlyTheNewSizes)
{
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    RasterPlan plan = Plan(200, 200, 133, 15);
    SScreenView v({AMScreen(plan)}, 200, 200, 2400);
    ASSERT_TRUE(v.Open());
    SScreenResult res[kScreenResults];
    int status = 0;
    ASSERT_TRUE(v.MeasureAll(0, 0, 119, 99, res, &status));
    ASSERT_EQ(status, 2);
    EXPECT_EQ(v.roam.IntegrateScreenSize(), 100);
    long long const before = v.roam.ScreenTransforms();
    // The same rectangle again: the stored result, nothing transformed.
    SScreenResult again[kScreenResults];
    ASSERT_TRUE(v.roam.MeasureScreenAuto(0, 0, 119, 99, again, &status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(v.roam.ScreenTransforms(), before);
    EXPECT_EQ(again[0].ruling, res[0].ruling);
    EXPECT_EQ(again[0].angle, res[0].angle);
    // Larger from the same corner: sizes 101 .. 150 only, fewer when skipped.
    ASSERT_TRUE(v.MeasureAll(0, 0, 149, 170, res, &status));
    EXPECT_EQ(v.roam.IntegrateScreenSize(), 150);
    long long const added = v.roam.ScreenTransforms() - before;
    EXPECT_GT(added, 0);
    EXPECT_LE(added, 50);
    ExpectScreen(res[0], 133, 15);
}

// ---- Areas without a result ----------------------------------------------------------------

struct SNoResultCase {
    char const* name;
    ScreenPixel pixel;
    int x1, y1;
    long long transforms; // at most
};

TEST(NoResult, NarrowWhiteAndSolidAreas)
{
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    RasterPlan plan = Plan(128, 128, 150, 45);
    SNoResultCase const cases[] = {
        {"three pixels", AMScreen(plan), 2, 127, 3},
        {"white", Flat(0), 127, 127, 0},
        {"mean 11", Flat(11), 127, 127, 0},
        {"mean 244", Flat(244), 127, 127, 0},
        {"solid", Flat(255), 127, 127, 0},
    };
    for (SNoResultCase const& c : cases) {
        SScreenView v({c.pixel}, 128, 128, 2400);
        ASSERT_TRUE(v.Open());
        SScreenResult res[kScreenResults];
        int status = 0;
        ASSERT_TRUE(v.MeasureAll(0, 0, c.x1, c.y1, res, &status)) << c.name;
        EXPECT_EQ(status, 2) << c.name;
        EXPECT_NE(res[0].colorName, nullptr) << c.name;
        EXPECT_EQ(res[0].ruling, 0.0f) << c.name;
        EXPECT_EQ(res[0].angle, 0.0f) << c.name;
        EXPECT_LE(v.roam.ScreenTransforms(), c.transforms) << c.name;
    }
    // Mean 12 and 243 pass the gate (and then have no peak).
    for (uint8_t level : {uint8_t(12), uint8_t(243)}) {
        SScreenView v({Flat(level)}, 16, 16, 2400);
        ASSERT_TRUE(v.Open());
        SScreenResult res[kScreenResults];
        int status = 0;
        ASSERT_TRUE(v.MeasureAll(0, 0, 15, 15, res, &status));
        EXPECT_EQ(v.roam.ScreenTransforms(), 16) << int(level);
        EXPECT_EQ(v.roam.ScreenEstimateRow(15)[0].ruling, 0.0f);
    }
}

TEST(NoResult, AboveTheLargestSizeOnlySizesUpTo1024)
{
    SScreenView v({Flat(0)}, 1100, 1060, 2400);
    ASSERT_TRUE(v.Open());
    SScreenResult res[kScreenResults];
    int status = 0;
    CFakeTicks clock(1000, 0);
    ASSERT_TRUE(v.MeasureAll(0, 0, 1099, 1059, res, &status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(v.roam.IntegrateScreenSize(), 1024);
}

// ---- Horizontal and vertical line screens -----------------------------------------------

TEST(Axis, APeakOnEitherFrequencyAxisReadsZero)
{
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    // Lines 16 pixels apart (150 lpi at 2400 dpi), across and down.
    ScreenPixel vertical = [](int x, int) -> uint8_t { return (x % 16) < 8 ? 255 : 0; };
    ScreenPixel horizontal = [](int, int y) -> uint8_t { return (y % 16) < 8 ? 255 : 0; };
    SScreenView v({vertical, horizontal}, 160, 160, 2400);
    ASSERT_TRUE(v.Open());
    SScreenResult res[kScreenResults];
    int status = 0;
    ASSERT_TRUE(v.MeasureAll(0, 0, 159, 159, res, &status));
    for (int j : {0, 1}) {
        EXPECT_NEAR(res[j].ruling, 150.0, 1.0) << j;
        EXPECT_EQ(res[j].angle, 0.0f) << j;
    }
    // The exchanged peak of the vertical lines lies in column 0.
    SScreenEstimate const& e = v.roam.ScreenEstimateRow(127)[0];
    ASSERT_EQ(e.valid, 1);
    EXPECT_EQ(e.peakColumn, 0);
    EXPECT_EQ(e.peakRow, 8); // 128 / 16
}

// ---- Slices --------------------------------------------------------------------------------

TEST(Slices, A512RectangleTakesSeveralCallsAndStillMeasures)
{
    RasterPlan plan = Plan(512, 512, 150, 45);
    SScreenView v({AMScreen(plan)}, 512, 512, 2400);
    ASSERT_TRUE(v.Open());
    // Every read of the clock moves it one tick on: a slice ends after about
    // six sizes.
    CFakeTicks clock(1000, 1);
    SScreenResult res[kScreenResults];
    int status = 0, calls = 0, last = 0;
    std::vector<int> statuses;
    do {
        ASSERT_TRUE(v.roam.MeasureScreenAuto(0, 0, 511, 511, res, &status));
        statuses.push_back(status);
        EXPECT_GE(v.roam.IntegrateScreenSize(), last);
        EXPECT_LE(v.roam.IntegrateScreenSize() - last, 8);
        last = v.roam.IntegrateScreenSize();
    } while (status == 1 && ++calls < 1000);
    ASSERT_GT(statuses.size(), 10u);
    for (size_t i = 0; i + 1 < statuses.size(); ++i)
        EXPECT_EQ(statuses[i], 1) << i;
    EXPECT_EQ(statuses.back(), 2);
    EXPECT_EQ(last, 512);
    ExpectScreen(res[0], 150, 45);
}

// ---- The point measurement and the data --------------------------------------------------

TEST(Point, OutsideThePageGivesTheListPreparedAndTrue)
{
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    SScreenView v({Flat(128), Flat(0)}, 32, 32, 2400);
    ASSERT_TRUE(v.Open());
    SScreenResult res[kScreenResults];
    for (SScreenResult& r : res)
        r = SScreenResult{"x", 7.0f, 8.0f};
    int status = 5;
    EXPECT_TRUE(v.roam.MeasureScreenAutoAt(-1, -1, res, &status));
    EXPECT_EQ(status, 0);
    for (int j = 0; j < 2; ++j) {
        EXPECT_NE(res[j].colorName, nullptr);
        EXPECT_EQ(res[j].ruling, 0.0f);
        EXPECT_EQ(res[j].angle, 0.0f);
    }
    EXPECT_EQ(res[2].colorName, nullptr);
    EXPECT_EQ(res[2].ruling, 0.0f);
    // Inside: the aperture square (2 pixels) is measured.
    EXPECT_TRUE(v.roam.MeasureScreenAutoAt(10, 10, res, &status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(v.roam.IntegrateScreenSize(), 2);
    EXPECT_EQ(v.roam.ScreenAnchorX(), 9);
    EXPECT_EQ(v.roam.ScreenAnchorY(), 9);
}

// A roam manager that cannot have the tiles of the area.
class CNotReady : public CTestRoamManager {
private:
    CBitMap* NewTileBitMap(bool) override { return nullptr; }
};

TEST(Data, NotReadyGivesFalseAndLeavesTheList)
{
    CTestJobManager jobs; // outlives the roam manager
    auto roam = std::make_unique<CNotReady>();
    AddRoamJob(jobs, 7, {RoamPageOf({"A.pgb"}, 64, 64)});
    roam->AddPage("A.pgb", 64, 64, 2400, 2400);
    roam->Initialize(&jobs, "In:", 1, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
    ASSERT_TRUE(roam->SyncViewedSeparations());
    SScreenResult res[kScreenResults];
    for (SScreenResult& r : res)
        r = SScreenResult{"x", 7.0f, 8.0f};
    int status = 5;
    EXPECT_FALSE(roam->MeasureScreenAuto(0, 0, 40, 40, res, &status));
    EXPECT_EQ(status, 0);
    for (SScreenResult const& r : res) {
        EXPECT_STREQ(r.colorName, "x");
        EXPECT_EQ(r.ruling, 7.0f);
    }
    EXPECT_EQ(roam->IntegrateScreenSize(), 0);
}

// ---- The enlarged view ---------------------------------------------------------------------

// Zoomed in 2:1, a rectangle of view pixels measures the level pixels under
// it: the same anchor, sizes and estimates as the same rectangle at 1:1.
TEST(Enlarged, ViewPixelsAreTakenToLevelPixels)
{
    int const side = 240;
    ScreenPixel px = AMScreen(Plan(side, side, 150, 30));
    SScreenView a({px}, side, side, 2400), b({px}, side, side, 2400);
    CFakeTicks clock(1000, 0);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open(-1));
    ASSERT_EQ(b.roam.PixelReplication(), 2);
    SScreenResult ra[kScreenResults], rb[kScreenResults];
    int sa = 0, sb = 0;
    // Level pixels 1 .. 201 across, 2 .. 202 down (view pixels of the pixel
    // itself and of its replica), dragged from the bottom right.
    ASSERT_TRUE(a.MeasureAll(201, 202, 1, 2, ra, &sa));
    ASSERT_TRUE(b.MeasureAll(403, 405, 3, 4, rb, &sb));
    EXPECT_EQ(sa, 2);
    EXPECT_EQ(sb, 2);
    EXPECT_EQ(b.roam.IntegrateScreenSize(), 201);
    EXPECT_EQ(b.roam.ScreenAnchorX(), 201);
    EXPECT_EQ(b.roam.ScreenAnchorY(), 202);
    for (int r = 0; r < 201; ++r) {
        SScreenEstimate const& ea = a.roam.ScreenEstimateRow(r)[0];
        SScreenEstimate const& eb = b.roam.ScreenEstimateRow(r)[0];
        ASSERT_EQ(ea.valid, eb.valid) << "size " << r + 1;
        EXPECT_EQ(ea.ruling, eb.ruling) << "size " << r + 1;
        EXPECT_EQ(ea.angle, eb.angle) << "size " << r + 1;
        EXPECT_EQ(ea.quality, eb.quality) << "size " << r + 1;
    }
    EXPECT_EQ(ra[0].ruling, rb[0].ruling);
    EXPECT_EQ(ra[0].angle, rb[0].angle);
    ExpectScreen(rb[0], 150, 30);
}

// ---- The one-pixel square ------------------------------------------------------------------

TEST(Square, OnePixelLeavesNothingUndefined)
{
    SScreenView v({Flat(128)}, 8, 8, 2400);
    ASSERT_TRUE(v.Open());
    SScreenResult res[kScreenResults];
    v.roam.PrepareScreenResults(res);
    CBitMap tile(true);
    ASSERT_TRUE(tile.Allocate(4, 4, 1));
    std::fill(tile.Bytes(), tile.Bytes() + 16, uint8_t(128));
    tile.SetOrigin(0, 0);
    CBitMap* tiles[2] = {&tile, nullptr};
    SScreenEstimate row[kScreenResults];
    row[0].colorName = res[0].colorName;
    row[0].measure = 1;
    double* buffer = static_cast<double*>(fftw_malloc(4 * sizeof(double)));
    ASSERT_TRUE(v.roam.AnalyseScreenSquare(1, 1, 1, 1, row, tiles, buffer));
    EXPECT_TRUE(std::isfinite(buffer[0]));
    EXPECT_TRUE(std::isfinite(buffer[1]));
    // One sample of 128: 128 x 2 / 255 - 1, windowed by 1, is the transform.
    EXPECT_NEAR(buffer[0], 128.0 * 2 / 255 - 1, 1e-12);
    fftw_free(buffer);
    SScreenEstimate const& e = row[0];
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.ruling, 0.0f);
    for (float f : {e.ruling, e.angle, e.quality, e.lowRuling, e.highRuling, e.lowAngle, e.highAngle})
        EXPECT_TRUE(std::isfinite(f));
    // A square that is not square is refused.
    EXPECT_FALSE(v.roam.AnalyseScreenSquare(0, 0, 1, 2, row, tiles, buffer));
}

// ---- Wisdom --------------------------------------------------------------------------------

// The wisdom file in the test's data root.
struct SWisdomFile {
    std::string posix = std::string(std::getenv("QUARRYVIEW_HOME")) + "/Wisdom.data";
    std::string path = std::string(GetApplicationFolder(0)) + "Wisdom.data";
    ~SWisdomFile() { std::remove(posix.c_str()); }
    void Write(std::string const& text) const { std::ofstream(posix, std::ios::binary) << text; }
};

TEST(Wisdom, AbsentGarbageAndOversizedFilesAreRefusedGoodWisdomIsTaken)
{
    SWisdomFile folder;
    std::string const path = folder.path;
    EXPECT_FALSE(qvscreen::ImportScreenWisdomFile(path.c_str())); // absent
    folder.Write("");
    EXPECT_FALSE(qvscreen::ImportScreenWisdomFile(path.c_str())); // empty
    folder.Write("(not fftw wisdom at all");
    EXPECT_FALSE(qvscreen::ImportScreenWisdomFile(path.c_str()));
    // Wisdom of one small plan (what the measurements planned so far can
    // come to more than the file may hold).
    fftw_forget_wisdom();
    double* scratch = static_cast<double*>(fftw_malloc(8 * 10 * sizeof(double)));
    fftw_destroy_plan(fftw_plan_dft_r2c_2d(8, 8, scratch, reinterpret_cast<fftw_complex*>(scratch), FFTW_MEASURE));
    fftw_free(scratch);
    char* exported = fftw_export_wisdom_to_string();
    ASSERT_NE(exported, nullptr);
    std::string good = exported;
    fftw_free(exported);
    folder.Write(good);
    EXPECT_TRUE(qvscreen::ImportScreenWisdomFile(path.c_str()));
    // The same wisdom padded past 1 MiB is not read at all.
    folder.Write(good + std::string(2 * 1048576, ' '));
    EXPECT_FALSE(qvscreen::ImportScreenWisdomFile(path.c_str()));
}

// Every entry under a folder: size and time of last change.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> Listing(std::string const& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
    for (fs::directory_entry const& e : fs::recursive_directory_iterator(root))
        out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return out;
}

// Wisdom of a few sizes the measurement plans, planned for real, then
// forgotten by this process.
std::string MeasuredWisdom()
{
    fftw_forget_wisdom();
    double* scratch = static_cast<double*>(fftw_malloc(128 * 130 * sizeof(double)));
    for (int n : {16, 100, 128})
        fftw_destroy_plan(
            fftw_plan_dft_r2c_2d(n, n, scratch, reinterpret_cast<fftw_complex*>(scratch), FFTW_MEASURE));
    fftw_free(scratch);
    char* exported = fftw_export_wisdom_to_string();
    std::string text = exported != nullptr ? exported : "";
    fftw_free(exported);
    fftw_forget_wisdom();
    return text;
}

struct SWisdomCase {
    char const* name;
    int kind; // 0 absent, 1 garbage, 2 good wisdom padded to 2 MiB, 3 good wisdom
    bool taken;
};

void PrintTo(SWisdomCase const& c, std::ostream* os) { *os << c.name; }

class WisdomFiles : public testing::TestWithParam<SWisdomCase> {};

// The first measurement of a process reads the wisdom file from the data
// root; whatever the file holds, the results stay within the tolerance and
// nothing is written anywhere. Each case runs in a process of its own, as
// the file is read once per process.
TEST_P(WisdomFiles, LeaveTheResultsWithinToleranceAndWriteNothing)
{
    SWisdomCase const c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CTempResources resources("Resources"); // no wisdom of the installation's
    SWisdomFile folder;
    std::string const good = c.kind >= 2 ? MeasuredWisdom() : std::string();
    ASSERT_TRUE(c.kind < 2 || !good.empty());
    if (c.kind == 1) {
        std::string garbage = "(fftw-3.3.10 fftw_wisdom\n  (fftw_rdft2_rank_geq2_register 0 #x10bdd #x";
        for (int i = 0; i < 4096; ++i)
            garbage.push_back(char((i * 37 + 11) & 0xFF));
        folder.Write(garbage);
    } else if (c.kind == 2) {
        folder.Write(good + std::string(2 * 1048576 - good.size(), ' '));
    } else if (c.kind == 3) {
        folder.Write(good);
    }
    std::string const home = std::getenv("QUARRYVIEW_HOME");
    auto measure = [&] {
        bool ok = false;
        {
            SScreenView v({AMScreen(Plan(512, 512, 150, 45))}, 512, 512, 2400);
            if (v.Open()) {
                auto const before = Listing(home);
                SScreenResult res[kScreenResults];
                int status = 0;
                bool const measured = v.MeasureAll(0, 0, 511, 511, res, &status);
                bool const taken = qvscreen::LoadScreenWisdom();
                bool const unchanged = Listing(home) == before;
                ok = measured && status == 2 && std::fabs(res[0].ruling - 150.0) <= 1.0
                     && AngleDifference(res[0].angle, CounterClockwise(45), 90.0) <= 0.5 && taken == c.taken
                     && unchanged;
                if (!ok)
                    std::fprintf(stderr, "status %d, %.2f lpi %.2f deg, wisdom %s, files %s\n", status,
                                 res[0].ruling, res[0].angle, taken ? "taken" : "not taken",
                                 unchanged ? "unchanged" : "changed");
            }
        }
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(measure(), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WisdomFiles,
                         testing::Values(SWisdomCase{"absent", 0, false}, SWisdomCase{"garbage", 1, false},
                                         SWisdomCase{"oversized", 2, false}, SWisdomCase{"good", 3, true}));

} // namespace
