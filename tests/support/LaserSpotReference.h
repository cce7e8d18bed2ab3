// The laser-spot model's expected values, worked out here without its code:
// the area terms of each radius band from the disc geometry, the spot and
// stripe terms of chosen 3 x 3 neighbourhoods by following the band rules by
// hand (each case says which rule it ends in), and the 5 x 5 evaluation as
// plain point sampling of the exposed area.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace laserref {

constexpr double kPi = 3.14159265359; // the model's own value

// Area of the disc of radius r beyond a chord at distance h from its centre.
inline double Seg(double r, double h)
{
    const double alpha = 0.5 * kPi - std::atan2(h, std::sqrt(r * r - h * h));
    return 0.5 * r * r * (2 * alpha - std::sin(2 * alpha));
}

// The disc's area between the chords at x1 and x2 and above the line y = k / 2.
inline double Strip(double r, double x1, double x2, double k) { return 0.5 * (Seg(r, x1) - Seg(r, x2) - (x2 - x1) * k); }

struct Terms {
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0, a8 = 0;
    double s0 = 0, s1 = 0, s2 = 0, c0 = 0, c1 = 0, c2 = 0;
    bool h1 = false, h2 = false, h3 = false, h4 = false;
};

// The terms of r's band (r at most 1.5), each band written out in full.
inline Terms TermsFor(double r)
{
    const double A = kPi * r * r, d = r - 0.5, sHalf = Seg(r, 0.5);
    const double Ae = (A - 1) * 0.5 - sHalf, Ad = (sHalf - Ae) * 0.5, u = std::sqrt(r * r - 0.25);
    Terms t;
    if (r <= 0.5) {
        t.a0 = A;
        t.s0 = r;
        return t;
    }
    if (r <= 0.7071067811865476) {
        t.a0 = A - 4 * sHalf;
        t.a1 = sHalf;
        t.s0 = 0.5;
        t.s1 = 0.5 * d;
        t.s2 = d;
        t.c0 = Strip(r, 1 - r, 0.5, 0);
        t.c1 = Strip(r, 1 - r, u, 1);
        t.h2 = u < 1 - r;
        return t;
    }
    t.a0 = 1;
    t.a1 = Ae;
    t.a2 = Ad;
    t.a3 = Seg(r, 0.7071067811865476) - Ad;
    t.s0 = 0.5;
    t.s1 = 0.5 * d;
    if (r <= 1) {
        t.s2 = d;
        t.c0 = Strip(r, 1 - r, 0.5, 1);
        return t;
    }
    t.s2 = 0.5;
    t.a4 = Ae - Seg(r, 1);
    if (r <= 1.118033988749895) {
        t.c0 = Strip(r, r - 1, std::sqrt(r * r - 1), 2);
        t.c1 = Strip(r, 0.5, 2 - r, 1);
        t.c2 = 0.5 * (u - 0.5) + Strip(r, u, 2 - r, 0);
        t.h1 = t.h2 = u < 2 - r;
        return t;
    }
    t.a5 = (0.5 - Ae) + Seg(r, 1);
    t.a6 = Seg(r, 1.118033988749895);
    t.c0 = Strip(r, r - 1, 0.5, 2);
    if (r <= 1.4142135623730951) {
        t.h3 = std::sqrt(r * r - 1) < 2 - r;
        t.h4 = std::sqrt(r * r - 0.5) < 2.1213203435596424 - r;
        t.c1 = Strip(r, 0.5, 2 - r, t.h3 ? 1 : 2);
        return t;
    }
    t.a7 = 2 * Seg(r, 1.4142135623730951);
    t.a8 = 1 - 0.5 * (1 - 2 * Ad + t.a7);
    t.c1 = Strip(r, 0.5, 2 - r, 2);
    return t;
}

// A 3 x 3 neighbourhood as three rows of '#' (exposed) and '.', top row
// first, e.g. "##.|.#.|...": bit 8 is the upper left pixel, bit 4 the centre,
// bit 0 the lower right (the layout of the 3 x 3 dot-gain index).
inline unsigned Pattern3(const std::string& rows)
{
    unsigned bits = 0;
    for (char c : rows)
        if (c == '#' || c == '.')
            bits = (bits << 1) | (c == '#' ? 1u : 0u);
    return bits;
}

