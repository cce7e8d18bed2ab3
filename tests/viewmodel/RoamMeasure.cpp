// Area measurements on the page on view: the aperture, mean colour, density,
// barcodes decoded from a data plane, the surface pattern text and the
// composite key of a restart.
#include "viewmodel/RoamManager.h"

#include "measure/barcode/BarCodeManager.h"
#include "measure/barcode/BarCodeResult.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"
#include "viewmodel/TileFixtures.h"

#include "support/BarCodeDisplayRecorder.h"
#include "support/BarcodeRaster.h"
#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::STileView;

// ---- Aperture -----------------------------------------------------------------------------------

TEST(Aperture, SquaresAroundThePointClampedToThePage)
{
    // The page is 1000 x 700 with one separation, so the last pixel is (999, 699), and (1000, 5)
    // further down is the first column outside.
    STileView v(1000, 700, 1);
    v.Open();
    // One aperture size and point, with the rectangle expected for it; both edges of the rectangle
    // are inclusive.
    struct SCase {
        int aperture, x, y;
        int l, t, r, b;
    };
    // The rectangle starts at the point minus half the aperture, rounded down, and is one aperture
    // wide: 4 at x = 10 gives 10 - 2 = 8 up to 11, and 2 gives 9 to 10. Sizes of 1 and below give
    // the single pixel. At the page's edge the rectangle is cut, not shifted: 4 at 0 would be -2
    // to 1 and becomes 0 to 1.
    SCase const cases[] = {
        {0, 10, 20, 10, 20, 10, 20},    {-3, 10, 20, 10, 20, 10, 20},  {1, 10, 20, 10, 20, 10, 20},
        {2, 10, 20, 9, 19, 10, 20},     {3, 10, 20, 9, 19, 11, 21},    {4, 10, 20, 8, 18, 11, 21},
        {3, 999, 699, 998, 698, 999, 699}, {4, 0, 0, 0, 0, 1, 1},
    };
    for (SCase const& c : cases) {
        v.roam.SetColorDensityAperture(c.aperture);
        int l, t, r, b;
        // An ASSERT, because the four corners have no value to compare if the call fails.
        ASSERT_TRUE(v.roam.GetApertureRect(c.x, c.y, &l, &t, &r, &b));
        EXPECT_EQ(l, c.l) << c.aperture << " at " << c.x;
        EXPECT_EQ(t, c.t) << c.aperture << " at " << c.x;
        EXPECT_EQ(r, c.r) << c.aperture << " at " << c.x;
        EXPECT_EQ(b, c.b) << c.aperture << " at " << c.x;
    }
    int l, t, r, b;
    // The point itself must be on the page. The aperture is still 4 from the last case, so the
    // square around (-1, -1) would reach pixel 0, yet the call is refused instead of cut.
    EXPECT_FALSE(v.roam.GetApertureRect(-1, -1, &l, &t, &r, &b));
    EXPECT_FALSE(v.roam.GetApertureRect(1000, 5, &l, &t, &r, &b));

    // At 400 % each aperture pixel spans four view pixels.
    ASSERT_TRUE(v.roam.SetDownSampleLevel(v.roam.ZoomInLevels() - 2, false, false, true, true));
    // The level two below 100 % is 400 %, so the view is 4000 x 2800 pixels and points are given
    // in those coordinates.
    ASSERT_EQ(v.roam.PixelReplication(), 4);
    v.roam.SetColorDensityAperture(3);
    ASSERT_TRUE(v.roam.GetApertureRect(100, 200, &l, &t, &r, &b));
    // Aperture 3 reaches one aperture pixel to each side of the point. That is 4 view pixels here:
    // 100 - 4 = 96 and 100 + 4 = 104.
    EXPECT_EQ(l, 96);
    EXPECT_EQ(r, 104);
    EXPECT_EQ(t, 196);
    EXPECT_EQ(b, 204);
    // The last view pixel: 3999 + 4 = 4003 is cut back to 3999, the edge of the magnified page and
    // not of the 1000 pixel source.
    ASSERT_TRUE(v.roam.GetApertureRect(3999, 2799, &l, &t, &r, &b));
    EXPECT_EQ(r, 3999);
    EXPECT_EQ(b, 2799);
}

