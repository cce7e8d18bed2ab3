// Rendered rows and RGB bitmaps brought to the view scale, against the
// reduction tests' reference reducer.
#include "RenderReference.h"

#include "foundation/Memory.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

constexpr char kPath[] = "Vol:reduce";

// The size passed here doesn't limit the row tests: each of them loads its own rows and announces
// their size through SetRenderSize. Open is checked with EXPECT because gtest's ASSERT macros need
// a function returning void.
std::unique_ptr<CRenderPage> OpenPage(int xres = 2400, int yres = 2400, int channels = 1)
{
    STestPageHeader h;
    h.width = 64;
    h.height = 64;
    h.depth = 8;
    h.channels = channels;
    h.style = 3;
    h.xResolution = xres;
    h.yResolution = yres;
    auto page = std::make_unique<CRenderPage>(h);
    EXPECT_TRUE(page->Open(nullptr, kPath, kModeView, true, true));
    for (int s = 0; s < channels; ++s)
        page->ShowSeparation(s);
    return page;
}

// A packed bitmap of pseudo-random 0x00RRGGBB pixels.
void FillPixels(CBitMap& map, int width, int height)
{
    ASSERT_TRUE(map.Allocate(width, height, 4));
    // The mask leaves the top byte zero, so a test can check that the reduction puts nothing
    // there.
    for (size_t i = 0; i < map.PixelCount(); ++i)
        map.Words()[i] = Hash(uint32_t(i), 5, 7) & 0x00FFFFFFu;
}

// One channel (shift 16, 8 or 0) of a packed bitmap as values.
std::vector<int> Channel(uint32_t const* words, size_t n, int shift)
{
    std::vector<int> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = int((words[i] >> shift) & 0xFF);
    return v;
}

TEST(ReduceBitMap, ScaleOneWithSquarePixelsLeavesTheBitmapAlone)
{
    auto page = OpenPage();
    CBitMap map;
    FillPixels(map, 9, 7);
    map.SetOrigin(3, 4);
    // The address is kept as well as the pixels: a copy into a new block would pass a comparison
    // of values alone.
    void* block = map.Pixels();
    std::vector<uint32_t> before(map.Words(), map.Words() + 63);
    EXPECT_TRUE(page->ReduceBitMap(&map));
    EXPECT_EQ(map.Pixels(), block);
    EXPECT_EQ(std::vector<uint32_t>(map.Words(), map.Words() + 63), before);
    EXPECT_FALSE(map.IsPlanar());
}

TEST(ReduceBitMap, EachChannelReducedByScaleAndAspect)
{
    // Width and height are those of the source. The factors come from scale and aspect and can't
    // be recovered from the two widths once the last cell is cut.
    struct Case {
        int scale, xres, yres, width, height;
    } cases[] = {
        {2, 2400, 2400, 9, 7}, // 9 x 7 -> 5 x 4, cut cells at both edges
        {3, 2400, 2400, 31, 8}, {6, 2400, 2400, 13, 13}, // a factor without a kernel of its own
        {1, 4800, 2400, 5, 3}, // 2:1 aspect at scale 1
        {2, 2400, 4800, 5, 17}, // 2 x 4
        {2, 4800, 2400, 5, 9}, // 4 x 2: 5 columns into 2 would derive 3
        {2, 7200, 2400, 5, 6}, // 6 x 2: 5 columns into 1 would derive 5
    };
    for (Case c : cases) {
        auto page = OpenPage(c.xres, c.yres);
        page->SetReductionScale(c.scale);
        page->SetPixelAspect(true);
        // For example, scale 2 at 2400 x 4800 gives fx = 2 and fy = 4.
        const int fx = c.scale * page->XAspectFactor(), fy = c.scale * page->YAspectFactor();
        CBitMap map;
        FillPixels(map, c.width, c.height);
        map.SetOrigin(11, 12);
        // Copied first, because the reduction replaces the map's pixels and the reference needs
        // the originals.
        const std::vector<uint32_t> source(map.Words(), map.Words() + map.PixelCount());
        ASSERT_TRUE(page->ReduceBitMap(&map));
        // Rounded up, so a partly filled last cell still gets a pixel: 31 columns by 3 give (31 +
        // 2) / 3 = 11, the last from one column.
        const int dw = (c.width + fx - 1) / fx, dh = (c.height + fy - 1) / fy;
        ASSERT_EQ(map.Width(), dw);
        ASSERT_EQ(map.Height(), dh);
        EXPECT_EQ(map.Depth(), 4);
        // The origin is carried over as it was, not divided by the factors.
        EXPECT_EQ(map.OriginX(), 11);
        EXPECT_EQ(map.OriginY(), 12);
        // Equal factors in this list are checked against ReferenceEqual. Factor 6 and unequal
        // pairs such as 4 x 2 go to ReferenceAxes, which takes the target size and both factors.
        const bool equal = fx == fy && (fx == 2 || fx == 3 || fx == 4 || fx == 5 || fx == 7 || fx == 8);
        for (int shift : {16, 8, 0}) {
            auto values = Channel(source.data(), source.size(), shift);
            auto want = equal ? reftest::ReferenceEqual(values, c.width, c.height, fx, true)
                              : reftest::ReferenceAxes(values, c.width, c.height, dw, dh, fx, fy, true);
            auto got = Channel(map.Words(), map.PixelCount(), shift);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << c.width << "x" << c.height << " by " << fx << "," << fy << " pixel " << i;
        }
        EXPECT_EQ(map.Words()[0] >> 24, 0u);
    }
}

