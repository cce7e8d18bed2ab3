// The dot-gain row window and its row filters against a plain evaluation of
// every pixel's neighbourhood.
#include "ReferenceReducer.h"

#include "reduction/DownSampleData.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

using namespace reftest;

namespace {

// Packs random pixels into 32-bit words, leftmost pixel in the top bit. density is a percentage: 0
// clears every pixel and 100 sets every pixel inside the width, because rng() % 100 runs from 0 to
// 99.
Image RandomBits(int width, int height, uint32_t seed, int density)
{
    std::vector<uint32_t> words(size_t((width + 31) / 32) * height);
    std::mt19937 rng(seed);
    for (auto& w : words) {
        uint32_t v = 0;
        // Each draw shifts in from the right, so after 32 draws the first one sits in the top bit,
        // as the leftmost pixel of the word.
        for (int b = 0; b < 32; ++b)
            v = (v << 1) | uint32_t(int(rng() % 100) < density);
        w = v;
    }
    const int wpr = (width + 31) / 32;
    // Clears the padding behind the last pixel. Width 33 keeps one bit of its last word:
    // 0xFFFFFFFF >> 1 is 0x7FFFFFFF, and its complement is 0x80000000. Multiples of 32 must skip
    // this, since a shift by 0 would give a mask of 0 and wipe a full word.
    if (width & 31)
        for (int y = 0; y < height; ++y)
            words[size_t(y) * wpr + wpr - 1] &= ~(0xFFFFFFFFu >> (width & 31));
    return FromWords(words, width, height, 0);
}

} // namespace

// Every centre line the window produces, from the first (paper above it) to the
// last (paper below it after radius further pushes), equals the plain evaluation.
TEST(DotGainWindow, FilteredRowsMatchPlainNeighbourhoods)
{
    RandomLUT three(1, 31), five(2, 32);
    for (CDotGainLUT const* t : {&three.lut, &five.lut})
        for (uint8_t paper : {uint8_t(0), uint8_t(0xFF)})
            for (int w : {1, 5, 31, 32, 33, 40, 64, 100})
                for (int density : {0, 50, 100}) {
                    const int h = 6;
                    const Image img = RandomBits(w, h, uint32_t(w * 7 + density), density);
                    const auto want = DotGainValues(img, *t, paper);
                    CDownSampleData d;
                    ASSERT_TRUE(d.SetParameters(3, w, h, 1, (w + 2) / 3, (h + 2) / 3, 8));
                    ASSERT_TRUE(d.SetupDotGain(char(paper), w, 32));
                    d.CompleteSetup();
                    // The rows are pushed directly here, not through DownSample, which takes the
                    // table as an argument, so the table has to be handed over before the first
                    // push.
                    d.SetDotGainTable(t);
                    const int radius = t->radius;
                    const std::string what = "radius " + std::to_string(radius) + " paper " + std::to_string(paper) +
                                             " width " + std::to_string(w) + " density " + std::to_string(density);
                    for (int pushed = 0; pushed < h + radius; ++pushed) {
                        // A null row stands for a paper line, which the last lines need below
                        // them.
                        d.PushRow(pushed < h ? img.Row8(pushed) : nullptr, img.strideBytes, radius);
                        const int centre = pushed - radius;
                        if (centre < 0)
                            continue;
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(d.DotGainRow()[x], want[size_t(centre) * w + x])
                                << what << " line " << centre << " pixel " << x;
                    }
                }
}

// Checks the two extreme table indices, then sums the same row through the factor 2 reducers.
TEST(DotGainWindow, UniformWordsGiveTheTablesEndEntries)
{
    RandomLUT three(1, 41), five(2, 42);
    for (CDotGainLUT const* t : {&three.lut, &five.lut})
        for (uint8_t paper : {uint8_t(0), uint8_t(0xFF)}) {
            // A paper-coloured page: every pixel sees the same all-clear or all-set window.
            const int w = 96, h = 4;
            // Three words hold the 96 pixels of a line exactly, so there is no padding to differ
            // from the paper colour.
            std::vector<uint32_t> words(size_t(3) * h, paper ? 0xFFFFFFFFu : 0u);
            const Image img = FromWords(words, w, h, 0);
            CDownSampleData d;
            ASSERT_TRUE(d.SetParameters(5, w, h, 1, 20, 1, 8));
            ASSERT_TRUE(d.SetupDotGain(char(paper), w, 32));
            d.CompleteSetup();
            d.SetDotGainTable(t);
            for (int i = 0; i <= t->radius; ++i)
                d.PushRow(img.Row8(i), img.strideBytes, t->radius);
            // All pixels set gives 511, nine bits, for the 3x3 table, and 0x1FFFFF for the 5x5
            // table, whose index therefore has 21 bits and not 25.
            const uint8_t want = t->radius == 1 ? t->table3x3[paper ? 511 : 0] : t->table5x5[paper ? 0x1FFFFF : 0];
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(d.DotGainRow()[x], want) << x;

            // The bit reducers add the same values per cell.
            std::vector<int32_t> sums(48, 0);
            // The reducers work on the window as it stands, whatever factor was set up: 96 pixels
            // by 2 fill 48 cells. One line adds two pixels to each cell, hence 2 * want.
            if (t->radius == 1)
                d.ReduceDotGain3x3By2(sums.data(), w);
            else
                d.ReduceDotGain5x5By2(sums.data(), w);
            EXPECT_EQ(sums[0], 2 * want);
            EXPECT_EQ(sums[47], 2 * want);
        }
}