// ---- Colour -------------------------------------------------------------------------------------

TEST(Color, MeanOfTheDisplayedPixelsAndWhiteOutsideThePage)
{
    STileView v(1000, 700);
    v.Open();
    // Values that no measurement gives, so that results left unwritten would show.
    float rgb[3] = {-1, -1, -1};
    // An area wholly off the page is no failure: the call returns true and reports white, 100 in
    // each channel.
    ASSERT_TRUE(v.roam.MeasureColor(-20, -20, -5, -5, rgb));
    EXPECT_EQ(rgb[0], 100.0f);
    EXPECT_EQ(rgb[1], 100.0f);
    EXPECT_EQ(rgb[2], 100.0f);

    // A rectangle over four tiles against a plain sum of the shown pixels.
    int const x0 = 200, y0 = 230, x1 = 300, y1 = 290;
    // GetAreaTiles ends the list with a null pointer, which is what stops the summing loop below.
    CBitMap* tiles[122];
    int done = 0;
    // The whole page is fetched, and 2 is the result required before the tiles are read. Tiles are
    // 256 pixels wide and high, so the rectangle, 200 to 300 by 230 to 290, crosses a tile border
    // in both directions.
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 999, 699, tiles, nullptr, &done), 2);
    double sums[3] = {0, 0, 0};
    for (int i = 0; tiles[i] != nullptr; ++i) {
        CBitMap const* t = tiles[i];
        for (int y = 0; y < t->Height(); ++y)
            for (int x = 0; x < t->Width(); ++x) {
                // Tile pixels are local; adding the tile's origin gives page coordinates, the ones
                // in which the rectangle is stated.
                int const X = t->OriginX() + x, Y = t->OriginY() + y;
                // Both corners belong to the rectangle, so only pixels strictly beyond them are
                // left out.
                if (X < x0 || X > x1 || Y < y0 || Y > y1)
                    continue;
                // One 32-bit word per pixel: red in bits 16 to 23, green in 8 to 15, blue in 0 to
                // 7. The top byte takes no part in the sums.
                uint32_t const p = t->Words()[size_t(y) * t->Width() + x];
                sums[0] += (p >> 16) & 0xFF;
                sums[1] += (p >> 8) & 0xFF;
                sums[2] += p & 0xFF;
            }
    }
    // 101 x 61 pixels times the full value 255, which makes sums * 100 / n a percentage. The + 1
    // counts the inclusive far edges.
    double const n = double(x1 - x0 + 1) * (y1 - y0 + 1) * 255;
    ASSERT_TRUE(v.roam.MeasureColor(x1, y1, x0, y0, rgb)); // corners in either order
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(rgb[k], float(sums[k] * 100 / n)) << k;
    // Shows that the area holds some ink; on a white area the comparison above would also pass for
    // a call that just returned white.
    EXPECT_LT(rgb[0], 99.0f);

    v.roam.SetColorDensityAperture(1);
    ASSERT_TRUE(v.roam.MeasureColorAt(-1, -1, rgb));
    EXPECT_EQ(rgb[1], 100.0f);
}

// ---- Density ------------------------------------------------------------------------------------

uint8_t HalfInked(int, int, int c) { return c == 0 ? 255 : 0; }

