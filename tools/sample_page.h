// The page of the program's sample (tool_sample_data): an A6 job at 300 dpi
// in four 1-bit separations, drawn in continuous tone and screened per ink
// with a clustered-dot AM screen of 65 lpi at the usual angles (cyan 15,
// magenta 75, yellow 0, black 45 degrees), so that the composite is a
// recognisable picture at fit and shows rosettes at 1:1, and the coverage,
// density and screen measurements have real screens to measure.
//
// Top to bottom, inside a paper-white margin with crop marks at the trim's
// corners and registration targets in all four inks at the middle of each
// side: a colour bar (solids C, M, Y, K, the overprints C+M, M+Y, C+Y,
// C+M+Y, and 50 % tints of each ink), a picture (a sky gradient, a colour
// wheel and three overlapping discs of the process inks), a smooth ramp
// 0-100 % per ink, a step wedge of tints 0-100 % in steps of 10 % per ink
// and a heading and lines of text-like bars in solid black.
//
// The layout's numbers are here so that the end-to-end check of the
// newcomer's first window finds the page by them. Header-only.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sample_page {

// A6 at 300 dpi: 105 x 148 mm.
constexpr int kWidth = 1240;
constexpr int kHeight = 1748;
constexpr double kDPI = 300.0;

enum Ink { kCyan, kMagenta, kYellow, kBlack, kInks };

// The screen: ruling, and angle of each ink counter-clockwise from the
// page's horizontal as the page is seen.
constexpr double kLPI = 65.0;
constexpr double kAngleDegrees[kInks] = {15.0, 75.0, 0.0, 45.0};

using Tints = std::array<double, kInks>; // 0..1 per ink

// The trim: crop marks stand outside it, the page's artwork inside.
constexpr int kTrim = 60;

// The colour bar: square patches side by side from its left edge.
constexpr int kBarLeft = 80;
constexpr int kBarTop = 80;
constexpr int kPatch = 90;
constexpr Tints kBar[] = {
    {1, 0, 0, 0},   {0, 1, 0, 0},   {0, 0, 1, 0},   {0, 0, 0, 1},   // solids
    {1, 1, 0, 0},   {0, 1, 1, 0},   {1, 0, 1, 0},   {1, 1, 1, 0},   // overprints
    {.5, 0, 0, 0},  {0, .5, 0, 0},  {0, 0, .5, 0},  {0, 0, 0, .5},  // tints
};
constexpr int kBarPatches = int(std::size(kBar));
// Registration targets: centre, ring radius and the cross's half length.
constexpr int kMarkRadius = 18;
constexpr int kMarkArm = 26;
constexpr int kMarks[4][2] = {{kWidth / 2, 30}, {kWidth / 2, kHeight - 30}, {30, kHeight / 2}, {kWidth - 30, kHeight / 2}};
// Crop marks: 2 pixels wide, from the paper's edge to this far from it.
constexpr int kCropLength = 48;

// The picture.
constexpr int kArtLeft = 80, kArtRight = kWidth - 80;
constexpr int kPictureTop = 200, kPictureBottom = 900;
constexpr int kWheelX = 330, kWheelY = 550, kWheelRadius = 230;
constexpr int kDiscRadius = 170;
constexpr int kDiscs[3][2] = {{800, 470}, {710, 630}, {890, 630}}; // cyan, magenta, yellow
// The ramps, one per ink, 0 % at the left, 100 % at the right.
constexpr int kRampTop = 930, kRampHeight = 40;
// The step wedge: a row per ink, 11 patches of 0 % to 100 %.
constexpr int kWedgeTop = kRampTop + kInks * kRampHeight + 30;
constexpr int kWedgeHeight = 50, kWedgeStep = 98, kWedgeSteps = 11;
// Text-like bars.
constexpr int kTextTop = kWedgeTop + kInks * kWedgeHeight + 40;
constexpr int kTextBottom = kHeight - 90;

