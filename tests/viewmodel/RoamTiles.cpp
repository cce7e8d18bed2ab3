// The visible region composed into tiles: placement in every orientation and
// across the cylinder seam against the whole page rendered once and turned,
// the result codes, the tile window, duplex, the overview and printing.
#include "viewmodel/RoamManager.h"

#include "foundation/Memory.h"
#include "inputs/cache/DownSampleManager.h"
#include "raster/BitMap.h"
#include "raster/Orientation.h"
#include "raster/PageBuffer.h"
#include "viewmodel/RoamFixtures.h"
#include "viewmodel/TileFixtures.h"

#include "support/FreeBudget.h"
#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::CTestRoamManager;
using qvtest::STileView;

// The whole page rendered by the page buffer in one call, turned by the
// bitmap operation of the code: what the view must show.
void RenderWhole(CPageBuffer* page, int code, CBitMap* rgb, CBitMap* planes)
{
    // Coordinates passed to RenderArea are inclusive, hence w - 1 and h - 1. A failed ASSERT here
    // leaves just this helper, so the caller goes on and its pixel comparison then fails as well.
    SPaperTint tint;
    CColor white;
    int planeIndex = 0;
    int const w = page->ImageWidth(true), h = page->ImageHeight(true);
    ASSERT_TRUE(page->RenderArea(rgb, nullptr, 0, 0, w - 1, h - 1, &tint, true, &white, -1, planes, 3, &planeIndex,
                                 nullptr, 0, nullptr));
    page->EndRender(rgb, &tint);
    // A null operation means the code needs no turn. Picture and planes go through the same
    // operation, so one index addresses the same page point in both.
    if (BitMapOperation op = OrientationOperation(code)) {
        (rgb->*op)();
        if (planes != nullptr)
            (planes->*op)();
    }
}

// Every tile of the shown image fetched through GetAreaTiles and laid at its
// origin; each pixel must be covered once.
struct SComposed {
    std::vector<uint32_t> rgb;
    // Plane k starts at k * W * H, each plane laid out row by row like rgb.
    std::vector<uint8_t> planes; // three planes
    // A count, not a flag: 0 is a gap between tiles and 2 an overlap, and a flag would hide the
    // second.
    std::vector<int> cover;
    std::vector<CBitMap const*> tiles;
};

// Fetches until the manager stops answering 3, copying the pixels out after each call because the
// next call refills the same arrays.
SComposed Compose(CRoamManager& roam, int W, int H)
{
    SComposed out;
    out.rgb.assign(size_t(W) * H, 0);
    out.planes.assign(size_t(W) * H * 3, 0);
    out.cover.assign(size_t(W) * H, 0);
    // Room for the 121 tiles one call may deliver plus the null pointer that ends the list.
    CBitMap* tiles[122];
    CBitMap* data[122];
    // Starting at 3 enters the loop. done carries the resume position from call to call and must
    // not be reset in between, or the first tiles would come again and be counted twice in cover.
    int done = 0, result = 3;
    while (result == 3) {
        result = roam.GetAreaTiles(0, 0, W - 1, H - 1, tiles, data, &done);
        // EXPECT plus an explicit break, since a fatal ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(result == 2 || result == 3) << result;
        if (result != 2 && result != 3)
            break;
        for (int i = 0; tiles[i] != nullptr; ++i) {
            CBitMap const* t = tiles[i];
            CBitMap const* d = data[i];
            out.tiles.push_back(t);
            // The data tile must share width and origin with its colour tile, because one x, y
            // pair reads both below.
            EXPECT_EQ(d->Width(), t->Width());
            EXPECT_EQ(d->OriginX(), t->OriginX());
            EXPECT_EQ(d->OriginY(), t->OriginY());
            for (int y = 0; y < t->Height(); ++y)
                for (int x = 0; x < t->Width(); ++x) {
                    int const X = t->OriginX() + x, Y = t->OriginY() + y;
                    // Checked before any indexing, so a misplaced tile is reported instead of
                    // writing outside the vectors. What has been composed so far is returned.
                    if (X < 0 || Y < 0 || X >= W || Y >= H) {
                        ADD_FAILURE() << "tile pixel outside the image at " << X << "," << Y;
                        return out;
                    }
                    size_t const at = size_t(Y) * W + X;
                    out.rgb[at] = t->Words()[size_t(y) * t->Width() + x];
                    for (int k = 0; k < 3; ++k)
                        out.planes[size_t(k) * W * H + at] = d->Plane(k)[size_t(y) * d->Width() + x];
                    ++out.cover[at];
                }
        }
    }
    return out;
}

