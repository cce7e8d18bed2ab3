// The canvas: XOR figures drawn twice leave nothing behind, lines end where
// the classic rules put them, ovals sit in their square, pixel copies scale as
// a hand computation says, patterns keep their origin, text metrics are those
// of the standard font, and only the touched rectangle is reported.
#include "platform/ui/Canvas.h"
#include "uisupport/UiFakes.h"

#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pix = std::pair<int, int>;

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

// The pixels of the image that are not white.
std::set<Pix> Marked(QImage const& img)
{
    // A set drops the order of drawing, so a test compares which pixels are covered and not how
    // they were reached.
    std::set<Pix> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != kWhite)
                out.insert({x, y});
    return out;
}

// r and b lie outside the result: RectPixels(2, 3, 7, 4) is the row y = 3 from x = 2 to x = 6.
std::set<Pix> RectPixels(int l, int t, int r, int b) // half-open
{
    std::set<Pix> out;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            out.insert({x, y});
    return out;
}

// A background in which every pixel differs from its neighbours.
std::vector<uint32_t> Noise(int w, int h)
{
    std::vector<uint32_t> words(std::size_t(w) * h);
    // The fixed start value gives the same background on every run. The unsigned arithmetic wraps
    // by definition, and the shift drops the low bits, which repeat quickly in this kind of
    // generator. The top byte stays 0, as in the other pixel words handed to CopyBits.
    uint32_t s = 12345;
    for (auto& v : words) {
        s = s * 1103515245u + 12345u;
        v = (s >> 8) & 0x00FFFFFFu;
    }
    return words;
}

// The draw function runs twice on the same canvas. The pen position is not put back between the
// runs, so a figure that starts at the pen has to begin with its own MoveTo.
struct XorCase {
    char const* name;
    std::function<void(fw::Canvas&)> draw;
};

