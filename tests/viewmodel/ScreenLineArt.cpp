// Areas that hold no screen: line art (registration marks, text, solid
// edges) gives no ruling however long it is integrated, while a screen next
// to the same line art still reads; and the spectrum's power at any signed
// bin against a plain discrete Fourier transform.
#include "viewmodel/RoamManager.h"

#include "foundation/Memory.h"
#include "viewmodel/ScreenFixtures.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace qvtest;

// A registration mark centred at (cx, cy): a circle of radius r and a cross
// of arms 1.4 r, strokes w pixels wide; turned by `turn` degrees.
ScreenPixel RegistrationMark(double cx, double cy, double r, double w, double turn = 0.0)
{
    double const c = std::cos(turn * M_PI / 180.0), s = std::sin(turn * M_PI / 180.0);
    return [=](int x, int y) -> uint8_t {
        double const dx0 = x + 0.5 - cx, dy0 = y + 0.5 - cy;
        double const dx = c * dx0 + s * dy0, dy = -s * dx0 + c * dy0;
        double const d = std::sqrt(dx * dx + dy * dy);
        bool const ring = std::fabs(d - r) <= w / 2;
        bool const cross = (std::fabs(dx) <= w / 2 && std::fabs(dy) <= 1.4 * r)
                           || (std::fabs(dy) <= w / 2 && std::fabs(dx) <= 1.4 * r);
        return ring || cross ? 255 : 0;
    };
}