// ---- Placement ----------------------------------------------------------------------------------

TEST(TileComposition, EveryOrientationWithAndWithoutSeamEqualsTheWholePageTurned)
{
    // Seam 1 leaves the image single, 2 doubles its width and 3 doubles its height. With the eight
    // orientation codes that makes 24 cases.
    for (int seam : {1, 2, 3}) {
        for (int code = 0; code < 8; ++code) {
            SCOPED_TRACE("seam " + std::to_string(seam) + " code " + std::to_string(code));
            // A new view for each case, so no tile kept from the previous orientation or seam can
            // be delivered here.
            STileView v(1000, 700);
            v.Open(code);
            v.roam.SetCylinderSeam(seam);
            CBitMap expected(false), expectedPlanes(true);
            RenderWhole(v.roam.SourceBuffer(0), code, &expected, &expectedPlanes);
            // For the side-by-side seam the reference itself is doubled and read at the full
            // index. For seam 3 it stays single and the row is folded back instead.
            if (seam == 2) {
                ASSERT_TRUE(expected.DuplicateHorizontally());
            }
            int W = 0, H = 0;
            v.roam.GetImageSize(&W, &H, true, true, true);
            // Bit 2 of the code swaps the sides: code 2 shows the 1000 x 700 page as 700 x 1000,
            // and with seam 2 as 1400 x 1000.
            int const ew = (code & 2) ? 700 : 1000, eh = (code & 2) ? 1000 : 700;
            ASSERT_EQ(W, seam == 2 ? 2 * ew : ew);
            ASSERT_EQ(H, seam == 3 ? 2 * eh : eh);
            // The planes are checked on one copy; the seam only repeats them.
            SComposed c = Compose(v.roam, W, H);
            // Stops after five mismatches. A wrong orientation could otherwise report more than a
            // million pixels.
            int bad = 0;
            for (int y = 0; y < H && bad < 5; ++y)
                for (int x = 0; x < W && bad < 5; ++x) {
                    size_t const at = size_t(y) * W + x;
                    // Folds a point of the second copy back into the first: with seam 3 and eh =
                    // 700, row 750 becomes row 50.
                    int const sx = x % ew, sy = y % eh;
                    uint32_t const want
                        = seam == 3 ? expected.Words()[size_t(sy) * ew + sx] : expected.Words()[at];
                    // Coverage is tested along with the colour, since an uncovered pixel keeps the
                    // initial 0 and an overlapped one shows just the last tile written.
                    if (c.cover[at] != 1 || c.rgb[at] != want) {
                        ++bad;
                        ADD_FAILURE() << "pixel " << x << "," << y << " covered " << c.cover[at] << " got "
                                      << std::hex << c.rgb[at] << " want " << want;
                    }
                    for (int k = 0; k < 3 && bad < 5; ++k) {
                        // expectedPlanes is never doubled, so the folded sx, sy are used whatever
                        // the seam.
                        uint8_t const plane = expectedPlanes.Plane(k)[size_t(sy) * ew + sx];
                        if (c.planes[size_t(k) * W * H + at] != plane) {
                            ++bad;
                            ADD_FAILURE() << "plane " << k << " at " << x << "," << y;
                        }
                    }
                }
        }
    }
}

