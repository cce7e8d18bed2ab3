// Region rendering against the slow reference renderer (RenderReference.h),
// over regions at every kind of word edge, the dot-gain filters across band
// borders and image edges, reduction factors and pixel aspects, every
// interleaving, 8-bit pages with tone curves, both byte orders and the
// packing units; then the render's own rules: failures that touch nothing,
// the paper, ink order and opaque inks, planes and the compare view; then
// reduced views of 1-bit rows, counted from the stored words on worker threads.
#include "RenderReference.h"

#include "foundation/Memory.h"
#include "raster/BandGeometry.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace rendertest;

namespace {

constexpr char kPath[] = "Vol:render";
constexpr uint32_t kGarbage = 0xA5A5A5A5u;

const std::array<uint8_t, 3> kInks[]
    = {{0, 160, 230}, {230, 0, 140}, {255, 230, 0}, {30, 30, 30}, {120, 200, 90}, {90, 40, 200}};

STestPageHeader Header(int width, int height, int depth, int channels, int style, int family = kFamilyCMYK)
{
    STestPageHeader h;
    h.width = width;
    h.height = height;
    h.depth = depth;
    h.channels = channels;
    h.style = style;
    h.bandHeight = 32;
    h.family = family;
    for (int c = 0; c < channels; ++c)
        h.inkRGB.push_back(kInks[c % 6]);
    return h;
}

// Opens the page and shows every separation.
SPageModel Open(STestPageHeader const& h, uint32_t seed = 1)
{
    SPageModel m = MakePage(h, seed);
    EXPECT_TRUE(m.page->Open(nullptr, kPath, kModeView, true, true));
    for (int s = 0; s < h.channels; ++s)
        m.page->ShowSeparation(s);
    return m;
}

std::string Describe(SPageModel const& m, SView const& v, int radius)
{
    char text[256];
    std::snprintf(text, sizeof text,
        "%dx%d depth %d style %d channels %d packing %d %s, region %d,%d-%d,%d scale %d%s method %d, "
        "dot gain %d",
        m.h.width, m.h.height, m.h.depth, m.h.style, m.h.channels, m.Packing(),
        m.h.highByteFirst ? "high byte first" : "low byte first", v.x0, v.y0, v.x1, v.y1, v.scale,
        v.aspect ? " aspect" : "", v.method, radius);
    return text;
}

// Renders the view in one call and compares every display pixel and the
// bounds with the reference.
void ExpectAsReference(SPageModel& m, SView const& v, CColor const& paper, int radius = 0)
{
    CRenderPage& page = *m.page;
    page.SetReductionScale(v.scale);
    page.SetPixelAspect(v.aspect);
    page.SetColorMethod(v.method);
    const std::string what = Describe(m, v, radius);
    int w = 0, h = 0;
    CBitMap rgb;
    // Garbage where the paper is white: the first ink must replace it.
    const SRegion r = SourceRegion(page, v);
    const int ow = v.method != 0 ? r.sx1 - r.sx0 + 1 : v.x1 - v.x0 + 1;
    const int oh = v.method != 0 ? r.sy1 - r.sy0 + 1 : v.y1 - v.y0 + 1;
    ASSERT_TRUE(rgb.Allocate(ow, oh, 4));
    std::fill_n(rgb.Words(), rgb.PixelCount(), kGarbage);
    SPaperTint tint{9, 9, 9};
    ASSERT_TRUE(page.RenderArea(
        &rgb, nullptr, v.x0, v.y0, v.x1, v.y1, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr))
        << what;
    page.EndRender(&rgb, &tint);

    auto rows = AllRows(m, v, v.method == 0, &w, &h);
    ASSERT_EQ(w, rgb.Width()) << what;
    ASSERT_EQ(h, rgb.Height()) << what;
    SMix mix = Paper(page, w, h, paper);
    MixCall(page, mix, rows, -1);
    const std::vector<uint32_t> want = Display(page, mix);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t got = rgb.Words()[size_t(y) * w + x], expected = want[size_t(y) * w + x];
            ASSERT_EQ(got, expected) << what << ": pixel " << x << "," << y;
        }
    EXPECT_EQ(tint.red, mix.bounds[0]) << what;
    EXPECT_EQ(tint.green, mix.bounds[1]) << what;
    EXPECT_EQ(tint.blue, mix.bounds[2]) << what;
}

struct SSpan {
    int x0, x1;
};

// Regions starting at bit offsets 0, 1 and 31, in the line's first word (no
// word to the left) and further in, of widths 1, 31, 33 and 40, and one that
// ends in the line's last word.
std::vector<SSpan> Spans(int width)
{
    std::vector<SSpan> spans;
    for (int x0 : {0, 1, 31, 32, 33, 63, 97})
        for (int n : {1, 31, 33, 40})
            if (x0 + n <= width)
                spans.push_back({x0, x0 + n - 1});
    for (int x0 : {0, 33, 63, 161})
        spans.push_back({x0, width - 1});
    return spans;
}

// ---- 1-bit planar pages: expansion and both dot-gain filters ----------------------------

TEST(RenderReference, OneBitRegionsAtEveryWordEdgeInBothByteOrders)
{
    for (bool high : {false, true})
        for (int radius : {0, 1, 2}) {
            STestPageHeader h = Header(200, 100, 1, 1, 1);
            h.highByteFirst = high;
            SPageModel m = Open(h, 3);
            if (radius != 0)
                RandomDotGain(*m.page, radius, 17 + radius);
            // All lines (the image's first and last lines, every band border)
            // and a middle part (the neighbour lines from other bands).
            for (SSpan s : Spans(200))
                for (auto [y0, y1] : {std::pair{0, 99}, std::pair{31, 64}, std::pair{33, 33}})
                    ExpectAsReference(m, SView{s.x0, y0, s.x1, y1}, White(), radius);
        }
}

