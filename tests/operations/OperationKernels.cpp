// The merge, clean, crop and knock-out kernels against per-pixel references
// written out here: odd widths, both 1-bit byte orders, both ink senses,
// tails of every length.
#include "operations/OperationKernels.h"

#include "support/OperationFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace qvtest;

namespace {

// The generator is seeded by the caller and its sequence is fixed by the standard, so a failing
// case gives the same bytes on each run. Each byte is the low eight bits of one draw.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

// ---- Merge -------------------------------------------------------------------------------

TEST(MergeKernel, EveryByteCombinedAtBothDepthsWhateverTheLength)
{
    // The lengths lie on and around multiples of 4 and 8, so a kernel that works in words meets
    // different tails: 1003 is 125 words of 8 bytes and 3 bytes over.
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 31u, 33u, 1000u, 1003u}) {
        std::vector<uint8_t> const a = RandomBytes(n, unsigned(n));
        std::vector<uint8_t> const b = RandomBytes(n, unsigned(n) + 7);
        for (int rule = 0; rule < 2; ++rule) {
            // Both kernels write their result over the first argument. Each rule therefore starts
            // from new copies, and a keeps the input that the expected values are computed from.
            std::vector<uint8_t> bits = a, bytes = a;
            qvops::MergeBits(bits.data(), b.data(), n, rule == 1);
            qvops::MergeBytes(bytes.data(), b.data(), n, rule == 1);
            for (size_t i = 0; i < n; ++i) {
                uint8_t const wantBits = rule == 1 ? uint8_t(a[i] | b[i]) : uint8_t(a[i] & b[i]);
                // At one byte per pixel the rule compares whole values, not bits: 0x0F and 0x10
                // give 0x10 by maximum, where the bitwise rule would give 0x1F.
                uint8_t const wantBytes = rule == 1 ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
                ASSERT_EQ(bits[i], wantBits) << "n " << n << " byte " << i << " rule " << rule;
                ASSERT_EQ(bytes[i], wantBytes) << "n " << n << " byte " << i << " rule " << rule;
            }
        }
    }
}

// ---- Ink sense ---------------------------------------------------------------------------

TEST(InkMask, InkIsStoredAsZeroBitsExactlyWhenNegateEqualsTheImageType)
{
    // The mask fills a 64-bit word, the form CleanWithKernel hands to Init. XORed with stored bits
    // it turns ink into 1, so all ones belongs to ink stored as 0.
    EXPECT_EQ(qvops::InkMask(false, false), ~0ull);
    EXPECT_EQ(qvops::InkMask(true, true), ~0ull);
    EXPECT_EQ(qvops::InkMask(true, false), 0u);
    EXPECT_EQ(qvops::InkMask(false, true), 0u);
}

// ---- Clean -------------------------------------------------------------------------------

SRaster CleanWithKernel(SRaster const& r, int m, bool eight)
{
    // The cleaned lines go to a copy, because each line must be judged by its neighbours as they
    // were before cleaning.
    SRaster out = r;
    qvops::CCleanLines lines;
    EXPECT_TRUE(lines.Init(int(r.lineBytes), r.highByteFirst, m != 0 ? ~0ull : 0, eight));
    for (int y = 0; y < r.height; ++y) {
        lines.Push(r.bytes.data() + y * r.lineBytes);
        if (y > 0)
            lines.CleanMiddle(out.bytes.data() + (y - 1) * r.lineBytes);
    }
    // The null line stands for what lies below the page and releases the last line. On a page of
    // one line the loop cleans nothing, and this is where its single line gets done.
    lines.Push(nullptr);
    lines.CleanMiddle(out.bytes.data() + (r.height - 1) * r.lineBytes);
    return out;
}

TEST(CleanKernel, MatchesThePixelRuleOnOddWidthsBothOrdersBothSensesBothRules)
{
    // The widths fall below, on and above word edges (31, 33, 64). In pages of height 1 the single
    // line has the outside both above and below it.
    struct Case {
        int width, height, packing;
        bool high;
    } const cases[] = {{1, 1, 32, true},   {1, 5, 8, true},     {31, 9, 32, false}, {33, 7, 32, true},
                       {33, 6, 8, true},   {64, 3, 32, false},  {100, 4, 64, true}, {1000, 5, 32, false},
                       {1000, 3, 8, true}, {70, 1, 32, false}};
    for (Case const& c : cases) {
        for (double density : {0.08, 0.5, 0.92}) {
            SRaster r(c.width, c.height, 1, c.packing, c.high);
            // The seed comes from size and density, so each page can be made again: 33 by 7 at 0.5
            // gives 1023 + 7 + 50 = 1080.
            r.Fill(unsigned(c.width * 31 + c.height + int(density * 100)), density);
            // Whole buffers are compared, so a wrong bit in a line's padding fails as well as a
            // wrong pixel.
            for (int m = 0; m < 2; ++m)
                for (int eight = 0; eight < 2; ++eight)
                    ASSERT_EQ(CleanWithKernel(r, m, eight != 0).bytes, CleanReference(r, m, eight != 0).bytes)
                        << c.width << "x" << c.height << " packing " << c.packing << " high " << c.high
                        << " density " << density << " mask " << m << " eight " << eight;
        }
    }
}

