// The newcomer's first run (.ci/run): `xvfb-run -a scripts/run --screenshot
// e2e-newcomer.png` on a fresh home, which starts on the generated sample.
// This checks that picture: the sample's page must be in the page view.
//
// The sample (tools/sample_data.cpp) is the page of tools/sample_page.h in
// both jobs: a colour bar of square solids near the top left, inside a
// paper-white margin, above screened artwork. Whatever the zoom, the view
// shows the bar's solids C, M, Y, K, C+M, M+Y, C+Y, C+M+Y side by side in
// that order, squares of one size at the bar's pitch, with paper white above
// them and to their left; widgets, and a page of noise, have no such row.
// The check's numbers come from the generator's layout, not from a picture.
//
// The generator's own screens are checked here too: each tint covers its
// share of the page, and each ink's dots lie on its screen's lattice.
#include "../../tools/sample_page.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace sp = sample_page;

// ---- The picture check --------------------------------------------------------

// Pixels of solids and paper are the corners of the subtractive colour cube:
// bit 0 red high, bit 1 green high, bit 2 blue high; -1 for any other colour.
constexpr int kTolerance = 48;
constexpr int kPaper = 7;

int Corner(QRgb p)
{
    int corner = 0;
    int const c[3] = {qRed(p), qGreen(p), qBlue(p)};
    for (int k = 0; k < 3; ++k) {
        if (c[k] >= 255 - kTolerance)
            corner |= 1 << k;
        else if (c[k] > kTolerance)
            return -1;
    }
    return corner;
}

// The corner a solid of these inks shows: a primary stays high where neither
// its complementary ink nor black is set.
int CornerOfInks(sp::Tints const& t)
{
    bool const k = t[sp::kBlack] > 0;
    return (t[sp::kCyan] > 0 || k ? 0 : 1) | (t[sp::kMagenta] > 0 || k ? 0 : 2) | (t[sp::kYellow] > 0 || k ? 0 : 4);
}

bool Solid(sp::Tints const& t)
{
    for (double v : t)
        if (v != 0.0 && v != 1.0)
            return false;
    return true;
}

struct SSquare {
    int left = 0, top = 0, side = 0;
};

// Square blobs (4-connected) of each corner colour: as wide as tall within a
// twentieth, at least 90 % filled, at least 12 pixels a side.
std::vector<std::vector<SSquare>> Squares(QImage const& image)
{
    int const w = image.width(), h = image.height();
    std::vector<int8_t> corner(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        QRgb const* row = reinterpret_cast<QRgb const*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            corner[size_t(y) * size_t(w) + size_t(x)] = int8_t(Corner(row[x]));
    }
    std::vector<std::vector<SSquare>> squares(8);
    std::vector<uint8_t> seen(corner.size(), 0);
    std::vector<int> stack;
    for (size_t start = 0; start < corner.size(); ++start) {
        int const c = corner[start];
        if (c < 0 || c == kPaper || seen[start])
            continue;
        seen[start] = 1;
        stack.assign(1, int(start));
        long area = 0;
        int left = w, right = -1, top = h, bottom = -1;
        while (!stack.empty()) {
            int const i = stack.back();
            stack.pop_back();
            ++area;
            int const x = i % w, y = i / w;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            int const next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (auto const& q : next) {
                if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h)
                    continue;
                size_t const j = size_t(q[1]) * size_t(w) + size_t(q[0]);
                if (!seen[j] && corner[j] == c) {
                    seen[j] = 1;
                    stack.push_back(int(j));
                }
            }
        }
        int const bw = right - left + 1, bh = bottom - top + 1;
        if (bw >= 12 && std::abs(bw - bh) * 20 <= bw && area * 10 >= long(bw) * bh * 9)
            squares[size_t(c)].push_back({left, top, (bw + bh) / 2});
    }
    return squares;
}

// The share of paper-white pixels in a rectangle (clipped to the picture).
double PaperShare(QImage const& image, int left, int top, int right, int bottom)
{
    long paper = 0, all = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
            ++all;
            paper += Corner(image.pixel(x, y)) == kPaper ? 1 : 0;
        }
    return all == 0 ? 0.0 : double(paper) / double(all);
}

