// The in-memory canvas the view cores' tests draw on: if its rules slipped,
// the XOR and drawing tests of the page view would prove nothing.
#include "support/TestCanvas.h"

#include <gtest/gtest.h>

namespace {

using qvtest::CTestCanvas;

TEST(Canvas, LinesCoverBothEndsAndEveryPixelOnce)
{
    CTestCanvas c(20, 10);
    c.XorMode();
    c.MoveTo(2, 3);
    c.LineTo(9, 3);
    // Under XOR a pixel plotted twice would turn white again, so a count of exactly 8 shows both
    // that no pixel is missed and that none is hit twice.
    EXPECT_EQ(c.Count(qvtest::kBlack), 8) << "2..9 inclusive";
    EXPECT_EQ(c.At(1, 3), qvtest::kWhite);
    EXPECT_EQ(c.At(10, 3), qvtest::kWhite);
    c.MoveTo(5, 5);
    c.LineTo(5, 5);
    EXPECT_EQ(c.At(5, 5), qvtest::kBlack) << "a one-point line";
    CTestCanvas d(20, 20);
    d.XorMode();
    d.MoveTo(0, 0);
    d.LineTo(7, 3); // a slant: one pixel per column
    EXPECT_EQ(d.Count(qvtest::kBlack), 8);
    d.MoveTo(0, 0);
    d.LineTo(7, 3);
    EXPECT_EQ(d.Count(qvtest::kBlack), 0) << "XOR twice restores";
}

TEST(Canvas, PatternsAreAnchoredAndCopyModeWritesTheBackground)
{
    CTestCanvas c(16, 4, qvtest::kGreen);
    c.PenGrey();
    c.SetPenColor(qvtest::kRed);
    c.MoveTo(0, 0);
    c.LineTo(7, 0);
    c.MoveTo(0, 1);
    c.LineTo(7, 1);
    // The grey pen is a checkerboard fixed to the canvas: row 0 has the pen colour on even
    // columns, row 1 on odd ones. The gaps come out white over the green fill because copy mode
    // writes them too.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(c.At(x, 0), x % 2 == 0 ? qvtest::kRed : qvtest::kWhite) << x;
        EXPECT_EQ(c.At(x, 1), x % 2 == 1 ? qvtest::kRed : qvtest::kWhite) << x;
    }
    // The outline pattern anchored at (3, 2): its first row starts there.
    c.PenPattern(qvtest::kAntsPatterns[0], 3, 2);
    c.XorMode();
    c.MoveTo(3, 2);
    c.LineTo(10, 2);
    // 0xF0 sets the first four of eight pixels, so columns 3 to 6 change and 7 to 10 keep the
    // green, which XOR leaves alone in the gaps.
    for (int x = 3; x <= 10; ++x)
        EXPECT_EQ(c.At(x, 2) != qvtest::kGreen, x - 3 < 4) << x; // 0xF0
}

TEST(Canvas, CirclesFillsClipAndText)
{
    CTestCanvas c(30, 30);
    c.XorMode();
    c.FrameCircle(15, 15, 4);
    int const xorCount = c.Count(qvtest::kBlack);
    CTestCanvas d(30, 30);
    d.FrameCircle(15, 15, 4);
    EXPECT_EQ(xorCount, d.Count(qvtest::kBlack)) << "each pixel plotted once";
    EXPECT_EQ(d.At(19, 15), qvtest::kBlack);
    EXPECT_EQ(d.At(15, 11), qvtest::kBlack);
    EXPECT_EQ(d.At(15, 15), qvtest::kWhite);

    CTestCanvas f(10, 10);
    f.FillRect(2, 3, 5, 7, qvtest::kOrange); // right and bottom outside
    // Columns 2 to 4 and rows 3 to 6 are filled, 12 pixels in all.
    EXPECT_EQ(f.Count(qvtest::kOrange), 3 * 4);
    f.SetClip(0, 0, 3, 10);
    f.FillRect(0, 0, 10, 1, qvtest::kBlue);
    // The clip's right edge is outside as well, so of the ten columns only 0, 1 and 2 turn blue.
    EXPECT_EQ(f.Count(qvtest::kBlue), 3);
    f.ClearClip();
    f.SetOrigin(100, 50);
    EXPECT_EQ(f.At(102, 53), qvtest::kOrange) << "drawing coordinates of pixel (2, 3)";

    CTestCanvas t(40, 20);
    EXPECT_EQ(CTestCanvas::StringWidth("F12"), 3 * CTestCanvas::kCharWidth);
    t.MoveTo(2, 10);
    t.DrawString("F1");
    EXPECT_EQ(t.PenX(), 2 + 2 * CTestCanvas::kCharWidth);
    EXPECT_GT(t.CountIn(qvtest::kBlack, 2, 10 - CTestCanvas::kAscent, 13, 9), 0) << "above the baseline";
    // The baseline row 10 and everything below it stay free of ink.
    EXPECT_EQ(t.CountIn(qvtest::kBlack, 0, 10, 39, 19), 0);
}

} // namespace
