/*
 * Computes how much of one pixel is printed when set pixels are drawn as round spots of radius r
 * and horizontally adjacent ones are joined by stripes. SetLaserDot fixes the radius, weight,
 * sense and derived areas, and SetGrid supplies the pixels. PixelCoverage then adds the stripe
 * area to the weighted spot area outside the stripes, clamps the sum and caches it. Up to radius
 * 1.5 the areas are closed formulas on the 3 x 3 neighbours; above that a 5 x 5 bit pattern is
 * classified and, where undecided, sampled by quadrant. SetLaserDot must precede SetPixel and
 * SetPattern, which apply the sense when storing.
 */
#include "reduction/LaserDotModel.h"

#include "reduction/Allocation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The model's own value of pi: the dot-gain tables depend on it.
constexpr double kPi = 3.14159265359;
constexpr double kHalfPi = 0.5 * kPi;
constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kSqrt5Half = 1.118033988749895;
constexpr double kSqrt2 = 1.4142135623730951;

// Area of the disc of radius r beyond a chord at distance h from its centre.
double Seg(double r, double h)
{
    // This is acos(h / r) in a form that survives h > r: the root is clamped to 0, atan2 gives pi
    // / 2 and the area becomes 0. With h = 0 the angle is pi / 2 and the result is half the disc.
    const double alpha = kHalfPi - std::atan2(h, std::sqrt(std::max(0.0, r * r - h * h)));
    return 0.5 * r * r * (2 * alpha - std::sin(2 * alpha));
}

// The disc's area between the chords at x1 and x2 and above the line y = k / 2.
double Strip(double r, double x1, double x2, double k)
{
    // The difference of the segments is the slice on both sides of the axis, so it is halved; the
    // rectangle below y = k / 2, of area (x2 - x1) * k / 2, is then taken off. This needs the arc
    // to stay above that line between x1 and x2, or the result counts negative parts.
    return 0.5 * (Seg(r, x1) - Seg(r, x2) - (x2 - x1) * k);
}

constexpr unsigned kAll25 = 0x1FFFFFF;

inline bool Has(unsigned p, unsigned mask) { return (p & mask) == mask; }
inline bool Any(unsigned p, unsigned mask) { return (p & mask) != 0; }

// Pattern bit of the pixel at (dx, dy) from the evaluated one.
constexpr int PatternBit(int dx, int dy) { return 12 - 5 * dy - dx; }

// Each entry holds the bits of two adjacent pixels of one row: dx = -1 and 0 here, dx = 0 and 1 in
// the right table. For dy = -2 these are bits 23 and 22, giving 0xC00000.
const unsigned kLeftPair[5] = {0xC00000, 0x60000, 0x3000, 0x180, 0xC};   // rows dy = -2 .. 2
const unsigned kRightPair[5] = {0x600000, 0x30000, 0x1800, 0xC0, 0x6};

uint8_t Reverse5(unsigned v)
{
    unsigned out = 0;
    for (int i = 0; i < 5; ++i)
        out |= ((v >> i) & 1u) << (4 - i);
    return uint8_t(out);
}

// Filled once, by the function static in Transform; the index must be below 32.
struct RowTables {
    uint8_t rev5[32];
    RowTables()
    {
        for (unsigned v = 0; v < 32; ++v)
            rev5[v] = Reverse5(v);
    }
};

// The pattern as the upper-left quadrant of quadrant q sees it: mirrored left to
// right for bit 0 of q, flipped top to bottom for bit 1.
unsigned Transform(unsigned p, int q)
{
    static const RowTables tables;
    unsigned out = 0;
    for (int row = 0; row < 5; ++row) {
        // The top row sits in bits 24 to 20. For q = 1 the pixel at (1, 0), bit 11, is bit 1 of
        // its row, is reversed to bit 3 and lands on bit 13, the place of (-1, 0).
        unsigned bits = (p >> (20 - 5 * row)) & 0x1F;
        if (q & 1)
            bits = tables.rev5[bits];
        const int to = (q & 2) ? 4 - row : row;
        out |= bits << (20 - 5 * to);
    }
    return out;
}

// Clears the pixels that the spots of set edge pixels shadow.
unsigned Prune(unsigned p)
{
    // A set pixel at (0, -1) removes the three above it and both upper diagonals, mask 0xE50000.
    // No step removes one of the four direct neighbours, so their count is the same before and
    // after.
    static const struct {
        unsigned pixel, clear;
    } steps[] = {
        {1u << PatternBit(0, -1), 0xE50000}, {1u << PatternBit(-1, 0), 0xC4300}, {1u << PatternBit(1, 0), 0x18460},
        {1u << PatternBit(0, 1), 0x14E},     {1u << PatternBit(0, -2), 0xA00000}, {1u << PatternBit(-2, 0), 0x80200},
        {1u << PatternBit(2, 0), 0x8020},    {1u << PatternBit(0, 2), 0xA},
    };
    for (auto const& s : steps)
        if (p & s.pixel)
            p &= ~s.clear;
    return p;
}