// The generated sample's page in a picture of the main window: empty when
// its colour bar is there, else what is missing.
std::string CheckSamplePage(QImage const& source)
{
    QImage const image = source.convertToFormat(QImage::Format_RGB32);
    std::vector<std::vector<SSquare>> const squares = Squares(image);
    // The bar's solids, by their place in it.
    std::vector<int> solids;
    for (int i = 0; i < sp::kBarPatches; ++i)
        if (Solid(sp::kBar[i]))
            solids.push_back(i);
    std::string best = "no square of the bar's C+M solid";
    constexpr int kAnchor = 4; // the bar's C+M: blue, found nowhere else on the page
    for (SSquare const& anchor : squares[size_t(CornerOfInks(sp::kBar[kAnchor]))]) {
        double const scale = double(anchor.side) / sp::kPatch;
        int const slack = 3 + int(scale);
        std::string missing;
        for (int i : solids) {
            int const left = anchor.left + int(std::lround((i - kAnchor) * sp::kPatch * scale));
            if (left < 0 || left + anchor.side > image.width())
                continue; // outside the picture: the view cuts the bar
            bool found = false;
            for (SSquare const& s : squares[size_t(CornerOfInks(sp::kBar[i]))])
                found = found || (std::abs(s.left - left) <= slack && std::abs(s.top - anchor.top) <= slack &&
                                  std::abs(s.side - anchor.side) <= slack);
            if (!found)
                missing += " " + std::to_string(i);
        }
        // Paper above the bar (below the registration target) and to its left
        // (inside the crop marks).
        int const above = int((sp::kBarTop - (sp::kMarks[0][1] + sp::kMarkArm) - 2) * scale);
        int const beside = int((sp::kBarLeft - sp::kTrim - 2) * scale);
        int const barLeft = anchor.left - int(std::lround(kAnchor * sp::kPatch * scale));
        int const barRight = anchor.left + int(std::lround((solids.back() + 1 - kAnchor) * sp::kPatch * scale));
        double const top = PaperShare(image, barLeft, anchor.top - above, barRight, anchor.top - 2);
        double const left = PaperShare(image, barLeft - beside, anchor.top, barLeft - 2, anchor.top + anchor.side);
        if (missing.empty() && above >= 3 && beside >= 3 && top >= 0.98 && left >= 0.98)
            return "";
        best = "a C+M square of " + std::to_string(anchor.side) + " pixels at (" + std::to_string(anchor.left) +
               ", " + std::to_string(anchor.top) + ") but " +
               (missing.empty() ? std::string("") : "no square of the bar's patches" + missing + ", ") +
               "paper above " + std::to_string(top) + ", left " + std::to_string(left);
    }
    return "no colour bar of the sample's page in view: " + best;
}

// ---- The sample's page as the page view shows it ------------------------------------

using Plates = std::array<std::vector<uint8_t>, sp::kInks>;
constexpr size_t kRowBytes = (sp::kWidth + 7) / 8;

Plates const& SamplePlates()
{
    static Plates const plates = sp::ScreenedSeparations(kRowBytes);
    return plates;
}

