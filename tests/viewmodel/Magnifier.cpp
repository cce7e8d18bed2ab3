// The magnifier core on a 165 x 165 canvas (cells of 5 x 5 pixels): the
// centre cell at each enlargement, cells and marks that fall outside, the
// seam and its copies, the measurement rectangle, crop selections, and the
// XOR marks (crosshair, dragged guide, guides) that must undo themselves.
#include "viewmodel/MagnBase.h"

#include "raster/BitMap.h"

#include "support/RecordingCompanions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qvtest::CRecordingMagn;
using qvtest::SDrawnLine;
using qvtest::kBlue;
using qvtest::kRed;
using qvtest::kWhite;

constexpr int kSide = 165;

struct SMagn {
    CBitMap source{false};
    CRecordingMagn magn{kSide, kSide};
    SGuideList vertical, horizontal;
    SRoamSelections selections;
    SMagn()
    {
        source.Allocate(33, 33, 4);
        vertical.vertical = true;
    }
    void Draw(int n, int cx, int cy, SMeasure* measure = nullptr, int vMark = -1, int hMark = -1, int sx = 0,
              int sy = 0)
    {
        magn.Draw(&source, n, cx, cy, measure, &vertical, vMark, &horizontal, hMark, &selections, sx, sy);
    }
    // Full-height lines drawn at x (or full-width at y).
    int VerticalLinesAt(int x) const
    {
        int n = 0;
        for (SDrawnLine const& l : magn.pen.lines)
            n += l.x0 == x && l.x1 == x && l.y0 == 0 && l.y1 == kSide;
        return n;
    }
    int HorizontalLinesAt(int y) const
    {
        int n = 0;
        for (SDrawnLine const& l : magn.pen.lines)
            n += l.y0 == y && l.y1 == y && l.x0 == 0 && l.x1 == kSide;
        return n;
    }
    std::vector<int> FullLines() const
    {
        std::vector<int> at;
        for (SDrawnLine const& l : magn.pen.lines)
            if (l.y0 == 0 && l.y1 == kSide && l.x0 == l.x1)
                at.push_back(l.x0);
        return at;
    }
};

// The outline of a QuickDraw cell in one colour, white just inside and outside.
void ExpectFramed(qvtest::CTestCanvas const& c, int l, int t, int r, int b, uint32_t color)
{
    for (int x = l; x < r; ++x) {
        EXPECT_EQ(c.At(x, t), color) << x;
        EXPECT_EQ(c.At(x, b - 1), color) << x;
    }
    for (int y = t; y < b; ++y) {
        EXPECT_EQ(c.At(l, y), color) << y;
        EXPECT_EQ(c.At(r - 1, y), color) << y;
    }
    EXPECT_EQ(c.At(l + 1, t + 1), kWhite);
    EXPECT_EQ(c.At(r, b), kWhite);
    EXPECT_EQ(c.At(l - 1, t - 1), kWhite);
}

TEST(Magnifier, CentreCellPerEnlargement)
{
    struct Case {
        int n, l, t, r, b;
    } const cases[] = {{1, 80, 80, 84, 84}, {3, 75, 75, 89, 89}, {2, 77, 77, 87, 87}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.n);
        SMagn m;
        m.Draw(c.n, 16, 16);
        EXPECT_EQ(m.magn.enlargement, c.n);
        ExpectFramed(m.magn.canvas, c.l, c.t, c.r, c.b, kRed);
        EXPECT_EQ(m.magn.focus, 0);
    }
}

TEST(Magnifier, CellsMoveByTheCellSizeAndAreFramedWhenPartlyInside)
{
    SMagn m;
    SRect centre{80, 80, 84, 84}, cell;
    m.magn.CellRect(&cell, 18, 15, 16, 16, 5, 5, &centre);
    EXPECT_EQ((std::vector<int>{cell.left, cell.top, cell.right, cell.bottom}), (std::vector<int>{90, 75, 94, 79}));

    struct Case {
        SRect cell;
        bool framed;
    } const cases[] = {
        {{-2, 10, 3, 15}, true},     {{-9, 10, -4, 15}, false},  {{162, 10, 167, 15}, true},
        {{165, 10, 170, 15}, false}, {{10, -3, 15, 1}, true},    {{10, -8, 15, -3}, false},
        {{10, 165, 15, 170}, false}, {{10, 163, 15, 168}, true},
    };
    for (Case c : cases) {
        m.magn.pen.lines.clear();
        m.magn.FrameCell(&c.cell, kSide, kSide);
        EXPECT_EQ(!m.magn.pen.lines.empty(), c.framed) << c.cell.left << " " << c.cell.top;
    }
}