// The stripe tests answer with kFullStripe and the spot tests with kFullSpot; kPartial sends the
// caller on to the quadrants or the samples.
enum Class { kNone = 0, kFullSpot = 1, kFullStripe = 2, kPartial = 3 };

bool LeftPairNear(unsigned p) { return Has(p, kLeftPair[1]) || Has(p, kLeftPair[2]) || Has(p, kLeftPair[3]); }
bool RightPairNear(unsigned p) { return Has(p, kRightPair[1]) || Has(p, kRightPair[2]) || Has(p, kRightPair[3]); }

int PixelStripeClass(unsigned p, double r)
{
    // This path runs with r above 1.5, so a stripe one row away reaches at least 0.5 past the
    // centre line and fills its half of the pixel.
    if (LeftPairNear(p) && RightPairNear(p))
        return kFullStripe;
    bool anyPair = false;
    for (int i = 0; i < 5; ++i)
        anyPair = anyPair || Has(p, kLeftPair[i]) || Has(p, kRightPair[i]);
    if (!anyPair)
        return kNone;
    if (r < 2)
        return kPartial;
    // From r = 2 on, stripes two rows above and two rows below both reach the centre line, so
    // together they fill the half as well.
    const bool left = LeftPairNear(p) || (Has(p, kLeftPair[0]) && Has(p, kLeftPair[4]));
    const bool right = RightPairNear(p) || (Has(p, kRightPair[0]) && Has(p, kRightPair[4]));
    return left && right ? kFullStripe : kPartial;
}

int QuadrantStripeClass(unsigned q, double r)
{
    if (LeftPairNear(q))
        return kFullStripe;
    // The stripe of row 2 reaches up to y = 2 - r, which enters the upper quadrant only when r
    // exceeds 2. Up to there the pair in row -2 is the one that counts.
    if (r <= 2 && !Has(q, kLeftPair[0]))
        return kNone;
    if (r < 2)
        return kPartial;
    if (Has(q, kLeftPair[0]))
        return kFullStripe;
    // Row 2 covers the quadrant up to its top edge at y = -0.5 once r is 2.5; below that it covers
    // a part.
    if (Has(q, kLeftPair[4]))
        return r < 2.5 ? kPartial : kFullStripe;
    return kNone;
}

int PixelSpotClass(unsigned p, double r)
{
    if (p & 0x1000)
        return kFullSpot;
    p = Prune(p);
    // e counts the set direct neighbours and t adds the diagonals left after pruning, so a
    // diagonal beside a set direct neighbour is not counted.
    const int e = std::popcount(p & ((1u << PatternBit(0, -1)) | (1u << PatternBit(-1, 0)) | (1u << PatternBit(0, 1)) |
                                     (1u << PatternBit(1, 0))));
    const int t = e + std::popcount(p & ((1u << PatternBit(-1, -1)) | (1u << PatternBit(1, -1)) |
                                         (1u << PatternBit(-1, 1)) | (1u << PatternBit(1, 1))));
    // Two opposite direct neighbours suffice: each covers its own half, whose farthest point is
    // sqrt(1 + 0.25) = 1.118 away.
    if ((t == 2 && Has(p, 0x2800)) || (t == 2 && Has(p, 0x20080)) || (t == 3 && e != 0) || t == 4)
        return kFullSpot;
    // sqrt(1.5 * 1.5 + 0.5 * 0.5), the distance from a direct neighbour's centre to the far
    // corners of the pixel. It is also where spots at offsets such as (1, 2) first touch the
    // pixel, so the mask below leaves them out.
    const double b = 1.5811388300841898;
    if (r <= b) {
        if (!Any(p, 0x477DC4))
            return kNone;
        if (r < b)
            return kPartial;
    }
    if (e != 0 || t == 3 || (t == 2 && (Has(p, 0x40040) || Has(p, 0x10100))))
        return kFullSpot;
    if (!Any(p, 0xEFFFEE))
        return kNone;
    // sqrt(1 + 2.25): from here two diagonals on the same side each cover half the pixel. The
    // later bounds work alike: sqrt(4.25) for opposite pixels at distance 2, and 1.5 * sqrt(2) for
    // one diagonal reaching the far corner.
    if (r < 1.8027756377319946)
        return kPartial;
    if (t == 2)
        return kFullSpot;
    if (r < 2.0615528128088303)
        return kPartial;
    if (Has(p, 0x4400) || Has(p, 0x400004))
        return kFullSpot;
    if (r < 2.1213203435596424)
        return kPartial;
    return Any(p, 0x50140) ? kFullSpot : kPartial;
}