TEST(Canvas, EveryXorFigureDrawnTwiceRestoresEveryPixel)
{
    // Opaque only on the diagonal, so the mask case has both pixels to fill and pixels to leave
    // alone.
    QImage icon(6, 6, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int i = 0; i < 6; ++i)
        icon.setPixel(i, i, qRgba(10, 20, 30, 255));
    std::vector<XorCase> cases = {
        {"line", [](fw::Canvas& c) { c.MoveTo(3, 40); c.LineTo(57, 9); }},
        {"steep line", [](fw::Canvas& c) { c.MoveTo(20, 2); c.LineTo(24, 60); }},
        {"frame", [](fw::Canvas& c) { c.FrameRect(QRect(QPoint(5, 6), QPoint(40, 30))); }},
        {"circle", [](fw::Canvas& c) { c.FrameCircle(30, 30, 17); }},
        {"oval", [](fw::Canvas& c) { c.PaintOval(QRect(4, 10, 41, 23)); }},
        {"solid fill past the store", [](fw::Canvas& c) { c.PaintRect(QRect(-5, 50, 30, 30)); }},
        {"inverted rectangle", [](fw::Canvas& c) { c.InvertRect(QRect(60, 1, 10, 10)); }},
        {"patterned fill, shifted origin",
         [](fw::Canvas& c) {
             c.SetPenPattern(fw::Pattern8{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, QPoint(3, 5));
             c.PaintRect(QRect(7, 9, 33, 29));
         }},
        {"3 x 3 pen", [](fw::Canvas& c) { c.SetPenSize(3, 3); c.MoveTo(2, 2); c.LineTo(50, 33); c.LineTo(10, 55); }},
        {"dotted 2 x 2 frame",
         [](fw::Canvas& c) {
             c.SetPenSize(2, 2);
             c.SetPenPattern(fw::kGreyPattern, QPoint(1, 0));
             c.FrameRect(QRect(10, 10, 30, 25));
         }},
        {"text", [](fw::Canvas& c) { c.MoveTo(4, 30); c.DrawString("Gg 1:1"); }},
        {"mask", [&icon](fw::Canvas& c) { c.FillMask(icon, QRect(20, 20, 18, 18)); }},
        {"clipped circle", [](fw::Canvas& c) { c.ClipRect(QRect(0, 0, 30, 64)); c.FrameCircle(30, 30, 20); }},
    };
    std::vector<uint32_t> bg = Noise(64, 64);
    for (auto const& k : cases) {
        fw::Canvas c(QSize(64, 64));
        c.Focus();
        // The noise goes in while the pen is still in its normal mode. Over a plain background, a
        // figure that overwrote pixels instead of inverting them could be harder to tell from a
        // correct one.
        c.CopyBits(bg.data(), 64, 64, QRect(0, 0, 64, 64), QRect(0, 0, 64, 64));
        // A deep copy, so later drawing cannot change the picture it is compared with.
        QImage before = c.Image().copy();
        c.SetPenMode(fw::PenMode::Xor);
        QPoint origin = c.PatternOrigin();
        fw::Pattern8 pattern = c.PenPattern();
        k.draw(c);
        // Without this check a figure that draws nothing would pass, since the image would also
        // equal the one before.
        EXPECT_NE(c.Image(), before) << k.name << ": drew nothing";
        // The case may have changed the clip, the pattern or the pen size. All three go back here
        // so that the second run starts as the first did and covers the same pixels.
        c.ClipToStore();
        c.SetPenPattern(pattern, origin);
        c.SetPenSize(1, 1);
        k.draw(c);
        EXPECT_EQ(c.Image(), before) << k.name;
        c.Release();
    }
}

// The points are the top left corner of the pen, which hangs to the right and down from them; pen
// is both its width and its height.
struct LineCase {
    char const* name;
    QPoint from;
    QPoint to;
    int pen;
    std::set<Pix> expected;
};

TEST(Canvas, LinesCoverThePenAtBothEndsAndLeaveItAtTheEnd)
{
    // Both end points are drawn. With a 3 x 3 pen from (2, 2) to (5, 2), the last pen square
    // covers x = 5 to 7, so the line fills x = 2 to 7 and y = 2 to 4. The 2 x 2 diagonal is the
    // union of the pen squares at (1, 1), (2, 2) and (3, 3).
    std::vector<LineCase> cases = {
        {"point", {4, 4}, {4, 4}, 1, {{4, 4}}},
        {"horizontal", {2, 3}, {6, 3}, 1, RectPixels(2, 3, 7, 4)},
        {"leftwards", {6, 3}, {2, 3}, 1, RectPixels(2, 3, 7, 4)},
        {"vertical", {5, 1}, {5, 4}, 1, RectPixels(5, 1, 6, 5)},
        {"diagonal", {1, 1}, {4, 4}, 1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"anti-diagonal", {4, 1}, {1, 4}, 1, {{4, 1}, {3, 2}, {2, 3}, {1, 4}}},
        {"3 x 3 horizontal", {2, 2}, {5, 2}, 3, RectPixels(2, 2, 8, 5)},
        {"3 x 3 point", {7, 7}, {7, 7}, 3, RectPixels(7, 7, 10, 10)},
        {"2 x 2 diagonal", {1, 1}, {3, 3}, 2,
         {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}, {3, 3}, {4, 3}, {3, 4}, {4, 4}}},
    };
    for (auto const& k : cases) {
        fw::Canvas c(QSize(16, 16));
        c.Focus();
        c.SetPenSize(k.pen, k.pen);
        c.MoveTo(k.from.x(), k.from.y());
        c.LineTo(k.to.x(), k.to.y());
        EXPECT_EQ(Marked(c.Image()), k.expected) << k.name;
        // The pen rests on the end point itself, not past the pixels it covered, so a following
        // LineTo joins on without a gap.
        EXPECT_EQ(c.PenPosition(), k.to) << k.name;
        c.Release();
    }
}