// The tints the artwork asks for at pixel (x, y), before screening.
inline Tints PageTints(int x, int y)
{
    Tints t{0, 0, 0, 0};
    auto inRect = [&](int l, int tp, int r, int b) { return x >= l && x < r && y >= tp && y < b; };
    double const px = x + 0.5, py = y + 0.5;

    // Marks outside the trim, in the margin.
    bool mark = false;
    for (auto const& m : kMarks) {
        double const dx = px - m[0], dy = py - m[1], r = std::hypot(dx, dy);
        if (std::abs(r - kMarkRadius) < 1.5 || (std::abs(dx) < 1.0 && std::abs(dy) <= kMarkArm) ||
            (std::abs(dy) < 1.0 && std::abs(dx) <= kMarkArm))
            mark = true;
    }
    if (mark)
        return {1, 1, 1, 1}; // registration: every ink
    int const ex = std::min(x, kWidth - 1 - x), ey = std::min(y, kHeight - 1 - y); // distance from the edge
    if ((ex < kCropLength && (ey == kTrim - 1 || ey == kTrim)) || (ey < kCropLength && (ex == kTrim - 1 || ex == kTrim)))
        return {0, 0, 0, 1};

    if (inRect(kBarLeft, kBarTop, kBarLeft + kBarPatches * kPatch, kBarTop + kPatch))
        return kBar[(x - kBarLeft) / kPatch];

    if (inRect(kArtLeft, kPictureTop, kArtRight, kPictureBottom)) {
        // Sky: cyan fading downwards, a warm yellow rising towards the bottom right.
        double const down = (py - kPictureTop) / (kPictureBottom - kPictureTop);
        double const across = (px - kArtLeft) / (kArtRight - kArtLeft);
        t = {0.05 + 0.5 * (1 - down), 0.15 * (1 - down), 0.35 * down * across, 0.0};
        // The colour wheel: hue round, saturation out from a white centre, a black rim.
        double const wx = px - kWheelX, wy = py - kWheelY, wr = std::hypot(wx, wy);
        if (wr < kWheelRadius + 4) {
            if (wr >= kWheelRadius)
                return {0, 0, 0, 1};
            double const hue = std::atan2(-wy, wx) / (2 * M_PI) * 6.0; // -3..3, red at 0
            double const h = hue < 0 ? hue + 6.0 : hue;
            double const sat = wr / kWheelRadius;
            // HSV (value 1) to RGB, then each ink the complement of its primary.
            auto primary = [h](double centre) {
                double d = std::fmod(std::abs(h - centre), 6.0);
                d = std::min(d, 6.0 - d);
                return std::clamp(2.0 - d, 0.0, 1.0);
            };
            double const rgb[3] = {primary(0), primary(2), primary(4)};
            for (int i = 0; i < 3; ++i)
                t[size_t(i)] = sat * (1.0 - rgb[i]);
            t[kBlack] = 0;
            return t;
        }
        // Discs of the process inks, overprinting each other and the sky,
        // full in the middle and softening towards the rim.
        for (int i = 0; i < 3; ++i) {
            double const r = std::hypot(px - kDiscs[i][0], py - kDiscs[i][1]) / kDiscRadius;
            if (r < 1.0)
                t[size_t(i)] = std::max(t[size_t(i)], 1.0 - std::pow(r, 6.0) * 0.6);
        }
        return t;
    }

    if (inRect(kArtLeft, kRampTop, kArtRight, kRampTop + kInks * kRampHeight)) {
        t[size_t((y - kRampTop) / kRampHeight)] = std::clamp((px - kArtLeft) / (kArtRight - kArtLeft - 1), 0.0, 1.0);
        return t;
    }

    if (inRect(kArtLeft, kWedgeTop, kArtLeft + kWedgeSteps * kWedgeStep, kWedgeTop + kInks * kWedgeHeight)) {
        t[size_t((y - kWedgeTop) / kWedgeHeight)] = ((x - kArtLeft) / kWedgeStep) / 10.0;
        return t;
    }

    if (inRect(kArtLeft, kTextTop, kArtRight, kTextBottom)) {
        // A heading, then lines of words of lengths that vary from a fixed seed.
        int const line = (y - kTextTop) < 40 ? -1 : (y - kTextTop - 40) / 26;
        int const inLine = line < 0 ? y - kTextTop : (y - kTextTop - 40) % 26;
        if (line < 0 ? inLine >= 34 : inLine < 10 || inLine >= 22)
            return t;
        uint32_t seed = 0x9E3779B9u * uint32_t(line + 7);
        int at = kArtLeft;
        int const end = line < 0 ? kArtLeft + 620 : kArtRight - int((seed >> 7) % 160);
        while (at < end) {
            seed = seed * 1664525u + 1013904223u;
            int const word = (line < 0 ? 90 : 24) + int((seed >> 16) % (line < 0 ? 120u : 80u));
            if (x >= at && x < std::min(at + word, end))
                return {0, 0, 0, 1};
            at += word + (line < 0 ? 24 : 14);
        }
        return t;
    }
    return t;
}

