// The line reducer against a plain reference, and its set-up rules.
#include "ReferenceReducer.h"

#include "foundation/Memory.h"
#include "reduction/DownSampleData.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace reftest;
using qvtest::RasterKind;

namespace {

const int kWidths[] = {1, 5, 31, 32, 33, 40, 19843};
const RasterKind kKinds[] = {RasterKind::Blank, RasterKind::Solid, RasterKind::AMHalftone, RasterKind::FM};

// Few lines for the widest page, so every case stays quick.
int HeightFor(int width) { return width > 1000 ? 9 : 37; }

Image Page(RasterKind kind, int width, int height)
{
    // A coarse screen keeps the small widths from being all one tone.
    auto plan = qvtest::MakeRasterPlan(kind, width, height, 7);
    plan.lpi = width > 1000 ? 150.0 : 600.0;
    return FromWords(qvtest::GenerateRasterPage(plan), width, height);
}

std::string Name(RasterKind k, int w) { return std::string(qvtest::RasterKindName(k)) + " width " + std::to_string(w); }

void ExpectSame(std::vector<uint8_t> const& got, std::vector<uint8_t> const& want, int dw, std::string const& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            ADD_FAILURE() << what << ": pixel (" << i % size_t(dw) << ", " << i / size_t(dw) << ") is "
                          << int(got[i]) << ", reference " << int(want[i]);
            return;
        }
}

} // namespace

// ---- Set-up --------------------------------------------------------------

TEST(DownSampleSetup, DerivesFactorsFromSizes)
{
    struct Case {
        int s, d, factor;
    } cases[] = {{1000, 500, 2}, {1001, 501, 2}, {1000, 334, 3}, {1000, 300, 0}, {300, 900, -3}, {800, 800, -1}};
    for (auto c : cases) {
        CDownSampleData d;
        ASSERT_TRUE(d.SetParameters(0, c.s, 10, 1, c.d, 10, 8));
        EXPECT_EQ(d.XFactor(), c.factor) << c.s << " -> " << c.d;
        EXPECT_EQ(d.RunTable() != nullptr, c.factor == 0) << c.s << " -> " << c.d;
    }
}

TEST(DownSampleSetup, ModesOutsideTheEqualSetBecomePerAxis)
{
    struct Case {
        int mode, keptMode, factor;
    } cases[] = {{6, 0, 6}, {1, 0, 1}, {3, 3, 0}, {32, 32, 0}, {9, 0, 9}};
    for (auto c : cases) {
        CDownSampleData d;
        ASSERT_TRUE(d.SetParameters(c.mode, 600, 600, 8, 600, 600, 8)) << c.mode;
        EXPECT_EQ(d.Mode(), c.keptMode) << c.mode;
        EXPECT_EQ(d.XFactor(), c.factor) << c.mode;
        EXPECT_EQ(d.YFactor(), c.factor) << c.mode;
    }
}

TEST(DownSampleSetup, RunTableFiveToThree)
{
    SRunEntry t[3];
    EXPECT_EQ(CDownSampleData::BuildRunTable(t, 5, 3), 3);
    const SRunEntry want[3] = {{0, 1, 2}, {1, 1, 1}, {2, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i].lead, want[i].lead) << i;
        EXPECT_EQ(t[i].whole, want[i].whole) << i;
        EXPECT_EQ(t[i].tail, want[i].tail) << i;
    }
    // Enlargement builds the same table, one entry per source pixel.
    SRunEntry up[3];
    EXPECT_EQ(CDownSampleData::BuildRunTable(up, 3, 5), 3);
    EXPECT_EQ(up[1].lead, 1);
    EXPECT_EQ(up[2].lead, 2);
    CDownSampleData d;
    ASSERT_TRUE(d.SetParameters(0, 5, 5, 8, 7, 7, 8)); // 5 -> 7 is no integer ratio
    EXPECT_EQ(d.XFactor(), 0);
    EXPECT_EQ(d.RunUnit(), 5);
    ASSERT_NE(d.RunTable(), nullptr);
    CDownSampleData e;
    ASSERT_TRUE(e.SetParameters(0, 4, 4, 8, 2, 2, 8));
    EXPECT_EQ(e.RunTable(), nullptr);
}