// Class of the upper-left quadrant for the pruned pattern pt; a partial one
// also gives the mask of the pixels whose spots are sampled.
int QuadrantSpotClass(unsigned pt, double r, unsigned& sampleMask)
{
    struct Step {
        double bound;
        unsigned test, sample;
    };
    // Returns true once the class is decided. At r equal to the bound it can still answer kNone,
    // but not kPartial; a pattern with a tested pixel falls through to the full cover tests that
    // hold from that radius on.
    auto threshold = [&](Step s, int& cls) {
        if (r <= s.bound && !Any(pt, s.test)) {
            cls = kNone;
            return true;
        }
        if (r < s.bound) {
            sampleMask = s.sample;
            cls = kPartial;
            return true;
        }
        return false;
    };
    int cls = kNone;
    // The pixel itself and its neighbours above, left and upper left cover this quadrant alone,
    // the farthest point being sqrt(2) from the diagonal one.
    if (Any(pt, 0x63000))
        return kFullSpot;
    if (threshold({1.5811388300841898, 0x4779C0, 0x4779C0}, cls))
        return cls;
    if (Any(pt, 0x880) || Has(pt, 0x10100))
        return kFullSpot;
    if (threshold({1.8027756377319946, 0xCF79C0, 0xCF79C0}, cls))
        return cls;
    if (Any(pt, 0x10100) || Has(pt, 0x404040))
        return kFullSpot;
    if (threshold({2.0, 0xEF7BC0, 0xEF7BC0}, cls))
        return cls;
    if (Has(pt, 0x404000) || Has(pt, 0x400040) || Has(pt, 0x4040))
        return kFullSpot;
    if (threshold({2.0615528128088303, 0xEF7FC4, 0xEF7FC4}, cls))
        return cls;
    if (Any(pt, 0x404000) || Has(pt, 0x800040) || Has(pt, 0x80040))
        return kFullSpot;
    if (threshold({2.1213203435596424, 0xEFFFCC, 0xEFFFCC}, cls))
        return cls;
    if (pt & 0x40)
        return kFullSpot;
    // Above 1.5 * sqrt(2) the spot at (-2, -2) can reach the quadrant's outer corner, so bit 24
    // joins the sampled pixels.
    if (threshold({2.23606797749979, 0xEFFFCC, 0x1EFFFCC}, cls))
        return cls;
    if (Any(pt, 0x880000) || Has(pt, 0x200200))
        return kFullSpot;
    if (!Any(pt, 0xEFFFEE))
        return kNone;
    sampleMask = 0x1EFFFEE;
    return kPartial;
}

} // namespace

// The 3 x 3 neighbourhood of a pixel and the values derived from it.
struct CLaserDotModel::Neighbourhood {
    int P, N, S, W, E, NW, NE, SW, SE;
    // Two adjacent set pixels of one row, hence a stripe over one half of the pixel's width: rows
    // above, middle and below.
    bool pNW, pNE, pW, pE, pSW, pSE;
    // A set diagonal with neither of the two direct neighbours beside it set; otherwise it is left
    // out of the counts.
    int NWo, NEo, SWo, SEo;
    // ne and nd count direct neighbours and isolated diagonals, n both. The q values count pairs
    // whose discs may overlap: adjacent direct ones, adjacent diagonals, a diagonal with a direct
    // one across from it, and opposite diagonals.
    int ne, nd, n, qe, qd, qm, qo;
    // A row is closed when it is fully set, so its stripe spans the whole width, or holds nothing
    // that counts.
    bool topClosed, midClosed, botClosed;