TEST(ReduceBitMap, FailureOfTheReducedBlockLeavesTheBitmapPlanar)
{
    auto page = OpenPage();
    page->SetReductionScale(2);
    CBitMap map;
    FillPixels(map, 10, 10);
    InjectAllocationFailure(1, 4); // the planar block is had, the reduced one not (at any reserve)
    EXPECT_FALSE(page->ReduceBitMap(&map));
    // The injection is set outside the test's own objects, so it is cleared here before anything
    // else allocates.
    InjectAllocationFailure(0, 0);
    EXPECT_EQ(map.Width(), 10);
    EXPECT_EQ(map.Depth(), 4);
}

// ---- Rows reduced in place ----------------------------------------------------------------------------

TEST(ReduceBandRows, ScaleTwoOnNineColumnsLeavesFive)
{
    auto page = OpenPage();
    page->SetReductionScale(2);
    ASSERT_TRUE(page->EnsureSeparationBuffers(9 * 4, 9 + 32));
    // The checks below read the result through this same pointer, so the reduction has to happen
    // inside the buffer.
    uint8_t* rows = page->ColorEntry(0)->LineBuffer;
    std::vector<int> values(36);
    // Values wrap at 256: i = 7 gives 259, stored as 3 in both the buffer and the reference input.
    for (int i = 0; i < 36; ++i)
        rows[i] = uint8_t(values[size_t(i)] = (i * 37) & 0xFF);
    page->SetRenderSize(9, 4);
    // Image lines 0 .. 3: two whole rows.
    ASSERT_TRUE(page->ReduceBandRows(0, 3, false, -1));
    // The result is packed at the new width: 9 x 4 becomes 5 x 2, so the second row starts at
    // rows[5], not rows[9].
    EXPECT_EQ(page->RenderWidth(), 5);
    EXPECT_EQ(page->RenderLines(), 2);
    auto want = reftest::ReferenceEqual(values, 9, 4, 2, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rows[i], want[size_t(i)]) << i;
}

TEST(ReduceBandRows, ARowAcrossTwoBandsKeepsItsSumsUntilTheSecond)
{
    // Scale 3: lines 0 .. 4 of a part (rows 0 and the start of row 1), then
    // lines 5 .. 6, the image's last two: row 1 ends and row 2 is cut short.
    auto page = OpenPage(2400, 2400, 2);
    page->SetReductionScale(3);
    const int width = 7;
    std::vector<int> values[2];
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < width * 7; ++i)
            values[s].push_back(int(Hash(uint32_t(i), uint32_t(s), 3) & 0xFF));
    std::vector<uint8_t> got[2];
    // Parts must be passed in line order, since sums of an unfinished row carry over from one call
    // to the next. Finished rows are collected at once, before the next part overwrites the line
    // buffers.
    auto part = [&](int first, int last, bool lastBand) {
        const int lines = last - first + 1;
        ASSERT_TRUE(page->EnsureSeparationBuffers(width * lines, width + 32));
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < width * lines; ++i)
                page->ColorEntry(s)->LineBuffer[i] = uint8_t(values[s][size_t(first * width + i)]);
        page->SetRenderSize(width, lines);
        ASSERT_TRUE(page->ReduceBandRows(first, last, lastBand, -1));
        ASSERT_EQ(page->RenderWidth(), 3);
        for (int s = 0; s < 2; ++s)
            got[s].insert(got[s].end(), page->ColorEntry(s)->LineBuffer,
                page->ColorEntry(s)->LineBuffer + 3 * page->RenderLines());
    };
    part(0, 4, false);
    EXPECT_EQ(page->RenderLines(), 1);
    part(5, 6, true);
    EXPECT_EQ(page->RenderLines(), 2);
    for (int s = 0; s < 2; ++s) {
        // The reference reduces all seven lines in one go, so sums lost or counted twice at the
        // border between parts would show.
        auto want = reftest::ReferenceEqual(values[s], width, 7, 3, true);
        EXPECT_EQ(got[s], want) << "separation " << s;
    }
}

TEST(ReduceBandRows, RowsStayAsTheyWereWhenTheReducerCannotBeSetUp)
{
    auto page = OpenPage();
    page->SetReductionScale(4);
    ASSERT_TRUE(page->EnsureSeparationBuffers(40 * 8, 40 + 32));
    uint8_t* rows = page->ColorEntry(0)->LineBuffer;
    for (int i = 0; i < 320; ++i)
        rows[i] = uint8_t(i);
    page->SetRenderSize(40, 8);
    // The very first allocation from here on fails. The line buffers were obtained earlier, so the
    // failure falls in the reduction itself.
    InjectAllocationFailure(0, 1);
    EXPECT_FALSE(page->ReduceBandRows(0, 7, true, -1));
    InjectAllocationFailure(0, 0);
    // Size and bytes must both stay, as the retry below reads the rows by them.
    EXPECT_EQ(page->RenderWidth(), 40);
    EXPECT_EQ(page->RenderLines(), 8);
    for (int i = 0; i < 320; ++i)
        ASSERT_EQ(rows[i], uint8_t(i));
    // Once memory is back the same rows reduce.
    EXPECT_TRUE(page->ReduceBandRows(0, 7, true, -1));
    // 40 x 8 by 4 gives 10 x 2 with no cut cells. The earlier failure leaves nothing behind that
    // blocks a second attempt.
    EXPECT_EQ(page->RenderWidth(), 10);
    EXPECT_EQ(page->RenderLines(), 2);
}

} // namespace