struct Case3 {
    const char* rule; // where the band rules end
    double r;
    const char* rows;
    // Spot term B and stripe term T from the band's terms.
    std::function<void(Terms const&, double& B, double& T)> terms;
};

// Neighbourhoods chosen so that every band and the rules most easily got
// wrong (each term of each band at least once) decide a value.
inline std::vector<Case3> Cases3()
{
    return {
        // Band 1 (r <= 0.5).
        {"band 1: lone pixel", 0.45, "...|.#.|...", [](Terms const& t, double& B, double& T) { B = t.a0, T = 0; }},
        {"band 1: one row neighbour", 0.45, "...|##.|...",
         [](Terms const& t, double& B, double& T) { B = 0.5 * t.a0, T = t.s0; }},
        {"band 1: inside a run", 0.45, "...|###|...", [](Terms const& t, double& B, double& T) { B = 0, T = 2 * t.s0; }},
        // Band 2 (r <= 1/sqrt 2); h2 holds at 0.55, not at 0.68.
        {"band 2: lone pixel", 0.55, "...|.#.|...", [](Terms const& t, double& B, double& T) { B = t.a0, T = 0; }},
        {"band 2: union of one edge neighbour", 0.55, ".#.|...|...",
         [](Terms const& t, double& B, double& T) { B = t.a1, T = 0; }},
        {"band 2: quarter terms, pair above, h2", 0.55, "##.|.#.|...",
         [](Terms const& t, double& B, double& T) { B = t.a0 - t.c0, T = t.s1; }},
        {"band 2: quarter terms, pair above, no h2", 0.68, "##.|.#.|...",
         [](Terms const& t, double& B, double& T) { B = 0.75 * t.a0 + 0.5 * t.s0 - t.s1, T = t.s1; }},
        {"band 2: quarter terms of a clear pixel, no h2", 0.68, "##.|#..|...",
         [](Terms const& t, double& B, double& T) { B = 1.5 * t.a1 - t.c1, T = t.s1; }},
        {"band 2: one pair, n = 1", 0.55, "##.|...|...", [](Terms const& t, double& B, double& T) { B = 0.5 * t.a1, T = t.s1; }},
        // Band 3 (r <= 1).
        {"band 3: lone diagonal", 0.9, "#..|...|...", [](Terms const& t, double& B, double& T) { B = t.a2, T = 0; }},
        {"band 3: lone diagonal at r = 1", 1.0, "#..|...|...", [](Terms const& t, double& B, double& T) { B = t.a2, T = 0; }},
        {"band 3: union of two edge neighbours", 0.9, ".#.|#..|...",
         [](Terms const& t, double& B, double& T) { B = 2 * t.a1 - t.a3, T = 0; }},
        {"band 3: exposed pixel in a pair", 0.9, "...|##.|...",
         [](Terms const& t, double& B, double& T) { B = t.a0 - t.s0, T = t.s0; }},
        {"band 3: QR with the pair beside", 0.9, "##.|#..|...",
         [](Terms const& t, double& B, double& T) { B = 1.5 * t.a1 - t.c0, T = t.s1; }},
        {"band 3: QR with the pair away", 0.9, ".##|#..|...",
         [](Terms const& t, double& B, double& T) { B = 1.5 * t.a1 - t.a3, T = t.s1; }},
        // Band 4 (r <= sqrt 5 / 2); h1 and h2 hold at 1.05, not at 1.1.
        {"band 4: union of three edge neighbours", 1.1, ".#.|#.#|...",
         [](Terms const& t, double& B, double& T) { B = 0.5 * t.a0 + t.a4, T = 0; }},
        {"band 4: union of two opposite neighbours", 1.1, "...|#.#|...",
         [](Terms const& t, double& B, double& T) { B = 2 * t.a4, T = 0; }},
        {"band 4: remainder, row neighbour, no far diagonal", 1.1, "...|..#|##.",
         [](Terms const& t, double& B, double& T) { B = t.c0 + 0.25 * t.a0 + 0.5 * t.a4, T = t.s1; }},
        {"band 4: remainder, row neighbour, far diagonal, h1", 1.05, "#..|..#|##.",
         [](Terms const& t, double& B, double& T) { B = t.c0 + 0.25 * t.a0 + 0.5 * t.a4 + t.a2, T = t.s1; }},
        {"band 4: remainder, row neighbour, far diagonal, no h1", 1.1, "#..|..#|##.",
         [](Terms const& t, double& B, double& T) { B = t.c0 + 0.25 * t.a0 + 0.5 * t.a4 + t.c1, T = t.s1; }},
        {"band 4: remainder, far middle, h2", 1.05, ".#.|...|##.",
         [](Terms const& t, double& B, double& T) { B = t.c2 + t.a4, T = t.s1; }},
        {"band 4: remainder, far middle, no h2", 1.1, ".#.|...|##.",
         [](Terms const& t, double& B, double& T) { B = 0.5 * t.a0 - t.s1 + t.a4, T = t.s1; }},
        // Band 5 (r <= sqrt 2); h3 and h4 hold at 1.15, not at 1.3.
        {"band 5: union of two top diagonals", 1.3, "#.#|...|...",
         [](Terms const& t, double& B, double& T) { B = 2 * t.a2 - t.a5, T = 0; }},
        {"band 5: union of a diagonal and an edge", 1.3, "#..|..#|...",
         [](Terms const& t, double& B, double& T) { B = t.a1 + t.a2 - t.a6, T = 0; }},
        {"band 5: remainder, row neighbour and far diagonal", 1.15, "#..|..#|##.",
         [](Terms const& t, double& B, double& T) { B = t.c0 + 0.5 * t.a0 + t.c1 + 0.5 * t.a5 - t.a6, T = t.s1; }},
        {"band 5: remainder, far diagonal, no h3", 1.3, "..#|...|##.",
         [](Terms const& t, double& B, double& T) { B = t.c1 + 0.5 * t.a0, T = t.s1; }},
        // Band 6 (r <= 1.5).
        {"band 6: remainder, far diagonal", 1.45, "..#|...|##.",
         [](Terms const& t, double& B, double& T) { B = t.c1 + 0.5 * t.a0, T = t.s1; }},
        {"band 6: remainder, row neighbour", 1.45, "...|..#|##.",
         [](Terms const& t, double& B, double& T) { B = t.c0 + 0.5 * t.a0, T = t.s1; }},
        {"band 6: union of three diagonals", 1.45, "#.#|...|#..", [](Terms const& t, double& B, double& T) { B = t.a8, T = 0; }},
        {"band 6: three diagonals at r = 1.5", 1.5, "#.#|...|#..", [](Terms const& t, double& B, double& T) { B = t.a8, T = 0; }},
        {"band 6: union of opposite diagonals", 1.45, "#..|...|..#",
         [](Terms const& t, double& B, double& T) { B = 2 * t.a2 - t.a7, T = 0; }},
    };
}