TEST(DownSampleSetup, RunTableWeightsAddUp)
{
    for (auto [a, b] : {std::pair{19843, 1920}, std::pair{1920, 19843}, std::pair{7, 3}, std::pair{1001, 999}}) {
        const int n = std::min(a, b);
        std::vector<SRunEntry> t(static_cast<size_t>(n));
        const int unit = CDownSampleData::BuildRunTable(t.data(), a, b);
        const int g = CDownSampleData::GreatestCommonDivisor(std::max(a, b), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(t[i].lead + int64_t(t[i].whole) * unit + t[i].tail, std::max(a, b) / g) << a << "/" << b;
        EXPECT_EQ(t[0].lead, 0);
        EXPECT_EQ(t[size_t(n) - 1].tail, 0);
    }
}

TEST(DownSampleSetup, WideSumsAndFlushMask)
{
    CDownSampleData eight;
    ASSERT_TRUE(eight.SetParameters(0, 3001, 3001, 8, 1000, 1000, 8));
    eight.CompleteSetup();
    EXPECT_EQ(eight.CellArea64(), 9006001);
    EXPECT_TRUE(eight.Wide());
    EXPECT_EQ(eight.FlushMask(), 1);

    CDownSampleData one;
    ASSERT_TRUE(one.SetParameters(0, 3001, 3001, 1, 1000, 1000, 8));
    one.CompleteSetup();
    EXPECT_FALSE(one.Wide());
}

TEST(DownSampleSetup, RefusesSizesAndDepthsItCannotReduce)
{
    struct Case {
        int mode, sw, sh, sd, dw, dh;
    } cases[] = {
        {0, 0, 10, 1, 5, 5},           {0, 10, 0, 1, 5, 5},       {0, 10, 10, 1, 0, 5},      {0, 10, 10, 1, 5, -3},
        {0, -10, 10, 8, 5, 5},         {0, 10, 10, 2, 5, 5},      {0, 10, 10, 32, 5, 5},     {4, 100, 100, 1, 20, 25},
        {0, 2000000000, 10, 8, 7, 5}, // one weighted line would not fit 32 bits
        {0, 2147483647, 2147483646, 1, 1000003, 1000033}, // a general ratio of a huge width
    };
    for (auto c : cases) {
        CDownSampleData d;
        EXPECT_FALSE(d.SetParameters(c.mode, c.sw, c.sh, c.sd, c.dw, c.dh, 8))
            << c.mode << " " << c.sw << "x" << c.sh << "x" << c.sd << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(DownSampleSetup, PositionsAndBorrowedAccumulator)
{
    CDownSampleData d;
    EXPECT_TRUE(d.ExhaustedSrcData());
    EXPECT_TRUE(d.ExhaustedDstData());
    d.ResetDstData();
    EXPECT_FALSE(d.ExhaustedDstData());
    EXPECT_EQ(d.DstLines(), 0);

    // A borrowed row is used and never released by the reducer.
    ASSERT_TRUE(d.SetParameters(2, 64, 4, 8, 32, 2, 8));
    d.CompleteSetup();
    std::vector<int> row(32, 12345);
    d.SetTemp(row.data(), 32 * 4);
    Image img = Random8(64, 4, 3);
    SDownSampleBand src{64, 4, 4, 8, img.strideBytes, img.data.data()};
    std::vector<uint8_t> out(64);
    SDownSampleBand dst{32, 2, 2, 8, 32, out.data()};
    d.ResetSrcData();
    d.ResetDstData();
    d.SetLine(1); // an odd row start keeps the block path away and the sums in the borrowed row
    d.DownSample(&src, &dst, nullptr);
    d.SetTemp(nullptr, 0);
    EXPECT_NE(row[0], 12345);
}

// ---- The band protocol when a call breaks its contract --------------------

namespace {

struct ProtocolRun {
    int calls = 0;
    int refused = 0; // calls that returned false
    bool ended = false;
    std::vector<uint8_t> dst;
};

// The callers' loop: one call, then a full destination band is stored and
// replaced, a used source band is replaced, until the last source band is
// used (or the destination is complete). Bands of 8 source and 4 destination
// lines; the guard only keeps a hung loop from hanging the test.
// The band's first line: a broken contract may move the caller's line before
// the image, an address the band only carries (computed as an address, not
// by pointer arithmetic past the buffer's start).
uint8_t* At(uint8_t* base, int line, size_t stride)
{
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(intptr_t(line) * intptr_t(stride)));
}

ProtocolRun RunProtocol(CDownSampleData& d, Image const& img, int dstWidth, int dstHeight,
                        void (*spoil)(SDownSampleBand& src, SDownSampleBand& dst), CDotGainLUT const* table)
{
    ProtocolRun run;
    run.dst.assign(size_t(dstWidth) * dstHeight, 0xEE);
    int srcY = 0, dstY = 0;
    SDownSampleBand src{}, dst{};
    auto loadSrc = [&] {
        src = {img.width, std::min(8, img.height - srcY), img.height, img.depth, img.strideBytes,
               At(const_cast<uint8_t*>(img.data.data()), srcY, img.strideBytes)};
        spoil(src, dst);
        d.ResetSrcData();
    };
    auto loadDst = [&] {
        dst = {dstWidth, std::min(4, dstHeight - dstY), dstHeight, 8, dstWidth,
               At(run.dst.data(), dstY, dstWidth)};
        spoil(src, dst);
        d.ResetDstData();
    };
    loadSrc();
    loadDst();
    while (run.calls < 1000) {
        ++run.calls;
        if (!d.DownSample(&src, &dst, table))
            ++run.refused;
        if (d.ExhaustedDstData()) {
            dstY += dst.bandLines;
            if (dstY >= dstHeight) {
                run.ended = true;
                break;
            }
            loadDst();
        }
        if (d.ExhaustedSrcData()) {
            srcY += src.bandLines;
            if (srcY >= img.height) {
                run.ended = true;
                break;
            }
            loadSrc();
        }
    }
    return run;
}

} // namespace

TEST(DownSampleProtocol, ABrokenContractEndsTheCallersLoop)
{
    const Image img = Page(RasterKind::FM, 64, 40);
    struct Case {
        const char* what;
        bool setUp;   // SetParameters and CompleteSetup were called
        bool dotGain; // set up with dot gain
        bool table;   // the call passes a table
        void (*spoil)(SDownSampleBand&, SDownSampleBand&);
    } cases[] = {
        {"kept", true, false, false, [](SDownSampleBand&, SDownSampleBand&) {}},
        {"source lines shorter than a line", true, false, false, [](SDownSampleBand& s, SDownSampleBand&) { s.rowBytes = 4; }},
        {"destination lines shorter than a line", true, false, false,
         [](SDownSampleBand&, SDownSampleBand& t) { t.rowBytes = 8; }},
        {"source width not the set-up's", true, false, false, [](SDownSampleBand& s, SDownSampleBand&) { s.width = 65; }},
        {"source depth not the set-up's", true, false, false, [](SDownSampleBand& s, SDownSampleBand&) { s.depth = 8; }},
        {"destination width not the set-up's", true, false, false,
         [](SDownSampleBand&, SDownSampleBand& t) { t.width = 15; }},
        {"negative band height", true, false, false, [](SDownSampleBand& s, SDownSampleBand&) { s.bandLines = -8; }},
        {"a table without dot gain", true, false, true, [](SDownSampleBand&, SDownSampleBand&) {}},
        {"dot gain without a table", true, true, false, [](SDownSampleBand&, SDownSampleBand&) {}},
        {"no set-up", false, false, false, [](SDownSampleBand&, SDownSampleBand&) {}},
    };
    RandomLUT lut(1, 3);
    for (auto const& c : cases) {
        CDownSampleData d;
        if (c.setUp) {
            ASSERT_TRUE(d.SetParameters(4, 64, 40, 1, 16, 10, 8)) << c.what;
            if (c.dotGain) {
                ASSERT_TRUE(d.SetupDotGain(0, 64, 32)) << c.what;
            }
            d.CompleteSetup();
        }
        const ProtocolRun run = RunProtocol(d, img, 16, 10, c.spoil, c.table ? &lut.lut : nullptr);
        ASSERT_TRUE(run.ended) << c.what << ": the loop did not end";
        EXPECT_LE(run.calls, 5 + 1) << c.what << ": at most one call per source band and one more";
        if (std::string(c.what) == "kept") {
            EXPECT_EQ(run.refused, 0);
            EXPECT_EQ(run.dst, ReferenceEqual(Values(img), 64, 40, 4, false));
            continue;
        }
        EXPECT_EQ(run.refused, run.calls) << c.what << ": every call reports the broken contract";
        EXPECT_EQ(std::count(run.dst.begin(), run.dst.end(), 0xEE), 160) << c.what << ": no destination line touched";
    }
}

TEST(DownSampleSetup, SharedTables)
{
    CDownSampleData d;
    for (int i = 0; i < 65536; i += 97)
        ASSERT_EQ(BitCountTable[i], __builtin_popcount(unsigned(i))) << i;
    EXPECT_EQ(BitCountTable[0xFFFF], 16);
    const uint8_t e80[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0}, e01[8] = {0, 0, 0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(std::memcmp(BitExpandTable[0x80], e80, 8), 0);
    EXPECT_EQ(std::memcmp(BitExpandTable[0x01], e01, 8), 0);
    EXPECT_EQ(CDownSampleData::CountTable(2)[3], 191);
    EXPECT_EQ(CDownSampleData::CountTable(4)[8], 128);
    EXPECT_EQ(CDownSampleData::CountTable(8)[32], 128);
    EXPECT_EQ(CDownSampleData::CountTable(16)[255], 254);
}

// ---- Every kernel against the reference ------------------------------------

TEST(DownSampleReference, EqualFactorsOnOneBitPages)
{
    for (int w : kWidths)
        for (RasterKind kind : kKinds) {
            const int h = HeightFor(w);
            const Image img = Page(kind, w, h);
            const auto values = Values(img);
            for (int k : {2, 3, 4, 5, 7, 8, 16, 32}) {
                RunOptions o;
                o.mode = k;
                o.dstWidth = (w + k - 1) / k;
                o.dstHeight = (h + k - 1) / k;
                o.srcBand = 6; // rows straddle source bands
                o.dstBand = 2;
                const RunResult r = RunReducer(img, o);
                ASSERT_TRUE(r.ok) << Name(kind, w) << " k " << k;
                ExpectSame(r.pixels, ReferenceEqual(values, w, h, k, false), o.dstWidth,
                           Name(kind, w) + " equal " + std::to_string(k));
                EXPECT_EQ(r.bitCount, r.byteSum);
            }
        }
}

namespace {

// Dense line art in blocks of 96 pixels (whole cells of every factor): solid,
// hairlines across, down and on two slopes, one-pixel checkers, and paper with
// lone pixels, so cells of every count from empty to full occur. The bits past
// the width and the word after each line are set, as stray padding would be.
Image DenseLineArt(int w, int h)
{
    Image img;
    img.width = w;
    img.height = h;
    img.depth = 1;
    const int wpr = (w + 31) / 32;
    img.strideBytes = (wpr + 1) * 4;
    img.data.assign(size_t(img.strideBytes) * h, 0);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(img.data.data() + size_t(y) * img.strideBytes);
        for (int x = 0; x < (wpr + 1) * 32; ++x) {
            bool on = true;
            if (x < w) {
                switch ((x / 96 + y / 96 + (x / 96) / 3) % 4) {
                case 0: on = true; break;
                case 1: on = x % 7 == 3 || y % 5 == 1 || (x + 2 * y) % 11 == 0 || (3 * x + 13000 - y) % 13 == 0; break;
                case 2: on = ((x ^ y) & 1) != 0; break;
                default: on = (x * 7919 + y * 104729) % 61 == 0; break;
                }
            }
            if (on)
                row[x >> 5] |= 0x80000000u >> (x & 31);
        }
    }
    return img;
}

} // namespace

TEST(DownSampleReference, EqualFactorsOnDenseLineArt)
{
    // Whole rows in one band take the row kernels; a band of 3k + 1 lines has
    // rows straddle bands and go line by line. Widths end inside a word, below
    // one vector of words (256 or 512 pixels), just past one, and past several.
    // Each tier of the processor's: AVX-512, AVX2, portable.
    const bool vectors = SetReductionVectorKernels(true);
    const bool wide = SetReductionWideVectorKernels(true);
    for (int tier : {2, 1, 0}) {
        const bool useVectors = tier > 0;
        if ((tier == 2 && !wide) || (tier == 1 && !vectors))
            continue;
        SetReductionVectorKernels(useVectors);
        SetReductionWideVectorKernels(tier == 2);
        for (int w : {29, 255, 257, 511, 513, 797, 1000, 1571}) {
            const int h = 3 * 32 + 7;
            const Image img = DenseLineArt(w, h);
            const auto values = Values(img);
            for (int k : {2, 3, 4, 5, 7, 8, 16, 32})
                for (int band : {1 << 30, 3 * k + 1}) {
                    RunOptions o;
                    o.mode = k;
                    o.dstWidth = (w + k - 1) / k;
                    o.dstHeight = (h + k - 1) / k;
                    o.srcBand = band;
                    const RunResult r = RunReducer(img, o);
                    ASSERT_TRUE(r.ok);
                    ExpectSame(r.pixels, ReferenceEqual(values, w, h, k, false), o.dstWidth,
                               "line art width " + std::to_string(w) + " equal " + std::to_string(k) + " band " +
                                   std::to_string(band) + " tier " + std::to_string(tier));
                    EXPECT_EQ(r.bitCount, r.byteSum);
                }
        }
    }
    SetReductionVectorKernels(true);
    SetReductionWideVectorKernels(true);
}

TEST(DownSampleReference, EqualFactorsOnEightBitLines)
{
    for (int w : kWidths) {
        const int h = HeightFor(w);
        const Image img = Random8(w, h, uint32_t(w));
        const auto values = Values(img);
        for (int k : {2, 3, 4, 5, 7, 8, 16, 32})
            for (int band : {5, 9, 1000}) { // 2k + 1 lines: block path, then line by line
                RunOptions o;
                o.mode = k;
                o.dstWidth = (w + k - 1) / k;
                o.dstHeight = (h + k - 1) / k;
                o.srcBand = band;
                const RunResult r = RunReducer(img, o);
                ASSERT_TRUE(r.ok);
                ExpectSame(r.pixels, ReferenceEqual(values, w, h, k, true), o.dstWidth,
                           "8-bit width " + std::to_string(w) + " equal " + std::to_string(k) + " band " +
                               std::to_string(band));
            }
    }
}

TEST(DownSampleReference, PerAxisFactorsRatiosAndEnlargements)
{
    // (destination width, destination height) as functions of the source size.
    struct Geometry {
        const char* what;
        int (*dw)(int);
        int (*dh)(int);
    } geometries[] = {
        {"x2 y3", [](int w) { return (w + 1) / 2; }, [](int h) { return (h + 2) / 3; }},
        {"x6 y2", [](int w) { return (w + 5) / 6; }, [](int h) { return (h + 1) / 2; }},
        {"x11 y4", [](int w) { return (w + 10) / 11; }, [](int h) { return (h + 3) / 4; }},
        {"x16 y5", [](int w) { return (w + 15) / 16; }, [](int h) { return (h + 4) / 5; }},
        {"x32 y9", [](int w) { return (w + 31) / 32; }, [](int h) { return (h + 8) / 9; }},
        {"ratio x, y2", [](int w) { return std::max(1, w * 3 / 7); }, [](int h) { return (h + 1) / 2; }},
        {"ratio both", [](int w) { return std::max(1, w * 5 / 9); }, [](int h) { return std::max(1, h * 3 / 5); }},
        {"x2 ratio y", [](int w) { return (w + 1) / 2; }, [](int h) { return std::max(1, h * 2 / 7); }},
        {"enlarge x3 y2", [](int w) { return w * 3; }, [](int h) { return h * 2; }},
        {"enlarge by ratio", [](int w) { return w * 5 / 3 + 1; }, [](int h) { return h * 7 / 4 + 1; }},
        {"same size", [](int w) { return w; }, [](int h) { return h; }},
    };
    for (int depth : {1, 8})
        for (int w : kWidths)
            for (RasterKind kind : kKinds) {
                if (depth == 8 && kind != RasterKind::AMHalftone)
                    continue;
                const int h = HeightFor(w);
                const Image img = depth == 1 ? Page(kind, w, h) : Random8(w, h, 11);
                const auto values = Values(img);
                for (auto const& g : geometries) {
                    const int dw = g.dw(w), dh = g.dh(h);
                    if (int64_t(dw) * dh > 400000)
                        continue;
                    RunOptions o;
                    o.dstWidth = dw;
                    o.dstHeight = dh;
                    o.srcBand = 4;
                    o.dstBand = 3;
                    const RunResult r = RunReducer(img, o);
                    ASSERT_TRUE(r.ok) << g.what << " " << Name(kind, w);
                    const int xf = DeriveFactor(w, dw), yf = DeriveFactor(h, dh);
                    ExpectSame(r.pixels, ReferenceAxes(values, w, h, dw, dh, xf, yf, depth == 8), dw,
                               std::string(g.what) + " depth " + std::to_string(depth) + " " + Name(kind, w));
                    EXPECT_EQ(r.bitCount, r.byteSum);
                }
            }
}

// Sizes whose last cell is short enough that the factor derived from the sizes
// is another one (5 -> 2 derives 3, not 4): forced factors reduce by the cells
// asked for, the short cells divided by the whole cell.
TEST(DownSampleReference, ForcedFactorsHoldForShortLastCells)
{
    struct Case {
        int w, h, xf, yf;
    } cases[] = {{5, 7, 4, 2}, {1, 9, 2, 1}, {9, 5, 1, 4}, {20, 28, 8, 3}, {41, 3, 3, 5}, {33, 100, 16, 64}};
    for (int depth : {1, 8})
        for (Case c : cases) {
            const Image img = depth == 1 ? Page(RasterKind::FM, c.w, c.h) : Random8(c.w, c.h, 5);
            const int dw = (c.w + c.xf - 1) / c.xf, dh = (c.h + c.yf - 1) / c.yf;
            RunOptions o;
            o.dstWidth = dw;
            o.dstHeight = dh;
            o.forceX = c.xf;
            o.forceY = c.yf;
            o.srcBand = 3;
            const RunResult r = RunReducer(img, o);
            const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " by " +
                                     std::to_string(c.xf) + "," + std::to_string(c.yf) + " depth " +
                                     std::to_string(depth);
            ASSERT_TRUE(r.ok) << what;
            ExpectSame(r.pixels, ReferenceAxes(Values(img), c.w, c.h, dw, dh, c.xf, c.yf, depth == 8), dw, what);
        }
    CDownSampleData d;
    EXPECT_FALSE(d.SetFactors(2, 2)) << "before SetParameters";
    ASSERT_TRUE(d.SetParameters(0, 10, 10, 8, 5, 5, 8));
    EXPECT_FALSE(d.SetFactors(0, 2));
    EXPECT_FALSE(d.SetFactors(2, 1)) << "5 lines cannot hold 10 at factor 1";
    EXPECT_TRUE(d.SetFactors(2, 3));
    EXPECT_EQ(d.XFactor(), 2);
    EXPECT_EQ(d.YFactor(), 3);
}

TEST(DownSampleReference, GeneralRatioToPreviewWidth)
{
    const int w = 19843, h = 11;
    const Image img = Page(RasterKind::AMHalftone, w, h);
    RunOptions o;
    o.dstWidth = 1920;
    o.dstHeight = 3;
    o.srcBand = 4;
    const RunResult r = RunReducer(img, o);
    ASSERT_TRUE(r.ok);
    ExpectSame(r.pixels, ReferenceAxes(Values(img), w, h, 1920, 3, 0, DeriveFactor(h, 3), false), 1920, "19843 -> 1920");
}

TEST(DownSampleReference, WideSumsMatchThePlainSums)
{
    // 8-bit cells whose weight overflows 32 bits: 3001 -> 1000 gathers two lines
    // in 32 bits before moving them into 64 bits (flush mask 1); 5003 x 3001 ->
    // 1000 x 1000 cannot gather even two, so each line is weighted in 64 bits.
    struct Case {
        int w, h, flushMask;
    } cases[] = {{3001, 3001, 1}, {5003, 3001, 0}};
    for (auto c : cases) {
        CDownSampleData probe;
        ASSERT_TRUE(probe.SetParameters(0, c.w, c.h, 8, 1000, 1000, 8));
        probe.CompleteSetup();
        ASSERT_TRUE(probe.Wide());
        ASSERT_EQ(probe.FlushMask(), c.flushMask);

        // Bright values, so that 32-bit cell sums would overflow.
        Image img = Random8(c.w, c.h, 5);
        for (auto& b : img.data)
            b = uint8_t(255 - (b & 7));
        RunOptions o;
        o.dstWidth = 1000;
        o.dstHeight = 1000;
        o.srcBand = 700;
        const RunResult r = RunReducer(img, o);
        ASSERT_TRUE(r.ok);
        // The reference for a few pixels is enough; the cells are independent.
        const Axis ax = MakeAxis(c.w, 1000, 0), ay = MakeAxis(c.h, 1000, 0);
        for (int i : {0, 1, 333, 999})
            for (int j : {0, 1, 500, 999}) {
                int64_t sum = 0;
                for (auto [y, wy] : ay.taps[size_t(i)])
                    for (auto [x, wx] : ax.taps[size_t(j)])
                        sum += wx * wy * img.Pixel(x, y);
                EXPECT_EQ(r.pixels[size_t(i) * 1000 + j], uint8_t(sum / (ax.weight * ay.weight)))
                    << c.w << ": " << i << "," << j;
            }
    }
}

TEST(DownSampleReference, BandSplitEqualsSingleBand)
{
    const int w = 33, h = 29;
    const Image img = Page(RasterKind::FM, w, h);
    RandomLUT lut(1, 9);
    for (int mode : {0, 3, 4}) {
        RunOptions one;
        one.mode = mode;
        one.dstWidth = mode ? (w + mode - 1) / mode : 14;
        one.dstHeight = mode ? (h + mode - 1) / mode : 11;
        one.table = &lut.lut;
        RunOptions split = one;
        split.srcBand = 7; // a destination row straddles each band boundary
        split.dstBand = 1;
        const RunResult a = RunReducer(img, one), b = RunReducer(img, split);
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(a.pixels, b.pixels) << "mode " << mode;
    }
}

TEST(DownSampleReference, EdgeCellsAreDividedByTheWholeCell)
{
    // 1-bit factor 4, a solid page of 2 lines: the short last row gives T4[8] = 128.
    const Image solid = Page(RasterKind::Solid, 10, 6);
    RunOptions o;
    o.mode = 4;
    o.dstWidth = 3;
    o.dstHeight = 2;
    const RunResult r = RunReducer(solid, o);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels[0], 255);
    EXPECT_EQ(r.pixels[2], 128); // right edge: 2 of 4 columns
    EXPECT_EQ(r.pixels[3], 128); // bottom: 2 of 4 lines
    EXPECT_EQ(r.pixels[5], 64);

    // The separate path truncates: counts 0..4 of a 2 x 2 cell give 0, 63, 127, 191, 255.
    for (int count = 0; count <= 4; ++count) {
        Image img;
        img.width = 2;
        img.height = 2;
        img.strideBytes = 4;
        img.data.assign(8, 0);
        uint32_t rows[2] = {0, 0};
        for (int i = 0; i < count; ++i)
            rows[i / 2] |= 0x80000000u >> (i % 2);
        std::memcpy(img.data.data(), rows, 8);
        RunOptions s;
        s.mode = 0;
        s.dstWidth = 1;
        s.dstHeight = 1;
        const RunResult sr = RunReducer(img, s);
        ASSERT_TRUE(sr.ok);
        EXPECT_EQ(sr.pixels[0], (count * 255) / 4) << count;
    }
}

TEST(DownSampleReference, DotGainPathsAgainstPlainNeighbourhoods)
{
    RandomLUT three(1, 21), five(2, 22);
    for (CDotGainLUT const* t : {&three.lut, &five.lut})
        for (uint8_t paper : {uint8_t(0x00), uint8_t(0xFF)})
            for (int w : kWidths)
                for (RasterKind kind : kKinds) {
                    const int h = w > 1000 ? 7 : 19;
                    const Image img = Page(kind, w, h);
                    const auto values = DotGainValues(img, *t, paper);
                    const std::string what = Name(kind, w) + " radius " + std::to_string(t->radius) + " paper " +
                                             std::to_string(paper);
                    for (int k : {2, 3, 4, 5, 8, 16, 32}) {
                        RunOptions o;
                        o.mode = k;
                        o.dstWidth = (w + k - 1) / k;
                        o.dstHeight = (h + k - 1) / k;
                        o.table = t;
                        o.paper = paper;
                        o.srcBand = 3;
                        const RunResult r = RunReducer(img, o);
                        ASSERT_TRUE(r.ok) << what;
                        ExpectSame(r.pixels, ReferenceEqual(values, w, h, k, true), o.dstWidth,
                                   what + " equal " + std::to_string(k));
                    }
                    // Per axis: the bit reducers (x 4, y 2), the filtered row (x 3), a ratio and
                    // enlargements by factors and by a ratio.
                    struct {
                        int dw, dh;
                    } axes[] = {{(w + 3) / 4, (h + 1) / 2}, {(w + 2) / 3, (h + 2) / 3}, {std::max(1, w * 2 / 5), h * 3 / 4},
                                {w * 2, h * 2}, {w * 5 / 3 + 1, h * 7 / 4 + 1}};
                    for (auto a : axes) {
                        RunOptions o;
                        o.dstWidth = a.dw;
                        o.dstHeight = a.dh;
                        o.table = t;
                        o.paper = paper;
                        o.srcBand = 2;
                        o.dstBand = 2;
                        const RunResult r = RunReducer(img, o);
                        ASSERT_TRUE(r.ok) << what;
                        ExpectSame(r.pixels,
                                   ReferenceAxes(values, w, h, a.dw, a.dh, DeriveFactor(w, a.dw), DeriveFactor(h, a.dh),
                                                 true),
                                   a.dw, what + " axes " + std::to_string(a.dw) + "x" + std::to_string(a.dh));
                    }
                }
}

// ---- Small line operations --------------------------------------------------

TEST(DownSampleLineOps, AveragesSumsAndClearing)
{
    const uint8_t lines[6] = {10, 20, 30, 40, 50, 60};
    uint8_t out[2] = {};
    CDownSampleData::Average2x2(lines, out, 3, 3);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 22);

    uint8_t block[16];
    std::memset(block, 255, 16);
    CDownSampleData::Average4x4(block, out, 4, 4);
    EXPECT_EQ(out[0], 255);
    std::memset(block, 1, 16);
    CDownSampleData::Average4x4(block, out, 4, 4);
    EXPECT_EQ(out[0], 1);
    std::memset(block, 0, 16);
    block[5] = 8;
    CDownSampleData::Average4x4(block, out, 4, 4);
    EXPECT_EQ(out[0], 0);

    EXPECT_EQ(CDownSampleData::SumBytes(lines, 6), 210);
    EXPECT_EQ(CDownSampleData::SumBytes(lines, 0), 0);
    EXPECT_EQ(CDownSampleData::SumBytes(lines, -3), 0);

    int32_t row[3] = {7, 7, 7};
    CDownSampleData::ClearRow(row, 5);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 7);
}