// 1000 = 3 * 256 + 232. Tiles are cut on the unturned page, so mirroring brings the 232 pixel
// remainder to the left edge and moves the later column borders to 232, 488 and 744.
TEST(TileComposition, MirroredPageShowsThePartialTileFirst)
{
    STileView v(1000, 700);
    v.Open(1);
    int column = -1, row = -1;
    v.roam.TileOfPoint(0, 0, &column, &row);
    EXPECT_EQ(column, 0);
    v.roam.TileOfPoint(231, 0, &column, &row);
    EXPECT_EQ(column, 0);
    v.roam.TileOfPoint(232, 0, &column, &row);
    EXPECT_EQ(column, 1);
    CBitMap* tiles[122];
    int done = 0;
    // Columns 0 to 300 meet the tiles at 0..231 and 232..487. Passing null for the data array asks
    // for colour tiles alone.
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 300, 10, tiles, nullptr, &done), 2);
    ASSERT_NE(tiles[0], nullptr);
    ASSERT_NE(tiles[1], nullptr);
    EXPECT_EQ(tiles[2], nullptr);
    EXPECT_EQ(tiles[0]->OriginX(), 0);
    EXPECT_EQ(tiles[0]->Width(), 232);
    EXPECT_EQ(tiles[1]->OriginX(), 232);
    EXPECT_EQ(tiles[1]->Width(), 256);
}

// Each copy starts its own columns at the seam. Plain division would put x = 1010 in column 3,
// which is the partial last column (768..999) of the first copy.
TEST(TileComposition, APointPastTheSeamLiesInTheSecondCopysColumns)
{
    STileView v(1000, 700);
    v.Open(0);
    v.roam.SetCylinderSeam(2);
    int column = -1, row = -1;
    v.roam.TileOfPoint(1000 + 10, 5, &column, &row);
    EXPECT_EQ(column, 4); // ceil(1000 / 256)
    EXPECT_EQ(row, 0);
    // Now the copies lie one above the other: y = 710 divided by 256 would give row 2, but the
    // second copy begins at row 3.
    v.roam.SetCylinderSeam(3);
    v.roam.TileOfPoint(5, 700 + 10, &column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 3); // ceil(700 / 256)
}

} // namespace

namespace {

using qvtest::CTestRoamManager;
using qvtest::STileView;

// Full ink everywhere, for tests that look at tile counts and positions, and for CyanOnWhite,
// which needs the undiluted colour.
uint8_t Solid(int, int, int) { return 255; }

// ---- Result codes -------------------------------------------------------------------------------

TEST(AreaTiles, MoreThan121TilesComeInTwoCallsResumedByDone)
{
    STileView v(12 * 256, 11 * 256, 1, Solid); // 132 tiles
    v.Open();
    CBitMap* tiles[122];
    int done = 0;
    // 12 columns by 11 rows are 132 tiles, so a full call delivers 121 and answers 3 to ask for
    // another.
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 12 * 256 - 1, 11 * 256 - 1, tiles, nullptr, &done), 3);
    EXPECT_EQ(done, 121);
    EXPECT_EQ(tiles[121], nullptr);
    // Row-major: the 121st tile is column 0 of row 10.
    EXPECT_EQ(tiles[120]->OriginX(), 0);
    // Index 120 = 10 rows * 12 columns + 0.
    EXPECT_EQ(tiles[120]->OriginY(), 10 * 256);
    // The same rectangle and the untouched done continue the walk. The 11 tiles left fill slots 0
    // to 10, ending at column 11 of the last row.
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 12 * 256 - 1, 11 * 256 - 1, tiles, nullptr, &done), 2);
    EXPECT_EQ(done, 132);
    EXPECT_EQ(tiles[10]->OriginX(), 11 * 256);
    EXPECT_EQ(tiles[11], nullptr);
    // Equal to the tile count, so resuming rendered nothing twice.
    EXPECT_EQ(v.roam.RenderedTileCount(), 132);
}

TEST(AreaTiles, NothingShownAsksToWait)
{
    STileView v(600, 500);
    v.Open();
    for (int s = 0; s < 3; ++s)
        v.Sep(s)->Deselect();
    // The deselection reaches the manager through this call; the tile request below relies on it.
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    CBitMap* tiles[122];
    int done = 0;
    // Result 1 comes with an empty list and an unmoved done, so the caller can repeat the same
    // request later.
    EXPECT_EQ(v.roam.GetAreaTiles(0, 0, 599, 499, tiles, nullptr, &done), 1);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(tiles[0], nullptr);
}

// A roam manager whose tile allocations fail after `allowed` of them.
class CShortOfTiles : public CTestRoamManager {
public:
    // Large enough by default that opening the view is not affected; a test lowers it afterwards.
    int allowed = 1 << 30;

private:
    // A null return plays the failed allocation. Colour and planar tiles draw on the same count.
    CBitMap* NewTileBitMap(bool planar) override { return allowed-- > 0 ? new CBitMap(planar) : nullptr; }
};