// Coverage as the model combines the terms: weight x spot + stripe, kept in 0..1.
inline double Combine(double weight, double B, double T)
{
    const double c = weight * B + T;
    return c < 0 ? 0 : c > 1 ? 1 : c;
}

// The 5 x 5 evaluation (r above 1.5) as plain sampling: 16 x 16 points per
// pixel, at odd multiples of 1/32 from its centre. A point is stripe when an
// exposed horizontal pair spans it within r above or below the pair's row;
// otherwise spot when it lies within r of an exposed pixel's centre. pattern
// holds (dx, dy) in bit 12 - 5 dy - dx; the four corners take no part (the
// 5 x 5 tables drop them), so a pattern passed here has them clear.
inline void Sample5x5(unsigned pattern, double r, double& spot, double& stripe)
{
    auto on = [&](int dx, int dy) {
        if (dx < -2 || dx > 2 || dy < -2 || dy > 2)
            return false;
        return ((pattern >> (12 - 5 * dy - dx)) & 1u) != 0;
    };
    int spots = 0, stripes = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            const double x = (2 * i - 15) / 32.0, y = (2 * j - 15) / 32.0;
            bool inStripe = false, inSpot = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    if (on(dx, dy) && on(dx + 1, dy) && x >= dx && x <= dx + 1 && (y - dy) * (y - dy) <= r * r)
                        inStripe = true;
                    if (on(dx, dy) && (x - dx) * (x - dx) + (y - dy) * (y - dy) <= r * r)
                        inSpot = true;
                }
            stripes += inStripe;
            spots += inSpot && !inStripe;
        }
    spot = spots / 256.0;
    stripe = stripes / 256.0;
}

} // namespace laserref