TEST(DownSampleLineOps, GeneralRatioLineWeights)
{
    // Widths 10 -> 6 (the 5 -> 3 table twice): sums 70, 150, 230 per half line.
    CDownSampleData d;
    ASSERT_TRUE(d.SetParameters(0, 10, 1, 8, 6, 1, 8));
    ASSERT_EQ(d.XFactor(), 0);
    const uint8_t line[10] = {10, 20, 30, 40, 50, 10, 20, 30, 40, 50};
    int32_t acc[6] = {};
    d.RunLine8(line, acc, 10, 6, 1);
    const int32_t want[6] = {70, 150, 230, 70, 150, 230};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(acc[i], want[i]) << i;

    // Stepping kernel, repetition by 3 from 4 pixels into 10: the last pixel fills one entry.
    int32_t rep[10] = {};
    const uint8_t four[4] = {1, 2, 3, 4};
    CDownSampleData::StepLine8(four, rep, 4, 10, -3, 1);
    EXPECT_EQ(rep[8], 3);
    EXPECT_EQ(rep[9], 4);
}

TEST(DownSampleReference, ModeOneCopies)
{
    const Image bits = Page(RasterKind::FM, 37, 9);
    const Image bytes = Random8(37, 9, 77);
    for (Image const* img : {&bits, &bytes}) {
        RunOptions o;
        o.mode = 1;
        o.dstWidth = 37;
        o.dstHeight = 9;
        o.srcBand = 4;
        const RunResult r = RunReducer(*img, o);
        ASSERT_TRUE(r.ok);
        const auto v = Values(*img);
        for (size_t i = 0; i < v.size(); ++i)
            ASSERT_EQ(r.pixels[i], img->depth == 1 ? v[i] * 255 : v[i]) << i;
    }
}