    Neighbourhood(CLaserDotModel const& m, int x, int y)
    {
        P = m.Pixel(x, y);
        N = m.Pixel(x, y - 1);
        S = m.Pixel(x, y + 1);
        W = m.Pixel(x - 1, y);
        E = m.Pixel(x + 1, y);
        NW = m.Pixel(x - 1, y - 1);
        NE = m.Pixel(x + 1, y - 1);
        SW = m.Pixel(x - 1, y + 1);
        SE = m.Pixel(x + 1, y + 1);
        pNW = NW && N;
        pNE = N && NE;
        pW = W && P;
        pE = P && E;
        pSW = SW && S;
        pSE = S && SE;
        NWo = NW && !N && !W;
        NEo = NE && !N && !E;
        SWo = SW && !S && !W;
        SEo = SE && !S && !E;
        ne = N + W + E + S;
        nd = NWo + NEo + SWo + SEo;
        n = ne + nd;
        qe = (N && E) + (E && S) + (S && W) + (W && N);
        qd = (NWo && NEo) + (NEo && SEo) + (SEo && SWo) + (SWo && NWo);
        qm = (NWo && E) + (NWo && S) + (NEo && W) + (NEo && S) + (SEo && N) + (SEo && W) + (SWo && N) + (SWo && E);
        qo = (NWo && SEo) + (NEo && SWo);
        topClosed = (pNW && pNE) || (!NWo && !N && !NEo);
        midClosed = (pW && pE) || (!W && !P && !E);
        botClosed = (pSW && pSE) || (!SWo && !S && !SEo);
    }
    bool AnyPair() const { return pNW || pNE || pW || pE || pSW || pSE; }
};

CLaserDotModel::~CLaserDotModel()
{
    // Pixel memory passed to SetGrid stays the caller's; the cache is always the model's own.
    if (ownsPixels)
        qvreduce::Release(pixels);
    qvreduce::Release(cache);
}

void CLaserDotModel::SetLaserDot(double radius, double w, bool positiveSense)
{
    // At 2.5 a spot three pixels away just touches the pixel's edge, so the 5 x 5 window is
    // enough.
    r = std::min(radius, 2.5);
    weight = w;
    inverted = !positiveSense;
    r2 = r * r;
    if (r <= 1.5) {
        const double A = kPi * r2, d = r - 0.5, sHalf = Seg(r, 0.5);
        // Once the disc covers its own pixel, Ae is its area in one direct neighbour and Ad in one
        // diagonal one. The segments beyond the four edges count each corner part twice, so 1 + 4
        // * Ae + 4 * Ad gives A again.
        const double Ae = (A - 1) * 0.5 - sHalf, Ad = (sHalf - Ae) * 0.5;
        const double u = std::sqrt(std::max(0.0, r2 - 0.25));
        const int band = BandOf();
        if (band == 1) {
            a0 = A;
            // A stripe is 2 * r high and each side is half a pixel wide, so a side contributes r.
            // In the higher bands the height fills the pixel and the side is 0.5.
            s0 = r;
            s1 = 0;
            s2 = 0;
        } else if (band == 2) {
            a0 = A - 4 * sHalf;
            a1 = sHalf;
            s0 = 0.5;
            s1 = 0.5 * d;
            s2 = d;
            c0 = Strip(r, 1 - r, 0.5, 0);
            c1 = Strip(r, 1 - r, u, 1);
            // True for r below 0.625: the circle then crosses the pixel edge before the
            // neighbouring stripe's border. Band 4 gives h2 another test, so it has meaning only
            // together with the band.
            h2 = u < 1 - r;
        } else {
            a0 = 1;
            a1 = Ae;
            a2 = Ad;
            a3 = Seg(r, kSqrtHalf) - Ad;
            s0 = 0.5;
            s1 = 0.5 * d;
            if (band == 3) {
                s2 = d;
                c0 = Strip(r, 1 - r, 0.5, 1);
            } else {
                // Above r = 1 the stripes of the rows above and below overlap, so the half is full
                // and 2 * s1 would be too much.
                s2 = 0.5;
                a4 = Ae - Seg(r, 1);
                if (band == 4) {
                    c0 = Strip(r, r - 1, std::sqrt(std::max(0.0, r2 - 1)), 2);
                    c1 = Strip(r, 0.5, 2 - r, 1);
                    c2 = 0.5 * (u - 0.5) + Strip(r, u, 2 - r, 0);
                    h1 = h2 = u < 2 - r;
                } else {
                    a5 = (0.5 - Ae) + Seg(r, 1);
                    a6 = Seg(r, kSqrt5Half);
                    c0 = Strip(r, r - 1, 0.5, 2);
                    if (band == 5) {
                        // Squaring reduces these tests to r < 1.25 and r < 5 / (3 * sqrt(2)),
                        // about 1.1785.
                        h3 = std::sqrt(std::max(0.0, r2 - 1)) < 2 - r;
                        h4 = std::sqrt(std::max(0.0, r2 - 0.5)) < 2.1213203435596424 - r;
                        c1 = Strip(r, 0.5, 2 - r, h3 ? 1 : 2);
                    } else {
                        a7 = 2 * Seg(r, kSqrt2);
                        a8 = 1 - 0.5 * (1 - 2 * Ad + a7);
                        c1 = Strip(r, 0.5, 2 - r, 2);
                    }
                }
            }
        }
    }
    PrepareSampling();
}

