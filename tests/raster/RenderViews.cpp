// The ink-limit and separation-compare views: their accumulation over the
// rendered rows and the colours painted over the finished image.
#include "RenderReference.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

constexpr char kPath[] = "Vol:views";

// A page of `channels` 8-bit separations whose line buffers the test fills:
// pixel i of separation s takes coverage[i][s].
struct SRows {
    std::unique_ptr<CRenderPage> page;
    int width = 0;

    SRows(int channels, std::vector<std::vector<int>> const& coverage, int family = kFamilyCMYK)
    {
        STestPageHeader h;
        h.width = 64;
        h.height = 8;
        h.depth = 8;
        h.channels = channels;
        h.style = 3;
        h.family = family;
        page = std::make_unique<CRenderPage>(h);
        EXPECT_TRUE(page->Open(nullptr, kPath, kModeView, true, true));
        width = int(coverage.size());
        EXPECT_TRUE(page->EnsureSeparationBuffers(width, width));
        for (int s = 0; s < channels; ++s) {
            page->ShowSeparation(s);
            for (int i = 0; i < width; ++i)
                page->ColorEntry(s)->LineBuffer[i] = uint8_t(coverage[size_t(i)][size_t(s)]);
        }
        page->SetRenderSize(width, 1);
    }
};

CColor Colour(float r, float g, float b)
{
    CColor c;
    c.SetRGB(r, g, b);
    return c;
}

constexpr uint32_t kBackground = 0x00123456;

// Paints the ink-limit view over a background and returns the pixels.
std::vector<uint32_t> InkLimitView(SRows& rows, int minPercent, int maxPercent, CColor const& over, CColor const& under,
    std::vector<uint32_t>* words = nullptr)
{
    CBitMap limits, rgb;
    EXPECT_TRUE(limits.Allocate(rows.width, 1, 4));
    limits.ZeroBits();
    EXPECT_TRUE(rgb.Allocate(rows.width, 1, 4));
    std::fill_n(rgb.Words(), rows.width, kBackground);
    rows.page->AccumulateInkLimits(&limits, 0, minPercent, -1);
    if (words != nullptr)
        words->assign(limits.Words(), limits.Words() + rows.width);
    rows.page->ShowInkLimits(&rgb, &limits, maxPercent, &over, &under);
    return std::vector<uint32_t>(rgb.Words(), rgb.Words() + rows.width);
}

// ---- Ink limits ------------------------------------------------------------------------------------

// A limit of p % is p x 255 / 100 coverage units: a pixel whose inks add up
// to exactly that is within it, one unit more is over. (Computed in doubles,
// 2.55 x p comes out one lower for 100, 180, 200, 340, 360, 380 and 400 %.)
TEST(InkLimits, APixelExactlyAtTheMaximumIsWithinIt)
{
    const CColor red = Colour(1, 0, 0), green = Colour(0, 1, 0);
    for (int percent : {1, 50, 100, 180, 200, 250, 300, 340, 360, 380, 400}) {
        const int limit = percent * 255 / 100; // at most 4 x 255
        std::vector<std::vector<int>> coverage;
        for (int total : {limit, limit + 1}) {
            if (total > 4 * 255)
                continue;
            std::vector<int> inks(4, 0);
            for (int s = 0, left = total; s < 4; ++s, left -= inks[size_t(s - 1)])
                inks[size_t(s)] = std::min(left, 255);
            coverage.push_back(inks);
        }
        SRows rows(4, coverage);
        std::vector<uint32_t> words;
        const auto view = InkLimitView(rows, 0, percent, red, green, &words);
        EXPECT_EQ(words[0], uint32_t(limit)) << percent << " %";
        EXPECT_EQ(view[0], kBackground) << percent << " %: exactly at the limit";
        if (view.size() > 1)
            EXPECT_EQ(view[1], 0x00FF0000u) << percent << " %: one over";
    }
}

TEST(InkLimits, MaximumWinsOverTheMinimumAndSmallCoveragesCountZero)
{
    const CColor over = Colour(1, 0.5f, 0), under = Colour(0, 0, 1);
    // Minimum 10 % is 25 units: 1 .. 25 flags, 26 counts.
    SRows rows(3,
        {{0, 0, 0}, // nothing
            {25, 0, 0}, // only a small coverage: flagged, sums 0
            {26, 25, 0}, // 26 counts, 25 flags
            {255, 200, 10}, // over 150 % (382) despite a small coverage
            {255, 127, 0}, // 382: exactly at 150 %
            {1, 1, 1}});
    std::vector<uint32_t> words;
    const auto view = InkLimitView(rows, 10, 150, over, under, &words);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0x80000000u);
    EXPECT_EQ(words[2], 0x80000000u | 26u);
    EXPECT_EQ(words[3], 0x80000000u | 455u);
    EXPECT_EQ(words[4], 382u);
    EXPECT_EQ(words[5], 0x80000000u);
    const uint32_t overColour = 0x00FF8000u; // 0.5 x 255 + 0.5 truncated is 128
    EXPECT_EQ(
        view, (std::vector<uint32_t>{kBackground, 0x000000FFu, 0x000000FFu, overColour, kBackground, 0x000000FFu}));
}