// ---- Memory shortage ----------------------------------------------------------

TEST(DownSampleMemory, FailedAllocationsGiveFalseAndLoseNothing)
{
    const int64_t before = GetAllocatedMemory();
    // Accumulator, wide accumulator, run table: each may be the one that fails.
    for (int succeed = 0; succeed < 3; ++succeed) {
        CDownSampleData d;
        InjectAllocationFailure(succeed, 1);
        EXPECT_FALSE(d.SetParameters(0, 1000, 10, 1, 300, 10, 8)) << succeed;
        InjectAllocationFailure(0, 0);
    }
    // Window block, then dot-gain row.
    for (int succeed = 0; succeed < 2; ++succeed) {
        CDownSampleData d;
        ASSERT_TRUE(d.SetParameters(4, 1000, 10, 1, 250, 3, 8));
        InjectAllocationFailure(succeed, 1);
        EXPECT_FALSE(d.SetupDotGain(0, 1000, 32)) << succeed;
        InjectAllocationFailure(0, 0);
    }
    EXPECT_EQ(GetAllocatedMemory(), before) << "every block went back";
}

// ---- Edge cells averaged over the pixels they hold --------------------------------------------

namespace {

// One pseudo-random image of 1 or 8 bits: bits set with about the given
// density, padding clear; rows in host-order words (1 bit) or bytes.
struct SEdgeImage {
    int width, height, depth, rowBytes;
    std::vector<uint8_t> data;
    int Pixel(int x, int y) const
    {
        if (depth == 8)
            return data[size_t(y) * size_t(rowBytes) + size_t(x)];
        uint32_t word;
        std::memcpy(&word, data.data() + size_t(y) * size_t(rowBytes) + size_t(x / 32) * 4, 4);
        return int((word >> (31 - x % 32)) & 1u);
    }
};

SEdgeImage EdgeImage(int width, int height, int depth, uint32_t seed, int density)
{
    SEdgeImage im{width, height, depth, depth == 1 ? (width + 31) / 32 * 4 : width, {}};
    im.data.assign(size_t(im.rowBytes) * size_t(height), 0);
    uint32_t s = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            int v = int((s >> 8) % 256u);
            if (depth == 8) {
                im.data[size_t(y) * size_t(im.rowBytes) + size_t(x)] = uint8_t(density >= 256 ? 255 : v * density / 255);
            } else if (v < density) {
                uint8_t* word = im.data.data() + size_t(y) * size_t(im.rowBytes) + size_t(x / 32) * 4;
                uint32_t w;
                std::memcpy(&w, word, 4);
                w |= 1u << (31 - x % 32);
                std::memcpy(word, &w, 4);
            }
        }
    return im;
}