TEST(DotGainWindow, ReducersSumOnlyPixelsInsideTheLine)
{
    // Width 33 with f = 2: cell 16 holds pixel 32 alone; width 40 with f = 32:
    // cell 1 holds pixels 32 to 39; width 31, f = 2: the last cell is pixel 30.
    RandomLUT three(1, 51), five(2, 52);
    for (CDotGainLUT const* t : {&three.lut, &five.lut})
        for (auto [w, f] : {std::pair{33, 2}, std::pair{40, 32}, std::pair{31, 2}, std::pair{5, 4}, std::pair{70, 16}}) {
            const Image img = RandomBits(w, 3, uint32_t(w + f), 50);
            const auto values = DotGainValues(img, *t, 0);
            CDownSampleData d;
            ASSERT_TRUE(d.SetParameters(f, w, 3, 1, (w + f - 1) / f, 1, 8));
            ASSERT_TRUE(d.SetupDotGain(0, w, 32));
            d.CompleteSetup();
            d.SetDotGainTable(t);
            for (int i = 0; i <= t->radius; ++i)
                d.PushRow(img.Row8(i), img.strideBytes, t->radius);
            const int line = 0;
            const int cells = (w + f - 1) / f;
            // The extra entry past the last cell must stay 0, which shows up a reducer that writes
            // one cell too far.
            std::vector<int32_t> sums(size_t(cells) + 1, 0);
            const bool five5 = t->radius == 2;
            switch (f) {
            case 2: five5 ? d.ReduceDotGain5x5By2(sums.data(), w) : d.ReduceDotGain3x3By2(sums.data(), w); break;
            case 4: five5 ? d.ReduceDotGain5x5By4(sums.data(), w) : d.ReduceDotGain3x3By4(sums.data(), w); break;
            case 16: five5 ? d.ReduceDotGain5x5By16(sums.data(), w) : d.ReduceDotGain3x3By16(sums.data(), w); break;
            // Only factor 32 gets here; a new factor in the list above needs its own case, or it
            // would be summed in cells of 32.
            default: five5 ? d.ReduceDotGain5x5By32(sums.data(), w) : d.ReduceDotGain3x3By32(sums.data(), w); break;
            }
            for (int c = 0; c < cells; ++c) {
                int want = 0;
                // The last cell is cut off at the line's end: width 70 by 16 makes 5 cells, and
                // cell 4 adds only pixels 64 to 69.
                for (int x = c * f; x < std::min(w, c * f + f); ++x)
                    want += values[size_t(line) * w + x];
                EXPECT_EQ(sums[size_t(c)], want) << "width " << w << " f " << f << " cell " << c;
            }
            EXPECT_EQ(sums[size_t(cells)], 0) << "nothing past the last cell";
        }
}

TEST(DotGainWindow, SetupRefusesWhatItCannotHold)
{
    CDownSampleData eight;
    ASSERT_TRUE(eight.SetParameters(2, 64, 4, 8, 32, 2, 8));
    EXPECT_FALSE(eight.SetupDotGain(0, 64, 32)) << "dot gain needs a 1-bit source";
    CDownSampleData one;
    // One object takes both refused calls and then a valid one, so a refusal must leave it fit for
    // another set-up.
    ASSERT_TRUE(one.SetParameters(2, 64, 4, 1, 32, 2, 8));
    EXPECT_FALSE(one.SetupDotGain(0, 32, 32)) << "window narrower than the source";
    EXPECT_FALSE(one.SetupDotGain(0, 64, 24)) << "packing unit not a power of two";
    EXPECT_TRUE(one.SetupDotGain(0, 64, 64));
}

TEST(DotGainWindow, SharedTablesBuiltOnceAcrossThreads)
{
    std::vector<std::thread> threads;
    // Each thread counts its mismatches in its own element, so no lock is needed; the counts are
    // read only after every join.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            // The object is not used again; it is constructed in each thread before that thread
            // reads the shared table, so constructions and reads can overlap.
            CDownSampleData d;
            for (int i = 0; i < 65536; i += 13)
                wrong[size_t(t)] += BitCountTable[i] != __builtin_popcount(unsigned(i));
        });
    for (auto& th : threads)
        th.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