// HalfInked fills plane 0 with 255 and the other plane with 0, so the two coverages are exactly
// 100 and 0 and can be compared without a tolerance.
TEST(Density, SolidAndEmptySeparationsAndTheirNames)
{
    STileView v(600, 500, 2, HalfInked);
    v.Open();
    SDensityResult list[kDensityResults];
    ASSERT_TRUE(v.roam.MeasureDensity(10, 10, 400, 300, list));
    EXPECT_STREQ(list[0].colorName, "Ink 0");
    EXPECT_EQ(list[0].coverage, 100.0f);
    EXPECT_STREQ(list[1].colorName, "Ink 1");
    EXPECT_EQ(list[1].coverage, 0.0f);
    // A null name ends the list, here after the two separations of the page. A reader must stop
    // there and not run through all kDensityResults entries.
    EXPECT_EQ(list[2].colorName, nullptr);

    // Outside the page: the list of shown separations at 0.
    ASSERT_TRUE(v.roam.MeasureDensityAt(-1, -1, list));
    EXPECT_STREQ(list[0].colorName, "Ink 0");
    EXPECT_EQ(list[0].coverage, 0.0f);

    // A renamed colorant gets a new name; lists filled before keep theirs.
    char const* before = list[0].colorName;
    // The list filled above holds a pointer to the old name, not a copy. Renaming must therefore
    // leave the old text in place, as the last check on before shows; the longer name would not
    // fit where "Ink 0" stands.
    v.roam.RenderedBuffer(0)->SetColorName(0, "A much longer name than before");
    // Names are taken when a list is prepared, so the new one appears only after this call.
    v.roam.PrepareDensityResults(list);
    EXPECT_STREQ(list[0].colorName, "A much longer name than before");
    EXPECT_STREQ(before, "Ink 0");
}

// The test pages have known values: plane 0 repeats x mod 256, plane 1 does the same with y, and
// the value for plane 2 is asked from CellPixel.
TEST(Density, AMeasurementOverPlanesOfVariousCoverage)
{
    // Coverage x mod 256 in plane 0: the mean of 0..255 over whole tiles.
    STileView v(512, 256, 3);
    v.Open();
    SDensityResult list[kDensityResults];
    // 512 columns are two full runs of 0 to 255 and 256 rows are one, so no partial run shifts the
    // mean.
    ASSERT_TRUE(v.roam.MeasureDensity(0, 0, 511, 255, list));
    double sumX = 0;
    for (int x = 0; x < 256; ++x)
        sumX += x;
    // The sum 0 + 1 + ... + 255 is 32640, the mean 127.5, and 127.5 * 100 / 255 gives a coverage
    // of 50.
    EXPECT_FLOAT_EQ(list[0].coverage, float(sumX / 256 * 100 / 255));
    EXPECT_FLOAT_EQ(list[1].coverage, float(sumX / 256 * 100 / 255)); // y likewise
    // One sample from each half of the area is enough: both halves are 256 pixels wide and so
    // count equally in the mean.
    double const yellow = (qvtest::CellPixel(0, 0, 2) + qvtest::CellPixel(256, 0, 2)) / 2.0;
    EXPECT_FLOAT_EQ(list[2].coverage, float(yellow * 100 / 255));
}

// The sum of one plane is 2816 * 2816 * 255 = 2,022,113,280, just under the largest signed 32-bit
// value of 2,147,483,647. The result has to be exactly 100, so no rounding on the way to the
// percentage is allowed to show.
TEST(Density, ALargestRectangleAtFullInkReadsExactly100)
{
    STileView v(2816, 2816, 4, [](int, int, int) { return uint8_t(255); });
    v.Open();
    SDensityResult list[kDensityResults];
    ASSERT_TRUE(v.roam.MeasureDensity(0, 0, 2815, 2815, list));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[i].coverage, 100.0f) << i;
}