// The image reduced by k in bands of `band` lines, edge cells averaged or not.
std::vector<uint8_t> ReduceInBands(SEdgeImage const& im, int k, bool edges, int band)
{
    const int w = (im.width + k - 1) / k, h = (im.height + k - 1) / k;
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    CDownSampleData r;
    EXPECT_TRUE(r.SetParameters(k, im.width, im.height, im.depth, w, h, 8));
    r.AverageEdgeCells(edges);
    r.CompleteSetup();
    SDownSampleBand dst{w, h, h, 8, w, out.data()};
    r.ResetDstData();
    for (int y = 0; y < im.height; y += band) {
        SDownSampleBand src{im.width, std::min(band, im.height - y), im.height, im.depth, im.rowBytes,
                            const_cast<uint8_t*>(im.data.data()) + size_t(y) * size_t(im.rowBytes)};
        r.ResetSrcData();
        while (!r.ExhaustedSrcData() && !r.ExhaustedDstData())
            EXPECT_TRUE(r.DownSample(&src, &dst, nullptr));
    }
    return out;
}

} // namespace

// Every cell is the mean of the pixels it holds: for 1 bit the count of set
// pixels x 255 / the pixels, halves up, for 8 bits the mean of the bytes,
// halves down; whole cells keep the values of the plain reduction, edge
// cells hold their own pixels only (worked out here pixel by pixel).
TEST(EdgeCells, EveryCellIsTheMeanOfThePixelsItHolds)
{
    for (int depth : {1, 8})
        for (int k : {2, 3, 4, 5, 6, 7, 8, 16, 32})
            for (int density : {0, 77, 256}) {
                SCOPED_TRACE("depth " + std::to_string(depth) + " factor " + std::to_string(k) + " density "
                             + std::to_string(density));
                SEdgeImage const im = EdgeImage(2 * 32 + 33, 3 * 32 + 5, depth, uint32_t(k * 7 + depth), density);
                const int w = (im.width + k - 1) / k, h = (im.height + k - 1) / k;
                std::vector<uint8_t> const plain = ReduceInBands(im, k, false, im.height);
                for (int band : {im.height, 7, 1}) {
                    std::vector<uint8_t> const got = ReduceInBands(im, k, true, band);
                    for (int j = 0; j < h; ++j)
                        for (int i = 0; i < w; ++i) {
                            const int cw = std::min(k, im.width - i * k), ch = std::min(k, im.height - j * k);
                            const size_t at = size_t(j) * size_t(w) + size_t(i);
                            if (cw == k && ch == k) {
                                ASSERT_EQ(got[at], plain[at]) << i << "," << j << " band " << band;
                                continue;
                            }
                            int64_t sum = 0;
                            for (int y = j * k; y < j * k + ch; ++y)
                                for (int x = i * k; x < i * k + cw; ++x)
                                    sum += im.Pixel(x, y);
                            const int64_t n = int64_t(cw) * ch;
                            // The separate reducer (factor 6) truncates as its whole cells do.
                            int64_t want = depth == 1 ? (k == 6 ? sum * 255 / n : (sum * 255 + n / 2) / n)
                                                      : (k == 6 ? sum / n : (2 * sum + n - 1) / (2 * n));
                            ASSERT_EQ(int(got[at]), int(want)) << i << "," << j << " band " << band;
                        }
                }
                if (density == 256) {
                    // A full page reads full to its last pixel.
                    std::vector<uint8_t> const got = ReduceInBands(im, k, true, 5);
                    for (uint8_t v : got)
                        ASSERT_EQ(v, 255);
                }
            }
}