TEST(InkLimits, MinimumZeroFlagsNothingAndEveryCoverageCounts)
{
    SRows rows(2, {{1, 0}, {0, 2}, {3, 4}});
    std::vector<uint32_t> words;
    InkLimitView(rows, 0, 400, Colour(1, 1, 1), Colour(0, 0, 0), &words);
    EXPECT_EQ(words, (std::vector<uint32_t>{1, 2, 7}));
}

TEST(InkLimits, LightStoredByRGBPagesCountsAsItsComplement)
{
    // 8-bit RGB planes hold light: 255 is no ink.
    SRows rows(3, {{255, 255, 255}, {0, 255, 255}, {55, 155, 255}}, kFamilyRGB);
    std::vector<uint32_t> words;
    InkLimitView(rows, 0, 400, Colour(1, 1, 1), Colour(0, 0, 0), &words);
    EXPECT_EQ(words, (std::vector<uint32_t>{0, 255, 300}));
    // A negative view turns it back.
    rows.page->SetViewNegative(true);
    InkLimitView(rows, 0, 400, Colour(1, 1, 1), Colour(0, 0, 0), &words);
    EXPECT_EQ(words, (std::vector<uint32_t>{765, 510, 465}));
}

// Through a render: the map is sized to the view, cleared, and filled band
// by band from the reduced rows.
TEST(InkLimits, RenderFillsTheMapFromTheReducedRows)
{
    STestPageHeader h;
    h.width = 90;
    h.height = 80;
    h.depth = 8;
    h.channels = 2;
    h.style = 3;
    h.bandHeight = 32;
    SPageModel m = MakePage(h, 83);
    ASSERT_TRUE(m.page->Open(nullptr, kPath, kModeView, true, true));
    m.page->ShowSeparation(0);
    m.page->ShowSeparation(1);
    m.page->SetReductionScale(3);
    CBitMap rgb, limits;
    ASSERT_TRUE(limits.Allocate(29, 26, 4));
    std::fill_n(limits.Words(), limits.PixelCount(), 0xFFFFFFFFu);
    SPaperTint tint;
    CColor paper = White();
    const SView v{1, 0, 29, 25, 3};
    ASSERT_TRUE(m.page->RenderArea(
        &rgb, nullptr, v.x0, v.y0, v.x1, v.y1, &tint, true, &paper, -1, nullptr, 0, nullptr, &limits, 20, nullptr));
    int w, hgt;
    auto a = Rendered(m, 0, v, true, &w, &hgt), b = Rendered(m, 1, v, true, &w, &hgt);
    ASSERT_EQ(limits.Width(), w);
    ASSERT_EQ(limits.Height(), hgt);
    for (int i = 0; i < w * hgt; ++i) {
        uint32_t want = 0;
        for (int c : {a[size_t(i)], b[size_t(i)]})
            want = c > 51 ? want + uint32_t(c) : c >= 1 ? want | 0x80000000u : want;
        ASSERT_EQ(limits.Words()[i], want) << i;
    }
}

// ---- Separation compare ----------------------------------------------------------------------------

TEST(SeparationCompare, TheFirstSeparationInTheLowByteTheOthersAbove)
{
    SRows rows(3, {{10, 20, 30}, {0, 255, 255}});
    CBitMap compare;
    ASSERT_TRUE(compare.Allocate(2, 1, 4));
    compare.ZeroBits();
    rows.page->AccumulateCompare(&compare, 0, true, -1);
    EXPECT_EQ(compare.Words()[0], 10u + (50u << 8));
    EXPECT_EQ(compare.Words()[1], 0u + (510u << 8));
    // A later call of the render adds all of its separations above.
    rows.page->AccumulateCompare(&compare, 0, false, -1);
    EXPECT_EQ(compare.Words()[0], 10u + (110u << 8));
    // Only the separations of the ink order asked for take part.
    compare.ZeroBits();
    rows.page->SetInkOrder(0, 5);
    rows.page->AccumulateCompare(&compare, 0, true, 1);
    EXPECT_EQ(compare.Words()[0], 20u);
}

TEST(SeparationCompare, ColoursOfEveryCase)
{
    struct Case {
        uint32_t word; // bits 0-7 first, 8 and up second
        uint32_t pixel;
    } cases[] = {
        {0x0000, kBackground}, // equal (both blank): unchanged
        {0x5A5A, kBackground}, // equal
        {0x2800, 0x00D7D7FFu}, // only the second: 255 - 40 in red and green
        {0x0028, 0x00D7FFD7u}, // only the first: 255 - 40 in red and blue
        {0x6428, 0x00FF9B9Bu}, // both, different: red, min(215, 155)
        {0x2864, 0x00FF9B9Bu}, // the other way round
        {(300u << 8) | 44u, kBackground}, // a sum of 300 reads as 44: equal
        {(0x1FFu << 8) | 0x00u, 0x000000FFu}, // 511 reads as 255: only the second
    };
    CBitMap rgb, compare;
    const int n = int(std::size(cases));
    ASSERT_TRUE(rgb.Allocate(n, 1, 4));
    ASSERT_TRUE(compare.Allocate(n, 1, 4));
    for (int i = 0; i < n; ++i) {
        rgb.Words()[i] = kBackground;
        compare.Words()[i] = cases[i].word;
    }
    SRows rows(1, {{0}});
    rows.page->ShowSeparationCompare(&rgb, &compare);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(rgb.Words()[i], cases[i].pixel) << "case " << i;
}

} // namespace