int CLaserDotModel::BandOf() const
{
    // The upper bounds are inclusive: r = 0.5 is band 1, where the disc stays inside its pixel,
    // and r = 0.6 is band 2, where it passes the edges but not the corners.
    if (r <= 0.5)
        return 1;
    if (r <= kSqrtHalf)
        return 2;
    if (r <= 1)
        return 3;
    if (r <= kSqrt5Half)
        return 4;
    if (r <= kSqrt2)
        return 5;
    return 6;
}

void CLaserDotModel::PrepareSampling()
{
    for (int dy = -2; dy <= 2; ++dy) {
        uint64_t rows = 0;
        for (int k = 0; k < 8; ++k) {
            // Samples are the centres of an 8 x 8 raster over the upper-left quadrant, from -15 /
            // 32 to -1 / 32. Sample (k, l) is bit 8 * k + l, and a stripe covers whole rows of
            // eight.
            const double sy = (2.0 * k - 15) / 32 - dy;
            if (sy * sy <= r2)
                rows |= uint64_t(0xFF) << (8 * k);
        }
        stripeReach[dy + 2] = rows;
        for (int dx = -2; dx <= 2; ++dx) {
            uint64_t m = 0;
            for (int k = 0; k < 8; ++k)
                for (int l = 0; l < 8; ++l) {
                    const double sx = (2.0 * l - 15) / 32 - dx, sy2 = (2.0 * k - 15) / 32 - dy;
                    if (sx * sx + sy2 * sy2 <= r2)
                        m |= uint64_t(1) << (8 * k + l);
                }
            spotReach[PatternBit(dx, dy)] = m;
        }
    }
}

bool CLaserDotModel::SetGrid(int w, int h, uint8_t* given)
{
    // The product is formed in 64 bits; the limit keeps count within an int. A refusal here leaves
    // the previous grid as it was.
    if (w <= 0 || h <= 0 || int64_t(w) * h > (int64_t(1) << 28))
        return false;
    const int count = w * h;
    if (ownsPixels)
        qvreduce::Release(pixels);
    // The pointers are cleared before anything is allocated, so a failure below leaves no pointer
    // to released memory.
    pixels = nullptr;
    ownsPixels = false;
    qvreduce::Release(cache);
    cache = nullptr;
    width = w;
    height = h;
    pixelCount = count;
    if (given != nullptr) {
        pixels = given;
    } else {
        pixels = static_cast<uint8_t*>(qvreduce::Allocate(uint64_t(count)));
        if (pixels == nullptr)
            return false;
        ownsPixels = true;
    }
    // Memory given by the caller is cleared too; its former contents are lost.
    std::memset(pixels, 0, size_t(count));
    cache = static_cast<double*>(qvreduce::Allocate(uint64_t(count) * sizeof(double)));
    if (cache == nullptr)
        return false;
    std::fill(cache, cache + count, 0.0);
    return true;
}

void CLaserDotModel::SetPixel(int x, int y, int on)
{
    // Coordinates outside the grid are ignored here, whereas Pixel wraps them. The cache is not
    // touched, so cached values stay until PixelCoverage runs again.
    if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height)
        return;
    pixels[x + y * width] = uint8_t((on != 0) ^ inverted);
}

void CLaserDotModel::SetPattern(unsigned bits)
{
    bits &= kAll25;
    // Masking after the inversion keeps the value non-negative, apart from -1, which means no
    // pattern. It serves a single PixelCoverage call, and is read only when r is above 1.5.
    pattern = int(inverted ? (~bits & kAll25) : bits);
}

// Coordinates reach at most a grid width beyond the grid; a full modulo keeps
// small grids inside their memory as well.
int CLaserDotModel::Wrap(int v, int n) const
{
    // One step handles the usual case: v = -1 with n = 10 gives 9. With n = 1 and v = 2 one step
    // leaves 1, and the modulo gives 0. n must be positive.
    if (v < 0)
        v += n;
    else if (v >= n)
        v -= n;
    if (v < 0 || v >= n)
        v = ((v % n) + n) % n;
    return v;
}

int CLaserDotModel::Pixel(int x, int y) const
{
    if (pixels == nullptr)
        return 0;
    return pixels[Wrap(x, width) + Wrap(y, height) * width] != 0;
}

double CLaserDotModel::CachedCoverage(int x, int y) const
{
    if (cache == nullptr)
        return 0.0;
    return cache[Wrap(x, width) + Wrap(y, height) * width];
}

