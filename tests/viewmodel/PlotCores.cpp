// The plot cores of the data-set windows drawn on the in-memory canvas: the
// tone curve, the dot-gain curves of the two screen files, and the spectrum.
#include "viewmodel/CurveBase.h"
#include "viewmodel/GainBase.h"
#include "viewmodel/SpectralCurveBase.h"

#include "foundation/Paths.h"
#include "reduction/Calibrate.h"
#include "reduction/LaserDotModel.h"
#include "support/TempResources.h"
#include "support/TestCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "qv_test_paths.h"

namespace fs = std::filesystem;
using qvtest::CTestCanvas;

namespace {

// One recorded pen call, with the colour in force at that moment. The defaulted comparison lets
// whole vectors of calls be checked at once, so kind, position, colour and order must all agree.
struct SOp {
    char kind; // 'm' move, 'l' line
    int x, y;
    uint32_t color;
    bool operator==(SOp const&) const = default;
};

// A view for any of the three cores: draws on a canvas and keeps every
// move and line with the pen's colour.
template <class Base>
class CCanvasView : public Base {
public:
    CCanvasView(int width, int height) : canvas(width, height) {}

    // Only counts the request and draws nothing, so a test has to call Draw itself before it looks
    // at ops or the canvas.
    void UIRefreshView() override { ++refreshes; }
    void UIFocusDraw(bool focus) override { focusCalls.push_back(focus); }
    void UIPenRed() override { canvas.SetPenColor(qvtest::kRed); }
    void UIPenGreen() override { canvas.SetPenColor(qvtest::kGreen); }
    void UIPenBlue() override { canvas.SetPenColor(qvtest::kBlue); }
    void UIPenBlack() override { canvas.SetPenColor(qvtest::kBlack); }
    // Erasing paints the canvas white but is not entered in ops, which therefore holds pen strokes
    // alone.
    void UIEraseRect(int left, int top, int right, int bottom) override
    {
        canvas.FillRect(left, top, right, bottom, qvtest::kWhite);
    }
    // The colour is read from the canvas at the time of the call, so a later pen change does not
    // alter strokes already recorded.
    void UIMoveTo(int x, int y) override
    {
        canvas.MoveTo(x, y);
        ops.push_back({'m', x, y, canvas.PenColor()});
    }
    void UILineTo(int x, int y) override
    {
        canvas.LineTo(x, y);
        ops.push_back({'l', x, y, canvas.PenColor()});
    }

    // Picks out one pen's strokes in drawing order, which separates a curve from its black axes.
    // The order between different colours is lost here; a test that needs it must read ops
    // directly.
    std::vector<SOp> OpsIn(uint32_t color) const
    {
        std::vector<SOp> out;
        for (SOp const& op : ops)
            if (op.color == color)
                out.push_back(op);
        return out;
    }