TEST(Magnifier, MarksOutsideAreNotDrawn)
{
    SMagn m;
    // Centre 16: image x 0 lies at 5 x (0 - 16) + 82 = 2, x 32 at 162; x 33 at 167 (outside).
    m.vertical.count = 3;
    m.vertical.positions[0] = -1; // -3: outside
    m.vertical.positions[1] = 0;
    m.vertical.positions[2] = 33;
    m.Draw(1, 16, 16);
    EXPECT_EQ(m.FullLines(), (std::vector<int>{2}));
}

TEST(Magnifier, GuidesOnOneIntegerPositionGiveOneLine)
{
    SMagn m;
    m.vertical.count = 3;
    m.vertical.positions[0] = 20.2;
    m.vertical.positions[1] = 20.7;
    m.vertical.positions[2] = 22;
    m.horizontal.count = 2;
    m.horizontal.positions[0] = 10.0;
    m.horizontal.positions[1] = 10.9;
    m.Draw(1, 16, 16);
    EXPECT_EQ(m.VerticalLinesAt(102), 1);
    EXPECT_EQ(m.VerticalLinesAt(112), 1);
    EXPECT_EQ(m.HorizontalLinesAt(52), 1);
    // Drawn, not cancelled: the dotted line's every other pixel is inverted.
    int inverted = 0;
    for (int y = 0; y < kSide; ++y)
        inverted += m.magn.canvas.At(102, y) != kWhite;
    EXPECT_GE(inverted, kSide / 2 - 4);
}

TEST(Magnifier, SnappingAtEnlargements)
{
    // At N = 3 marks snap to the middle of their enlarged pixel: 9, 10 and 11
    // all give image x 10, and guides at 9 and 11 are then one line.
    for (int x : {9, 10, 11}) {
        SMagn m;
        m.Draw(3, 10, 10, nullptr, x, -1);
        EXPECT_EQ(m.FullLines(), (std::vector<int>{82})) << x;
    }
    SMagn m;
    m.vertical.count = 2;
    m.vertical.positions[0] = 9;
    m.vertical.positions[1] = 11;
    m.Draw(3, 10, 10);
    EXPECT_EQ(m.FullLines(), (std::vector<int>{82}));
    // At N = 1 nothing snaps.
    SMagn plain;
    plain.Draw(1, 10, 10, nullptr, 9, -1);
    EXPECT_EQ(plain.FullLines(), (std::vector<int>{77}));
}

TEST(Magnifier, XorMarksDrawnTwiceRestoreTheCanvas)
{
    SMagn marked, bare;
    SMeasure measure{70, 70, 75, 78, true, true, false};
    for (SMagn* m : {&marked, &bare}) {
        m->selections.count = 1;
        m->selections.viewFlag1 = 1;
        m->selections.rects[0][0] = 60;
        m->selections.rects[0][2] = 80;
        m->selections.rects[0][1] = 62;
        m->selections.rects[0][3] = 90;
    }
    marked.vertical.count = 2;
    marked.vertical.positions[0] = 71;
    marked.vertical.positions[1] = 74;
    marked.horizontal.count = 1;
    marked.horizontal.positions[0] = 75;
    marked.Draw(1, 72, 72, &measure, 73, 70, 0, 0);
    bare.Draw(1, 72, 72, &measure);
    EXPECT_GT(marked.magn.canvas.Differences(bare.magn.canvas), 0);
    // Every XOR line once more, in any colour: the marked canvas becomes the bare one.
    qvtest::CTestCanvas& c = marked.magn.canvas;
    c.XorMode();
    int xorLines = 0;
    for (SDrawnLine const& l : std::vector<SDrawnLine>(marked.magn.pen.lines)) {
        if (!l.xorMode)
            continue;
        ++xorLines;
        l.solid ? c.PenSolid() : c.PenGrey();
        c.MoveTo(l.x0, l.y0);
        c.LineTo(l.x1, l.y1);
    }
    EXPECT_EQ(xorLines, 5); // two marks, three guides
    EXPECT_EQ(c.Differences(bare.magn.canvas), 0);
}

