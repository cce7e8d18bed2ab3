// Orientation codes: turning, mirroring, splitting, and the bitmap operation
// each code stands for.
#include "raster/Orientation.h"

#include "raster/BitMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// A 3 x 2 packed bitmap of distinct pixels.
void Fill(CBitMap& b)
{
    // A failed ASSERT here returns from Fill only; the calling test carries on. The two sides
    // differ, so a missing exchange of width and height shows up.
    ASSERT_TRUE(b.Allocate(3, 2, 4));
    for (uint32_t i = 0; i < 6; ++i)
        b.Words()[i] = 0x100 + i;
}

// Copies the pixels out row by row, so the result can be compared whole and outlives later changes
// to the bitmap.
std::vector<uint32_t> Pixels(CBitMap const& b)
{
    return std::vector<uint32_t>(b.Words(), b.Words() + b.PixelCount());
}

// Where the pixels of b go when turned clockwise by `degrees` and then, when
// mirrored, reflected left-right: built from coordinates alone.
std::vector<uint32_t> TurnedAndMirrored(CBitMap const& b, int degrees, bool mirrored, int* width)
{
    // An odd number of quarter turns exchanges the sides, so a 3 x 2 bitmap comes out 2 wide.
    const int w = b.Width(), h = b.Height();
    const int turns = degrees / 90;
    const int nw = turns % 2 ? h : w;
    std::vector<uint32_t> out(b.PixelCount());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // cw and ch are the size of the picture as turned so far and swap after each turn. For
            // a 3 x 2 bitmap, one turn takes (0, 0) to (1, 0) in a 2 x 3 picture.
            int px = x, py = y, cw = w, ch = h;
            for (int t = 0; t < turns; ++t) { // one clockwise quarter turn: (ch-1-py, px)
                const int nx = ch - 1 - py;
                py = px;
                px = nx;
                std::swap(cw, ch);
            }
            // The reflection comes after the turns and so uses the turned width: the pixel at (1,
            // 0) above moves to (0, 0).
            if (mirrored)
                px = cw - 1 - px;
            out[size_t(px + nw * py)] = b.Words()[x + w * y];
        }
    *width = nw;
    return out;
}

} // namespace

// A quarter turn adds 2 to a code, modulo 8. The plain call rounds a partial turn up and ignores
// negative angles, while the signed one rounds down: 45 degrees gives 2 and 0, and -10 degrees
// signed gives 6.
TEST(Orientation, Examples)
{
    struct Case {
        bool isSigned;
        int code, degrees;
        bool mirror;
        int result;
    };
    const Case cases[] = {
        {false, 0, 90, false, 2}, {false, 0, 45, false, 2}, {false, 0, 0, true, 1},   {false, 2, 0, true, 7},
        {false, 6, 180, false, 2}, {false, 0, 91, false, 4}, {false, 0, -90, false, 0}, {false, 3, 360, false, 3},
        {true, 0, 45, false, 0},  {true, 0, -90, false, 6}, {true, 1, 90, false, 3},  {true, 0, -10, false, 6},
        {true, 0, -100, false, 4}, {true, 0, 179, false, 2}, {true, 0, 0, true, 1},    {true, 2, -180, true, 3},
    };
    for (Case const& c : cases) {
        int code = c.code;
        if (c.isSigned)
            RotateOrientationSigned(&code, c.degrees, c.mirror);
        else
            RotateOrientation(&code, c.degrees, c.mirror);
        EXPECT_EQ(code, c.result) << (c.isSigned ? "signed " : "") << c.code << ", " << c.degrees << ", " << c.mirror;
    }

    struct Split {
        int code, degrees;
        bool mirrored;
    };
    const Split splits[] = {{0, 0, false},  {1, 0, true},    {2, 90, false}, {3, 270, true},
                            {4, 180, false}, {5, 180, true}, {6, 270, false}, {7, 90, true}};
    for (Split const& s : splits) {
        // Both outputs start with wrong values, so a call that leaves one unset fails.
        int degrees = -1;
        bool mirrored = !s.mirrored;
        OrientationToRotation(s.code, &degrees, &mirrored);
        EXPECT_EQ(degrees, s.degrees) << s.code;
        EXPECT_EQ(mirrored, s.mirrored) << s.code;
    }
}