// Lines of text in a 5 x 7 font set proportionally (narrow letters are
// narrower, a dot of space between letters), `scale` pixels a dot, lines
// 10 dots apart; each line starts elsewhere in the text.
ScreenPixel Text(int scale)
{
    // Rows top down, bit 4 the leftmost column; the width in dots.
    struct SGlyph {
        char ch;
        int width;
        unsigned char rows[7];
    };
    static SGlyph const kGlyphs[] = {
        {'Q', 5, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'U', 5, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'A', 5, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'R', 5, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
        {'Y', 5, {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'E', 4, {0x1E, 0x10, 0x10, 0x1C, 0x10, 0x10, 0x1E}},
        {'I', 3, {0x1C, 0x08, 0x08, 0x08, 0x08, 0x08, 0x1C}}, {'W', 5, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
        {'0', 5, {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', 3, {0x08, 0x18, 0x08, 0x08, 0x08, 0x08, 0x1C}},
        {' ', 3, {0, 0, 0, 0, 0, 0, 0}},
    };
    static char const kLine[] = "QUARRY VIEW 0101 AIR WAY QUERY 1010 YEAR RAW WIRE ";
    // Dot columns of the text repeated: the glyph and its column at each.
    auto columns = std::make_shared<std::vector<std::pair<int, int>>>();
    for (char const* p = kLine; *p != '\0'; ++p)
        for (int g = 0; g < int(sizeof kGlyphs / sizeof kGlyphs[0]); ++g)
            if (kGlyphs[g].ch == *p) {
                for (int c = 0; c < kGlyphs[g].width; ++c)
                    columns->push_back({g, c});
                columns->push_back({10, 0});
            }
    return [scale, columns](int x, int y) -> uint8_t {
        int const row = (y / scale) % 10, line = y / scale / 10;
        if (row >= 7)
            return 0;
        auto [g, c] = (*columns)[size_t(x / scale + line * 37) % columns->size()];
        return (kGlyphs[g].rows[row] >> (4 - c)) & 1 ? 255 : 0;
    };
}

// Solid to one side of a line through (cx, cy) turned `turn` degrees from
// the vertical.
ScreenPixel SolidEdge(double cx, double cy, double turn)
{
    double const c = std::cos(turn * M_PI / 180.0), s = std::sin(turn * M_PI / 180.0);
    return [=](int x, int y) -> uint8_t { return c * (x + 0.5 - cx) + s * (y + 0.5 - cy) < 0 ? 255 : 0; };
}

struct SLineArtCase {
    char const* name;
    int dpi;
    ScreenPixel pixel;
};

void PrintTo(SLineArtCase const& c, std::ostream* os) { *os << c.name << " at " << c.dpi; }

class LineArtArea : public testing::TestWithParam<SLineArtCase> {};

// Slices end at the checkpoints only, so the answer cannot depend on how
// fast the machine is.
TEST_P(LineArtArea, GivesNoRuling)
{
    SLineArtCase const c = GetParam();
    int const side = 512;
    SScreenView v({c.pixel}, side, side, c.dpi);
    ASSERT_TRUE(v.Open());
    CFakeTicks clock(1000, 0);
    SScreenResult res[kScreenResults];
    int status = 0;
    ASSERT_TRUE(v.MeasureAll(0, 0, side - 1, side - 1, res, &status));
    EXPECT_EQ(status, 2);
    ASSERT_NE(res[0].colorName, nullptr);
    EXPECT_EQ(res[0].ruling, 0.0f) << "read " << res[0].ruling << " lpi at " << res[0].angle;
    EXPECT_EQ(res[0].angle, 0.0f);
    // The squares were transformed: it is the spectrum that said no, not the
    // coverage gate.
    EXPECT_GT(v.roam.ScreenTransforms(), 0);
}

std::vector<SLineArtCase> LineArtCases()
{
    return {
        {"registration mark", 1200, RegistrationMark(60, 60, 120, 4)},
        {"registration mark", 2400, RegistrationMark(120, 120, 240, 8)},
        {"registration mark turned", 2400, RegistrationMark(200, 260, 180, 6, 30)},
        {"text", 1200, Text(10)},
        {"text", 2400, Text(20)},
        {"vertical edge", 1200, SolidEdge(200, 0, 0)},
        {"tilted edge", 2400, SolidEdge(256, 256, 12)},
    };
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineArtArea, testing::ValuesIn(LineArtCases()));

// A screen with a registration mark over part of the area still reads.
TEST(LineArtOverScreen, TheScreenStillReads)
{
    RasterPlan plan = MakeRasterPlan(RasterKind::AMHalftone, 512, 512);
    plan.dpi = 2400;
    plan.lpi = 150;
    plan.angleDegrees = 15;
    plan.tint = 0.4;
    ScreenPixel screen = AMScreen(plan);
    ScreenPixel mark = RegistrationMark(400, 400, 100, 8);
    ScreenPixel both = [screen, mark](int x, int y) -> uint8_t { return std::max(screen(x, y), mark(x, y)); };
    SScreenView v({both}, 512, 512, 2400);
    ASSERT_TRUE(v.Open());
    CFakeTicks clock(1000, 0);
    SScreenResult res[kScreenResults];
    int status = 0;
    ASSERT_TRUE(v.MeasureAll(0, 0, 511, 511, res, &status));
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(res[0].ruling, 150.0, 1.0);
    EXPECT_LE(AngleDifference(res[0].angle, CounterClockwise(15), 90.0), 0.5) << res[0].angle;
}

// Every signed bin, inside the stored half of the spectrum or mirrored from
// it, has the power a plain DFT of the samples gives.
TEST(LineArtSpectrum, PowerAtAnySignedBinIsThePlainTransforms)
{
    for (int n : {7, 8}) {
        int const stride = 2 * (n / 2 + 1);
        double* b = static_cast<double*>(fftw_malloc(sizeof(double) * size_t(n) * size_t(stride)));
        std::vector<double> samples(size_t(n) * size_t(n));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::sin(double(i) * 1.7) + 0.3 * std::cos(double(i * i) * 0.11);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                b[size_t(y) * stride + size_t(x)] = samples[size_t(y) * n + size_t(x)];
        fftw_plan p = fftw_plan_dft_r2c_2d(n, n, b, reinterpret_cast<fftw_complex*>(b), FFTW_ESTIMATE);
        fftw_execute(p);
        fftw_destroy_plan(p);
        for (int row = -n; row <= n; ++row)
            for (int col = -n; col <= n; ++col) {
                double re = 0, im = 0;
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x) {
                        double const a = -2 * M_PI * (double(row) * y + double(col) * x) / n;
                        re += samples[size_t(y) * n + size_t(x)] * std::cos(a);
                        im += samples[size_t(y) * n + size_t(x)] * std::sin(a);
                    }
                ASSERT_NEAR(qvscreen::SpectrumPower(b, n, row, col), re * re + im * im, 1e-9)
                    << n << ": " << row << ", " << col;
            }
        fftw_free(b);
    }
}

} // namespace