void CLaserDotModel::NormaliseToCell(double n)
{
    // The closed formulas are linear in these values, so scaling the table scales their result;
    // the sampled path uses cellScale instead. The table is multiplied in place, so a second call
    // without a new SetLaserDot scales it twice. n must not be 0.
    const double f = 1.0 / n;
    for (double* t : {&a0, &a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &s0, &s1, &s2, &c0, &c1, &c2})
        *t *= f;
    cellScale = f;
}

double CLaserDotModel::PixelCoverage(int x, int y)
{
    x = Wrap(x, width);
    y = Wrap(y, height);
    double B, T;
    if (r <= 1.5) {
        const Neighbourhood nb(*this, x, y);
        // The stripe part comes first because SpotTerm subtracts it to get the area the spots add.
        T = StripeTerm(nb);
        B = SpotTerm(nb, T);
    } else {
        B = Coverage5x5(x, y);
        T = lastStripe;
    }
    // Settings come from files: a coverage that is no number counts as none.
    double coverage = weight * B + T;
    // The comparison is false for NaN, which therefore ends as 0.
    coverage = coverage >= 0.0 ? std::min(coverage, 1.0) : 0.0;
    if (cache != nullptr)
        cache[x + y * width] = coverage;
    // Drops a pattern set or gathered for this pixel, so that the next call reads its own
    // neighbours.
    pattern = -1;
    return coverage;
}

double CLaserDotModel::StripeTerm(Neighbourhood const& nb) const
{
    auto side = [&](bool pMid, bool pUp, bool pDown) {
        if (pMid)
            return s0;
        if (pUp != pDown)
            return s1;
        if (pUp && pDown)
            return s2;
        return 0.0;
    };
    return side(nb.pW, nb.pNW, nb.pSW) + side(nb.pE, nb.pNE, nb.pSE);
}

double CLaserDotModel::Union(int band, Neighbourhood const& nb) const
{
    // Sums the neighbours' shares and takes off a3 for each two direct neighbours meeting at a
    // corner, whose discs overlap there.
    const double base = nb.ne * a1 + nb.nd * a2 - nb.qe * a3;
    const bool crossPair = (nb.W && nb.E) || (nb.N && nb.S);
    switch (band) {
    case 2: return nb.P ? a0 : nb.ne * a1;
    case 3: return nb.P ? a0 : base;
    case 4:
        if (nb.P)
            return a0;
        if (nb.n == 0)
            return 0;
        if (nb.ne == 4)
            return a0;
        // Opposite discs overlap across the centre; a4 is one share less half of that overlap.
        if (nb.n == 2 && crossPair)
            return 2 * a4;
        if (nb.ne == 3)
            return 0.5 * a0 + a4;
        return base;
    case 5: {
        if (nb.P)
            return a0;
        if (nb.n == 0)
            return 0;
        // The patterns that leave a gap. At r = 1.2, h3 holds and h4 does not: one direct
        // neighbour with two diagonals is still summed, while two with one diagonal count as full
        // cover.
        const bool exception = nb.n == 1 || (nb.n == 2 && !crossPair) || (nb.n == 3 && nb.ne == 1 && h3) ||
                               (nb.n == 3 && nb.ne == 2 && h4);
        if (nb.ne != 0 && !exception)
            return a0;
        return base - nb.qd * a5 - nb.qm * a6;
    }
    default:
        if (nb.n == 0 && !nb.P)
            return 0;
        if (nb.P)
            return a0;
        if (nb.n == 1 || (nb.n == 2 && !crossPair))
            return base - nb.qd * a5 - nb.qm * a6 - nb.qo * a7;
        if (nb.n == 3 && nb.nd == 3)
            return a8;
        return a0;
    }
}

double CLaserDotModel::SpotTerm(Neighbourhood const& nb, double T) const
{
    const int band = BandOf();
    if (band == 1) {
        if (nb.P && !nb.W && !nb.E)
            return a0;
        // A stripe on one side already holds that half of the disc, so the other half remains.
        if (nb.P && (nb.W != nb.E))
            return 0.5 * a0;
        return 0;
    }
    // The first rules are shared by every band above the first.
    if (nb.n == 0)
        return nb.P ? a0 : 0;
    // The stripes then cover each row's full width or nothing, and no spot adds area.
    if (nb.topClosed && nb.midClosed && nb.botClosed)
        return 0;
    if (!nb.AnyPair())
        return Union(band, nb);
    if (band <= 3)
        return SpotB23(band, nb, T);
    return SpotB456(band, nb, T);
}