TEST(Orientation, CodesOutsideTheRangeWrap)
{
    const int codes[] = {-1, -8, -9, 8, 15, 1001, INT_MIN, INT_MAX};
    for (int code : codes) {
        // The remainder takes the sign of the code, so 8 is added before the second reduction: -9
        // gives -1, then 7.
        const int reduced = int(((long long)code % 8 + 8) % 8);
        EXPECT_EQ(NormalizeOrientation(code), reduced) << code;
        EXPECT_EQ(OrientationOperation(code), OrientationOperation(reduced)) << code;
        // The two sets of outputs start out different, so they cannot match by both being left
        // alone.
        int degrees = -1, expectedDegrees = -2;
        bool mirrored = false, expectedMirrored = true;
        OrientationToRotation(code, &degrees, &mirrored);
        OrientationToRotation(reduced, &expectedDegrees, &expectedMirrored);
        EXPECT_EQ(degrees, expectedDegrees) << code;
        EXPECT_EQ(mirrored, expectedMirrored) << code;
        int turned = code;
        // The code must be reduced before the turn is added, because INT_MAX + 2 overflows.
        // Reduced it is 7, and the result is 1.
        RotateOrientation(&turned, 90, false);
        EXPECT_EQ(turned, (reduced + 2) % 8) << code;
        turned = code;
        RotateOrientationSigned(&turned, 0, true);
        // Mirroring maps c to 9 - c modulo 8, which pairs 0 with 1, 2 with 7, 3 with 6 and 4 with
        // 5.
        EXPECT_EQ(turned, (9 - reduced) % 8) << code;
    }
}

TEST(Orientation, ExtremeAnglesTurnByTheirQuarterCount)
{
    for (int degrees : {INT_MAX, INT_MIN, INT_MAX - 45, INT_MIN + 1, 360 * 1000 + 1, -(360 * 1000) - 1})
        for (int start = 0; start < 8; ++start) {
            // INT_MAX / 90 is about 23860929.4. The plain call counts 23860930 turns, which leaves
            // 2 and adds 4 to the code; the signed one counts 23860929, which leaves 1 and adds 2.
            // Rounding up by first adding 89 to the angle would overflow an int.
            const long long up = degrees > 0 ? (long long)std::ceil(degrees / 90.0) : 0;
            const long long signedTurns = (long long)std::floor(degrees / 90.0);
            int code = start;
            RotateOrientation(&code, degrees, false);
            EXPECT_EQ(code, int((start + 2 * (up % 4)) % 8)) << degrees;
            code = start;
            RotateOrientationSigned(&code, degrees, false);
            EXPECT_EQ(code, int(((start + 2 * signedTurns) % 8 + 8) % 8)) << degrees;
        }
}

TEST(Orientation, EachCodesOperationIsItsTurnThenItsMirror)
{
    for (int code = 0; code < 8; ++code) {
        CBitMap b;
        Fill(b);
        int degrees = 0;
        bool mirrored = false;
        OrientationToRotation(code, &degrees, &mirrored);
        int width = 0;
        // Must be computed before OrientBitMap, which changes b in place.
        const std::vector<uint32_t> expected = TurnedAndMirrored(b, degrees, mirrored, &width);
        OrientBitMap(b, code);
        EXPECT_EQ(b.Width(), width) << code;
        EXPECT_EQ(Pixels(b), expected) << code;
    }
}

// Checks the code arithmetic against real pixels: orienting and then applying one more operation
// must equal orienting once by the combined code. Code 7 followed by a clockwise turn gives 1, a
// mirror alone.
TEST(Orientation, CompositionRulesAgreeWithApplyingTheOperations)
{
    struct Change {
        const char* name;
        int degrees;
        bool mirror;
        void (CBitMap::*op)();
    };
    const Change changes[] = {{"clockwise", 90, false, &CBitMap::Rotate90Clockwise},
                              {"counter-clockwise", -90, false, &CBitMap::Rotate90CounterClockwise},
                              {"mirror", 0, true, &CBitMap::FlipHorizontal}};
    for (int code = 0; code < 8; ++code)
        for (Change const& change : changes) {
            CBitMap stepwise;
            Fill(stepwise);
            OrientBitMap(stepwise, code);
            (stepwise.*change.op)();

            int combined = code;
            // The signed call is needed because the plain one ignores the -90 of the
            // counter-clockwise change.
            RotateOrientationSigned(&combined, change.degrees, change.mirror);
            CBitMap direct;
            Fill(direct);
            OrientBitMap(direct, combined);
            EXPECT_EQ(direct.Width(), stepwise.Width()) << code << " " << change.name;
            EXPECT_EQ(Pixels(direct), Pixels(stepwise)) << code << " " << change.name << " gives " << combined;
        }
}

TEST(Orientation, MirrorTwiceAndFourTurnsRestoreTheCode)
{
    for (int code = 0; code < 8; ++code) {
        int c = code;
        RotateOrientation(&c, 0, true);
        // A mirror always moves between even and odd codes, so one application cannot leave the
        // code as it was.
        EXPECT_NE(c, code);
        RotateOrientation(&c, 0, true);
        EXPECT_EQ(c, code);
        // Four turns add 8, which is 0 modulo 8.
        for (int i = 0; i < 4; ++i)
            RotateOrientation(&c, 90, false);
        EXPECT_EQ(c, code);
    }
}