// ---- Lines given as spans ---------------------------------------------------

namespace {

// The runs of set pixels of every line of a 1-bit image, as a codec that
// works in runs hands them over; lines whose number `asBits` picks stay bits.
struct SSpanLines {
    std::vector<uint32_t> pairs;
    std::vector<int32_t> first, count;
};

SSpanLines SpansOf(SEdgeImage const& im, bool (*asBits)(int line))
{
    SSpanLines s;
    for (int y = 0; y < im.height; ++y) {
        if (asBits(y)) {
            s.first.push_back(-1);
            s.count.push_back(0);
            continue;
        }
        s.first.push_back(int32_t(s.pairs.size() / 2));
        int n = 0;
        for (int x = 0; x < im.width;) {
            if (im.Pixel(x, y) == 0) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < im.width && im.Pixel(x, y) != 0)
                ++x;
            s.pairs.push_back(uint32_t(from));
            s.pairs.push_back(uint32_t(x));
            ++n;
        }
        s.count.push_back(n);
    }
    return s;
}

struct SSpanRun {
    std::vector<uint8_t> pixels;
    int64_t bits = 0;
    bool ok = true;
};

// As ReduceInBands, by a mode (an equal factor, or another that becomes
// per-axis) or forced per-axis factors, the bands' lines given as spans
// where spans are given.
SSpanRun ReduceWithSpans(SEdgeImage const& im, int mode, int fx, int fy, bool edges, int band, SSpanLines const* spans)
{
    const int kx = fx > 0 ? fx : mode, ky = fy > 0 ? fy : mode;
    const int w = (im.width + kx - 1) / kx, h = (im.height + ky - 1) / ky;
    SSpanRun run;
    run.pixels.assign(size_t(w) * size_t(h), 0xCD);
    CDownSampleData r;
    if (!r.SetParameters(mode, im.width, im.height, 1, w, h, 8) || (fx > 0 && !r.SetFactors(fx, fy))) {
        run.ok = false;
        return run;
    }
    r.AverageEdgeCells(edges);
    r.CountBits(true);
    r.CompleteSetup();
    EXPECT_TRUE(r.TakesSpans());
    SDownSampleBand dst{w, h, h, 8, w, run.pixels.data()};
    r.ResetDstData();
    for (int y = 0; y < im.height; y += band) {
        SDownSampleSpans lines;
        if (spans != nullptr)
            lines = SDownSampleSpans{spans->pairs.data(), spans->first.data() + y, spans->count.data() + y};
        SDownSampleBand src{im.width, std::min(band, im.height - y), im.height, 1, im.rowBytes,
                            const_cast<uint8_t*>(im.data.data()) + size_t(y) * size_t(im.rowBytes),
                            spans != nullptr ? &lines : nullptr};
        r.ResetSrcData();
        while (!r.ExhaustedSrcData() && !r.ExhaustedDstData())
            run.ok = r.DownSample(&src, &dst, nullptr) && run.ok;
    }
    run.bits = r.BitCount();
    return run;
}