double CLaserDotModel::SpotB23(int band, Neighbourhood const& nb, double T) const
{
    if (nb.pW && nb.pE)
        return 0;
    if (band == 3 && nb.P)
        return a0 - T;
    // Half of the lone neighbour's share lies under its stripe.
    if (!nb.P && nb.n == 1 && (int(nb.pNW) + nb.pNE + nb.pSW + nb.pSE) == 1)
        return 0.5 * a1;
    if (band == 2) {
        // Share of one quadrant: v is the vertical neighbour, h the horizontal one, and pr says
        // that v's row has a stripe there. That stripe swallows v's share, so v counts only
        // without it.
        auto QW = [&](bool pr, int v, int h) {
            if (!v && !h && !nb.P)
                return 0.0;
            if (nb.P) {
                if (!pr)
                    return 0.25 * a0;
                return h2 ? 0.25 * a0 - c0 : 0.5 * s0 - s1;
            }
            return (v && !pr ? 0.5 * a1 : 0.0) + (h ? 0.5 * a1 : 0.0) - (h && pr && !h2 ? c1 : 0.0);
        };
        double sum = 0;
        if (!nb.pW)
            sum += QW(nb.pNW, nb.N, nb.W) + QW(nb.pSW, nb.S, nb.W);
        if (!nb.pE)
            sum += QW(nb.pNE, nb.N, nb.E) + QW(nb.pSE, nb.S, nb.E);
        return sum;
    }
    auto QR = [&](bool pr, int g, int v, int h) {
        if (!v && !h)
            return 0.0;
        return (v && !pr ? 0.5 * a1 : 0.0) + (h ? 0.5 * a1 : 0.0) + (g ? a2 : 0.0) - (v && h && !pr ? a3 : 0.0) -
               (h && pr ? c0 : 0.0);
    };
    return QR(nb.pNW, nb.NWo, nb.N, nb.W) + QR(nb.pSW, nb.SWo, nb.S, nb.W) + QR(nb.pNE, nb.NEo, nb.N, nb.E) +
           QR(nb.pSE, nb.SEo, nb.S, nb.E);
}

double CLaserDotModel::SpotB456(int band, Neighbourhood const& nb, double T) const
{
    // With r above 1, stripes over the full width above and below meet inside the pixel and fill
    // it.
    if ((nb.pW && nb.pE) || (nb.pNW && nb.pNE && nb.pSW && nb.pSE))
        return 0;

    // False for patterns whose discs fill the pixel, where the spots add whatever the stripes
    // leave.
    bool counting = nb.n != 4;
    if (band >= 5) {
        counting = counting && !(nb.n == 2 && nb.W && nb.E) && !(nb.N && nb.S);
        if (band == 5)
            counting = counting && !(nb.n == 3 && nb.ne == 3) && !(nb.n == 3 && nb.ne == 1 && !h3) &&
                       !(nb.n == 3 && nb.ne == 2 && !h4);
        else
            counting = counting && !(nb.n == 3 && nb.ne != 0);
    }
    if (nb.P || !counting)
        return a0 - T;

    bool supNW, supSW, supNE, supSE;
    if (band == 4) {
        supNW = supSW = nb.W;
        supNE = supSE = nb.E;
    } else {
        const bool diag = band == 6 || !h3;
        supNW = nb.W || nb.S || (nb.SWo && diag);
        supSW = nb.W || nb.N || (nb.NWo && diag);
        supNE = nb.E || nb.S || (nb.SEo && diag);
        supSE = nb.E || nb.N || (nb.NEo && diag);
    }
    const int k = int(nb.pNW) + nb.pSW + nb.pNE + nb.pSE;
    // When every stripe half has its flag, the stripes count as lying inside the union of the
    // discs, and T can be subtracted whole.
    const int m = int(nb.pNW && supNW) + (nb.pSW && supSW) + (nb.pNE && supNE) + (nb.pSE && supSE);
    if (m == k)
        return Union(band, nb) - T;
    if (nb.n == 1 && k == 1)
        return 0.5 * a1;

    // Folds the cases top to bottom: pa and pb are the left and right pairs on the side with
    // stripes, the F values the pixels on the opposite side.
    const bool bottom = nb.pSW || nb.pSE;
    const bool pa = bottom ? nb.pSW : nb.pNW, pb = bottom ? nb.pSE : nb.pNE;
    const int Fw = bottom ? nb.NWo : nb.SWo, Fe = bottom ? nb.NEo : nb.SEo;
    const int Fm = bottom ? nb.N : nb.S;
    const bool WE = nb.W || nb.E;
    const double pairBoth = pa && pb ? s1 : 0.0;

    if (band == 4) {
        if ((nb.pNW || nb.pNE) && (nb.pSW || nb.pSE)) {
            auto side = [&](bool up, bool down) { return up && down ? 0.0 : (!up && !down ? a4 : 0.5 * c2); };
            return side(nb.pNW, nb.pSW) + side(nb.pNE, nb.pSE);
        }
        if (Fm && h2)
            return c2 + (WE ? 0.5 * a0 - s1 : (pa && pb) ? c2 : a4);
        if (Fm)
            return (0.5 * a0 - s1) + ((pa && pb) ? 0.5 * a0 - s1 : (!nb.W && !nb.E) ? a4 : 0.5 * a0);
        if (WE)
            return c0 + 0.25 * a0 + 0.5 * a4 - pairBoth + ((Fw || Fe) ? (h1 ? a2 : c1) : 0.0);
        if (!Fw && !Fe)
            return 0;
        auto side = [&](bool p, int F) {
            if (!p)
                return 0.5 * a1 + (F ? a2 : 0.0);
            return F ? (h1 ? a2 : c1) : 0.0;
        };
        return side(pa, Fw) + side(pb, Fe);
    }
    if (band == 5) {
        if (WE)
            return c0 + 0.5 * a0 - pairBoth + ((Fw || Fe) ? c1 + 0.5 * a5 - a6 : 0.0);
        if (!Fw && !Fe)
            return 0;
        if (!h3)
            return c1 + 0.5 * a0 - pairBoth;
        auto side = [&](bool p, int F) {
            if (!F)
                return p ? 0.0 : 0.5 * a1;
            return p ? c1 : 0.5 * a1 + a2 - a6;
        };
        return side(pa, Fw) + side(pb, Fe) - (Fw && Fe ? a5 : 0.0);
    }
    return (WE ? c0 : 0.0) + ((Fw || Fe) ? c1 : 0.0) + 0.5 * a0 - pairBoth;
}