TEST(Canvas, OvalsSitInTheirSquareAndRadiusZeroIsOnePixel)
{
    fw::Canvas c(QSize(32, 32));
    c.Focus();
    c.FrameCircle(10, 12, 0);
    EXPECT_EQ(Marked(c.Image()), (std::set<Pix>{{10, 12}}));

    // Radius 4 round (16, 16): inside the square 12..20 (inclusive), touching
    // each side at its middle, symmetric about the centre pixel, hollow.
    c.EraseRect(QRect(0, 0, 32, 32));
    c.FrameCircle(16, 16, 4);
    std::set<Pix> ring = Marked(c.Image());
    for (auto [x, y] : ring) {
        EXPECT_TRUE(x >= 12 && x <= 20 && y >= 12 && y <= 20) << x << "," << y;
        // 32 - x mirrors about the centre, 2 * 16 - x, so 12 pairs with 20. Swapping x and y is a
        // mirror too because the centre lies on the diagonal.
        EXPECT_TRUE(ring.count({32 - x, y}) && ring.count({x, 32 - y}) && ring.count({y, x})) << x << "," << y;
    }
    // The loop above would also pass on an empty ring; these four points prove that something was
    // drawn and that it reaches the full radius.
    for (Pix p : std::vector<Pix>{{12, 16}, {20, 16}, {16, 12}, {16, 20}})
        EXPECT_TRUE(ring.count(p)) << p.first << "," << p.second;
    EXPECT_FALSE(ring.count({16, 16}));
    EXPECT_FALSE(ring.count({12, 12}));

    // A framed rectangle keeps its pen inside.
    c.EraseRect(QRect(0, 0, 32, 32));
    // Different width and height show which one goes to which side: the left and right edges are 2
    // thick, the top and bottom 3. The hole in x = 4 to 13, y = 5 to 16 is therefore x = 6 to 11,
    // y = 8 to 13.
    c.SetPenSize(2, 3);
    c.FrameRect(QRect(4, 5, 10, 12));
    std::set<Pix> frame = RectPixels(4, 5, 14, 17);
    for (auto const& p : RectPixels(6, 8, 12, 14))
        frame.erase(p);
    EXPECT_EQ(Marked(c.Image()), frame);
    c.Release();
}

TEST(Canvas, PatternsTakeTheirBitsFromTheOriginInCopyMode)
{
    fw::Canvas c(QSize(12, 10));
    c.Focus();
    // In copy mode the clear bits of the pattern are painted too, in the back colour. Red sets
    // them apart from the white of untouched pixels.
    c.SetBackColor(fw::RGBColor{0xFFFF, 0, 0});
    c.SetPenPattern(fw::kGreyPattern, QPoint(1, 0));
    c.PaintRect(QRect(2, 1, 8, 7));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            QRgb want = kWhite;
            // The painted area is x = 2 to 9, y = 1 to 7. Moving the origin to x = 1 shifts the
            // checkerboard by one: (2, 1) gives 1 + 1, even, so black, and (3, 1) gives 2 + 1,
            // odd, so red.
            if (x >= 2 && x < 10 && y >= 1 && y < 8)
                want = ((x - 1) + y) % 2 == 0 ? kBlack : 0xFFFF0000u;
            ASSERT_EQ(c.Image().pixel(x, y), want) << x << "," << y;
        }
    c.Release();
}

// The expected result is written backwards, from a destination pixel to its source, so each pixel
// of the store has one answer; none means that it stays white.
struct CopyCase {
    char const* name;
    QRect src;
    QRect dst;
    // The source pixel of destination (x, y), or none.
    std::function<std::optional<Pix>(int x, int y)> source;
};

