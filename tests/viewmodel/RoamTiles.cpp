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

#include "support/FreeBudget.h"
#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::CTestRoamManager;

// A page whose three inks encode the pixel's position: cyan the low byte of
// x, magenta the low byte of y, yellow which 256-pixel cell it lies in. No
// two pixels of a 1024 x 1024 page share all three.
uint8_t CellPixel(int x, int y, int c)
{
    if (c == 0)
        return uint8_t(x & 0xFF);
    if (c == 1)
        return uint8_t(y & 0xFF);
    return uint8_t(((x >> 8) * 4 + (y >> 8)) * 15);
}

struct STileView {
    CTestJobManager jobs;
    std::unique_ptr<CTestRoamManager> owned = std::make_unique<CTestRoamManager>();
    CTestRoamManager& roam = *owned;
    int width, height;

    STileView(int w, int h, int inks = 3, bool back = false) : width(w), height(h)
    {
        qvtest::SRoamPage page;
        page.width = w;
        page.height = h;
        page.back = back;
        for (int c = 0; c < inks; ++c)
            page.seps.push_back(qvtest::SRoamSep{"A.pgb", true, c});
        CRIPJob* job = qvtest::AddRoamJob(jobs, 7, {page});
        uint8_t const colours[3][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
        for (int c = 0; c < inks; ++c)
            job->GetPage(0)->GetSep(c)->SetColor(colours[c % 3][0], colours[c % 3][1], colours[c % 3][2]);
        qvtest::SRoamTestPage p;
        p.width = w;
        p.height = h;
        p.channels = inks;
        p.bandHeight = 64;
        p.pixel = CellPixel;
        roam.pages["A.pgb"] = p;
    }
    void Open(int orientation = 0)
    {
        roam.Initialize(&jobs, "In:", 4, 0, false, 0, 0, "", 0, 800, 600, orientation, 3, "Work:");
        ASSERT_TRUE(roam.SyncViewedSeparations());
    }
};

// The whole page rendered by the page buffer in one call, turned by the
// bitmap operation of the code: what the view must show.
void RenderWhole(CPageBuffer* page, int code, CBitMap* rgb, CBitMap* planes)
{
    SPaperTint tint;
    CColor white;
    int planeIndex = 0;
    int const w = page->ImageWidth(true), h = page->ImageHeight(true);
    ASSERT_TRUE(page->RenderArea(rgb, nullptr, 0, 0, w - 1, h - 1, &tint, true, &white, -1, planes, 3, &planeIndex,
                                 nullptr, 0, nullptr));
    page->EndRender(rgb, &tint);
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
    std::vector<uint8_t> planes; // three planes
    std::vector<int> cover;
    std::vector<CBitMap const*> tiles;
};

SComposed Compose(CRoamManager& roam, int W, int H)
{
    SComposed out;
    out.rgb.assign(size_t(W) * H, 0);
    out.planes.assign(size_t(W) * H * 3, 0);
    out.cover.assign(size_t(W) * H, 0);
    CBitMap* tiles[122];
    CBitMap* data[122];
    int done = 0, result = 3;
    while (result == 3) {
        result = roam.GetAreaTiles(0, 0, W - 1, H - 1, tiles, data, &done);
        EXPECT_TRUE(result == 2 || result == 3) << result;
        if (result != 2 && result != 3)
            break;
        for (int i = 0; tiles[i] != nullptr; ++i) {
            CBitMap const* t = tiles[i];
            CBitMap const* d = data[i];
            out.tiles.push_back(t);
            EXPECT_EQ(d->Width(), t->Width());
            EXPECT_EQ(d->OriginX(), t->OriginX());
            EXPECT_EQ(d->OriginY(), t->OriginY());
            for (int y = 0; y < t->Height(); ++y)
                for (int x = 0; x < t->Width(); ++x) {
                    int const X = t->OriginX() + x, Y = t->OriginY() + y;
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
    for (int seam : {1, 2, 3}) {
        for (int code = 0; code < 8; ++code) {
            SCOPED_TRACE("seam " + std::to_string(seam) + " code " + std::to_string(code));
            STileView v(1000, 700);
            v.Open(code);
            v.roam.SetCylinderSeam(seam);
            CBitMap expected(false), expectedPlanes(true);
            RenderWhole(v.roam.SourceBuffer(0), code, &expected, &expectedPlanes);
            if (seam == 2)
                ASSERT_TRUE(expected.DuplicateHorizontally());
            int W = 0, H = 0;
            v.roam.GetImageSize(&W, &H, true, true, true);
            int const ew = (code & 2) ? 700 : 1000, eh = (code & 2) ? 1000 : 700;
            ASSERT_EQ(W, seam == 2 ? 2 * ew : ew);
            ASSERT_EQ(H, seam == 3 ? 2 * eh : eh);
            // The planes are checked on one copy; the seam only repeats them.
            SComposed c = Compose(v.roam, W, H);
            int bad = 0;
            for (int y = 0; y < H && bad < 5; ++y)
                for (int x = 0; x < W && bad < 5; ++x) {
                    size_t const at = size_t(y) * W + x;
                    int const sx = x % ew, sy = y % eh;
                    uint32_t const want
                        = seam == 3 ? expected.Words()[size_t(sy) * ew + sx] : expected.Words()[at];
                    if (c.cover[at] != 1 || c.rgb[at] != want) {
                        ++bad;
                        ADD_FAILURE() << "pixel " << x << "," << y << " covered " << c.cover[at] << " got "
                                      << std::hex << c.rgb[at] << " want " << want;
                    }
                    for (int k = 0; k < 3 && bad < 5; ++k) {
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
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 300, 10, tiles, nullptr, &done), 2);
    ASSERT_NE(tiles[0], nullptr);
    ASSERT_NE(tiles[1], nullptr);
    EXPECT_EQ(tiles[2], nullptr);
    EXPECT_EQ(tiles[0]->OriginX(), 0);
    EXPECT_EQ(tiles[0]->Width(), 232);
    EXPECT_EQ(tiles[1]->OriginX(), 232);
    EXPECT_EQ(tiles[1]->Width(), 256);
}

TEST(TileComposition, APointPastTheSeamLiesInTheSecondCopysColumns)
{
    STileView v(1000, 700);
    v.Open(0);
    v.roam.SetCylinderSeam(2);
    int column = -1, row = -1;
    v.roam.TileOfPoint(1000 + 10, 5, &column, &row);
    EXPECT_EQ(column, 4); // ceil(1000 / 256)
    EXPECT_EQ(row, 0);
    v.roam.SetCylinderSeam(3);
    v.roam.TileOfPoint(5, 700 + 10, &column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 3); // ceil(700 / 256)
}

} // namespace
