// Bar analysis: lines to runs, grouping of identical lines, the element
// window with stray runs, module width and gain, pattern codes.
#include "BarCodeTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvtest;

namespace {

// An image of `copies` identical lines.
std::vector<unsigned char> Repeat(std::vector<unsigned char> const& line, int copies)
{
    std::vector<unsigned char> image;
    for (int i = 0; i < copies; ++i)
        image.insert(image.end(), line.begin(), line.end());
    return image;
}

std::vector<int> Runs(CBarCodeRaw const& raw, int row)
{
    SBarCodeRow const& r = raw.GetRows()[row];
    return std::vector<int>(r.widths, r.widths + r.runCount);
}

struct LineCase {
    char const* name;
    std::vector<unsigned char> line;
    bool readable;
    std::vector<int> runs;
};

class LineToRuns : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineToRuns, MeasuresRunsInSubPixelUnits)
{
    LineCase const& c = GetParam();
    std::vector<unsigned char> image = Repeat(c.line, 2);
    CBarCodeRaw raw;
    bool ok = raw.Read(image.data(), static_cast<int>(c.line.size()), 2, 0);
    ASSERT_EQ(ok, c.readable);
    if (!ok) {
        EXPECT_EQ(raw.GetRowCount(), 0);
        return;
    }
    ASSERT_EQ(raw.GetRowCount(), 1);
    EXPECT_EQ(Runs(raw, 0), c.runs);
    int smallest = *std::min_element(c.runs.begin(), c.runs.end());
    EXPECT_EQ(raw.GetRows()[0].smallestRun, smallest);
    EXPECT_EQ(raw.GetRows()[0].lineCount, 2);
    // The reversed rows hold the same runs back to front.
    raw.ReverseBars();
    std::vector<int> back(c.runs.rbegin(), c.runs.rend());
    EXPECT_EQ(Runs(raw, 0), back);
    raw.ReverseBars();
    EXPECT_EQ(Runs(raw, 0), c.runs);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineToRuns,
    ::testing::Values(
        LineCase{"pure", {0, 0, 255, 255, 255, 0}, true, {510, 765, 255}},
        LineCase{"grey_edge", {0, 0, 128, 255, 255, 255}, true, {637, 893}},
        // A bar narrower than a pixel spread over two grey pixels.
        LineCase{"narrow_between_greys", {0, 0, 64, 64, 0, 0}, true, {701, 128, 701}},
        LineCase{"starts_with_ink", {255, 255, 0, 0}, true, {510, 510}},
        LineCase{"single_level", {0, 0, 0}, true, {765}},
        LineCase{"first_pixel_grey", {10, 0, 255, 255}, false, {}},
        LineCase{"last_pixel_grey", {0, 0, 255, 128}, false, {}},
        LineCase{"three_greys", {0, 0, 100, 100, 100, 255, 255}, false, {}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(BarCodeRaw, GroupsIdenticalLinesAndRanksRowsByHeight)
{
    std::vector<unsigned char> a = {0, 255, 0, 0}, b = {0, 0, 255, 0}, c = {0, 255, 255, 0}, d = {0, 0, 0, 0};
    std::vector<unsigned char> image;
    for (auto const* line : {&a, &a, &b, &b, &b, &c, &d, &d})
        image.insert(image.end(), line->begin(), line->end());
    CBarCodeRaw raw;
    ASSERT_TRUE(raw.Read(image.data(), 4, 8, 4));
    ASSERT_EQ(raw.GetRowCount(), 3); // the lone line c stands for no row
    EXPECT_EQ(raw.GetRows()[0].lineCount, 2);
    EXPECT_EQ(raw.GetRows()[1].lineCount, 3);
    EXPECT_EQ(raw.GetRows()[2].lineCount, 2);
    EXPECT_EQ(Runs(raw, 1), (std::vector<int>{510, 255, 255}));
    EXPECT_EQ(raw.GetSignificantIndex(), 0);
    // Tallest first, image order among equals.
    EXPECT_EQ(raw.GetRowByRank(0), 1);
    EXPECT_EQ(raw.GetRowByRank(1), 0);
    EXPECT_EQ(raw.GetRowByRank(2), 2);
    EXPECT_EQ(raw.GetRowByRank(3), -1);
}

TEST(BarCodeRaw, FallsBackToTheGivenLine)
{
    std::vector<unsigned char> clean = {0, 255, 255, 0}, other = {0, 0, 255, 0}, grey = {0, 255, 255, 128};
    struct Case {
        char const* name;
        std::vector<std::vector<unsigned char>> lines;
        int line;
        bool readable;
    } const cases[] = {
        // No two neighbours equal: the given line alone.
        {"no_group", {other, clean, other, clean}, 1, true},
        // A grouped line that cannot be read: the given line alone.
        {"unreadable_group", {grey, grey, clean}, 2, true},
        {"given_line_unreadable", {grey, grey, other, grey}, 3, false},
        {"given_line_out_of_range", {other, clean, other}, 3, false},
        {"given_line_negative", {other, clean, other}, -1, false},
        {"single_line_image", {clean}, 0, true},
    };
    for (Case const& c : cases) {
        std::vector<unsigned char> image;
        for (auto const& l : c.lines)
            image.insert(image.end(), l.begin(), l.end());
        CBarCodeRaw raw;
        bool ok = raw.Read(image.data(), 4, static_cast<int>(c.lines.size()), c.line);
        EXPECT_EQ(ok, c.readable) << c.name;
        if (ok) {
            ASSERT_EQ(raw.GetRowCount(), 1) << c.name;
            EXPECT_EQ(raw.GetRows()[0].lineCount, 1) << c.name;
            std::vector<int> expected;
            expected = c.lines[c.line] == clean ? std::vector<int>{255, 510, 255} : std::vector<int>{510, 255, 255};
            EXPECT_EQ(Runs(raw, 0), expected) << c.name;
        }
    }
}

TEST(BarCodeRaw, RejectsMissingOrEmptyImages)
{
    unsigned char pixels[4] = {0, 255, 255, 0};
    CBarCodeRaw raw;
    EXPECT_FALSE(raw.Read(nullptr, 4, 1, 0));
    EXPECT_FALSE(raw.Read(pixels, 0, 1, 0));
    EXPECT_FALSE(raw.Read(pixels, 4, 0, 0));
    EXPECT_FALSE(raw.Read(pixels, -4, 1, 0));
    EXPECT_EQ(raw.GetRowCount(), 0);
}

// A decoder whose counts and guards the test sets.
class CProbe : public CBarCode {
public:
    explicit CProbe(CBarCodeRaw* raw) : CBarCode(raw) {}
    int GetNBars() override { return bars; }
    int GetNWidth() override { return modules; }
    int BarWidth(int) override { return variableModules; }
    bool CheckGuards() override { return true; }
    bool DecodeSymbol(CUIBarCode* result) override
    {
        result->type = 99;
        return true;
    }
    // The window as the base sets it up for a fixed decode with no extra runs.
    bool Measure(CUIBarCode* result)
    {
        elementCount = bars != 0 ? bars + 2 : 0;
        moduleCount = modules;
        elementOffset = 0;
        return MeasureModules(result, 0);
    }
    int Width() const { return moduleWidth; }
    int Gain() const { return barWidthGain; }

    int bars = 0;
    int modules = 0;
    int variableModules = 0;
};

// Two identical lines of integer-pixel runs: paper, then the given runs
// (dark first), then paper.
struct RunImage {
    explicit RunImage(std::vector<int> const& pixelRuns, int quiet = 10)
    {
        std::vector<unsigned char> line(static_cast<std::size_t>(quiet), 0);
        for (std::size_t i = 0; i < pixelRuns.size(); ++i)
            line.insert(line.end(), static_cast<std::size_t>(pixelRuns[i]), i % 2 == 0 ? 255 : 0);
        line.insert(line.end(), static_cast<std::size_t>(quiet), 0);
        width = static_cast<int>(line.size());
        pixels = Repeat(line, 2);
    }
    std::vector<unsigned char> pixels;
    int width = 0;
};

TEST(BarCode, ReadPatternWritesModuleStrings)
{
    // Elements of 3, 2, 1, 1 and of 1, 1, 2, 2, 1 modules at 4 pixels a module.
    RunImage image({12, 8, 4, 4, 4, 4, 8, 8, 4});
    CBarCodeRaw raw;
    ASSERT_TRUE(raw.Read(image.pixels.data(), image.width, 2, 0));
    CProbe probe(&raw);
    probe.bars = 9;
    probe.modules = 7 + 7;
    CUIBarCode result;
    ASSERT_TRUE(probe.Measure(&result));
    EXPECT_EQ(probe.Width(), 4 * 255);
    EXPECT_EQ(probe.Gain(), 0);
    EXPECT_EQ(probe.ReadPattern(1, 1, 4, 4, 7), 114);
    EXPECT_EQ(probe.ReadPattern(5, 1, 5, 2, 7), 89);
    EXPECT_EQ(probe.ReadPattern(1, 1, 4, 2, 7), -1);  // an element above maxModules
    EXPECT_EQ(probe.ReadPattern(1, 1, 4, 4, 8), -1);  // modules do not add up
    EXPECT_EQ(probe.ReadPattern(7, 1, 5, 4, 7), -1);  // past the window
    EXPECT_TRUE(probe.IsModules(1, 3));
    EXPECT_FALSE(probe.IsModules(1, 2));
    EXPECT_FALSE(probe.IsModules(11, 0)); // outside the window
}

TEST(BarCode, WindowFinerThanOnePixelPerModuleFailsMeasurement)
{
    RunImage image({3, 3, 3, 3, 3});
    CBarCodeRaw raw;
    ASSERT_TRUE(raw.Read(image.pixels.data(), image.width, 2, 0));
    struct Case {
        char const* name;
        int bars, modules, variableModules;
    } const cases[] = {
        {"fixed_count_too_high", 5, 16, 0},        // 15 px over 16 modules
        {"variable_count_too_high", 0, 0, 1000},
        {"fixed_count_zero_uses_runs", 5, 0, 0},   // the smallest run: 3 px, fine
    };
    for (Case const& c : cases) {
        CProbe probe(&raw);
        probe.bars = c.bars;
        probe.modules = c.modules;
        probe.variableModules = c.variableModules;
        CUIBarCode result;
        bool ok = probe.Measure(&result);
        EXPECT_EQ(ok, c.modules == 0 && c.variableModules == 0) << c.name;
        if (ok) {
            EXPECT_GE(probe.Width(), CBarCode::kMinModuleWidth) << c.name;
            EXPECT_EQ(probe.GetModules(1), 1) << c.name;
        }
    }
    // A grey sliver makes the smallest run a fraction of a pixel: a variable
    // window that estimates its module from it fails instead of dividing by it.
    std::vector<unsigned char> line = {0, 0, 0, 10, 0, 0, 0, 255, 255, 255, 0, 0, 0};
    std::vector<unsigned char> sliver = Repeat(line, 2);
    CBarCodeRaw thin;
    ASSERT_TRUE(thin.Read(sliver.data(), static_cast<int>(line.size()), 2, 0));
    ASSERT_LT(thin.GetRows()[0].smallestRun, 255);
    CProbe probe(&thin);
    CUIBarCode result;
    EXPECT_FALSE(probe.Measure(&result));
    EXPECT_FALSE(probe.Decode(600, &result));
    EXPECT_FALSE(result.valid);
}

TEST(BarCode, StrayRunsAtTheEdgesOfTheWindow)
{
    BarcodePattern symbol = SampleEAN13();
    BarcodePattern gap = PatternFromBits(std::string(11, '0'));
    struct Case {
        char const* name;
        char const* before; // modules drawn before the quiet zone, at the very left when marginLeft is 0
        char const* after;
        int marginLeft;
        int marginRight;
        bool decodes;
    } const cases[] = {
        {"one_left", "1", "", 0, 24, true},
        {"one_right", "", "1", 24, 0, true},
        {"two_each_side", "1", "1", 24, 24, true},
        {"three_left", "101", "", 0, 24, false},
        {"three_right", "", "101", 24, 0, false},
    };
    for (Case const& c : cases) {
        std::vector<BarcodePattern> parts;
        if (*c.before)
            parts.push_back(PatternFromBits(c.before)), parts.push_back(gap);
        parts.push_back(symbol);
        if (*c.after)
            parts.push_back(gap), parts.push_back(PatternFromBits(c.after));
        RasterOptions o;
        o.pixelsPerModule = 3;
        o.marginLeft = c.marginLeft;
        o.marginRight = c.marginRight;
        auto found = DecodeAll(RasteriseBarcode(ConcatPatterns(parts), o));
        EXPECT_EQ(found.count(kBarCodeEAN13), c.decodes ? 1u : 0u) << c.name << ": " << TypesOf(found);
        if (c.decodes && found.count(kBarCodeEAN13)) {
            EXPECT_EQ(found[kBarCodeEAN13].content, kSampleEAN13) << c.name;
        }
    }
}

TEST(BarCode, ReversedReadLeavesRowsInImageOrder)
{
    BarcodePattern symbol = SampleEAN13();
    RasterOptions o;
    o.mirror = true;
    BarcodeImage image = RasteriseBarcode(symbol, o);
    CBarCodeRaw raw;
    ASSERT_TRUE(raw.Read(image.Data(), image.width, image.height, image.MiddleLine()));
    SBarCodeRow const* forward = raw.GetRows();
    CBarCodeEAN13 decoder(&raw);
    CUIBarCode result;
    ASSERT_TRUE(decoder.Decode(600, &result));
    EXPECT_TRUE(result.valid);
    EXPECT_FALSE(raw.IsReversed());
    EXPECT_EQ(raw.GetRows(), forward);
}

TEST(BarCode, MagnificationOfA13MilModuleIs100)
{
    // 13 pixels a module at 1000 pixels per inch: exactly 0.013 inch.
    BarcodePattern symbol = SampleEAN13();
    RasterOptions o;
    o.pixelsPerModule = 13;
    o.moduleHeight = 4;
    auto found = DecodeAll(RasteriseBarcode(symbol, o), 1000);
    ASSERT_EQ(found.count(kBarCodeEAN13), 1u);
    EXPECT_EQ(found[kBarCodeEAN13].magnification, 100);
    EXPECT_DOUBLE_EQ(found[kBarCodeEAN13].meanModule, 13.0);
    EXPECT_DOUBLE_EQ(found[kBarCodeEAN13].gain, 0.0);
}

TEST(BarCode, HugeModulesFitTheGainWithoutOverflow)
{
    // 5000 pixels a module: the products of module counts and width totals in
    // the gain fit pass 2^31.
    BarcodePattern symbol = SampleEAN13();
    RasterOptions o;
    o.pixelsPerModule = 5000;
    o.gain = 1000; // bars 20% of a module wider
    o.moduleHeight = 2;
    o.marginTop = o.marginBottom = 0;
    o.marginLeft = o.marginRight = 60000;
    auto found = DecodeAll(RasteriseBarcode(symbol, o), 600);
    ASSERT_EQ(found.count(kBarCodeEAN13), 1u);
    EXPECT_EQ(found[kBarCodeEAN13].content, kSampleEAN13);
    EXPECT_NEAR(found[kBarCodeEAN13].gain, -1000, 5);
    EXPECT_NEAR(found[kBarCodeEAN13].meanModule, 5000, 25);
}

} // namespace

namespace {

TEST(BarCode, ExtentIsWhereTheSymbolWasDrawnInEitherDirection)
{
    // The inner elements run from the left edge of the first bar to the
    // right edge of the last, each edge moved out by half the gain; the row
    // read is the run of identical lines between the grey top and bottom
    // lines.
    BarcodePattern symbol = SampleEAN13();
    for (bool mirror : {false, true})
        for (double gain : {-0.5, 0.0, 0.7}) {
            RasterOptions o;
            o.pixelsPerModule = 2.6;
            o.gain = gain;
            o.offset = 0.35;
            o.marginLeft = 30;
            o.marginTop = 5.5;
            o.moduleHeight = 20;
            o.mirror = mirror;
            BarcodeImage image = RasteriseBarcode(symbol, o);
            CBarCodeRaw raw;
            ASSERT_TRUE(raw.Read(image.Data(), image.width, image.height, image.MiddleLine()));
            CBarCodeEAN13 decoder(&raw);
            CUIBarCode r;
            SBarCodeExtent e;
            EXPECT_FALSE(decoder.GetSymbolExtent(&e));
            ASSERT_TRUE(decoder.Decode(600, &r)) << mirror << " " << gain;
            ASSERT_TRUE(decoder.GetSymbolExtent(&e));
            double left = 30 + 0.35 - gain / 2;
            EXPECT_NEAR(e.left, left, 0.01) << mirror << " " << gain;
            EXPECT_NEAR(e.right, left + 95 * 2.6 + gain, 0.01) << mirror << " " << gain;
            EXPECT_EQ(e.top, 6);
            EXPECT_EQ(e.bottom, 25);
        }
}

} // namespace