TEST(Canvas, CopyBitsScalesNearestNeighbourAsComputedByHand)
{
    constexpr int kW = 6;
    constexpr int kH = 4;
    // Red tells the column and green the row, so a wrong pixel shows where it came from: the word
    // at (2, 1) is 0x304007.
    std::vector<uint32_t> words(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            words[std::size_t(y * kW + x)] = uint32_t(0x10 * (x + 1)) << 16 | uint32_t(0x20 * (y + 1)) << 8 | 0x07u;
    // QRect's right() and bottom() are the last pixels inside, hence <=.
    auto in = [](QRect r, int x, int y) { return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom(); };
    std::vector<CopyCase> cases = {
        {"1:1 at an offset", QRect(0, 0, kW, kH), QRect(3, 2, kW, kH),
         [&](int x, int y) -> std::optional<Pix> {
             if (!in(QRect(3, 2, kW, kH), x, y))
                 return std::nullopt;
             return Pix{x - 3, y - 2};
         }},
        {"3:1", QRect(1, 1, 3, 2), QRect(0, 0, 9, 6),
         [&](int x, int y) -> std::optional<Pix> {
             if (!in(QRect(0, 0, 9, 6), x, y))
                 return std::nullopt;
             // Each source pixel becomes a 3 x 3 block, counted from the source's own corner:
             // destination (4, 5) shows source (2, 2).
             return Pix{1 + x / 3, 1 + y / 3};
         }},
        {"1:2", QRect(0, 0, kW, kH), QRect(5, 5, 3, 2),
         [&](int x, int y) -> std::optional<Pix> {
             if (!in(QRect(5, 5, 3, 2), x, y))
                 return std::nullopt;
             // Each 2 x 2 block of the source gives its top left pixel, with no averaging:
             // destination (6, 6) shows source (2, 2).
             return Pix{2 * (x - 5), 2 * (y - 5)};
         }},
        // Half of the source lies left of the words: the destination loses
        // the same share.
        {"source past the words", QRect(-3, 0, 6, 2), QRect(0, 0, 12, 4),
         [&](int x, int y) -> std::optional<Pix> {
             if (!in(QRect(6, 0, 6, 4), x, y))
                 return std::nullopt;
             // The scale stays 2 although only part of the source exists. Destination columns 0 to
             // 5 belong to source columns -3 to -1 and stay white; (9, 3) shows source (1, 1).
             return Pix{(x - 6) / 2, y / 2};
         }},
        {"off the store", QRect(0, 0, kW, kH), QRect(-2, 14, kW * 2, kH * 2),
         [&](int x, int y) -> std::optional<Pix> {
             if (!in(QRect(0, 14, 10, 2), x, y))
                 return std::nullopt;
             // Cutting at the store's edge must not restart the source: the first visible column,
             // x = 0, is two pixels into the destination and shows source column 1. Of the eight
             // rows only 14 and 15 fit.
             return Pix{(x + 2) / 2, (y - 14) / 2};
         }},
    };
    for (auto const& k : cases) {
        fw::Canvas c(QSize(20, 16));
        c.Focus();
        c.CopyBits(words.data(), kW, kH, k.src, k.dst);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                std::optional<Pix> s = k.source(x, y);
                // The words carry no alpha, while the canvas reads back as opaque, so the alpha is
                // added before comparing.
                QRgb want = s ? 0xFF000000u | words[std::size_t(s->second * kW + s->first)] : kWhite;
                ASSERT_EQ(c.Image().pixel(x, y), want) << k.name << " at " << x << "," << y;
            }
        c.Release();
    }
}