TEST(CleanKernel, IsolatedCornerAndBorderPixels)
{
    // Ink as 1 bits (mask 0).
    SRaster r(40, 6, 1, 32, true);
    r.Set(10, 2, 1);          // alone
    r.Set(20, 1, 1);          // touches (21, 2) at a corner only
    r.Set(21, 2, 1);
    r.Set(0, 4, 1);           // first column, alone
    r.Set(39, 0, 1);          // last column of the first line, with a neighbour below
    r.Set(39, 1, 1);
    SRaster four = CleanWithKernel(r, 0, false);
    SRaster eight = CleanWithKernel(r, 0, true);
    EXPECT_EQ(four.Get(10, 2), 0);
    EXPECT_EQ(eight.Get(10, 2), 0);
    // The sums test the pair together: 0 means both pixels went, 2 means each kept the other
    // through the shared corner.
    EXPECT_EQ(four.Get(20, 1) + four.Get(21, 2), 0);
    EXPECT_EQ(eight.Get(20, 1) + eight.Get(21, 2), 2);
    // Outside the page the stored bit reads as 0, which under mask 0 is no ink, so the border
    // gives this pixel no support. Under the other mask the same 0 is ink.
    EXPECT_EQ(four.Get(0, 4), 0);
    EXPECT_EQ(four.Get(39, 0) + four.Get(39, 1), 2);

    // Ink as 0 bits: an isolated 0 in a field of 1 bits becomes 1; at the
    // border the outside counts as ink, so a 0 in the first column stays.
    SRaster n(40, 5, 1, 32, false);
    // The fill covers the padding too, so under mask 1 the two pixels set next are the only ink
    // stored in the raster.
    std::fill(n.bytes.begin(), n.bytes.end(), 0xFF);
    n.Set(17, 2, 0);
    n.Set(0, 2, 0);
    SRaster cleaned = CleanWithKernel(n, 1, false);
    EXPECT_EQ(cleaned.Get(17, 2), 1);
    EXPECT_EQ(cleaned.Get(0, 2), 0);
}

// ---- Crop --------------------------------------------------------------------------------

SRaster CropWithKernel(SRaster const& r, int left, int top, int width, int height, int packing)
{
    SRaster out(width, height, r.depth, packing, r.highByteFirst);
    // Garbage first: the kernel must write every output byte.
    std::fill(out.bytes.begin(), out.bytes.end(), 0xA5);
    qvops::SCropLine g;
    g.sourceWidth = r.width;
    g.sourceBytes = int(r.lineBytes);
    g.left = left;
    g.width = width;
    g.outputBytes = int(out.lineBytes);
    g.depth = r.depth;
    g.highByteFirst = r.highByteFirst;
    EXPECT_TRUE(qvops::ValidCropLine(g));
    // The scratch starts with non-zero bytes and is not refilled between lines, so anything left
    // over that leaks into the output shows up. Lines of 16 bytes in and out give 2 * 32 + 16 = 80
    // bytes.
    std::vector<uint8_t> scratch(size_t(2 * (r.lineBytes + out.lineBytes) + 16), 0x5A);
    // The geometry describes one line only, so top just moves the source pointer. The caller must
    // keep top + height within the raster, as ValidCropLine is given no rows to check.
    for (int y = 0; y < height; ++y)
        qvops::CropLine(g, r.bytes.data() + (top + y) * r.lineBytes, out.bytes.data() + y * out.lineBytes,
                        scratch.data());
    return out;
}

TEST(CropKernel, CutsExactlyTheRectangleWithZeroPadAtEveryShift)
{
    struct Case {
        int width, height, depth, packing;
        bool high;
    } const sources[] = {{1000, 4, 1, 32, true}, {1000, 4, 1, 32, false}, {77, 3, 1, 8, true},
                         {97, 3, 1, 64, false},  {33, 2, 8, 4, true},     {1, 1, 1, 32, true}};
    for (Case const& c : sources) {
        SRaster r(c.width, c.height, c.depth, c.packing, c.high);
        r.Fill(unsigned(c.width + c.packing));
        std::vector<std::pair<int, int>> spans = {{0, c.width}};
        if (c.width > 1)
            spans.push_back({c.width - 1, 1});
        // Left edges 0 to 16 pass through each bit offset within a byte, and spans running past
        // the line are dropped: width 999 of 1000 fits at 0 and 1 only.
        for (int left = 0; left < 17 && left < c.width; ++left)
            for (int w : {1, 7, 8, 9, 31, 33, 100, 999})
                if (left + w <= c.width)
                    spans.push_back({left, w});
        if (c.width > 200)
            spans.push_back({123, c.width - 123}); // to the line's end from an odd edge
        // The remainder picks row 1 as top where there is one: height 4 crops 3 rows from row 1,
        // height 1 crops its single row from row 0.
        for (auto [left, w] : spans)
            ASSERT_EQ(CropWithKernel(r, left, 1 % c.height, w, c.height - 1 % c.height, c.packing).bytes,
                      CropReference(r, left, 1 % c.height, w, c.height - 1 % c.height, c.packing).bytes)
                << c.width << " depth " << c.depth << " packing " << c.packing << " high " << c.high << " left "
                << left << " width " << w;
    }
}

