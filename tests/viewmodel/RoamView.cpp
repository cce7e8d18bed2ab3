// The roam manager's view state: the tile window from the installed memory,
// the zoom ladder and its labels, orientation, selection view, square pixels
// and the image size.
#include "viewmodel/RoamManager.h"

#include "foundation/Memory.h"
#include "raster/BitMap.h"
#include "viewmodel/RoamFixtures.h"

#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

using qvtest::CTestRoamManager;

int64_t const kMiB = 1048576;

struct STileWindowCase {
    int64_t installed;
    int window;
};

class TileWindow : public testing::TestWithParam<STileWindowCase> {};

TEST_P(TileWindow, FollowsHalfTheInstalledMemory)
{
    SetInstalledMemoryForTesting(GetParam().installed);
    auto roam = std::make_unique<CTestRoamManager>();
    SetInstalledMemoryForTesting(0);
    EXPECT_EQ(roam->NormalTileWindow(), GetParam().window);
    EXPECT_EQ(roam->TileWindow(), GetParam().window);
    EXPECT_EQ(roam->MaximumTileWindow(), 31);
}

// Half the memory less 2 MiB, 155 less 10 per threshold it is below, over 5.
INSTANTIATE_TEST_SUITE_P(Cases, TileWindow,
                         testing::Values(STileWindowCase{2048 * kMiB, 29}, STileWindowCase{4096 * kMiB, 31},
                                         STileWindowCase{65536 * kMiB, 31}, STileWindowCase{2052 * kMiB, 31},
                                         STileWindowCase{1024 * kMiB, 21}, STileWindowCase{512 * kMiB, 17},
                                         STileWindowCase{68 * kMiB, 5}, STileWindowCase{68 * kMiB - 1, 3},
                                         STileWindowCase{16 * kMiB, 3}));

// A job manager with one page of separation files, and a test roam manager
// over it whose scripted managers have the given factors.
struct SView {
    CTestJobManager jobs;
    // A roam manager is too large for the stack.
    std::unique_ptr<CTestRoamManager> owned = std::make_unique<CTestRoamManager>();
    CTestRoamManager& roam = *owned;