bool Bit(std::vector<uint8_t> const& plate, int x, int y)
{
    return (plate[size_t(y) * kRowBytes + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

// The composite at 1:1: every pixel one overprint of the inks.
QRgb CompositeAt(int x, int y)
{
    Plates const& p = SamplePlates();
    sp::Tints t;
    for (int i = 0; i < sp::kInks; ++i)
        t[size_t(i)] = Bit(p[size_t(i)], x, y) ? 1.0 : 0.0;
    int const c = CornerOfInks(t);
    return qRgb(c & 1 ? 255 : 0, c & 2 ? 255 : 0, c & 4 ? 255 : 0);
}

// The main window's picture: widgets of greys, and the page from its top
// left corner at 1:1 (step 1) or reduced by point sampling.
QImage Window(std::optional<int> pageStep)
{
    QImage window(1180, 690, QImage::Format_RGB32);
    window.fill(qRgb(239, 239, 239));
    // Widgets: a white list with dark text lines, buttons of greys.
    for (int y = 160; y < 300; ++y)
        for (int x = 884; x < 1170; ++x)
            window.setPixel(x, y, (y % 15 == 7 && x % 9 < 5) ? qRgb(30, 30, 30) : qRgb(255, 255, 255));
    for (int y = 390; y < 420; ++y)
        for (int x = 884; x < 1170; ++x)
            window.setPixel(x, y, qRgb(200 + x % 20, 200 + x % 20, 200 + x % 20));
    if (pageStep)
        for (int y = 45; y < 670; ++y)
            for (int x = 16; x < 880; ++x) {
                int const px = (x - 16) * *pageStep, py = (y - 45) * *pageStep;
                if (px < sp::kWidth && py < sp::kHeight)
                    window.setPixel(x, y, CompositeAt(px, py));
            }
    return window;
}

TEST(Newcomer, TheFirstWindowShowsTheSamplePage)
{
    char const* path = std::getenv("QV_E2E_NEWCOMER_PNG");
    ASSERT_TRUE(path && *path) << "QV_E2E_NEWCOMER_PNG names the newcomer's picture (.ci/run sets it)";
    QImage const shot(QString::fromLocal8Bit(path));
    ASSERT_FALSE(shot.isNull()) << path << " is no picture";
    std::string const why = CheckSamplePage(shot);
    EXPECT_TRUE(why.empty()) << path << ": " << why;
}

// The check itself, on drawn windows: the generated page in view passes at
// 1:1 and reduced; widgets, noise of the inks, and the page with its bar
// in another order or without its paper margin do not.
TEST(NewcomerCheck, FindsTheSamplesColourBarAndNothingElse)
{
    EXPECT_EQ(CheckSamplePage(Window(1)), "");
    EXPECT_EQ(CheckSamplePage(Window(3)), "");

    auto patch = [](int i) { // the bar's patch i in the 1:1 window
        return QRect(16 + sp::kBarLeft + i * sp::kPatch, 45 + sp::kBarTop, sp::kPatch, sp::kPatch);
    };
    struct SCase {
        char const* what;
        std::optional<int> page;
        std::function<void(QImage&)> change;
    };
    SCase const cases[] = {
        {"widgets alone", std::nullopt, [](QImage&) {}},
        {"noise of the four inks",
         std::nullopt,
         [](QImage& w) {
             uint32_t seed = 12345;
             for (int y = 45; y < 670; ++y)
                 for (int x = 16; x < 880; ++x) {
                     seed = seed * 1664525u + 1013904223u;
                     int const inks = int(seed >> 28); // C, M, Y, K bits
                     w.setPixel(x, y, inks & 8 ? qRgb(0, 0, 0)
                                               : qRgb(inks & 1 ? 0 : 255, inks & 2 ? 0 : 255, inks & 4 ? 0 : 255));
                 }
         }},
        {"M+Y and C+Y exchanged",
         1,
         [&](QImage& w) {
             QRect const a = patch(5), b = patch(6);
             QImage const copy = w.copy(a);
             for (int y = 0; y < a.height(); ++y)
                 for (int x = 0; x < a.width(); ++x) {
                     w.setPixel(a.x() + x, a.y() + y, w.pixel(b.x() + x, b.y() + y));
                     w.setPixel(b.x() + x, b.y() + y, copy.pixel(x, y));
                 }
         }},
        {"magenta solid missing", 1, [&](QImage& w) {
             QRect const r = patch(1);
             for (int y = r.top(); y <= r.bottom(); ++y)
                 for (int x = r.left(); x <= r.right(); ++x)
                     w.setPixel(x, y, CompositeAt(x - 16, y - 45 + 2 * sp::kPatch)); // screened sky
         }},
        {"no paper above the bar", 1, [&](QImage& w) {
             for (int y = 45 + sp::kBarTop - 12; y < 45 + sp::kBarTop; ++y)
                 for (int x = 16; x < 880; ++x)
                     w.setPixel(x, y, qRgb(0, 255, 255));
         }},
    };
    for (SCase const& c : cases) {
        QImage window = Window(c.page);
        c.change(window);
        EXPECT_NE(CheckSamplePage(window), "") << c.what;
    }
}

// ---- The generator's screens ------------------------------------------------------

// The share of inked pixels of an ink's plate in a rectangle.
double Coverage(int ink, int left, int top, int right, int bottom)
{
    long inked = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            inked += Bit(SamplePlates()[size_t(ink)], x, y) ? 1 : 0;
    return double(inked) / double(long(right - left) * (bottom - top));
}

TEST(NewcomerSample, EveryTintCoversItsShare)
{
    // The step wedge: a row per ink, 0 % to 100 % in steps of 10 %; inside
    // each patch (away from its edges) the ink covers its tint, the others
    // nothing.
    constexpr int kInset = 6;
    constexpr double kLevel = 0.02;
    for (int ink = 0; ink < sp::kInks; ++ink)
        for (int step = 0; step < sp::kWedgeSteps; ++step) {
            int const left = sp::kArtLeft + step * sp::kWedgeStep + kInset;
            int const top = sp::kWedgeTop + ink * sp::kWedgeHeight + kInset;
            int const right = left + sp::kWedgeStep - 2 * kInset, bottom = top + sp::kWedgeHeight - 2 * kInset;
            for (int other = 0; other < sp::kInks; ++other)
                EXPECT_NEAR(Coverage(other, left, top, right, bottom), other == ink ? step / 10.0 : 0.0, kLevel)
                    << "ink " << other << " in the wedge of ink " << ink << ", step " << step;
        }
    // The bar: solids full, the tints half, paper bare round it.
    for (int i = 0; i < sp::kBarPatches; ++i) {
        int const left = sp::kBarLeft + i * sp::kPatch;
        for (int ink = 0; ink < sp::kInks; ++ink)
            EXPECT_NEAR(Coverage(ink, left + 5, sp::kBarTop + 5, left + sp::kPatch - 5, sp::kBarTop + sp::kPatch - 5),
                        sp::kBar[i][size_t(ink)], kLevel)
                << "patch " << i << ", ink " << ink;
    }
    for (int ink = 0; ink < sp::kInks; ++ink)
        EXPECT_EQ(Coverage(ink, sp::kTrim + 2, sp::kMarks[0][1] + sp::kMarkArm + 2, sp::kWidth - sp::kTrim - 2,
                           sp::kBarTop),
                  0.0);
}

// |sum of (bit - mean) e^(-2 pi i f.x)|^2 over a patch of a plate, for the
// spatial frequency of `lpi` lines per inch at `degrees` counter-clockwise
// as the page is seen (rows run down: y goes against the sine).
double Power(int ink, int left, int top, int size, double lpi, double degrees)
{
    double const f = lpi / sp::kDPI, a = degrees * M_PI / 180.0;
    double const fx = f * std::cos(a), fy = -f * std::sin(a);
    double mean = Coverage(ink, left, top, left + size, top + size);
    std::complex<double> sum = 0;
    for (int y = top; y < top + size; ++y)
        for (int x = left; x < left + size; ++x) {
            double const v = (Bit(SamplePlates()[size_t(ink)], x, y) ? 1.0 : 0.0) - mean;
            sum += v * std::polar(1.0, -2 * M_PI * (fx * (x + 0.5) + fy * (y + 0.5)));
        }
    return std::norm(sum);
}

TEST(NewcomerSample, EachInkIsScreenedAtItsAngleAndRuling)
{
    // In each ink's 20 % wedge patch, the strongest frequency among all
    // angles (a square lattice repeats every 90 degrees) at 65 lpi lies at
    // the ink's angle, and among the rulings at that angle at 65 lpi.
    double const angles[sp::kInks] = {15, 75, 0, 45};
    for (int ink = 0; ink < sp::kInks; ++ink) {
        int const left = sp::kArtLeft + 2 * sp::kWedgeStep + 4, top = sp::kWedgeTop + ink * sp::kWedgeHeight + 4;
        int const size = sp::kWedgeHeight - 8;
        int bestAngle = -1;
        double best = 0;
        for (int a = 0; a < 90; ++a)
            if (double const p = Power(ink, left, top, size, 65.0, a); p > best) {
                best = p;
                bestAngle = a;
            }
        EXPECT_EQ(bestAngle, int(angles[ink])) << "ink " << ink;
        int bestRuling = -1;
        best = 0;
        for (int lpi = 40; lpi <= 90; ++lpi)
            if (double const p = Power(ink, left, top, size, lpi, angles[ink]); p > best) {
                best = p;
                bestRuling = lpi;
            }
        EXPECT_NEAR(bestRuling, 65, 2) << "ink " << ink;
    }
}

} // namespace