TEST(Magnifier, SeamLineAndCopies)
{
    SMagn m;
    // Copies 20 wide: the seam at 5 x (20 - 16) + 82 = 102, red and dotted.
    m.vertical.count = 2;
    m.vertical.positions[0] = 3;  // lines at 17 and 117
    m.vertical.positions[1] = 25; // in the second copy: not drawn from the list
    m.Draw(1, 16, 16, nullptr, 23, -1, 20, 0); // the mark at 23 is 3 of the first copy
    std::vector<int> lines = m.FullLines();
    EXPECT_EQ(lines, (std::vector<int>{102, 17, 117, 17, 117}));
    SDrawnLine const& seam = m.magn.pen.lines[0];
    EXPECT_EQ(seam.color, kRed);
    EXPECT_FALSE(seam.solid);
    EXPECT_FALSE(seam.xorMode);
}

TEST(Magnifier, MeasurementRectangle)
{
    // An area with both corners fixed: four corner cells and the rectangle
    // through the centres of the first and last cells, in blue.
    SMagn m;
    SMeasure area{14, 14, 18, 17, true, true, false};
    m.Draw(1, 16, 16, &area);
    auto const& c = m.magn.canvas;
    ExpectFramed(c, 70, 70, 74, 74, kBlue); // (14, 14)
    EXPECT_EQ(c.At(90, 85), kBlue);         // (18, 17): 90..93 x 85..88
    EXPECT_EQ(c.At(93, 88), kBlue);
    EXPECT_EQ(c.At(70, 88), kBlue); // (14, 17)
    EXPECT_EQ(c.At(93, 70), kBlue); // (18, 14)
    EXPECT_EQ(c.At(80, 72), kBlue); // the top side through the centres (y 72)
    EXPECT_EQ(c.At(80, 73), kWhite);

    // A line: from the first centre to the second, no corner cells of its own.
    SMagn line;
    SMeasure segment{14, 14, 18, 14, false, false, false};
    line.Draw(1, 16, 16, &segment);
    EXPECT_EQ(line.magn.canvas.At(80, 72), kBlue);
    EXPECT_EQ(line.magn.canvas.At(91, 70), kWhite); // the second cell is not fixed: not framed

    // Crop lines: full lines through the corner centres.
    SMagn crop;
    SMeasure selection{14, 14, 18, 17, true, true, true};
    crop.Draw(1, 16, 16, &selection);
    EXPECT_EQ(crop.VerticalLinesAt(72), 1);
    EXPECT_EQ(crop.VerticalLinesAt(92), 1);
    EXPECT_EQ(crop.HorizontalLinesAt(72), 1);
    EXPECT_EQ(crop.HorizontalLinesAt(87), 1);
}

TEST(Magnifier, CropSelections)
{
    struct Case {
        int count, current;
        bool currentOnly;
        std::vector<int> lines; // full-height lines, in order
        std::vector<bool> solid;
    } const cases[] = {
        // Both; the current one solid, the other dotted.
        {2, 1, false, {32, 132, 57, 107}, {false, false, true, true}},
        // The current one only.
        {2, 1, true, {57, 107}, {true, true}},
        // A single selection is drawn even when not current.
        {1, -1, true, {32, 132}, {true, true}},
    };
    for (Case const& c : cases) {
        SMagn m;
        m.selections.viewFlag1 = 1;
        m.selections.viewFlag2 = c.currentOnly;
        m.selections.count = c.count;
        m.selections.current = c.current;
        // Selection 0: x 6 .. 26; selection 1: x 11 .. 21 (lines at 5 (x - 16) + 82).
        double const rects[2][4] = {{6, 6, 26, 26}, {11, 11, 21, 21}};
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 4; ++k)
                m.selections.rects[i][k] = rects[i][k];
        m.Draw(1, 16, 16);
        std::vector<int> lines;
        std::vector<bool> solid;
        for (SDrawnLine const& l : m.magn.pen.lines)
            if (l.y0 == 0 && l.y1 == kSide && l.x0 == l.x1) {
                lines.push_back(l.x0);
                solid.push_back(l.solid);
                EXPECT_EQ(l.color, kBlue);
            }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(solid, c.solid);
    }
    // Hidden: nothing.
    SMagn hidden;
    hidden.selections.count = 1;
    hidden.selections.rects[0][2] = 20;
    hidden.Draw(1, 16, 16);
    EXPECT_TRUE(hidden.FullLines().empty());
}

TEST(Magnifier, ClearErases)
{
    CRecordingMagn magn(kSide, kSide);
    magn.canvas.Fill(kRed);
    magn.Clear();
    EXPECT_EQ(magn.canvas.Count(kWhite), kSide * kSide);
    EXPECT_EQ(magn.focus, 0);
}

} // namespace