    explicit SView(std::vector<std::string> const& files = {"A.pgb"}, int width = 16, int height = 16,
                   double xRes = 300, double yRes = 300)
    {
        qvtest::SRoamPage page = qvtest::RoamPageOf(files, width, height);
        page.xResolution = xRes;
        page.yResolution = yRes;
        qvtest::AddRoamJob(jobs, 7, {page});
        for (std::string const& f : files)
            roam.AddPage(f, width, height, int(xRes), int(yRes));
    }
    void Init(bool extended)
    {
        roam.Initialize(&jobs, "In:", 1, 0, extended, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
    }
};

// ---- Zoom ladder ------------------------------------------------------------------------------

struct SLadderCase {
    bool extended;
    std::vector<int> factors;
    std::vector<std::string> labels; // every level, top to bottom
    int zoomIn;
};

class Ladder : public testing::TestWithParam<SLadderCase> {};

TEST_P(Ladder, LevelsZoomsAndLabels)
{
    SLadderCase const& c = GetParam();
    SView v;
    v.roam.script = [&](qvtest::CScriptedDownSampleManager& m) { m.factors = c.factors; };
    v.Init(c.extended);
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    ASSERT_EQ(v.roam.ZoomInLevels(), c.zoomIn);
    ASSERT_EQ(v.roam.ZoomLevelCount(), int(c.labels.size()));
    EXPECT_EQ(v.roam.DownSampleLevel(), c.zoomIn); // 100 %
    for (int level = 0; level < int(c.labels.size()); ++level) {
        SLevelInfo info;
        v.roam.GetLevelInfo(level, &info);
        EXPECT_EQ(std::string(info.label), c.labels[size_t(level)]) << level;
        double const zoom = level <= c.zoomIn ? std::stod(c.labels[size_t(level)])
                                              : 100.0 / c.factors[size_t(level - c.zoomIn)];
        EXPECT_DOUBLE_EQ(v.roam.LevelZoom(level), zoom) << level;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ladder,
    testing::Values(SLadderCase{false,
                                {1, 2, 4, 8, 12, 16},
                                {"800%", "400%", "200%", "100%", "50.0%", "25.0%", "12.5%", "8.33%", "6.25%"},
                                3},
                    SLadderCase{true,
                                {1, 2, 3, 4, 8, 12, 16},
                                {"800%", "600%", "400%", "300%", "200%", "100%", "50.0%", "33.3%", "25.0%",
                                 "12.5%", "8.33%", "6.25%"},
                                5}));

TEST(Ladder, EnlargementAndDirectScalesOfEachLevel)
{
    // Standard: 8, 4, 2, 100 %, scales 2 and 4; extended: 8, 6, 4, 3, 2, 100 %, scales 2, 3, 4.
    SView s, e;
    s.Init(false);
    e.Init(true);
    std::vector<int> const stdEnlarge = {8, 4, 2, 1, 1, 1, 1}, stdScale = {1, 1, 1, 1, 2, 4, 1};
    std::vector<int> const extEnlarge = {8, 6, 4, 3, 2, 1, 1, 1, 1, 1}, extScale = {1, 1, 1, 1, 1, 1, 2, 3, 4, 1};
    for (int l = 0; l < int(stdEnlarge.size()); ++l) {
        EXPECT_EQ(s.roam.LevelEnlargement(l), stdEnlarge[size_t(l)]) << l;
        EXPECT_EQ(s.roam.LevelReduction(l), stdScale[size_t(l)]) << l;
    }
    for (int l = 0; l < int(extEnlarge.size()); ++l) {
        EXPECT_EQ(e.roam.LevelEnlargement(l), extEnlarge[size_t(l)]) << l;
        EXPECT_EQ(e.roam.LevelReduction(l), extScale[size_t(l)]) << l;
    }
    EXPECT_TRUE(s.roam.DirectLevel(5));
    EXPECT_FALSE(s.roam.DirectLevel(6));
    EXPECT_FALSE(s.roam.DirectLevel(kPrintResolutionLevel));
}

TEST(Ladder, WithoutManagersOnlyTheEnlargementsAndFullSize)
{
    SView v;
    v.Init(false);
    EXPECT_EQ(v.roam.ZoomLevelCount(), 4);
    SLevelInfo info;
    v.roam.GetLevelInfo(6, &info); // a cached level: nothing to build it
    EXPECT_FALSE(info.complete);
    EXPECT_FALSE(info.partlyComplete);
}

struct SFlagsCase {
    int statusA, statusB;
    bool complete, partly;
};

class LevelFlags : public testing::TestWithParam<SFlagsCase> {};

TEST_P(LevelFlags, FromEachShownSlotsLevelStatus)
{
    SFlagsCase const& c = GetParam();
    SView v({"A.pgb", "B.pgb"});
    v.roam.script = [](qvtest::CScriptedDownSampleManager& m) { m.factors = {1, 2, 4, 8, 16}; };
    v.Init(false);
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    v.roam.Manager(0)->SetLevel(3, false, false, c.statusA);
    v.roam.Manager(1)->SetLevel(3, false, false, c.statusB);
    SLevelInfo info;
    v.roam.GetLevelInfo(6, &info); // index 3: factor 8
    EXPECT_EQ(info.complete, c.complete);
    EXPECT_EQ(info.partlyComplete, c.partly);
    v.roam.GetLevelInfo(5, &info); // direct
    EXPECT_TRUE(info.complete);
    EXPECT_FALSE(info.partlyComplete);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelFlags,
                         testing::Values(SFlagsCase{5, 5, true, true}, SFlagsCase{5, 2, false, true},
                                         SFlagsCase{0, 5, false, true}, SFlagsCase{2, 0, false, false}));

TEST(LevelFlags, AHiddenSeparationDoesNotCount)
{
    SView v({"A.pgb", "B.pgb"});
    v.Init(false);
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    v.roam.Manager(0)->SetLevel(3, false, false, 5);
    v.jobs.GetJob(0)->GetPage(0)->GetSep(1)->Deselect();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    SLevelInfo info;
    v.roam.GetLevelInfo(6, &info);
    EXPECT_TRUE(info.complete);
}

// ---- Orientation ------------------------------------------------------------------------------

struct SRotateCase {
    int start, degrees;
    bool mirror;
    int expected;
};

class Rotate : public testing::TestWithParam<SRotateCase> {};

TEST_P(Rotate, QuarterTurnsThenMirror)
{
    SRotateCase const& c = GetParam();
    SView v;
    v.Init(false);
    v.roam.SetOrientation(c.start);
    v.roam.RotateView(c.degrees, c.mirror);
    EXPECT_EQ(v.roam.Orientation(), c.expected);
}

// A clockwise quarter adds 2, a started quarter counts whole, a mirror makes 9 - c (mod 8).
INSTANTIATE_TEST_SUITE_P(Cases, Rotate,
                         testing::Values(SRotateCase{0, -90, false, 6}, SRotateCase{0, 0, true, 1},
                                         SRotateCase{2, 0, true, 7}, SRotateCase{0, 45, false, 2},
                                         SRotateCase{0, -10, false, 6}, SRotateCase{4, 180, false, 0},
                                         SRotateCase{6, -180, true, 7}, SRotateCase{1, 90, false, 3},
                                         SRotateCase{3, 270, false, 1}));

TEST(Rotate, ATurnLaysTheTilesOutAnew)
{
    SView v({"A.pgb"}, 600, 300);
    v.Init(false);
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.roam.TileColumns(), 3);
    EXPECT_EQ(v.roam.TileRows(), 2);
    v.roam.RotateView(90, false);
    EXPECT_EQ(v.roam.TileColumns(), 2);
    EXPECT_EQ(v.roam.TileRows(), 3);
    v.roam.SetCylinderSeam(2);
    EXPECT_EQ(v.roam.TileColumns(), 4);
    EXPECT_EQ(v.roam.TileArrayMultiplier(), 1);
    EXPECT_EQ(v.roam.TileArraySize(), 12); // the seam keeps the arrays' size
}

// Where each orientation puts page pixel (x, y) of a W x H page, written out
// per code: a turn and a mirror of the picture, pixel by pixel.
void Turned(int code, int W, int H, int x, int y, int* sx, int* sy)
{
    switch (code) {
        case 0: *sx = x, *sy = y; break;
        case 1: *sx = W - 1 - x, *sy = y; break;
        case 2: *sx = H - 1 - y, *sy = x; break;
        case 3: *sx = H - 1 - y, *sy = W - 1 - x; break;
        case 4: *sx = W - 1 - x, *sy = H - 1 - y; break;
        case 5: *sx = x, *sy = H - 1 - y; break;
        case 6: *sx = y, *sy = W - 1 - x; break;
        default: *sx = y, *sy = x; break;
    }
}

TEST(SelectionView, ARectangleOfTheTurnedImageCoversTheSamePagePixels)
{
    int const W = 7, H = 5;
    struct SRect {
        int l, t, r, b;
    };
    std::vector<SRect> const rects = {{0, 0, 0, 0}, {1, 2, 3, 3}, {2, 0, 4, 1}, {0, 1, 1, 4}};
    for (int code = 0; code < 8; ++code) {
        bool const turned = (code & 2) != 0;
        int const SW = turned ? H : W, SH = turned ? W : H;
        // The turned page: every shown pixel names its page pixel.
        std::vector<int> shown(size_t(SW * SH), -1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int sx, sy;
                Turned(code, W, H, x, y, &sx, &sy);
                shown[size_t(sy * SW + sx)] = y * W + x;
            }
        for (SRect const& r : rects) {
            if (r.r >= SW || r.b >= SH) {
                continue;
            }
            std::set<int> want;
            for (int y = r.t; y <= r.b; ++y)
                for (int x = r.l; x <= r.r; ++x)
                    want.insert(shown[size_t(y * SW + x)]);
            SView v({"A.pgb"}, W, H);
            v.Init(false);
            v.roam.SetOrientation(code);
            v.roam.SetSelectionView(true, r.l, r.t, r.r, r.b);
            ASSERT_TRUE(v.roam.SelectionView());
            int l, t, rr, b;
            v.roam.GetSelectionBounds(&l, &t, &rr, &b);
            std::set<int> got;
            for (int y = t; y <= b; ++y)
                for (int x = l; x <= rr; ++x)
                    got.insert(y * W + x);
            EXPECT_EQ(got, want) << "code " << code << " rect " << r.l << "," << r.t << "," << r.r << "," << r.b;
            // The shown image is the selection, turned.
            int w = 0, h = 0;
            v.roam.GetImageSize(&w, &h, false, false, true);
            EXPECT_EQ(w, r.r - r.l + 1) << code;
            EXPECT_EQ(h, r.b - r.t + 1) << code;
        }
    }
}

TEST(SelectionView, ScaleClampsRightAndBottomButKeepsTheExactRectangle)
{
    SView v({"A.pgb"}, 7, 5);
    v.Init(false);
    v.roam.SetSelectionView(true, 1, 1, 4, 3);
    v.roam.ScaleSelection(3, 3);
    int l, t, r, b;
    v.roam.GetSelectionBounds(&l, &t, &r, &b);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(t, 3);
    EXPECT_EQ(r, 6); // 12 clamped to the width
    EXPECT_EQ(b, 4); // 9 clamped to the height
    double el, et, er, eb;
    v.roam.GetExactSelection(&el, &et, &er, &eb);
    EXPECT_DOUBLE_EQ(er, 12.0);
    EXPECT_DOUBLE_EQ(eb, 9.0);
    v.roam.ScaleSelection(0.5, 0.25); // rounds half away from zero
    v.roam.GetSelectionBounds(&l, &t, &r, &b);
    EXPECT_EQ(l, 2); // 1.5
    EXPECT_EQ(t, 1); // 0.75
    EXPECT_EQ(r, 6);
    EXPECT_EQ(b, 2); // 2.25
}

TEST(SelectionView, LeftAndTopClampedToTheShownImage)
{
    SView v({"A.pgb"}, 7, 5);
    v.Init(false);
    v.roam.SetSelectionView(true, -4, 9, 2, 12);
    double l, t, r, b;
    v.roam.GetExactSelection(&l, &t, &r, &b);
    EXPECT_DOUBLE_EQ(l, 0);
    EXPECT_DOUBLE_EQ(t, 4);
    EXPECT_DOUBLE_EQ(r, 2);
    EXPECT_DOUBLE_EQ(b, 12); // not clamped here, only in pixels
    int pl, pt, pr, pb;
    v.roam.GetSelectionBounds(&pl, &pt, &pr, &pb);
    EXPECT_EQ(pb, 4);
}

// ---- Square pixels and the image size -------------------------------------------------------

struct SSquareCase {
    double x, y;
    int width, height;
    bool accepted;
    int squareWidth, squareHeight;
    double squareX, squareY;
};

class SquarePixels : public testing::TestWithParam<SSquareCase> {};

TEST_P(SquarePixels, ReducesTheFinerAxisByTheWholeRatio)
{
    SSquareCase const& c = GetParam();
    for (bool open : {false, true}) {
        SView v({"A.pgb"}, c.width, c.height, c.x, c.y);
        v.Init(false);
        if (open) {
            ASSERT_TRUE(v.roam.SyncViewedSeparations());
        }
        v.roam.SetSquarePixels(true);
        EXPECT_EQ(v.roam.SquarePixels(), c.accepted) << open;
        int w = 0, h = 0;
        double x = 0, y = 0;
        v.roam.GetImageSize(&w, &h, false, false, false);
        v.roam.GetResolution(&x, &y, false);
        EXPECT_EQ(w, c.squareWidth) << open;
        EXPECT_EQ(h, c.squareHeight) << open;
        EXPECT_DOUBLE_EQ(x, c.squareX) << open;
        EXPECT_DOUBLE_EQ(y, c.squareY) << open;
        if (open && c.accepted) {
            CPageBuffer* b = v.roam.RenderedBuffer(0);
            EXPECT_EQ(b->XAspectFactor() * b->YAspectFactor(), int(std::max(c.x, c.y) / std::min(c.x, c.y)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SquarePixels,
                         testing::Values(SSquareCase{2400, 1200, 101, 50, true, 51, 50, 1200, 1200},
                                         SSquareCase{1200, 2400, 40, 33, true, 40, 17, 1200, 1200},
                                         SSquareCase{600, 600, 40, 30, false, 40, 30, 600, 600},
                                         SSquareCase{2400, 1000, 40, 30, false, 40, 30, 2400, 1000},
                                         SSquareCase{3600, 1200, 100, 30, true, 34, 30, 1200, 1200}));

TEST(ImageSize, NothingOpenAndNothingSelectedLeavesTheCallersValues)
{
    SView v;
    v.jobs.GetJob(0)->GetPage(0)->GetSep(0)->Deselect();
    v.Init(false);
    int w = -5, h = -7;
    double x = -1, y = -2;
    v.roam.GetImageSize(&w, &h, true, true, true);
    v.roam.GetResolution(&x, &y, true);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -7);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -2);
}

TEST(ImageSize, ReplicationSeamAndReductionScale)
{
    SView v({"A.pgb"}, 101, 50);
    v.Init(false);
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    ASSERT_TRUE(v.roam.SetDownSampleLevel(0, false, false, true, true)); // 800 %
    int w = 0, h = 0;
    v.roam.GetImageSize(&w, &h, true, false, false);
    EXPECT_EQ(w, 808);
    EXPECT_EQ(h, 400);
    v.roam.SetCylinderSeam(3);
    v.roam.GetImageSize(&w, &h, true, true, false);
    EXPECT_EQ(w, 808);
    EXPECT_EQ(h, 800);
    ASSERT_TRUE(v.roam.SetDownSampleLevel(5, false, false, true, true)); // scale 4
    v.roam.GetImageSize(&w, &h, true, false, false);
    EXPECT_EQ(w, 26); // rounded up
    EXPECT_EQ(h, 13);
    double x = 0, y = 0;
    v.roam.GetResolution(&x, &y, true);
    EXPECT_DOUBLE_EQ(x, 75);
}

} // namespace

namespace {

TEST(Tiles, FreeTilesDeletesExactlyTheCellsOfTheRange)
{
    SView v({"A.pgb"}, 1000, 600); // 4 x 3 cells, arrays for twice as many
    v.Init(false);
    ASSERT_EQ(v.roam.TileColumns(), 4);
    ASSERT_EQ(v.roam.TileRows(), 3);
    ASSERT_EQ(v.roam.TileArraySize(), 24);
    for (int i = 0; i < 12; ++i) {
        v.roam.DisplayTile(i) = new CBitMap(false);
        v.roam.DataTile(i) = new CBitMap(true);
    }
    v.roam.FreeTiles(1, 1, 2, 2); // columns 1-2 of rows 1-2
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            bool const freed = c >= 1 && c <= 2 && r >= 1;
            EXPECT_EQ(v.roam.DisplayTile(c + r * 4) == nullptr, freed) << c << "," << r;
            EXPECT_EQ(v.roam.DataTile(c + r * 4) == nullptr, freed) << c << "," << r;
        }
    }
    // The seam keeps the arrays and their tiles.
    v.roam.SetCylinderSeam(3);
    EXPECT_EQ(v.roam.TileRows(), 6);
    EXPECT_EQ(v.roam.TileArraySize(), 24);
    EXPECT_NE(v.roam.DisplayTile(0), nullptr);
    // A new size reallocates: every tile goes with the old arrays.
    v.roam.SetSelectionView(true, 0, 0, 299, 299);
    EXPECT_EQ(v.roam.TileColumns(), 2);
    EXPECT_EQ(v.roam.TileRows(), 4);
    ASSERT_EQ(v.roam.TileArraySize(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v.roam.DisplayTile(i), nullptr);
}

} // namespace