// Rows cut out of an image, given the image's lines within the window above
// and below them, reduce to the whole image's rows: the cut's edges see the
// image's neighbourhoods, the image's own edges paper, however the lines
// come in bands.
TEST(DotGainWindow, RowsCutOutOfAnImageReduceAsTheWholeImageDoes)
{
    RandomLUT three(1, 41), five(2, 42);
    for (CDotGainLUT const* t : {&three.lut, &five.lut})
        for (uint8_t paper : {uint8_t(0), uint8_t(0xFF)})
            for (int k : {2, 3, 4, 5, 8}) {
                // One line more than six whole rows, so the seventh and last destination row holds
                // a single source line for each k.
                const int w = 77, h = 6 * k + 1;
                const Image img = RandomBits(w, h, uint32_t(k * 13 + paper + t->radius), 50);
                const std::vector<uint8_t> want = ReferenceEqual(DotGainValues(img, *t, paper), w, h, k, true);
                const int dw = (w + k - 1) / k, dh = (h + k - 1) / k;
                // Destination rows from c0 up to but not including c1: the top, a single row, the
                // foot with its short row, the inside without either edge, and the whole image.
                struct {
                    int c0, c1;
                } cuts[] = {{0, 2}, {2, 3}, {3, dh}, {1, dh - 1}, {0, dh}};
                for (auto const& cut : cuts)
                    for (int band : {1, 2, 5}) {
                        const std::string what = "radius " + std::to_string(t->radius) + " paper " +
                                                 std::to_string(paper) + " factor " + std::to_string(k) + " rows " +
                                                 std::to_string(cut.c0) + ".." + std::to_string(cut.c1) +
                                                 " bands of " + std::to_string(band);
                        const int y0 = cut.c0 * k, y1 = std::min(cut.c1 * k, h), rows = cut.c1 - cut.c0;
                        const int above = std::min(t->radius, y0), below = std::min(t->radius, h - y1);
                        CDownSampleData d;
                        // The height is that of the cut alone; the margin lines are announced
                        // separately and make no destination rows.
                        ASSERT_TRUE(d.SetParameters(k, w, y1 - y0, 1, dw, rows, 8)) << what;
                        ASSERT_TRUE(d.SetupDotGain(char(paper), w, 32)) << what;
                        d.CompleteSetup();
                        ASSERT_TRUE(d.SetDotGainMargins(above, below)) << what;
                        // The filler makes a destination pixel that was never written show up in
                        // the comparison.
                        std::vector<uint8_t> out(size_t(dw) * size_t(rows), 0xCD);
                        SDownSampleBand dst{dw, rows, rows, 8, dw, out.data()};
                        d.ResetDstData();
                        // Feeding starts in the upper margin and runs through the lower one, since
                        // the last row cannot be filtered before the lines below it have come in.
                        for (int y = y0 - above; y < y1 + below && !d.ExhaustedDstData(); y += band) {
                            SDownSampleBand src{w,         std::min(band, y1 + below - y),
                                                y1 - y0,   1,
                                                img.strideBytes,
                                                const_cast<uint8_t*>(img.Row8(y))};
                            d.ResetSrcData();
                            // One call need not use up the band, so it is repeated until the band
                            // is used or the destination is full.
                            while (!d.ExhaustedSrcData() && !d.ExhaustedDstData())
                                ASSERT_TRUE(d.DownSample(&src, &dst, t)) << what;
                        }
                        EXPECT_TRUE(d.ExhaustedDstData()) << what;
                        // The reference was reduced once from the whole image; the cut must equal
                        // its rows c0 up to c1, dw bytes each.
                        const std::vector<uint8_t> part(want.begin() + ptrdiff_t(cut.c0) * dw,
                                                        want.begin() + ptrdiff_t(cut.c1) * dw);
                        EXPECT_EQ(out, part) << what;
                    }
            }
}

// Margins belong to dot gain, before the first lines, within the window.
TEST(DotGainWindow, MarginsAreRefusedWhereTheyCannotBeTaken)
{
    CDownSampleData plain;
    ASSERT_TRUE(plain.SetParameters(4, 64, 16, 1, 16, 4, 8));
    plain.CompleteSetup();
    EXPECT_FALSE(plain.SetDotGainMargins(1, 1)) << "no dot gain";
    CDownSampleData d;
    ASSERT_TRUE(d.SetParameters(4, 64, 16, 1, 16, 4, 8));
    ASSERT_TRUE(d.SetupDotGain(0, 64, 32));
    d.CompleteSetup();
    // No table has been set, so the bound is the window's own: at most 2 lines on either side,
    // whatever radius a later table has.
    EXPECT_FALSE(d.SetDotGainMargins(3, 0));
    EXPECT_FALSE(d.SetDotGainMargins(0, -1));
    EXPECT_TRUE(d.SetDotGainMargins(2, 2));
}