TEST(Density, InDuplexOnlyTheSideOnTopIsListed)
{
    // The jobs are declared before the roam manager and so outlive it; the manager still clears
    // viewing marks on their pages when it is destroyed.
    CTestJobManager jobs;
    auto owned = std::make_unique<qvtest::CTestRoamManager>();
    qvtest::CTestRoamManager& roam = *owned;
    qvtest::SRoamPage front = qvtest::RoamPageOf({"F.pgb"}, 64, 64);
    qvtest::SRoamPage back = qvtest::RoamPageOf({"B.pgb"}, 64, 64);
    // Both pages belong to job 7 and have one separation each, so this flag decides which of them
    // is listed once duplex is on.
    back.back = true;
    back.pageNumber = 2;
    qvtest::AddRoamJob(jobs, 7, {front, back});
    roam.AddPage("F.pgb", 64, 64);
    roam.AddPage("B.pgb", 64, 64);
    roam.Initialize(&jobs, "In:", 4, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
    // Both pages must have their slots first, since the lists below are built from the separations
    // on view.
    ASSERT_TRUE(roam.SyncViewedSeparations());
    SDensityResult list[kDensityResults];
    roam.PrepareDensityResults(list);
    EXPECT_NE(list[1].colorName, nullptr); // both without duplex
    // Duplex on puts one side on top. The list shrinks to the front page's separation, and the
    // null name moves up to entry 1.
    roam.SetDuplex(true);
    roam.PrepareDensityResults(list);
    EXPECT_STREQ(list[0].colorName, "Ink 0");
    EXPECT_EQ(list[1].colorName, nullptr);
    EXPECT_EQ(list[0].colorName, roam.RenderedBuffer(0)->ColorName(0) == nullptr ? nullptr : list[0].colorName);
    roam.ToggleDuplexSide();
    // Kept before the next call overwrites the list.
    char const* top = list[0].colorName;
    roam.PrepareDensityResults(list);
    // This compares addresses, not text. Names on the two pages may read the same, but each
    // separation has its own string, so another pointer means another separation.
    EXPECT_NE(list[0].colorName, top); // the back page's separation
    EXPECT_EQ(list[1].colorName, nullptr);
}

// ---- Barcodes -----------------------------------------------------------------------------------

TEST(BarCodes, AnEAN13InADataPlaneIsDecodedOnce)
{
    // Both ways of making the pattern take the same 12 digits, so the checks below hold whether or
    // not Zint is available.
    qvtest::BarcodePattern pattern;
    std::string why;
    if (qvtest::ZintAvailable())
        ASSERT_TRUE(qvtest::ZintPattern(qvtest::kZintEAN, "400638133393", &pattern, {}, &why)) << why;
    else
        ASSERT_TRUE(qvtest::EncodeEAN13("400638133393", &pattern));
    qvtest::RasterOptions options;
    // A whole number of pixels per module puts each bar edge on a pixel border, with no grey or
    // uneven bars.
    options.pixelsPerModule = 3.0;
    // Shared, because the pixel function below is copied into the view: each copy then refers to
    // the same image and keeps it alive.
    auto image = std::make_shared<qvtest::BarcodeImage>(qvtest::RasteriseBarcode(pattern, options));
    int const ox = 40, oy = 30;
    // Places the image at (ox, oy) in plane 1 and leaves the rest at 0. The margins leave blank
    // space around the bars: 40 pixels are more than 13 modules of 3 pixels.
    auto pixel = [image, ox, oy](int x, int y, int c) -> uint8_t {
        if (c != 1 || x < ox || y < oy || x >= ox + image->width || y >= oy + image->height)
            return 0;
        return image->pixels[size_t(y - oy) * image->width + (x - ox)];
    };
    // Two separations: the symbol is in the second one's plane only.
    STileView v(image->width + 2 * ox, image->height + 2 * oy, 2, pixel);
    v.Open();

    CBarCodeManager manager;
    qvtest::BarCodeDisplayRecorder panels[15];
    // The types are added in the registration order, and each one is tied to the recorder numbered
    // by its panel, not by its place in that order.
    int const* order = GetBarCodeRegistrationOrder();
    for (int i = 0; i < kBarCodeTypeCount; ++i) {
        SBarCodeTypeInfo const* info = GetBarCodeTypeInfo(order[i]);
        ASSERT_TRUE(manager.AddBarCodeType(&panels[info->panel], info->type, info->name));
    }
    // Inclusive far corner, so the whole page including its margins is measured.
    int const x1 = image->width + 2 * ox - 1, y1 = image->height + 2 * oy - 1;
    ASSERT_TRUE(v.roam.MeasureBarCodes(0, 0, x1, y1, &manager, false));
    // At least one and not exactly one: with all types registered, another may also read something
    // in the bars. The loop looks for the EAN-13 result among those shown.
    ASSERT_GE(manager.GetShownCount(), 1);
    bool ean = false;
    for (int i = 0; i < manager.GetShownCount(); ++i) {
        CUIBarCode const* r = manager.GetShownResult(i);
        if (r->type != kBarCodeEAN13)
            continue;
        std::string digits;
        // GetDigit gives a number, turned into a character here. Twelve digits are compared; the
        // 13th of an EAN-13 is the check digit, here 1, since 20 + 3 * 23 = 89 lacks 1 to the next
        // ten.
        for (int d = 0; d < 12; ++d)
            digits += char('0' + r->GetDigit(d));
        ean = ean || digits.compare(0, 12, "400638133393") == 0;
    }
    EXPECT_TRUE(ean);
    // With the symbol already on show, measuring the same area with the last argument true returns
    // false, and so does an area wholly off the page.
    EXPECT_FALSE(v.roam.MeasureBarCodes(0, 0, x1, y1, &manager, true));
    EXPECT_FALSE(v.roam.MeasureBarCodes(-50, -50, -1, -1, &manager, true));
}

// ---- Surface pattern ----------------------------------------------------------------------------

// Plane 1 holds the pattern near the origin; plane 0 is empty everywhere.
std::function<uint8_t(int, int, int)> PatternPage(std::vector<std::string> rows)
{
    // The rows are captured by value, as the parameter is gone when the returned function runs.
    return [rows](int x, int y, int c) -> uint8_t {
        // Positions beyond the last row or past the end of a row count as no ink, so the pattern
        // needs no padding to the page size.
        if (c == 0 || y >= int(rows.size()) || x >= int(rows[size_t(y)].size()))
            return 0;
        return rows[size_t(y)][size_t(x)] == '#' ? 255 : 0;
    };
}

// The text has one group per row after the leading FF. Pixels go in from the highest bit down and
// unused low bits stay 0. Plane 0 is empty and therefore uniform, so the text comes from plane 1.
TEST(SurfacePattern, TextOfTheFirstNonUniformSeparation)
{
    // Width and height are those of the pattern before scaling; the measured area is scale times
    // as large each way.
    struct SCase {
        std::vector<std::string> rows;
        int width, height, scale;
        char const* text;
    };
    // In the first case ".#" gives the bits 10, filled up to 1000 0000 = 80, and "#." gives 01, or
    // 40. In the last, each row is cut into two pieces of width 2, each filled to 8 bits by
    // itself: "##" is 00 and ".." is C0, together 00C0.
    SCase const cases[] = {
        {{".#", "#."}, 2, 2, 1, "<FF 80 40>"},
        // Width 8: two digits a group; a set bit where there is no ink.
        {{"#.#.#.#.", "........"}, 8, 2, 1, "<FF 55 FF>"},
        // Width 9: four digits, left-aligned in 16 bits.
        {{"#.#.#.#.#", "........."}, 9, 2, 1, "<FF 5500 FF80>"},
        // Scale 2: a 4 x 4 area of two groups a row.
        {{"##..", "##..", "..##", "..##"}, 2, 2, 2, "<FF 00C0 00C0 C000 C000>"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.text);
        STileView v(64, 64, 2, PatternPage(c.rows));
        v.Open();
        char text[64];
        // Filled with letters, so a missing terminating zero would make the comparison fail.
        std::memset(text, 'x', sizeof text);
        int const w = c.width * c.scale, h = c.height * c.scale;
        ASSERT_TRUE(v.roam.MeasureSurfacePattern(0, 0, w - 1, h - 1, c.width, c.height, c.scale, text, sizeof text));
        EXPECT_STREQ(text, c.text);
        // The size includes the terminating zero: "<FF 80 40>" has 10 characters and needs 11
        // bytes.
        EXPECT_EQ(CRoamManager::SurfacePatternTextSize(c.width, c.height, c.scale), std::strlen(c.text) + 1);
    }
}

// One buffer serves the refused calls up to the loop, which then checks that none of them wrote to
// it. At 16 bytes it has room for the 11 of the valid 2 x 2 text.
TEST(SurfacePattern, UniformSizesAndShortBuffersGiveFalseAndWriteNothing)
{
    STileView v(64, 64, 2, PatternPage({".#", "#."}));
    v.Open();
    char text[16];
    std::memset(text, 'x', sizeof text);
    // All uniform: both planes empty here.
    EXPECT_FALSE(v.roam.MeasureSurfacePattern(10, 10, 11, 11, 2, 2, 1, text, sizeof text));
    // Not the pattern's size; widths past 16; heights and scales below 1.
    EXPECT_FALSE(v.roam.MeasureSurfacePattern(0, 0, 2, 1, 2, 2, 1, text, sizeof text));
    // The area is 17 x 1 and matches the size given, so a mismatch is not what refuses it.
    EXPECT_FALSE(v.roam.MeasureSurfacePattern(0, 0, 16, 0, 17, 1, 1, text, sizeof text));
    EXPECT_FALSE(v.roam.MeasureSurfacePattern(0, 0, 1, 0, 2, 0, 1, text, sizeof text));
    EXPECT_FALSE(v.roam.MeasureSurfacePattern(0, 0, 1, 1, 2, 2, 0, text, sizeof text));
    // Outside the page.
    EXPECT_FALSE(v.roam.MeasureSurfacePattern(100, 100, 101, 101, 2, 2, 1, text, sizeof text));
    for (char ch : text)
        ASSERT_EQ(ch, 'x');
    // "<FF 80 40>" takes 11 bytes: 10 are too few, and nothing is written.
    std::unique_ptr<char[]> exact(new char[10]);
    std::memset(exact.get(), 'x', 10);
    EXPECT_FALSE(v.roam.MeasureSurfacePattern(0, 0, 1, 1, 2, 2, 1, exact.get(), 10));
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(exact[i], 'x');
    std::unique_ptr<char[]> fits(new char[11]);
    EXPECT_TRUE(v.roam.MeasureSurfacePattern(0, 0, 1, 1, 2, 2, 1, fits.get(), 11));
    EXPECT_STREQ(fits.get(), "<FF 80 40>");
}

// ---- Composite restart --------------------------------------------------------------------------

TEST(RestartComposite, TheMaskIsZeroOnlyForEverySeparationOfThePage)
{
    // The key's mask has bit s set for viewed separation s: yellow and magenta alone give 2 + 4 =
    // 0x6. All of the page's separations give 0 instead of 0xF.
    struct SCase {
        std::vector<bool> viewed; // cyan, magenta, yellow, black
        int mask;
    };
    SCase const cases[] = {
        {{true, true, true, true}, 0},
        {{true, true, false, false}, 0x3}, // the first two: not the whole page
        {{false, true, true, false}, 0x6},
        {{true, false, false, false}, 0x1},
    };
    for (SCase const& c : cases) {
        STileView v(64, 64, 4);
        // The second argument is the colour method; a value other than 0 is needed here for a
        // composite manager to exist.
        v.Open(0, 1);
        for (int s = 0; s < 4; ++s)
            if (!c.viewed[size_t(s)])
                v.Sep(s)->Deselect();
        // The sync already moves the composite to the new key. The log is emptied after it, so the
        // counts below belong to RestartComposite alone.
        ASSERT_TRUE(v.roam.SyncViewedSeparations());
        // The restart takes the key anew.
        v.roam.Composite()->log.clear();
        v.roam.RestartComposite();
        EXPECT_EQ(v.roam.CompositeMask(), c.mask);
        EXPECT_EQ(v.roam.Composite()->Count("AbortDownSample"), 1);
        EXPECT_EQ(v.roam.Composite()->Count("RestartDownSample"), 1);
        // A restart also gives up the level buffer on show, since it holds the composite from
        // before.
        EXPECT_EQ(v.roam.CompositeLevelBuffer(), nullptr);
    }
}

// RestartComposite reads the selection itself. Without a sync in between, the mask still goes from
// 0 for all four to 1 + 2 = 0x3 once yellow and black are deselected.
TEST(RestartComposite, ChangedSelectionWithoutASyncTakesTheNewMask)
{
    STileView v(64, 64, 4);
    v.Open(0, 1);
    ASSERT_EQ(v.roam.CompositeMask(), 0);
    v.Sep(2)->Deselect();
    v.Sep(3)->Deselect();
    v.roam.RestartComposite();
    EXPECT_EQ(v.roam.CompositeMask(), 0x3);
}

} // namespace