bool EveryLine(int) { return false; }
bool EveryThirdLine(int y) { return y % 3 == 1; }

} // namespace

// A line's spans count as its bits: every factor the band drivers reduce a
// 1-bit page by, whole rows and the short ones at the foot and the right,
// rows straddling bands, lines as spans among lines as bits, empty lines and
// runs that end on a cell's border or at the line's last pixel; the pixels
// and the count of what was written are those of the bits alone.
TEST(DownSampleSpans, SpansGiveWhatTheBitsGive)
{
    struct SCase {
        int mode, fx, fy;
    };
    const SCase cases[] = {{2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0},
                           {16, 0, 0}, {32, 0, 0}, {0, 3, 5}, {0, 12, 12}, {0, 1, 2}};
    for (SCase const& c : cases)
        for (int density : {0, 40, 200, 256})
            for (bool edges : {false, true}) {
                SCOPED_TRACE("mode " + std::to_string(c.mode) + " factors " + std::to_string(c.fx) + "x"
                             + std::to_string(c.fy) + " density " + std::to_string(density)
                             + (edges ? " edge cells" : ""));
                SEdgeImage const im = EdgeImage(3 * 32 + 17, 2 * 32 + 9, 1, uint32_t(c.mode * 31 + density), density);
                SSpanRun const bits = ReduceWithSpans(im, c.mode, c.fx, c.fy, edges, im.height, nullptr);
                ASSERT_TRUE(bits.ok);
                for (auto pick : {EveryLine, EveryThirdLine}) {
                    SSpanLines const spans = SpansOf(im, pick);
                    for (int band : {im.height, 7, 1}) {
                        SSpanRun const got = ReduceWithSpans(im, c.mode, c.fx, c.fy, edges, band, &spans);
                        ASSERT_TRUE(got.ok) << "band " << band;
                        ASSERT_EQ(got.pixels, bits.pixels) << "band " << band;
                        EXPECT_EQ(got.bits, bits.bits) << "band " << band;
                    }
                }
            }
}