TEST(AreaTiles, ATileThatCannotBeHadEndsTheCallWithWhatWasDelivered)
{
    auto owned = std::make_unique<CShortOfTiles>();
    // The view takes over ownership, so this plain pointer is kept to change allowed and is valid
    // while v lives.
    CShortOfTiles* roam = owned.get();
    STileView v(1000, 700, 3, qvtest::CellPixel, std::move(owned));
    v.Open();
    // Set after Open. The strip 0..999 by 0..255 needs four tiles, and with no data array asked
    // for, two allocations give two of them.
    roam->allowed = 2;
    CBitMap* tiles[122];
    int done = 0;
    EXPECT_EQ(v.roam.GetAreaTiles(0, 0, 999, 255, tiles, nullptr, &done), 3);
    EXPECT_EQ(done, 2);
    EXPECT_NE(tiles[1], nullptr);
    EXPECT_EQ(tiles[2], nullptr);
    roam->allowed = 0;
    // With nothing delivered the result is 0, not 3, so a caller looping on 3 does not spin. done
    // keeps its 2.
    EXPECT_EQ(v.roam.GetAreaTiles(0, 0, 999, 255, tiles, nullptr, &done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(tiles[0], nullptr);
    // With memory back, the same done picks up the two missing tiles and the call finishes with 2.
    roam->allowed = 100;
    EXPECT_EQ(v.roam.GetAreaTiles(0, 0, 999, 255, tiles, nullptr, &done), 2);
    EXPECT_EQ(done, 4);
}

TEST(AreaTiles, ADataTileOfAnotherPlaneCountIsRebuilt)
{
    STileView v(600, 500);
    v.Open();
    CBitMap* tiles[122];
    CBitMap* data[122];
    int done = 0;
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 10, 10, tiles, data, &done), 2);
    ASSERT_EQ(data[0]->Depth(), 3);
    int64_t const rendered = v.roam.RenderedTileCount();
    // Kept tiles are delivered without rendering.
    done = 0;
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 10, 10, tiles, data, &done), 2);
    EXPECT_EQ(v.roam.RenderedTileCount(), rendered);
    // A reference to the manager's own slot: the old tile is deleted and the replacement belongs
    // to the manager from here on.
    CBitMap*& kept = v.roam.DataTile(0);
    delete kept;
    kept = new CBitMap(true);
    // Same size as the tile it replaces, so the plane count, 1 instead of 3, is the one mismatch
    // that can trigger the rebuild.
    ASSERT_TRUE(kept->Allocate(256, 256, 1));
    done = 0;
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 10, 10, tiles, data, &done), 2);
    EXPECT_EQ(v.roam.RenderedTileCount(), rendered + 1);
    EXPECT_EQ(data[0]->Depth(), 3);
    // Checks that the planes were filled again, not just allocated with the right depth.
    EXPECT_EQ(data[0]->Plane(2)[0], qvtest::CellPixel(0, 0, 2));
    EXPECT_EQ(data[0]->Plane(0)[5], 5);
}

// ---- The tile window ----------------------------------------------------------------------------

TEST(TileWindowBudget, FollowsTheFreeBudgetAroundTheNormalWindow)
{
    // Set before the view is built, and the inner scope ends the view before the setting is
    // changed again.
    SetInstalledMemoryForTesting(int64_t(2) << 30); // normal window 29
    {
        STileView v(600, 500, 1, Solid);
        v.Open();
        ASSERT_EQ(v.roam.NormalTileWindow(), 29);
        ASSERT_EQ(v.roam.TileWindow(), 29);
        struct SStep {
            double mib;
            int window;
        };
        // The steps form one sequence: each expects the window left by the step before, starting
        // at 29, so they cannot be reordered or run singly.
        SStep const steps[] = {
            {100, 30}, {100, 31}, {100, 31}, // above 64 MiB: up to the maximum
            {48, 31},                        // between 32 and 64: kept
            {20, 30},                        // under 32 and above normal: down
            {0.5, 29},                       // under 1 MiB: down past 10, not below normal a second time
            {0.5, 28},                       //   and below normal once more
            {4, 28},                         // 1 to 8 MiB: kept
            {9, 29},                         // above 8 and below normal: up
            {20, 29},                        // under 32 at normal: kept
        };
        CBitMap* tiles[122];
        for (SStep const& s : steps) {
            // Drops the kept tiles so that the request has to render again; kept tiles would be
            // delivered without it.
            v.roam.InvalidateTiles();
            qvtest::SetFreeBudget(int64_t(s.mib * double(qvtest::kMiB)));
            int done = 0;
            v.roam.GetAreaTiles(0, 0, 10, 10, tiles, nullptr, &done);
            EXPECT_EQ(v.roam.TileWindow(), s.window) << s.mib << " MiB";
        }
    }
    SetInstalledMemoryForTesting(0);
}