    CTestCanvas canvas;
    std::vector<SOp> ops;
    std::vector<bool> focusCalls;
    int refreshes = 0;
};

// The Part's rule for a tone-curve point, in single precision.
SOp CurvePoint(char kind, float a, float b, float units)
{
    // Each coordinate is rounded to the nearest pixel first and then y is flipped, because row 0
    // is the top. For (25, 60) in units of 100, x is int(0.5 + 49.75) = 50 and y is 199 - int(0.5
    // + 119.4) = 80.
    return {kind, int(0.5f + 199.0f * a / units), 199 - int(0.5f + 199.0f * b / units), qvtest::kBlue};
}

CToneCurveData Curve(std::vector<std::pair<float, float>> const& points, int units = 100, int type = 0,
                     bool invert = false)
{
    CToneCurveData curve;
    // The insertion index is the current point count, so each point is appended and the curve
    // keeps the order of the list.
    for (auto const& [a, b] : points)
        curve.InsertPoint(curve.NumberPoints(), a, b);
    curve.SetUnits(units);
    curve.SetType(type);
    curve.SetInvertColor(invert);
    return curve;
}

TEST(ToneCurvePlot, TheCurveStaysInsideThe200PixelPlotOfAnyFrame)
{
    CCanvasView<CCurveBase> view(400, 300);
    // The -1 at 40 stands for a missing value: the expected line runs straight from 25 to 100.
    CToneCurveData const curve = Curve({{0, 0}, {25, 60}, {40, -1}, {100, 100}});
    view.SetCurve(&curve);
    EXPECT_EQ(view.refreshes, 1);
    view.Draw(0, 0, 400, 300);
    EXPECT_EQ(view.focusCalls, (std::vector<bool>{true, false}));
    std::vector<SOp> const expected = {CurvePoint('m', 0, 0, 100), CurvePoint('l', 25, 60, 100),
                                       CurvePoint('l', 100, 100, 100)};
    EXPECT_EQ(view.OpsIn(qvtest::kBlue), expected) << "the point without a value is skipped";
    // Pins the helper itself to pixels worked out by hand, since the comparison above only shows
    // that helper and core agree.
    EXPECT_EQ(expected[1], (SOp{'l', 50, 80, qvtest::kBlue}));
    // Covers the strokes of all colours, so the axes and diagonal are held to the 200-pixel square
    // along with the curve.
    for (SOp const& op : view.ops) {
        EXPECT_GE(op.x, 0);
        EXPECT_LE(op.x, 199);
        EXPECT_GE(op.y, 0);
        EXPECT_LE(op.y, 199);
    }
    EXPECT_EQ(view.canvas.CountIn(qvtest::kWhite, 200, 0, 399, 299), 200 * 300) << "nothing right of the plot";
    EXPECT_EQ(view.canvas.CountIn(qvtest::kWhite, 0, 200, 399, 299), 400 * 100) << "nothing below it";
    EXPECT_EQ(view.canvas.At(0, 100), qvtest::kBlack) << "the left axis";
    EXPECT_EQ(view.canvas.At(100, 199), qvtest::kBlack) << "the bottom axis";
}

TEST(ToneCurvePlot, TypeUnitsAndInversion)
{
    struct SCase {
        char const* what;
        CToneCurveData curve;
        std::vector<SOp> blue;
        bool rising; // the identity diagonal
    };
    // A single point gives a lone move and no line. With type 1 the point (20, 70) is plotted as
    // if it were (70, 20). Inversion leaves the curve's own points where they are and only changes
    // which diagonal is drawn.
    std::vector<SCase> const cases = {
        {"type 1 exchanges the roles", Curve({{20, 70}}, 100, 1), {CurvePoint('m', 70, 20, 100)}, true},
        {"units 255", Curve({{127.5f, 255}, {255, 0}}, 255), {CurvePoint('m', 127.5f, 255, 255), CurvePoint('l', 255, 0, 255)}, true},
        {"inverted", Curve({{0, 80}, {100, 20}}, 100, 0, true), {CurvePoint('m', 0, 80, 100), CurvePoint('l', 100, 20, 100)}, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CCanvasView<CCurveBase> view(220, 220);
        view.SetCurve(&c.curve);
        view.Draw(0, 0, 220, 220);
        EXPECT_EQ(view.OpsIn(qvtest::kBlue), c.blue);
        // Pixels on the two diagonals away from the curve's own line.
        uint32_t const rising = view.canvas.At(20, 179);
        // On the falling diagonal x equals y, while on the rising one x + y is 199, hence (20,
        // 179) above. Just one of the two pixels may be black in each case.
        uint32_t const falling = view.canvas.At(20, 20);
        EXPECT_EQ(rising == qvtest::kBlack, c.rising);
        EXPECT_EQ(falling == qvtest::kBlack, !c.rising);
    }
    // A half-pixel case: 199 x 127.5 / 255 is exactly 99.5, which rounds up to 100, and the full
    // value 255 lands on the top row.
    EXPECT_EQ(CurvePoint('m', 127.5f, 255, 255), (SOp{'m', 100, 0, qvtest::kBlue}));
}

// ---- Screen files and the dot-gain plot -------------------------------------------------------------

// A cell of n x n turned on row by row; `bad` puts the value n at step k.
std::vector<uint8_t> ScreenFile(int n, int badStep = -1)
{
    // The file is two tables of n x n 16-bit values with no header: all x values, then all y
    // values. That makes 4 x n x n bytes, 1,024 for n = 16.
    std::vector<uint8_t> bytes(size_t(4 * n * n));
    for (int k = 0; k < n * n; ++k) {
        // Valid columns run from 0 to n - 1, so n is the smallest value that is out of range. The
        // row of that step stays correct.
        int const x = k == badStep ? n : k % n;
        int const y = k / n;
        // Low byte first. The y table starts 2 x n x n bytes in, right after the last x value.
        bytes[size_t(2 * k)] = uint8_t(x & 0xFF);
        bytes[size_t(2 * k + 1)] = uint8_t(x >> 8);
        bytes[size_t(2 * n * n + 2 * k)] = uint8_t(y & 0xFF);
        bytes[size_t(2 * n * n + 2 * k + 1)] = uint8_t(y >> 8);
    }
    return bytes;
}

class GainPlotTest : public testing::Test {
protected:
    // The temporary folder is a member, so it already exists when this runs. The folder lookup is
    // reset here and again in TearDown, so that neither this test nor the next works with folders
    // found for another.
    void SetUp() override
    {
        fs::create_directories(resources.Folder() / "Data");
        ResetApplicationFolders();
    }
    void TearDown() override { ResetApplicationFolders(); }

    void Write(char const* name, std::vector<uint8_t> const& bytes)
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // file before LoadScreens reads them. An empty vector still creates a file of zero length,
        // which the "empty" case relies on.
        std::ofstream(resources.Folder() / "Data" / name, std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Switches on entry 0 alone and makes it the active one; the arguments are the user-side
    // settings, which the core converts before they reach the laser-spot model.
    static CDotGainSet Enabled(float laserDot, float exposure, bool sense)
    {
        CDotGainSet set;
        set.GetColor(0).SetEnableColor(true);
        set.GetColor(0).SetLaserDot(laserDot);
        set.GetColor(0).SetExposure(exposure);
        set.GetColor(0).SetDotSense(sense);
        set.SetActiveColor(0);
        return set;
    }

    CTempResources resources{"plot-resources"};
};

// The drawing rule of a calibration curve, written out.
std::vector<SOp> CalibrationOps(float const* v, int n, uint32_t color)
{
    // Reads v[0] to v[n], so the curve must hold n + 1 values. Heights are truncated, not rounded
    // as for the tone curve: 0.5 gives 199 - int(99.5) = 100.
    std::vector<SOp> out = {{'m', 0, 199, color}};
    // A long curve is sampled once per pixel column. With n = 4096, column 100 takes v[409600 /
    // 199] = v[2058], and column 199 takes the last value v[n].
    if (n > 398) {
        for (int x = 0; x <= 199; ++x)
            out.push_back({'l', x, 199 - int(199.0f * v[n * x / 199]), color});
    } else {
        // A short curve draws every value, even where several share a column: with n = 256, values
        // 0 and 1 both fall on x = 0 and value 2 on x = 1.
        for (int i = 0; i <= n; ++i)
            out.push_back({'l', i * 199 / n, 199 - int(199.0f * v[i]), color});
    }
    return out;
}

TEST_F(GainPlotTest, A64CellDraws200SamplesAndA16CellEveryValue)
{
    Write("AM.scn", ScreenFile(64)); // 16,384 bytes
    Write("FM.scn", ScreenFile(16)); // 1,024 bytes
    CCanvasView<CGainBase> view(300, 300);
    view.LoadScreens();
    ASSERT_TRUE(view.AMScreen().loaded);
    ASSERT_TRUE(view.FMScreen().loaded);
    // The width can only come from the file size: 16,384 / 4 = 4,096 = 64 x 64.
    EXPECT_EQ(view.AMScreen().width, 64);
    EXPECT_EQ(view.FMScreen().width, 16);

    CDotGainSet set = Enabled(0.25f, 0.375f, true);
    view.SetDotGainSet(&set);
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(view.ActiveColor(), 0);

    // The curves are the laser-spot model's for spot 0.5 + 0.5 x 0.25 and weight 1 - 0.375.
    for (auto [screen, n] : {std::pair{&view.AMScreen(), 64}, std::pair{&view.FMScreen(), 16}}) {
        CLaserDotModel model;
        // Both settings come to 0.625, and 0.25 and 0.375 are exact in binary, so the curves can
        // be compared for equality without a tolerance.
        model.SetLaserDot(0.625, 0.625, true);
        CCalibrate expected;
        ASSERT_TRUE(expected.Calibrate(&model, n, n, screen->orderX, screen->orderY, true));
        // Stops the test before the loop would index a curve of another size; the loop includes k
        // = n * n because a curve has one value more than the cell has pixels.
        ASSERT_EQ(screen->calibration.CalibrationSize(), n * n);
        for (int k = 0; k <= n * n; ++k)
            ASSERT_EQ(screen->calibration.CalibrationCurve()[k], expected.CalibrationCurve()[k]) << k;
    }

    view.Draw(0, 0, 300, 300);
    std::vector<SOp> const am = view.OpsIn(qvtest::kBlue);
    std::vector<SOp> const fm = view.OpsIn(qvtest::kRed);
    EXPECT_EQ(am.size(), 1u + 200u);
    EXPECT_EQ(fm.size(), 1u + 257u);
    EXPECT_EQ(am, CalibrationOps(view.AMScreen().calibration.CalibrationCurve(), 64 * 64, qvtest::kBlue));
    EXPECT_EQ(fm, CalibrationOps(view.FMScreen().calibration.CalibrationCurve(), 16 * 16, qvtest::kRed));
    // FM first, then AM.
    auto firstOf = [&](uint32_t color) {
        // Gives the index of the first stroke in a colour, or the size of ops if there is none, so
        // a missing red curve fails the comparison below.
        for (size_t i = 0; i < view.ops.size(); ++i)
            if (view.ops[i].color == color)
                return i;
        return view.ops.size();
    };
    EXPECT_LT(firstOf(qvtest::kRed), firstOf(qvtest::kBlue));
    EXPECT_EQ(view.canvas.At(0, 199) == qvtest::kWhite, false);

    // The same set again recomputes nothing but still refreshes; a disabled
    // entry shows only the axes.
    view.SetDotGainSet(&set);
    EXPECT_EQ(view.refreshes, 2);
    set.GetColor(0).SetEnableColor(false);
    view.SetDotGainSet(&set);
    // The set still names entry 0 as active, but a disabled entry counts as no active colour.
    EXPECT_EQ(view.ActiveColor(), -1);
    // Strokes pile up over successive draws, so the earlier curves must be dropped before checking
    // that none are drawn now.
    view.ops.clear();
    view.Draw(0, 0, 300, 300);
    EXPECT_TRUE(view.OpsIn(qvtest::kBlue).empty());
    EXPECT_TRUE(view.OpsIn(qvtest::kRed).empty());
}

TEST_F(GainPlotTest, ScreenFilesThatCannotServeAreLeftUnloaded)
{
    struct SCase {
        char const* what;
        std::vector<uint8_t> bytes;
        bool write;
    };
    std::vector<uint8_t> const wrongSize(1000, 0);
    // 1000 / 4 is 250, which is not a square, so no cell width fits. The bad value at step 255,
    // the last one, catches a check that stops short of the end.
    std::vector<SCase> const cases = {
        {"missing", {}, false},
        {"empty", {}, true},
        {"1000 bytes", wrongSize, true},
        {"an order value of N", ScreenFile(16, 100), true},
        {"N at the very end", ScreenFile(16, 255), true},
        // A well-formed 2048 cell of 16 MiB: larger than any screen cell.
        {"16 MiB", ScreenFile(2048), true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's file, which the "missing" case would otherwise find. Removing
        // a file that is not there is no error.
        fs::remove(resources.Folder() / "Data" / "AM.scn");
        if (c.write)
            Write("AM.scn", c.bytes);
        CCanvasView<CGainBase> view(250, 250);
        view.LoadScreens();
        EXPECT_FALSE(view.AMScreen().loaded);
        EXPECT_EQ(view.AMScreen().orderX, nullptr) << "nothing kept";
        CDotGainSet set = Enabled(0.1f, 0.0f, true);
        // Setting a gain set and drawing must also work with no screen loaded, and leave the curve
        // out.
        view.SetDotGainSet(&set);
        view.Draw(0, 0, 250, 250);
        EXPECT_TRUE(view.OpsIn(qvtest::kBlue).empty());
    }
    // The largest cell still loads.
    Write("AM.scn", ScreenFile(1024));
    // Together with the 2048 case this brackets the size limit: a width of 1024, a 4 MiB file, is
    // accepted.
    CCanvasView<CGainBase> view(250, 250);
    view.LoadScreens();
    EXPECT_TRUE(view.AMScreen().loaded);
}

// ---- The spectrum ------------------------------------------------------------------------------------

TEST(SpectrumPlot, TheScaleIsTheNextWholeNumberAboveTheLargestSample)
{
    struct SCase {
        double largest;
        int scale;
    };
    // A largest sample that is already whole is its own scale, so 1.0 gives 1 and 2.0 gives 2,
    // while 2.01 goes up to 3.
    for (SCase const c : {SCase{0.73, 1}, SCase{1.2, 2}, SCase{1.0, 1}, SCase{2.0, 2}, SCase{2.01, 3}}) {
        SCOPED_TRACE(c.largest);
        CSpectralDataData data;
        data.FillSpectralValues(0.1);
        data.SetSpectralValue(17, c.largest);
        CCanvasView<CSpectralCurveBase> view(100, 100);
        int scale = 0;
        view.SetSpectralData(&data, &scale);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(view.refreshes, 1);
    }
}

TEST(SpectrumPlot, UnsetSamplesAreJoinedAcrossAndTheHeightFollowsTheScale)
{
    CSpectralDataData data;
    // The one sample of 1.2 lifts the scale to 2, so the samples of 1.0 do not reach the top of
    // the plot.
    for (int i = 0; i < 36; ++i)
        data.SetSpectralValue(i, i == 5 ? 1.2 : 1.0);
    data.SetSpectralValue(10, -1.0);
    data.SetSpectralValue(11, -1.0);
    CCanvasView<CSpectralCurveBase> view(400, 260);
    int scale = 0;
    view.SetSpectralData(&data, &scale);
    view.Draw(0, 0, 361, 201); // width 360, height 200
    std::vector<SOp> const blue = view.OpsIn(qvtest::kBlue);
    ASSERT_EQ(blue.size(), 34u);
    // The factor is 1/35, for the 35 gaps between 36 samples, which makes a step of about 10.29
    // pixels. Single precision matters because the products are truncated to whole pixels.
    float const dx = 0.028571429f * 360.0f;
    float const dy = 200.0f / 2.0f;
    size_t n = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 10 || i == 11)
            continue;
        double const v = i == 5 ? 1.2 : 1.0;
        SOp const want{n == 0 ? 'm' : 'l', int(float(i) * dx), 200 - int(float(v) * dy), qvtest::kBlue};
        EXPECT_EQ(blue[n], want) << i;
        // Counts drawn samples only, so after the gap it trails i by two: sample 12 is blue[10].
        ++n;
    }
    EXPECT_EQ(blue[1].y, 100) << "1.0 reaches half the height at scale 2";
    EXPECT_EQ(blue[10].kind, 'l') << "sample 12 joins sample 9";
    EXPECT_EQ(blue[10].x, int(12.0f * dx));

    CSpectralDataData unset;
    CCanvasView<CSpectralCurveBase> empty(100, 100);
    empty.SetSpectralData(&unset, &scale);
    // The variable still held 2 from the plot above, so this shows that data without any set
    // sample writes a scale of 1.
    EXPECT_EQ(scale, 1);
    empty.Draw(0, 0, 100, 100);
    EXPECT_TRUE(empty.OpsIn(qvtest::kBlue).empty());
    EXPECT_EQ(empty.OpsIn(qvtest::kBlack).size(), 3u) << "the axes alone";
}

TEST(ShippedScreens, BothFilesLoadAndTurnEveryPixelOfTheirCellOnOnce)
{
    char const* const before = std::getenv("QUARRYVIEW_RESOURCES");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    std::string const saved = before ? before : "";
    setenv("QUARRYVIEW_RESOURCES", QV_SOURCE_DIR "/resources", 1);
    ResetApplicationFolders();
    CCanvasView<CGainBase> view(10, 10);
    view.LoadScreens();
    // The environment is put back before the first assertion that could leave the test early. A
    // variable that was unset is removed again and not left as an empty string.
    if (before)
        setenv("QUARRYVIEW_RESOURCES", saved.c_str(), 1);
    else
        unsetenv("QUARRYVIEW_RESOURCES");
    ResetApplicationFolders();

    for (auto [screen, n] : {std::pair{&view.AMScreen(), 16}, std::pair{&view.FMScreen(), 64}}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(screen->loaded);
        ASSERT_EQ(screen->width, n);
        std::vector<int> seen(size_t(n * n), 0);
        // Counts how often each pixel is switched on. There are as many steps as pixels, so a
        // count of 1 everywhere means the order visits each pixel once.
        for (int k = 0; k < n * n; ++k)
            ++seen[size_t(screen->orderY[k] * n + screen->orderX[k])];
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n * n);
    }
    // The round dot starts at the centre and ends in the corners.
    EXPECT_GE(view.AMScreen().orderX[0], 7);
    EXPECT_LE(view.AMScreen().orderX[0], 8);
    // Step 255 is the last of the 16 x 16 cell, and a corner has both coordinates at 0 or 15.
    int const lastX = view.AMScreen().orderX[255], lastY = view.AMScreen().orderY[255];
    EXPECT_TRUE((lastX == 0 || lastX == 15) && (lastY == 0 || lastY == 15));
    // The dispersed order spreads its first four pixels over the four quadrants.
    std::vector<int> quadrants;
    // Numbers the quadrants 0 to 3: a column of 32 or more adds 1, a row of 32 or more adds 2.
    // Sorting then drops the order of the visits, so only the spread is tested.
    for (int k = 0; k < 4; ++k)
        quadrants.push_back((view.FMScreen().orderX[k] >= 32) + 2 * (view.FMScreen().orderY[k] >= 32));
    std::sort(quadrants.begin(), quadrants.end());
    EXPECT_EQ(quadrants, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