// The spans alone carry the line: its bits in the rows are not read.
TEST(DownSampleSpans, ALineGivenAsSpansIsNotReadFromTheRows)
{
    SEdgeImage const im = EdgeImage(70, 20, 1, 5, 120);
    SSpanLines const spans = SpansOf(im, EveryLine);
    SEdgeImage noise = EdgeImage(70, 20, 1, 99, 256);
    noise.data = std::vector<uint8_t>(noise.data.size(), 0xFF); // every bit set, padding too
    SSpanRun const want = ReduceWithSpans(im, 16, 0, 0, true, im.height, nullptr);
    SSpanRun const got = ReduceWithSpans(noise, 16, 0, 0, true, 6, &spans);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.pixels, want.pixels);
}

// Where the lines cannot be spans (8 bits, dot gain, a general ratio) the
// reducer says so and a band that brings spans breaks the contract.
TEST(DownSampleSpans, OnlyIntegerFactorsOfOneBitLinesWithoutDotGainTakeThem)
{
    CDownSampleData eight;
    ASSERT_TRUE(eight.SetParameters(8, 64, 64, 8, 8, 8, 8));
    eight.CompleteSetup();
    EXPECT_FALSE(eight.TakesSpans());

    CDownSampleData gained;
    ASSERT_TRUE(gained.SetParameters(8, 64, 64, 1, 8, 8, 8));
    ASSERT_TRUE(gained.SetupDotGain(0, 64, 32));
    gained.CompleteSetup();
    EXPECT_FALSE(gained.TakesSpans());

    CDownSampleData ratio;
    ASSERT_TRUE(ratio.SetParameters(0, 50, 50, 1, 30, 30, 8));
    ratio.CompleteSetup();
    EXPECT_FALSE(ratio.TakesSpans());

    std::vector<uint8_t> rows(64 * 8, 0), out(64, 0);
    std::vector<uint32_t> pairs = {0, 10};
    std::vector<int32_t> first(50, 0), count(50, 1);
    SDownSampleSpans lines{pairs.data(), first.data(), count.data()};
    SDownSampleBand src{50, 50, 50, 1, 8, rows.data(), &lines};
    SDownSampleBand dst{30, 30, 30, 8, 30, out.data()};
    ratio.ResetSrcData();
    ratio.ResetDstData();
    EXPECT_FALSE(ratio.DownSample(&src, &dst, nullptr));
    EXPECT_TRUE(ratio.ExhaustedSrcData());
    EXPECT_TRUE(ratio.ExhaustedDstData());
}