TEST(TileWindowBudget, ScrollingByOneTileRendersOneNewColumn)
{
    SetInstalledMemoryForTesting(int64_t(4) << 30);
    {
        STileView v(2000, 1000, 1, Solid);
        v.Open();
        CBitMap* tiles[122];
        int done = 0;
        ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 767, 511, tiles, nullptr, &done), 2); // 3 x 2 tiles
        EXPECT_EQ(v.roam.RenderedTileCount(), 6);
        done = 0;
        // Columns 1 to 3 are wanted and 1 and 2 are kept, so two tiles of column 3 are added to
        // the six.
        ASSERT_EQ(v.roam.GetAreaTiles(256, 0, 1023, 511, tiles, nullptr, &done), 2);
        EXPECT_EQ(v.roam.RenderedTileCount(), 8);
        done = 0;
        ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 767, 511, tiles, nullptr, &done), 2); // back: all kept
        EXPECT_EQ(v.roam.RenderedTileCount(), 8);
        int c0, r0, c1, r1;
        // The range ends are inclusive: columns 0 to 3 and rows up to 1 after both requests.
        v.roam.GetKeptRange(&c0, &r0, &c1, &r1);
        EXPECT_EQ(c0, 0);
        EXPECT_EQ(c1, 3);
        EXPECT_EQ(r1, 1);
    }
    SetInstalledMemoryForTesting(0);
}

// ---- Duplex -------------------------------------------------------------------------------------

// A front page (file F.pgb) and its back (B.pgb), one cyan separation each,
// 1000 x 700; the back is inked where `back` says.
struct SDuplexView {
    // Declared before the manager, which is given a pointer to it, so that it is destroyed after
    // the manager.
    CTestJobManager jobs;
    // The roam manager is large: on the heap.
    std::unique_ptr<CTestRoamManager> owned = std::make_unique<CTestRoamManager>();
    // Bound to owned, so it has to be declared after it.
    CTestRoamManager& roam = *owned;