TEST(Canvas, IconsPlotWhereOpaqueAndClipHolds)
{
    QImage icon(2, 2, QImage::Format_ARGB32);
    // The alphas 127 and 128 sit on either side of the limit: the first is not plotted at all, the
    // second is plotted in its full colour without blending.
    icon.setPixel(0, 0, qRgba(200, 0, 0, 255));
    icon.setPixel(1, 0, qRgba(0, 200, 0, 127));
    icon.setPixel(0, 1, qRgba(0, 0, 200, 128));
    icon.setPixel(1, 1, qRgba(9, 9, 9, 0));
    fw::Canvas c(QSize(8, 8));
    c.Focus();
    c.ClipRect(QRect(0, 0, 8, 4));
    c.PlotIcon(icon, QRect(1, 1, 4, 4)); // each icon pixel 2 x 2; the last row clipped
    std::set<Pix> marked = Marked(c.Image());
    // The left column alone is opaque enough. Its lower pixel would cover rows 3 and 4, but the
    // clip ends after row 3.
    EXPECT_EQ(marked, (std::set<Pix>{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));
    EXPECT_EQ(c.Image().pixel(2, 2), qRgb(200, 0, 0));
    EXPECT_EQ(c.Image().pixel(1, 3), qRgb(0, 0, 200));
    c.Release();
}

TEST(Canvas, StandardFontMetricsAreFixedNumbers)
{
    // DejaVu Sans (fonts-dejavu-core) at the sizes of the views' traits, at
    // 96 pixels per inch: ascent and descent are the font's 1901 and 483 units
    // of its 2048-unit em, rounded (9 pt = 12 px: 11.14 and 2.83).
    struct M {
        int size;
        int ascent;
        int descent;
        int widthOfSample;
    };
    std::vector<M> table = {{9, 11, 3, 72}, {10, 12, 3, 78}, {12, 15, 4, 96}};
    for (M const& m : table) {
        // No Focus here: setting the traits and measuring text work without it, unlike drawing.
        fw::Canvas c(QSize(4, 4));
        fw::TextTraits t;
        t.fontNumber = fw::kFontByName;
        t.fontName = "DejaVu Sans";
        t.size = int16_t(m.size);
        c.SetTextTraits(t);
        // If the family had not come through from the traits, the numbers below would be measured
        // on some other font, so the test stops here.
        ASSERT_EQ(c.Font().family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(c.Ascent(), m.ascent) << m.size;
        EXPECT_EQ(c.Descent(), m.descent) << m.size;
        EXPECT_EQ(c.StringWidth("Cyan 12.5%"), m.widthOfSample) << m.size;
    }
}

TEST(Canvas, TextSitsOnTheBaselineAndAdvancesThePen)
{
    fw::Canvas c(QSize(80, 30));
    c.Focus();
    c.MoveTo(5, 20);
    c.DrawString("Hx");
    int width = c.StringWidth("Hx");
    EXPECT_EQ(c.PenPosition(), QPoint(5 + width, 20));
    std::set<Pix> ink = Marked(c.Image());
    ASSERT_FALSE(ink.empty());
    // Both start values are beaten by real ink: no row is below 0, and 99 lies under the last row
    // of a store 30 high.
    int bottom = 0;
    int top = 99;
    for (auto [x, y] : ink) {
        bottom = std::max(bottom, y);
        top = std::min(top, y);
        // The ink stays between the old and the new pen position, so text drawn next starts clear
        // of it.
        EXPECT_GE(x, 5);
        EXPECT_LT(x, 5 + width);
    }
    EXPECT_EQ(bottom, 19); // no descender: the ink ends on the row above the baseline
    EXPECT_GE(top, 20 - c.Ascent());
    c.Release();
}

TEST(Canvas, FocusIsBalancedAndDrawingOutsideItIsRefused)
{
    fw::Canvas c(QSize(8, 8));
    // A Release without a Focus before it is an error, not a call without effect.
    EXPECT_THROW(c.Release(), fw::Error);
    EXPECT_THROW(c.PaintRect(QRect(0, 0, 2, 2)), fw::Error);
    c.Focus();
    c.SetPenColor(fw::RGBColor{0xFFFF, 0, 0});
    c.SetPenMode(fw::PenMode::Xor);
    c.Focus(); // nested: the pen stays
    EXPECT_EQ(c.Mode(), fw::PenMode::Xor);
    // This ends only the inner focus. The second Release ends the outer one, and from then on
    // LineTo is refused again.
    c.Release();
    c.Release();
    EXPECT_THROW(c.LineTo(3, 3), fw::Error);
    c.Focus(); // a new outermost focus gives the normal pen
    EXPECT_EQ(c.Mode(), fw::PenMode::Copy);
    // The red set under the earlier focus is gone too: colour, mode and size do not outlive the
    // outermost Release.
    EXPECT_EQ(c.PenColor(), (fw::RGBColor{0, 0, 0}));
    EXPECT_EQ(c.PenSize(), QSize(1, 1));
    c.Release();
}

TEST(Canvas, DrawingChangesTheStoreAtOnceAndReportsOnlyTheTouchedRectangle)
{
    fw::Canvas c(QSize(50, 40));
    std::vector<QRect> touched;
    c.SetTouchedHandler([&](QRect const& r) { touched.push_back(r); });
    c.Focus();
    c.SetOrigin(10, 5); // local (10, 5) is store (0, 0)
    c.SetPenSize(2, 2);
    c.MoveTo(14, 9);
    c.LineTo(20, 12);
    ASSERT_EQ(touched.size(), 1u);
    // In store coordinates the line runs from (4, 4) to (10, 7), and the 2 x 2 pen adds one pixel
    // to the right and below. QRect made from two points includes both, hence (11, 8). The single
    // entry also shows that MoveTo reports nothing.
    EXPECT_EQ(touched[0], QRect(QPoint(4, 4), QPoint(11, 8)));
    // Read before Release: drawing is not put off until the focus ends.
    EXPECT_EQ(c.Image().pixel(4, 4), kBlack);
    c.EraseRect(QRect(0, 0, 200, 200)); // cut to the store
    EXPECT_EQ(touched.back(), QRect(0, 0, 50, 40));
    c.Release();
}

TEST(Canvas, ViewPresentsItsStoreAndFollowsItsFrame)
{
    fw::CanvasView view;
    view.resize(40, 30);
    EXPECT_EQ(view.GetCanvas().Size(), QSize(40, 30));
    // This reference is used again after the second resize, so the view has to keep the same
    // Canvas object and change its store inside it.
    fw::Canvas& c = view.GetCanvas();
    c.Focus();
    c.SetPenColor(fw::RGBColor{0, 0xFFFF, 0});
    c.PaintRect(QRect(3, 4, 5, 6));
    c.Release();
    // The image starts with undefined contents, so the white pixel checked below must have been
    // painted by the view.
    QImage shown(view.size(), QImage::Format_RGB32);
    view.render(&shown);
    EXPECT_EQ(shown.pixel(3, 4), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(8, 4), kWhite);
    view.resize(60, 20); // what fits stays
    EXPECT_EQ(view.GetCanvas().Size(), QSize(60, 20));
    // The last corner of the green rectangle, which covers x = 3 to 7 and y = 4 to 9, lies in both
    // the old and the new size. Column 50 did not exist before and comes up white.
    EXPECT_EQ(c.Image().pixel(7, 9), qRgb(0, 255, 0));
    EXPECT_EQ(c.Image().pixel(50, 5), kWhite);
}

TEST(Canvas, AnimatedCursorStepsOnTheTicks)
{
    ui_test::RecordingCursors cursors;
    // The clock starts at 500 and moves only through Advance, so the 10 ticks for each step can be
    // checked to the tick: nothing at 509, a step at 510 and the next at 520.
    CFakeTicks ticks(500);
    fw::CursorSpec a{fw::CursorSpec::Kind::Color, 130};
    fw::CursorSpec b{fw::CursorSpec::Kind::Color, 131};
    fw::AnimatedCursor busy({a, b}, 10);
    QWidget w;
    busy.Start(&w);
    EXPECT_FALSE(busy.Spin());
    ticks.Advance(9);
    EXPECT_FALSE(busy.Spin());
    ticks.Advance(1);
    EXPECT_TRUE(busy.Spin());
    ticks.Advance(10);
    EXPECT_TRUE(busy.Spin());
    // Start shows the first cursor itself, and the two spins that returned true account for the
    // rest; a spin that comes too early sets no cursor.
    ASSERT_EQ(cursors.Shown().size(), 3u);
    EXPECT_EQ(cursors.Shown()[0].cursor, a);
    EXPECT_EQ(cursors.Shown()[1].cursor, b);
    EXPECT_EQ(cursors.Shown()[2].cursor, a); // cycles
    busy.Stop();
    EXPECT_EQ(cursors.ArrowCount(), 1);
    // Once stopped, Spin does nothing, so a late call cannot put the busy cursor back over the
    // arrow.
    EXPECT_FALSE(busy.Spin());
}

} // namespace