TEST(CropKernel, RefusesRectanglesOutsideTheLine)
{
    qvops::SCropLine g;
    g.sourceWidth = 100;
    g.sourceBytes = 16;
    g.outputBytes = 16;
    g.depth = 1;
    // The last case has a left edge and width whose sum exceeds the int range; it must be refused,
    // not wrap round to a sum that seems to fit.
    struct Case {
        int left, width;
        bool valid;
    } const cases[] = {{0, 100, true}, {99, 1, true}, {1, 100, false}, {-1, 10, false}, {0, 0, false},
                       {100, 1, false}, {50, 0x7FFFFFFF, false}};
    for (Case const& c : cases) {
        g.left = c.left;
        g.width = c.width;
        EXPECT_EQ(qvops::ValidCropLine(g), c.valid) << c.left << " " << c.width;
    }
    // The loop leaves its last rectangle in g. Restoring one that was accepted makes the short
    // output line the sole reason for refusal: 12 bytes hold 96 pixels.
    g.left = 0;
    g.width = 100;
    g.outputBytes = 12; // too short for 100 pixels
    EXPECT_FALSE(qvops::ValidCropLine(g));
}

// ---- Knock-out ---------------------------------------------------------------------------

TEST(KnockoutKernel, FirstInOrderKeepsInkCommonInkStaysInEveryInput)
{
    for (size_t n : {1u, 3u, 8u, 13u, 64u, 1001u}) {
        for (int inputs : {1, 2, 3, 4}) {
            std::vector<std::vector<uint8_t>> data;
            std::vector<uint8_t> masks;
            for (int k = 0; k < inputs; ++k) {
                data.push_back(RandomBytes(n, unsigned(n * 10 + k)));
                masks.push_back(k % 2 == 1 ? 0xFF : 0x00); // mixed ink senses
            }
            // A pixel inked everywhere, to be kept by all.
            for (int k = 0; k < inputs; ++k)
                data[k][0] = uint8_t(masks[k] ^ 0x80 ^ (data[k][0] & 0x7F) ^ (masks[k] & 0x7F));
            // The covered bytes must start at zero, since no input has kept any ink yet. The
            // common bytes are started by the first call, which passes true for k == 0.
            std::vector<uint8_t> common(n), covered(n, 0);
            for (int k = 0; k < inputs; ++k)
                qvops::KnockoutCommon(common.data(), data[k].data(), n, masks[k], k == 0);
            // Common ink is known only after the pass above has seen each input, so applying
            // cannot begin sooner. The order of the calls below is the priority, with covered
            // carried from one to the next.
            std::vector<std::vector<uint8_t>> out = data;
            for (int k = 0; k < inputs; ++k)
                qvops::KnockoutApply(out[k].data(), common.data(), covered.data(), n, masks[k]);
            for (size_t i = 0; i < n; ++i) {
                for (int bit = 0; bit < 8; ++bit) {
                    auto ink = [&](int k) { return ((data[k][i] ^ masks[k]) >> bit) & 1; };
                    bool every = true;
                    // Where no input has ink this stays -1, which matches no k, so the expected
                    // ink is 0 throughout.
                    int firstWith = -1;
                    for (int k = 0; k < inputs; ++k) {
                        every = every && ink(k) == 1;
                        if (firstWith < 0 && ink(k) == 1)
                            firstWith = k;
                    }
                    for (int k = 0; k < inputs; ++k) {
                        // With ink 0, 1, 1 in three inputs, the second keeps its pixel and the
                        // third loses it; with 1, 1, 1 all three keep theirs.
                        int const want = every || k == firstWith ? 1 : 0;
                        int const got = ((out[k][i] ^ masks[k]) >> bit) & 1;
                        ASSERT_EQ(got, want) << "n " << n << " inputs " << inputs << " byte " << i << " bit "
                                             << bit << " input " << k;
                    }
                }
            }
            // The planted pixel is bit 7 of byte 0: set under mask 0x00, clear under 0xFF, with
            // the seven lower bits left as drawn.
            EXPECT_EQ((out[0][0] ^ masks[0]) & 0x80, 0x80);
        }
    }
}

} // namespace