    explicit SDuplexView(std::function<uint8_t(int, int, int)> back)
    {
        qvtest::SRoamPage front = qvtest::RoamPageOf({"F.pgb"}, 1000, 700);
        qvtest::SRoamPage rear = qvtest::RoamPageOf({"B.pgb"}, 1000, 700);
        rear.back = true;
        rear.pageNumber = 2;
        CRIPJob* job = qvtest::AddRoamJob(jobs, 7, {front, rear});
        job->GetPage(0)->GetSep(0)->SetColor(0, 255, 255);
        job->GetPage(1)->GetSep(0)->SetColor(0, 255, 255);
        qvtest::SRoamTestPage p;
        p.width = 1000;
        p.height = 700;
        p.bandHeight = 64;
        // The front is blank, so any colour seen with the front on top comes from the back.
        p.pixel = [](int, int, int) { return uint8_t(0); };
        roam.pages["F.pgb"] = p;
        // The same page description is stored again under the second name with nothing but its
        // pixels changed.
        p.pixel = back;
        roam.pages["B.pgb"] = p;
        roam.Initialize(&jobs, "In:", 4, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
        EXPECT_TRUE(roam.SyncViewedSeparations());
        roam.SetDuplex(true);
    }
    // The shown pixel at (x, y).
    uint32_t At(int x, int y)
    {
        // A one pixel request still delivers the whole tile around it, so the origin is subtracted
        // to find the pixel: (950, 400) in a tile at (768, 256) is column 182, row 144.
        CBitMap* tiles[122];
        int done = 0;
        EXPECT_EQ(roam.GetAreaTiles(x, y, x, y, tiles, nullptr, &done), 2);
        CBitMap const* t = tiles[0];
        return t->Words()[size_t(y - t->OriginY()) * t->Width() + (x - t->OriginX())];
    }
};

// The cyan ink of the back side as it shows on white when printed alone.
uint32_t CyanOnWhite()
{
    // The colour is taken from a separate one page manager without duplex, so the expected values
    // hold no fixed cyan.
    CTestJobManager jobs;
    auto owned = std::make_unique<CTestRoamManager>();
    CTestRoamManager& roam = *owned;
    qvtest::AddRoamJob(jobs, 7, {qvtest::RoamPageOf({"B.pgb"}, 16, 16)})->GetPage(0)->GetSep(0)->SetColor(0, 255,
                                                                                                          255);
    qvtest::SRoamTestPage p;
    p.pixel = Solid;
    roam.pages["B.pgb"] = p;
    roam.Initialize(&jobs, "In:", 4, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
    EXPECT_TRUE(roam.SyncViewedSeparations());
    CBitMap* tiles[122];
    int done = 0;
    EXPECT_EQ(roam.GetAreaTiles(0, 0, 0, 0, tiles, nullptr, &done), 2);
    return tiles[0]->Words()[0];
}

// The front's channels less the complement of the back's scaled by the
// opacity, written plainly: ink = 255 - c, scaled ink = round(ink * o).
uint32_t ShowThrough(uint32_t front, uint32_t back, float opacity)
{
    uint32_t out = 0;
    // Handles the three low bytes one by one and leaves the top byte 0.
    for (int shift = 0; shift <= 16; shift += 8) {
        int const ink = 255 - int((back >> shift) & 0xFF);
        // Adding 0.5 before floor rounds halves up: ink 255 at opacity 0.5 is 127.5 and becomes
        // 128, leaving 127 of a white channel.
        int const scaled = int(std::floor(ink * double(opacity) + 0.5));
        // Clamped at 0, as a front that is already dark could otherwise go negative and spill into
        // the other channels.
        out |= uint32_t(std::max(0, int((front >> shift) & 0xFF) - scaled)) << shift;
    }
    return out;
}

TEST(Duplex, TheBackShowsThroughMirroredByTheFlipAndScaledByTheOpacity)
{
    uint32_t const cyan = CyanOnWhite();
    // If cyan came out white, the inked and blank cases below could not be told apart.
    ASSERT_NE(cyan, 0x00FFFFFFu);
    // The back is inked in its left 100 columns and top 100 rows.
    SDuplexView v([](int x, int y, int) { return uint8_t(x < 100 || y < 100 ? 255 : 0); });
    uint32_t const white = 0x00FFFFFF;
    struct SCase {
        int flip;
        float opacity;
        int x, y;
        bool inked;
    };
    // Flip 1 mirrors left to right: (950, 400) shows the back's (49, 400), inked, and (50, 400)
    // its (949, 400), blank. Flip 5 mirrors top to bottom: (500, 650) shows (500, 49), inked, and
    // (500, 50) shows (500, 649), blank.
    SCase const cases[] = {
        {1, 1.0f, 950, 400, true},  {1, 1.0f, 50, 400, false}, {1, 1.0f, 500, 50, true},
        {5, 1.0f, 500, 650, true},  {5, 1.0f, 500, 50, false}, {5, 1.0f, 50, 400, true},
        {1, 0.0f, 950, 400, true},  {1, 0.5f, 950, 400, true}, {1, 0.3f, 950, 400, true},
    };
    for (SCase const& c : cases) {
        // The view is reused, so a change of flip or opacity must not leave tiles from the
        // previous case on show.
        v.roam.SetDuplexFlip(c.flip);
        v.roam.SetDuplexOpacity(c.opacity);
        uint32_t const want = c.inked ? ShowThrough(white, cyan, c.opacity) : white;
        EXPECT_EQ(v.At(c.x, c.y), want) << "flip " << c.flip << " opacity " << c.opacity << " at " << c.x << ","
                                        << c.y;
    }
    // These two check the helper itself at both ends of the opacity range.
    EXPECT_EQ(ShowThrough(white, cyan, 1.0f), cyan); // in full: the back's own colour on white paper
    EXPECT_EQ(ShowThrough(white, cyan, 0.0f), white);

    // The back on top: its ink shows where it was printed, the blank front
    // adds nothing.
    v.roam.SetDuplexFlip(1);
    v.roam.SetDuplexOpacity(1.0f);
    v.roam.ToggleDuplexSide();
    EXPECT_EQ(v.At(50, 400), cyan);
    EXPECT_EQ(v.At(950, 400), white);
}

// ---- Overview and printing ----------------------------------------------------------------------

struct STickScript {
    // The first read gives first and later ones give later, so the measured time is their
    // difference however often the clock is read. reads must be reset to 0 before each use.
    static unsigned first, later, reads;
    static unsigned Read(void*) { return reads++ == 0 ? first : later; }
};
unsigned STickScript::first = 0, STickScript::later = 0, STickScript::reads = 0;

TEST(Overview, NothingShownGivesWhiteAndRestoresTheView)
{
    STileView v(1000, 700);
    v.Open();
    for (int s = 0; s < 3; ++s)
        v.Sep(s)->Deselect();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    CPageBuffer* viewBuffer = v.roam.RenderedBuffer(0);
    int const level = v.roam.DownSampleLevel();
    CBitMap picture(false);
    STickScript::first = 5000;
    STickScript::later = 5009;
    STickScript::reads = 0;
    SetTickSource(&STickScript::Read, nullptr);
    // The result is held until the tick source has been put back; an ASSERT on the call itself
    // would leave the test with the script still installed.
    bool const ok = v.roam.RenderOverview(&picture);
    SetTickSource(nullptr, nullptr);
    ASSERT_TRUE(ok);
    // Keeps the loop below from passing on an empty picture.
    ASSERT_GT(picture.PixelCount(), 0u);
    for (size_t i = 0; i < picture.PixelCount(); ++i)
        ASSERT_EQ(picture.Words()[i], 0x00FFFFFFu);
    // The same buffer object is expected, not just an equal one: the overview must hand the view
    // back as it found it.
    EXPECT_EQ(v.roam.RenderedBuffer(0), viewBuffer);
    EXPECT_FALSE(v.roam.PendingSetHeld());
    EXPECT_EQ(v.roam.DownSampleLevel(), level);
    EXPECT_EQ(v.roam.SliceInterval(), 90u); // ten times the 9 ticks it took
    EXPECT_TRUE(v.roam.Ready());
}

TEST(Overview, TheSmallestLevelOfTheWholePageAndTheShortSliceInterval)
{
    STileView v(1000, 700);
    // Set before Open so that the manager is created with these three factors.
    v.roam.script = [](qvtest::CScriptedDownSampleManager& m) { m.factors = {1, 2, 4}; };
    v.Open(2);
    CBitMap picture(false);
    STickScript::first = 5000;
    STickScript::later = 5003;
    STickScript::reads = 0;
    SetTickSource(&STickScript::Read, nullptr);
    bool const ok = v.roam.RenderOverview(&picture);
    SetTickSource(nullptr, nullptr);
    ASSERT_TRUE(ok);
    // Factor 4 of a page turned by 90 degrees.
    EXPECT_EQ(picture.Width(), 175);
    EXPECT_EQ(picture.Height(), 250);
    // Ten times the 3 ticks would be 30; the interval stays at 60.
    EXPECT_EQ(v.roam.SliceInterval(), 60u);
    EXPECT_EQ(v.roam.ReductionScale(), 1);
}

TEST(Printing, UnequalZoomsAskForACacheAtThePrintResolution)
{
    STileView v(1000, 700);
    v.Open();
    CFakeTicks clock(2000);
    // False means that the print level is not ready yet: the cache has been requested and must be
    // built first.
    EXPECT_FALSE(v.roam.PreparePrintScale(600, 300));
    EXPECT_EQ(v.roam.PrintLevel(), kPrintResolutionLevel);
    EXPECT_EQ(v.roam.Manager(0)->Count("DownSampleResolution 600.000000 300.000000"), 1);
    EXPECT_EQ(v.roam.ResumeState(), kRoamRunning);
    // The fake clock stands at 2000 and the slice lasts 60 ticks.
    EXPECT_EQ(v.roam.SliceDeadline(), 2060u);
}

TEST(Printing, AReducedLevelIsPrintedAndTheViewComesBack)
{
    STileView v(1000, 700);
    v.Open();
    int const z = v.roam.ZoomInLevels();
    // Half the view's resolution: the direct level of 50 %.
    ASSERT_TRUE(v.roam.PreparePrintScale(150, 150));
    // Level z is the view's own, so z + 1 is the next smaller one.
    EXPECT_EQ(v.roam.PrintLevel(), z + 1);
    CPageBuffer* viewBuffer = v.roam.RenderedBuffer(0);
    bool switched = false;
    // switched reports whether another level was put in place and has to be handed on to
    // EndPrinting.
    ASSERT_TRUE(v.roam.BeginPrinting(&switched));
    EXPECT_TRUE(switched);
    EXPECT_TRUE(v.roam.Printing());
    EXPECT_EQ(v.roam.ReductionScale(), 2);
    CBitMap* tiles[122];
    int done = 0;
    // At reduction 2 the page is 500 x 350, which makes 2 x 2 tiles, the second one 244 wide.
    EXPECT_EQ(v.roam.GetAreaTiles(0, 0, 499, 349, tiles, nullptr, &done), 2);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(tiles[0]->Width(), 256);
    EXPECT_EQ(tiles[1]->Width(), 500 - 256);
    v.roam.EndPrinting(switched);
    EXPECT_FALSE(v.roam.Printing());
    EXPECT_EQ(v.roam.RenderedBuffer(0), viewBuffer);
    EXPECT_EQ(v.roam.ReductionScale(), 1);
    EXPECT_EQ(v.roam.DownSampleLevel(), z);
    // The prepared print level is cleared too, so the next print has to prepare its own.
    EXPECT_EQ(v.roam.PrintLevel(), kNoLevel);
}

TEST(Printing, AtMost32TilesACall)
{
    STileView v(12 * 256, 3 * 256, 1, Solid);
    v.Open();
    ASSERT_TRUE(v.roam.PreparePrintScale(0, 0));
    // Starts as true so that the false expected below must have been written by BeginPrinting.
    bool switched = true;
    ASSERT_TRUE(v.roam.BeginPrinting(&switched));
    EXPECT_FALSE(switched);
    CBitMap* tiles[122];
    int done = 0;
    // 36 tiles are wanted. Printing stops a call at 32 where the view would go on to 121, and the
    // second call brings the last 4.
    EXPECT_EQ(v.roam.GetAreaTiles(0, 0, 12 * 256 - 1, 3 * 256 - 1, tiles, nullptr, &done), 3);
    EXPECT_EQ(done, 32);
    EXPECT_EQ(tiles[32], nullptr);
    EXPECT_EQ(v.roam.GetAreaTiles(0, 0, 12 * 256 - 1, 3 * 256 - 1, tiles, nullptr, &done), 2);
    EXPECT_EQ(done, 36);
    v.roam.EndPrinting(false);
}

// ---- Sampling -----------------------------------------------------------------------------------

TEST(Sampling, InterpolatePeakFormulasAndAFlatPeak)
{
    int side = 0;
    // peak - left >= peak - right: position - 0.5 (0.5 - (peak - (peak - right)/2 - left) / (peak - left)).
    double const l = 2, p = 10, r = 6, at = 7;
    // (10 - 2 - 2) / 8 is 0.75, so the result is 7 + 0.125 = 7.125: the peak moves towards the
    // higher neighbour, here the right one, and side is 1.
    EXPECT_DOUBLE_EQ(CRoamManager::InterpolatePeak(l, p, r, at, &side), at - 0.5 * (0.5 - (10 - 2 - 2) / 8.0));
    EXPECT_EQ(side, 1);
    // The mirror image, with the higher neighbour on the left: 6.875 and side -1.
    EXPECT_DOUBLE_EQ(CRoamManager::InterpolatePeak(6, 10, 2, at, &side), at + 0.5 * (0.5 - (10 - 2 - 2) / 8.0));
    EXPECT_EQ(side, -1);
    // With equal samples peak - left is 0 and the formula would divide by it, so the position has
    // to come back unchanged.
    EXPECT_DOUBLE_EQ(CRoamManager::InterpolatePeak(5, 5, 5, at, &side), at);
}

} // namespace