// Both orders render the same pixels.
TEST(RenderReference, ByteOrdersRenderAlike)
{
    for (int radius : {0, 1, 2}) {
        std::vector<uint32_t> pictures[2];
        for (bool high : {false, true}) {
            STestPageHeader h = Header(150, 70, 1, 1, 1);
            h.highByteFirst = high;
            SPageModel m = Open(h, 5);
            if (radius != 0)
                RandomDotGain(*m.page, radius, 3);
            CBitMap rgb;
            SPaperTint tint;
            CColor paper = White();
            ASSERT_TRUE(m.page->RenderArea(
                &rgb, nullptr, 5, 3, 140, 66, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
            m.page->EndRender(&rgb, &tint);
            pictures[high].assign(rgb.Words(), rgb.Words() + rgb.PixelCount());
        }
        EXPECT_EQ(pictures[0], pictures[1]) << "radius " << radius;
    }
}

TEST(RenderReference, PackingUnitsAndShortBands)
{
    // 64: a padding word of garbage after the last pixel word must never be
    // read; 8 at a width that is a multiple of 32: rows of exactly the pixel
    // words and side rows sized for them.
    struct Case {
        int width, packing, bandHeight;
    } cases[] = {{200, 64, 32}, {256, 8, 32}, {256, 32, 5}, {96, 64, 1}};
    for (Case c : cases)
        for (int radius : {0, 1, 2}) {
            STestPageHeader h = Header(c.width, 41, 1, 1, 1);
            h.packing = c.packing;
            h.bandHeight = c.bandHeight;
            SPageModel m = Open(h, 9);
            if (radius != 0)
                RandomDotGain(*m.page, radius, 5);
            // Ending one and two pixels before the last (in the line's last
            // word, whose neighbour word is never the line's).
            for (SSpan s : {SSpan{0, c.width - 1}, SSpan{33, c.width - 1}, SSpan{31, 64}, SSpan{2, c.width - 2},
                     SSpan{40, c.width - 3}})
                for (auto [y0, y1] : {std::pair{0, 40}, std::pair{6, 7}})
                    ExpectAsReference(m, SView{s.x0, y0, s.x1, y1}, White(), radius);
        }
}

// Wide regions are rendered a few lines of a band at a time: the lines
// next to a part's edges come from the band itself, rows of the reduction
// continue across parts.
TEST(RenderReference, WideRegionsInPartsOfBands)
{
    for (int radius : {1, 2}) {
        STestPageHeader h = Header(2100, 160, 1, 2, 4);
        h.bandHeight = 128;
        SPageModel m = Open(h, 73);
        RandomDotGain(*m.page, radius, 79);
        ExpectAsReference(m, SView{0, 0, 2099, 159}, White(), radius);
        ExpectAsReference(m, SView{5, 7, 650, 52, 3}, White(), radius);
    }
    STestPageHeader h = Header(2100, 160, 8, 2, 3);
    h.bandHeight = 100;
    SPageModel m = Open(h, 83);
    RandomTone(*m.page, 89);
    ExpectAsReference(m, SView{3, 1, 1040, 79, 2}, White());
}

// ---- Interleavings and 8-bit pages -----------------------------------------------------------------

TEST(RenderReference, EveryInterleavingOfFourInks)
{
    CColor tinted;
    tinted.SetRGB(0.93f, 0.9f, 0.8f);
    for (int style : {3, 4})
        for (int radius : {0, 1, 2}) {
            SPageModel m = Open(Header(130, 75, 1, 4, style), 11);
            if (radius != 0)
                RandomDotGain(*m.page, radius, 19);
            for (CColor const& paper : {White(), tinted})
                for (SView v : {SView{0, 0, 129, 74}, SView{33, 30, 97, 33}, SView{63, 64, 63, 74}})
                    ExpectAsReference(m, v, paper, radius);
        }
    // 8-bit: planar, one band after another, and pixel-interleaved with 4, 3
    // and 2 channels (their own kernels and the general one); eight inks
    // pass 1023 in red and are clamped on the way.
    for (auto [style, channels, family] : {std::tuple{1, 1, kFamilyGray}, std::tuple{3, 4, kFamilyCMYK},
             std::tuple{4, 4, kFamilyCMYK}, std::tuple{3, 8, kFamilyCMYK}, std::tuple{2, 4, kFamilyCMYK},
             std::tuple{2, 3, kFamilyRGB}, std::tuple{2, 2, kFamilyOther}})
        for (bool tone : {false, true}) {
            STestPageHeader h = Header(77, 70, 8, channels, style, family);
            SPageModel m = Open(h, 13);
            if (tone)
                RandomTone(*m.page, 23);
            for (SView v : {SView{0, 0, 76, 69}, SView{5, 31, 70, 32}, SView{76, 0, 76, 69}})
                ExpectAsReference(m, v, tinted);
        }
}

TEST(RenderReference, PackingUnitsOfEightBitRows)
{
    for (int packing : {4, 8, 64})
        for (int style : {3, 2}) {
            STestPageHeader h = Header(45, 40, 8, 3, style, kFamilyRGB);
            h.packing = packing;
            SPageModel m = Open(h, 29);
            ExpectAsReference(m, SView{0, 0, 44, 39}, White());
            ExpectAsReference(m, SView{7, 20, 30, 35}, White());
        }
}

// ---- Reduction and pixel aspect ---------------------------------------------------------------------

TEST(RenderReference, ReducedViewsWithDotGainAndToneCurves)
{
    // Band height 32 is no multiple of 3: rows straddle bands. 4800 x 2400
    // dpi is a 2:1 aspect (x reduced twice as much), 2400 x 4800 the reverse.
    struct Aspect {
        int xres, yres;
    } aspects[] = {{2400, 2400}, {4800, 2400}, {2400, 4800}};
    for (int depth : {1, 8})
        for (Aspect a : aspects)
            for (int scale : {1, 2, 3}) {
                if (scale == 1 && a.xres == a.yres)
                    continue;
                STestPageHeader h = Header(203, 101, depth, 2, depth == 1 ? 4 : 3);
                h.xResolution = a.xres;
                h.yResolution = a.yres;
                SPageModel m = Open(h, 31);
                if (depth == 1)
                    RandomDotGain(*m.page, scale == 2 ? 2 : 1, 37);
                else
                    RandomTone(*m.page, 41);
                m.page->SetReductionScale(scale);
                m.page->SetPixelAspect(true);
                const int fx = scale * m.page->XAspectFactor(), fy = scale * m.page->YAspectFactor();
                const int lastX = (203 - 1) / fx, lastY = (101 - 1) / fy;
                // The whole image (cut cells at its right and bottom edges), a
                // middle part, a part ending in the last row, one column at the
                // right edge.
                for (SView v : {SView{0, 0, lastX, lastY}, SView{3, 5, lastX / 2 + 3, lastY / 2 + 5},
                         SView{1, lastY - 2, lastX - 1, lastY}, SView{lastX, 0, lastX, lastY}})
                    ExpectAsReference(m, SView{v.x0, v.y0, v.x1, v.y1, scale, true}, White(), depth == 1 ? 1 : 0);
            }
}

TEST(RenderReference, ColourMethodMixesAtSourceSizeWithEquivalentColours)
{
    for (int depth : {1, 8}) {
        SPageModel m = Open(Header(90, 70, depth, 3, 3), 43);
        for (int s = 0; s < 3; ++s) {
            uint8_t eq[3] = {uint8_t(40 * s), uint8_t(200 - 50 * s), 90};
            m.page->SetColorantRGB(s, eq, true);
        }
        if (depth == 8)
            RandomTone(*m.page, 47);
        ExpectAsReference(m, SView{2, 1, 40, 30, 2, false, 2}, White());
        ExpectAsReference(m, SView{0, 0, 29, 23, 3, false, 1}, White());
    }
}

TEST(RenderReference, ViewBlackNegativeViewAndNegatedImages)
{
    CColor tinted;
    tinted.SetRGB(0.97f, 0.85f, 0.9f);
    for (int family : {kFamilyCMYK, kFamilyRGB})
        for (int depth : {1, 8})
            for (int setting = 0; setting < 3; ++setting) {
                SPageModel m = Open(Header(70, 50, depth, 3, 4, family), 59);
                CRenderPage& page = *m.page;
                if (setting == 0)
                    page.SetViewBlack(true); // one grey: the darkest of the inks (lightest for light)
                else if (setting == 1)
                    page.SetViewNegative(true);
                else
                    page.SetImageNegate(true);
                for (CColor const& paper : {White(), tinted})
                    ExpectAsReference(m, SView{3, 10, 66, 45}, paper);
                // The same settings with an opaque ink in ink-order passes.
                page.SetOpaqueInk(2, true);
                const SView v{0, 0, 69, 49};
                int w, h;
                auto rows = AllRows(m, v, true, &w, &h);
                SMix mix = Paper(page, w, h, tinted);
                CBitMap rgb;
                SPaperTint tint;
                for (int order : {0, 1, 2}) {
                    ASSERT_TRUE(page.RenderArea(&rgb, nullptr, v.x0, v.y0, v.x1, v.y1, &tint, order == 0, &tinted,
                        order, nullptr, 0, nullptr, nullptr, 0, nullptr));
                    MixCall(page, mix, rows, order);
                }
                page.EndRender(&rgb, &tint);
                const auto want = Display(page, mix);
                for (int i = 0; i < w * h; ++i)
                    ASSERT_EQ(rgb.Words()[i], want[size_t(i)])
                        << "family " << family << " depth " << depth << " setting " << setting << " pixel " << i;
            }
}

// Under a colour method with conversion planes, the planes take the
// separations at source size and the separation planes at the view size,
// neither through the tone curves (the colour conversion makes the image);
// the polarity follows the family (light for RGB, the conversion its complement).
TEST(RenderReference, ConversionAndSeparationPlanesUnderAColourMethod)
{
    for (auto [depth, style, family] :
        {std::tuple{1, 4, kFamilyRGB}, std::tuple{8, 3, kFamilyCMYK}, std::tuple{8, 3, kFamilyRGB}}) {
        SPageModel m = Open(Header(100, 90, depth, 3, style, family), 67);
        CRenderPage& page = *m.page;
        if (depth == 8)
            RandomTone(page, 71);
        page.SetReductionScale(3);
        page.SetColorMethod(4);
        const SView v{2, 3, 30, 28, 3, false, 4}; // source lines 9 .. 86: three band borders
        CBitMap rgb, conversion(true), planes(true);
        SPaperTint tint;
        CColor paper = White();
        int index = 0;
        ASSERT_TRUE(page.RenderArea(&rgb, &conversion, v.x0, v.y0, v.x1, v.y1, &tint, true, &paper, -1, &planes, 3,
            &index, nullptr, 0, nullptr));
        EXPECT_EQ(index, 3);
        const bool lightBits = family == kFamilyRGB && (depth == 1 || style == 4);
        // The conversion toggles once more for RGB; the separation planes do not.
        const bool invertConversion = lightBits != (family == kFamilyRGB);
        const bool invertPlanes = lightBits;
        page.SetToneCurves(false, nullptr); // for the reference
        for (int s = 0; s < 3; ++s) {
            int w, h;
            auto raw = Rendered(m, s, v, false, &w, &h);
            ASSERT_EQ(conversion.Width(), w);
            ASSERT_EQ(conversion.Height(), h);
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(conversion.Plane(s)[i], invertConversion ? 255 - raw[size_t(i)] : raw[size_t(i)])
                    << "conversion plane " << s << " pixel " << i;
            auto reduced = Rendered(m, s, v, true, &w, &h);
            ASSERT_EQ(planes.Width(), w);
            ASSERT_EQ(planes.Height(), h);
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(planes.Plane(s)[i], invertPlanes ? 255 - reduced[size_t(i)] : reduced[size_t(i)])
                    << "separation plane " << s << " pixel " << i;
        }
    }
}

// ---- Failures touch nothing --------------------------------------------------------------------------

TEST(RenderFailures, RegionsOutsideTheImageEmptyOrInvertedLeaveEveryByte)
{
    SPageModel m = Open(Header(64, 64, 1, 2, 4), 1);
    CRenderPage& page = *m.page;
    CBitMap rgb, planes(true), limits, compare;
    ASSERT_TRUE(rgb.Allocate(8, 8, 4));
    ASSERT_TRUE(planes.Allocate(8, 8, 2));
    ASSERT_TRUE(limits.Allocate(8, 8, 4));
    ASSERT_TRUE(compare.Allocate(8, 8, 4));
    for (CBitMap* b : {&rgb, &planes, &limits, &compare})
        std::memset(b->Pixels(), 0x5C, b->ByteCount());
    struct Region {
        int x0, y0, x1, y1, scale;
    } bad[] = {
        {0, 0, 64, 10, 1}, // x1 at the image width
        {0, 0, 10, 64, 1}, // y1 at the image height
        {-1, 0, 5, 5, 1}, // before the first column
        {0, -1, 5, 5, 1}, // above the first line
        {6, 0, 5, 5, 1}, // inverted
        {0, 6, 5, 5, 1}, // inverted
        {0, 0, 32, 5, 2}, // inside the image's pixels, but past it at the view scale
        {30, 30, 40, 31, 2} // starts past the reduced image
    };
    for (Region r : bad) {
        page.SetReductionScale(r.scale);
        SPaperTint tint{3, 4, 5};
        int index = 1;
        CColor paper = White();
        EXPECT_FALSE(page.RenderArea(
            &rgb, nullptr, r.x0, r.y0, r.x1, r.y1, &tint, true, &paper, -1, &planes, 2, &index, &limits, 10, &compare))
            << r.x0 << "," << r.y0 << "-" << r.x1 << "," << r.y1 << " scale " << r.scale;
        EXPECT_EQ(tint.red, 3u);
        EXPECT_EQ(index, 1);
        for (CBitMap* b : {&rgb, &planes, &limits, &compare}) {
            EXPECT_EQ(b->Width(), 8);
            for (size_t i = 0; i < b->ByteCount(); ++i)
                ASSERT_EQ(b->Bytes()[i], 0x5C);
        }
    }
}

TEST(RenderFailures, AnInterleavingNothingCanReadOrAClosedPageFails)
{
    CColor paper = White();
    CBitMap rgb;
    SPaperTint tint;
    {
        CRenderPage closed(Header(64, 64, 1, 1, 1));
        EXPECT_FALSE(closed.RenderArea(
            &rgb, nullptr, 0, 0, 5, 5, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
    }
    // A page whose style changes after opening (a reader bug) must not mix
    // stale line buffers.
    class CStylePage : public CRenderPage {
    public:
        using CRenderPage::CRenderPage;
        void SetStyle(int style) { m_InterleavingStyle = style; }
    };
    STestPageHeader h = Header(64, 64, 1, 1, 1);
    SPageModel m = MakePage(h, 1);
    CStylePage page(h);
    page.Bands() = m.page->Bands();
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    page.ShowSeparation(0);
    ASSERT_TRUE(rgb.Allocate(6, 6, 4));
    std::fill_n(rgb.Words(), 36, kGarbage);
    for (int style : {0, 5}) {
        page.SetStyle(style);
        EXPECT_FALSE(page.RenderArea(
            &rgb, nullptr, 0, 0, 5, 5, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
        EXPECT_EQ(rgb.Words()[35], kGarbage);
    }
}

TEST(RenderFailures, ABandThatCannotBeReadFailsKeepingTheBounds)
{
    SPageModel m = Open(Header(64, 96, 1, 1, 1), 2);
    m.page->FailReads(2, 1);
    CBitMap rgb;
    SPaperTint tint{1, 2, 3};
    CColor paper = White();
    EXPECT_FALSE(m.page->RenderArea(
        &rgb, nullptr, 0, 0, 63, 95, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(tint.blue, 3u);
    // The band reads again next time.
    EXPECT_TRUE(m.page->RenderArea(
        &rgb, nullptr, 0, 0, 63, 95, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
}

TEST(RenderFailures, FullPageSourceSizeUnderAColourMethodFailsCleanly)
{
    // 60000 x 60000 x 4 bytes does not fit the allocator: refused, not wrapped.
    STestPageHeader h = Header(60000, 60000, 1, 1, 1);
    h.bandHeight = 60000;
    CRenderPage page(h);
    page.SetRawBand(0, {}); // an empty band: nothing is read
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    page.ShowSeparation(0);
    page.SetReductionScale(60);
    page.SetColorMethod(3);
    CBitMap rgb, planes(true);
    SPaperTint tint;
    CColor paper = White();
    int index = 0;
    EXPECT_FALSE(page.RenderArea(
        &rgb, nullptr, 0, 0, 999, 999, &tint, true, &paper, -1, &planes, 1, &index, nullptr, 0, nullptr));
    EXPECT_EQ(rgb.Pixels(), nullptr);
}

// ---- Paper, inks, ink order -------------------------------------------------------------------------

TEST(RenderMix, NothingShownIsBlackForLightFamiliesAndWhiteForInks)
{
    for (int family : {kFamilyGray, kFamilyRGB, kFamilyCMYK, kFamilyLab, kFamilyXYZ, kFamilyOther}) {
        SPageModel m = MakePage(Header(40, 40, 8, 3, 3, family), 1);
        ASSERT_TRUE(m.page->Open(nullptr, kPath, kModeView, true, true));
        CBitMap rgb;
        ASSERT_TRUE(rgb.Allocate(10, 10, 4));
        std::fill_n(rgb.Words(), 100, kGarbage);
        SPaperTint tint;
        CColor paper = White();
        ASSERT_TRUE(m.page->RenderArea(
            &rgb, nullptr, 3, 3, 12, 12, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
        m.page->EndRender(&rgb, &tint);
        const bool light = family == kFamilyRGB || family == kFamilyLab || family == kFamilyXYZ;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(rgb.Words()[i], light ? 0u : 0x00FFFFFFu) << "family " << family;
    }
}

// The accumulator after every separation: the first is copied over whatever
// the bitmap held, the others added, and no 10-bit field ever passes 1023
// (five full inks would reach 1275).
TEST(RenderMix, FirstInkIsCopiedOthersAddedAndNoFieldWraps)
{
    STestPageHeader h = Header(16, 4, 8, 5, 3);
    for (auto& ink : h.inkRGB)
        ink = {0, 0, 0}; // every ink takes 255 from each channel
    SPageModel m = MakePage(h, 1);
    CRenderPage& page = *m.page;
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    ASSERT_TRUE(page.EnsureSeparationBuffers(64, 16));
    for (int s = 0; s < 5; ++s) {
        page.ShowSeparation(s);
        page.BuildMixTable(page.ColorEntry(s), s, false);
        for (int i = 0; i < 64; ++i)
            page.ColorEntry(s)->LineBuffer[i] = uint8_t(i < 32 ? 255 : i * 3); // full, then ramps
    }
    page.SetRenderSize(16, 4);
    CBitMap rgb;
    ASSERT_TRUE(rgb.Allocate(16, 4, 4));
    std::fill_n(rgb.Words(), 64, kGarbage);
    SPaperTint bounds;
    int sum[64] = {};
    for (int s = 0; s < 5; ++s) {
        // Mix one more separation each time.
        for (int t = 0; t < 5; ++t)
            page.ColorEntry(t)->Shown = t == s;
        bounds = page.MixSeparations(&rgb, 0, bounds, -1);
        for (int i = 0; i < 64; ++i) {
            const int v = page.ColorEntry(s)->LineBuffer[i];
            if (s == 4)
                sum[i] = std::min(sum[i], 255); // 1020 + 255 would pass 1023: clamped first
            sum[i] = s == 0 ? v : sum[i] + v;
            const uint32_t want = uint32_t(sum[i]);
            ASSERT_EQ(rgb.Words()[i], want << 20 | want << 10 | want) << "separation " << s << " pixel " << i;
        }
    }
    EXPECT_EQ(bounds.red, 510u) << "clamped once the fifth ink would pass 1023";
    // All five in one call: the same accumulator.
    std::fill_n(rgb.Words(), 64, kGarbage);
    for (int t = 0; t < 5; ++t)
        page.ColorEntry(t)->Shown = true;
    bounds = page.MixSeparations(&rgb, 0, SPaperTint(), -1);
    EXPECT_EQ(bounds.red, 510u);
    for (int i = 0; i < 64; ++i) {
        const uint32_t want = uint32_t(sum[i]);
        ASSERT_EQ(rgb.Words()[i], want << 20 | want << 10 | want) << "pixel " << i;
    }
}

TEST(RenderMix, AnOpaqueInkCoversOnlyInItsOwnInkOrderPass)
{
    STestPageHeader h = Header(64, 40, 8, 3, 3);
    SPageModel m = Open(h, 7);
    CRenderPage& page = *m.page;
    page.SetOpaqueInk(1, true);
    page.SetInkOrder(0, 0);
    page.SetInkOrder(1, 2);
    page.SetInkOrder(2, 1);
    CColor paper;
    paper.SetRGB(0.95f, 0.92f, 0.97f);
    const SView v{3, 2, 60, 37};
    int w, hgt;
    auto rows = AllRows(m, v, true, &w, &hgt);
    auto render = [&](std::vector<int> const& orders) {
        CBitMap rgb;
        SPaperTint tint;
        for (size_t k = 0; k < orders.size(); ++k)
            EXPECT_TRUE(page.RenderArea(&rgb, nullptr, v.x0, v.y0, v.x1, v.y1, &tint, k == 0, &paper, orders[k],
                nullptr, 0, nullptr, nullptr, 0, nullptr));
        page.EndRender(&rgb, &tint);
        return std::vector<uint32_t>(rgb.Words(), rgb.Words() + rgb.PixelCount());
    };
    // Every ink at once: the opaque one adds like the others.
    SMix all = Paper(page, w, hgt, paper);
    MixCall(page, all, rows, -1);
    EXPECT_EQ(render({-1}), Display(page, all));
    // Ink-order passes 0, 1, 2: the opaque ink (order 2) is blended over the others.
    SMix passes = Paper(page, w, hgt, paper);
    for (int order : {0, 1, 2})
        MixCall(page, passes, rows, order);
    const auto layered = render({0, 1, 2});
    EXPECT_EQ(layered, Display(page, passes));
    EXPECT_NE(layered, Display(page, all));
}

// Viewing the same region again (the bands cached, the buffers grown)
// needs no memory at all: with every allocation failing it still renders.
TEST(RenderMix, SteadyViewingAllocatesNothing)
{
    for (int scale : {1, 3}) {
        SPageModel m = Open(Header(300, 200, 1, 4, 4), 97);
        RandomDotGain(*m.page, 2, 101);
        m.page->SetReductionScale(scale);
        CBitMap rgb, limits;
        SPaperTint tint;
        CColor paper = White();
        const int x1 = 299 / scale, y1 = 199 / scale;
        ASSERT_TRUE(m.page->RenderArea(
            &rgb, nullptr, 0, 0, x1, y1, &tint, true, &paper, -1, nullptr, 0, nullptr, &limits, 10, nullptr));
        m.page->EndRender(&rgb, &tint);
        const std::vector<uint32_t> first(rgb.Words(), rgb.Words() + rgb.PixelCount());
        InjectAllocationFailure(0, 1000000);
        const bool again = m.page->RenderArea(
            &rgb, nullptr, 0, 0, x1, y1, &tint, true, &paper, -1, nullptr, 0, nullptr, &limits, 10, nullptr);
        InjectAllocationFailure(0, 0);
        ASSERT_TRUE(again) << "scale " << scale;
        m.page->EndRender(&rgb, &tint);
        EXPECT_EQ(std::vector<uint32_t>(rgb.Words(), rgb.Words() + rgb.PixelCount()), first);
    }
}

// ---- Planes and the compare view --------------------------------------------------------------------

TEST(RenderPlanes, ThirtyThreeSeparationsFillTheFirstThirtyTwoPlanes)
{
    STestPageHeader h = Header(24, 20, 8, 33, 3);
    SPageModel m = Open(h, 51);
    m.page->SetReductionScale(2);
    CBitMap rgb, planes(true);
    SPaperTint tint;
    CColor paper = White();
    int index = 0;
    const SView v{1, 0, 10, 9, 2};
    ASSERT_TRUE(m.page->RenderArea(
        &rgb, nullptr, v.x0, v.y0, v.x1, v.y1, &tint, true, &paper, -1, &planes, 33, &index, nullptr, 0, nullptr));
    EXPECT_EQ(index, 32);
    ASSERT_EQ(planes.Depth(), 32);
    for (int s = 0; s < 32; ++s) {
        int w, hgt;
        auto want = Rendered(m, s, v, true, &w, &hgt);
        for (int i = 0; i < w * hgt; ++i)
            ASSERT_EQ(planes.Plane(s)[i], want[size_t(i)]) << "plane " << s;
    }
}

TEST(RenderPlanes, APlanesBitmapOfTwoWithFourShownIsNotOverrun)
{
    SPageModel m = Open(Header(40, 40, 1, 4, 4), 53);
    CRenderPage& page = *m.page;
    CBitMap rgb, planes(true), conversion(true);
    SPaperTint tint;
    CColor paper = White();
    // The first call sizes the planes for two; a later call of the render adds four more separations.
    int index = 0;
    ASSERT_TRUE(
        page.RenderArea(&rgb, nullptr, 0, 0, 39, 39, &tint, true, &paper, -1, &planes, 2, &index, nullptr, 0, nullptr));
    EXPECT_EQ(index, 2);
    ASSERT_EQ(planes.Depth(), 2);
    int w, hgt;
    auto first = Rendered(m, 0, SView{0, 0, 39, 39}, true, &w, &hgt);
    index = 0;
    ASSERT_TRUE(page.RenderArea(
        &rgb, nullptr, 0, 0, 39, 39, &tint, false, &paper, -1, &planes, 2, &index, nullptr, 0, nullptr));
    EXPECT_EQ(index, 2);
    for (int i = 0; i < 1600; ++i)
        ASSERT_EQ(planes.Plane(0)[i], first[size_t(i)]);
    // The same for conversion planes under a colour method.
    page.SetColorMethod(3);
    index = 0;
    ASSERT_TRUE(page.RenderArea(
        &rgb, &conversion, 0, 0, 39, 39, &tint, true, &paper, -1, nullptr, 1, &index, nullptr, 0, nullptr));
    EXPECT_EQ(conversion.Depth(), 1);
    EXPECT_EQ(index, 1);
}

TEST(RenderPlanes, SeparationPlanesTakeInvertedBytesForRGBBitPages)
{
    // An RGB 1-bit page stores light: its planes hold 255 where no bit is set.
    SPageModel m = Open(Header(40, 8, 1, 3, 4, kFamilyRGB), 57);
    CBitMap rgb, planes(true);
    SPaperTint tint;
    CColor paper = White();
    int index = 0;
    ASSERT_TRUE(m.page->RenderArea(
        &rgb, nullptr, 0, 0, 39, 7, &tint, true, &paper, -1, &planes, 3, &index, nullptr, 0, nullptr));
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(planes.Plane(s)[y * 40 + x], m.Bit(s, x, y) ? 0 : 255);
}

TEST(RenderPlanes, WithACompareMapTheImageHoldsOnlyTheFirstCallsInks)
{
    // Two page buffers of one page, one separation each.
    SPageModel a = Open(Header(50, 30, 8, 1, 1), 61);
    SPageModel b = Open(Header(50, 30, 8, 1, 1), 62);
    CBitMap rgb, compare, alone;
    SPaperTint tint, tintAlone;
    CColor paper = White();
    ASSERT_TRUE(a.page->RenderArea(
        &rgb, nullptr, 0, 0, 49, 29, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, &compare));
    ASSERT_TRUE(b.page->RenderArea(
        &rgb, nullptr, 0, 0, 49, 29, &tint, false, &paper, -1, nullptr, 0, nullptr, nullptr, 0, &compare));
    a.page->EndRender(&rgb, &tint);
    ASSERT_TRUE(a.page->RenderArea(
        &alone, nullptr, 0, 0, 49, 29, &tintAlone, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
    a.page->EndRender(&alone, &tintAlone);
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(rgb.Words()[i], alone.Words()[i]);
        const uint32_t want = uint32_t(a.Byte(0, i % 50, i / 50)) | uint32_t(b.Byte(0, i % 50, i / 50)) << 8;
        ASSERT_EQ(compare.Words()[i], want);
    }
}

// ---- Edges of the band block ----------------------------------------------------------------------------

// A region ending at the last word of the last line of a band whose block is
// exactly its rows: the expansion at bit offset 0 reads no word past them.
TEST(RenderEdges, ExpansionAtOffsetZeroReadsNoWordPastItsPixels)
{
    STestPageHeader h = Header(96, 32, 1, 1, 1);
    SPageModel m = Open(h, 71);
    CRenderPage& page = *m.page;
    ASSERT_TRUE(page.GetBand(0, 0));
    uint8_t* end = page.BandPointer(0) + page.BandState().BandBytes;
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(end, kBandSpare);
#endif
    CBitMap rgb;
    SPaperTint tint;
    CColor paper = White();
    const bool ok = page.RenderArea(
        &rgb, nullptr, 64, 0, 95, 31, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(end, kBandSpare);
#endif
    (void)end;
    ASSERT_TRUE(ok);
    page.EndRender(&rgb, &tint);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t ink = uint32_t(kInks[0][0]) << 16 | uint32_t(kInks[0][1]) << 8 | kInks[0][2];
            const uint32_t want = m.Bit(0, 64 + x, y) ? ink : 0x00FFFFFFu;
            ASSERT_EQ(rgb.Words()[y * 32 + x], want) << x << "," << y;
        }
}

// ---- Reduced views of 1-bit rows -----------------------------------------------------------------

// Stores every band compressed (method 7), as the page files hold them.
void CompressBands(SPageModel& m)
{
    STestPageHeader const& h = m.h;
    const int bands = (h.height + h.bandHeight - 1) / h.bandHeight;
    auto rows = [&](int c, int y0, int lines) {
        auto const& p = m.planes[size_t(c)];
        return std::vector<uint8_t>(p.begin() + ptrdiff_t(size_t(y0) * m.rowBytes),
            p.begin() + ptrdiff_t(size_t(y0 + lines) * m.rowBytes));
    };
    for (int b = 0; b < bands; ++b) {
        const int y0 = b * h.bandHeight, lines = std::min(h.bandHeight, h.height - y0);
        if (h.style == 4) {
            for (int c = 0; c < h.channels; ++c)
                m.page->SetCompressedBand(b + c * bands, rows(c, y0, lines), m.rowBytes);
        } else {
            std::vector<uint8_t> all;
            for (int c = 0; c < (h.style == 3 ? h.channels : 1); ++c) {
                std::vector<uint8_t> one = rows(c, y0, lines);
                all.insert(all.end(), one.begin(), one.end());
            }
            m.page->SetCompressedBand(b, all, m.rowBytes);
        }
    }
}

// The number of worker threads for the scope of a test.
struct SWorkers {
    explicit SWorkers(int n) { CPageBuffer::SetRenderWorkers(n); }
    ~SWorkers() { CPageBuffer::SetRenderWorkers(0); }
};

std::vector<uint32_t> RenderWords(CRenderPage& page, SView const& v, CBitMap* limits = nullptr)
{
    page.SetReductionScale(v.scale);
    CBitMap rgb;
    SPaperTint tint;
    CColor paper = White();
    EXPECT_TRUE(page.RenderArea(
        &rgb, nullptr, v.x0, v.y0, v.x1, v.y1, &tint, true, &paper, -1, nullptr, 0, nullptr, limits, 10, nullptr));
    page.EndRender(&rgb, &tint);
    return std::vector<uint32_t>(rgb.Words(), rgb.Words() + rgb.PixelCount());
}

// Factors with and without kernels of their own (powers of two, the fields
// of a word; others straddling words; above 32, cells of several words), at
// cell-aligned region starts at every bit offset, cut cells at the right and
// bottom edges, every packing unit and byte order, bands shorter than a cell
// and not multiples of it, each interleaving, negative views, dot gain of
// both windows across band borders.
TEST(RenderReduced, FactorsOffsetsPackingsAndBandsAsTheReference)
{
    struct Case {
        int width, height, packing, bandHeight, style, channels;
        bool high, negative;
        int xres;
    } cases[] = {
        {203, 97, 32, 32, 1, 1, false, false, 2400},
        {203, 97, 64, 7, 4, 2, true, true, 2400},
        {250, 83, 8, 32, 1, 1, false, false, 2400},
        {161, 83, 32, 32, 3, 3, false, false, 2400},
        {257, 70, 64, 1, 1, 1, true, false, 2400},
        {130, 75, 32, 5, 3, 2, true, true, 4800},
        {190, 66, 32, 13, 4, 2, false, false, 1200},
    };
    int k = 0;
    for (Case const& c : cases)
        for (int scale : {2, 3, 4, 5, 6, 7, 8, 16, 26, 32, 33, 70}) {
            STestPageHeader h = Header(c.width, c.height, 1, c.channels, c.style);
            h.packing = c.packing;
            h.bandHeight = c.bandHeight;
            h.highByteFirst = c.high;
            h.xResolution = c.xres;
            h.yResolution = 2400;
            SPageModel m = Open(h, 100 + uint32_t(k));
            if (c.negative)
                m.page->SetViewNegative(true);
            const int radius = k++ % 3;
            if (radius != 0)
                RandomDotGain(*m.page, radius, 7 + uint32_t(k));
            m.page->SetReductionScale(scale);
            m.page->SetPixelAspect(true);
            const int fx = scale * m.page->XAspectFactor(), fy = scale * m.page->YAspectFactor();
            const int lastX = (c.width - 1) / fx, lastY = (c.height - 1) / fy;
            for (SView v : {SView{0, 0, lastX, lastY}, SView{std::min(1, lastX), std::min(1, lastY), lastX, lastY},
                     SView{lastX, lastY / 2, lastX, lastY},
                     SView{std::min(lastX, 3), std::min(lastY, 2), std::max(std::min(lastX, 3), lastX - 1),
                         std::min(lastY, 2)}}) {
                v.scale = scale;
                v.aspect = true;
                ExpectAsReference(m, v, White(), radius);
            }
        }
}

// The work is split by bands over the threads; the result must not depend
// on how many there are, nor on who decodes.
TEST(RenderReduced, OneTwoAndEightWorkersRenderAlike)
{
    for (int style : {4, 3})
        for (bool workerDecode : {false, true})
            for (int radius : {0, 1, 2}) {
                STestPageHeader h = Header(700, 300, 1, 2, style);
                h.bandHeight = 16;
                SPageModel m = Open(h, 211);
                CompressBands(m);
                m.page->workerDecode = workerDecode;
                if (radius != 0)
                    RandomDotGain(*m.page, radius, 223);
                for (int scale : {3, 4, 26}) {
                    const SView v{0, 1, 699 / scale, 299 / scale, scale};
                    std::vector<uint32_t> pictures[3], limits[3];
                    int i = 0;
                    for (int workers : {1, 2, 8}) {
                        SWorkers use(workers);
                        CBitMap inkLimits;
                        pictures[i] = RenderWords(*m.page, v, &inkLimits);
                        limits[i++].assign(inkLimits.Words(), inkLimits.Words() + inkLimits.PixelCount());
                    }
                    EXPECT_EQ(pictures[0], pictures[1]) << "style " << style << " scale " << scale;
                    EXPECT_EQ(pictures[0], pictures[2]) << "style " << style << " scale " << scale;
                    EXPECT_EQ(limits[0], limits[2]) << "style " << style << " scale " << scale;
                    SWorkers use(8);
                    ExpectAsReference(m, v, White(), radius);
                }
            }
}

// An empty band marked compressed is paper in either polarity: all clear
// in a positive view, all set in a negative one.
TEST(RenderReduced, EmptyBandsAreEmptyInEitherPolarity)
{
    for (bool negative : {false, true}) {
        STestPageHeader h = Header(100, 96, 1, 2, 4);
        SPageModel m = Open(h, 227);
        // Band 1 of separation 1 (entry 1 + 3) is empty.
        std::fill(m.planes[1].begin() + 32 * m.rowBytes, m.planes[1].begin() + 64 * m.rowBytes,
            negative ? uint8_t(0xFF) : uint8_t(0));
        m.page->SetEmptyBand(1 + 3, true);
        m.page->SetViewNegative(negative);
        ExpectAsReference(m, SView{0, 0, 99 / 3, 95 / 3, 3}, White());
    }
}

// A reduced view reads each band once and keeps none of them; a 1:1 view
// keeps what it decodes, and a reduced view takes cached bands from there.
TEST(RenderReduced, AReducedViewKeepsNoBandAndUsesTheCachedOnes)
{
    STestPageHeader h = Header(300, 200, 1, 2, 4);
    SPageModel m = Open(h, 229);
    CompressBands(m);
    CRenderPage& page = *m.page;
    const SView reduced{0, 0, 299 / 3, 199 / 3, 3};
    const std::vector<uint32_t> first = RenderWords(page, reduced);
    EXPECT_EQ(page.BandCache().DecodedBytes, 0);
    EXPECT_EQ(page.BandCache().RawBytes, 0);
    EXPECT_EQ(page.TotalReadCalls(), page.BandTableEntries());

    RenderWords(page, SView{0, 0, 299, 199, 1});
    EXPECT_GT(page.BandCache().DecodedBytes, 0);
    const int reads = page.TotalReadCalls(), decodes = page.TotalDecodeCalls();
    EXPECT_EQ(RenderWords(page, reduced), first);
    EXPECT_EQ(page.TotalReadCalls(), reads);
    EXPECT_EQ(page.TotalDecodeCalls(), decodes);
}

// A band that fails to decode on a worker fails the call, is decoded once
// more on the caller's thread (where the reader reports it), and leaves the
// bounds alone.
TEST(RenderReduced, ADecodeFailingOnAWorkerFailsTheCall)
{
    SWorkers use(8);
    STestPageHeader h = Header(300, 200, 1, 2, 4);
    SPageModel m = Open(h, 233);
    CompressBands(m);
    m.page->workerDecode = true;
    m.page->failDecodeIndex = 9;
    m.page->SetReductionScale(2);
    CBitMap rgb;
    SPaperTint tint{1, 2, 3};
    CColor paper = White();
    EXPECT_FALSE(m.page->RenderArea(
        &rgb, nullptr, 0, 0, 149, 99, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(tint.blue, 3u);
    EXPECT_EQ(m.page->DecodeCalls(9), 1);
    m.page->failDecodeIndex = -1;
    EXPECT_TRUE(m.page->RenderArea(
        &rgb, nullptr, 0, 0, 149, 99, &tint, true, &paper, -1, nullptr, 0, nullptr, nullptr, 0, nullptr));
}

} // namespace