double CLaserDotModel::Coverage5x5(int x, int y)
{
    // A pattern from SetPattern takes precedence over the grid.
    if (pattern == -1) {
        unsigned p = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (Pixel(x + dx, y + dy))
                    p |= 1u << PatternBit(dx, dy);
        pattern = int(p);
    }
    const unsigned p = unsigned(pattern);
    const int pixelStripe = PixelStripeClass(p, r);
    if (pixelStripe == kFullStripe) {
        lastStripe = cellScale;
        return 0;
    }
    const int pixelSpot = PixelSpotClass(p, r);
    if (pixelSpot == kNone) {
        lastStripe = 0;
        return 0;
    }
    // With weight 1 spot and stripe area count alike, so the full pixel is booked as stripe and
    // the sampling is saved.
    if (pixelSpot == kFullSpot && weight == 1.0) {
        lastStripe = cellScale;
        return 0;
    }
    double stripeFull = 0, spotFull = 0;
    int stripeCount = 0, spotCount = 0;
    for (int q = 0; q < 4; ++q) {
        const unsigned t = Transform(p, q);
        const int qs = pixelStripe == kPartial ? QuadrantStripeClass(t, r) : kNone;
        if (qs == kFullStripe) {
            stripeFull += 0.25;
            continue;
        }
        uint64_t stripeSamples = 0;
        int m = 0;
        if (qs == kPartial) {
            for (int i = 0; i < 5; ++i)
                if (Has(t, kLeftPair[i]))
                    stripeSamples |= stripeReach[i];
            m = std::popcount(stripeSamples);
            stripeCount += m;
        }
        if (pixelSpot == kFullSpot) {
            spotFull += 0.25;
            // The quadrant was booked whole as spot, so its stripe samples are taken off again.
            // With m = 16 the spot keeps 64 - 16 = 48 samples and the stripe has 16, together
            // 0.25. spotCount may go negative on the way.
            spotCount -= m;
            continue;
        }
        const unsigned pt = Prune(t);
        unsigned mask = 0;
        const int qc = QuadrantSpotClass(pt, r, mask);
        if (qc == kFullSpot) {
            spotFull += 0.25;
            spotCount -= m;
        } else if (qc == kPartial) {
            uint64_t samples = 0;
            // Visits the set bits from the lowest up; spotReach has the same numbering as the
            // pattern. Joining the masks with OR counts a sample under several spots once.
            for (unsigned bits = pt & mask; bits != 0; bits &= bits - 1)
                samples |= spotReach[std::countr_zero(bits)];
            if (qs == kPartial)
                samples &= ~stripeSamples;
            spotCount += std::popcount(samples);
        }
    }
    // Four quadrants of 64 samples make 256 for the pixel.
    lastStripe = cellScale * (stripeFull + stripeCount / 256.0);
    return cellScale * (spotFull + spotCount / 256.0);
}