// A clustered-dot screen: the spot function cos(2 pi u) + cos(2 pi v) over
// the screen's rotated lattice, its levels mapped through their share of the
// pixels so that a tint of t sets the fraction t of the pixels (round dots
// in the highlights, a checkerboard at 50 %, round holes in the shadows).
// The shares are counted at pixel centres, as a RIP's threshold array is.
// (At 60 lpi the 0 degree screen's cell would be 5 x 5 pixels, levels 4 %
// apart; at 65 lpi 13 cells take 60 pixels, and the levels are fine.)
class Screen {
public:
    Screen(double lpi, double angleDegrees, double dpi) : m_Share(kBins)
    {
        double const a = angleDegrees * M_PI / 180.0, period = dpi / lpi;
        m_Cos = std::cos(a) / period;
        m_Sin = std::sin(a) / period;
        constexpr int kSamples = 256; // pixels a side, some 50 cells
        std::vector<int> counts(kBins, 0);
        for (int y = 0; y < kSamples; ++y)
            for (int x = 0; x < kSamples; ++x)
                ++counts[size_t(BinAt(x, y))];
        // m_Share[b]: the share of pixels whose spot value lies above bin b,
        // plus half of bin b's own.
        double const total = double(kSamples) * kSamples;
        double above = 0;
        for (int b = kBins - 1; b >= 0; --b) {
            m_Share[size_t(b)] = float((above + counts[size_t(b)] / 2.0) / total);
            above += counts[size_t(b)];
        }
    }
    // Whether a tint of t inks pixel (x, y).
    bool Inked(double t, int x, int y) const
    {
        if (t <= 0.0)
            return false;
        if (t >= 1.0)
            return true;
        return double(m_Share[size_t(BinAt(x, y))]) < t;
    }

private:
    static constexpr int kBins = 1 << 16;
    int BinAt(int x, int y) const
    {
        // Rows run down the page: turning the cell counter-clockwise as seen
        // takes y against the sine.
        double const px = x + 0.5, py = y + 0.5;
        double const u = px * m_Cos - py * m_Sin, v = px * m_Sin + py * m_Cos;
        // A slight slope inside the cell breaks the ties between places of
        // one spot value, so that each level turns on its own pixels.
        double const s = (std::cos(2 * M_PI * u) + std::cos(2 * M_PI * v)) / 2.0 +
                         1e-3 * ((u - std::floor(u)) + 2.0 * (v - std::floor(v)));
        return std::clamp(int((s + 1.0) / 2.01 * kBins), 0, kBins - 1);
    }

    double m_Cos = 0, m_Sin = 0;
    std::vector<float> m_Share;
};

// The four separations, screened: rows of rowBytes bytes (at least
// (kWidth + 7) / 8), the leftmost pixel in the first byte's high bit, 1 for
// ink; the bits past the width 0.
inline std::array<std::vector<uint8_t>, kInks> ScreenedSeparations(size_t rowBytes)
{
    std::array<std::vector<uint8_t>, kInks> plates;
    std::vector<Screen> screens;
    for (int i = 0; i < kInks; ++i) {
        plates[size_t(i)].assign(rowBytes * size_t(kHeight), 0);
        screens.emplace_back(kLPI, kAngleDegrees[i], kDPI);
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Tints const t = PageTints(x, y);
            for (int i = 0; i < kInks; ++i)
                if (screens[size_t(i)].Inked(t[size_t(i)], x, y))
                    plates[size_t(i)][size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
        }
    return plates;
}

} // namespace sample_page
