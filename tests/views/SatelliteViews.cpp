// The magnifier's enlarged copy, the rulers' set-up and pointer handling,
// the corner box's drawing, the position read-out, the curve plots'
// coordinates and redraw area, and the class registration.
#include "views/CornerView.h"
#include "views/CurveViews.h"
#include "views/MagnView.h"
#include "views/NavgView.h"
#include "views/PositionView.h"
#include "views/RulerView.h"
#include "views/SatelliteViews.h"

#include "foundation/Memory.h"
#include "platform/ui/Registry.h"
#include "platform/ui/TextTraits.h"
#include "raster/BitMap.h"
#include "viewmodel/TileFixtures.h"

#include "support/RecordingPageView.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

// QImage::pixel gives 0xAARRGGBB; the mask drops the alpha byte, so results compare directly with
// 0xRRGGBB constants.
uint32_t Rgb(QImage const& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// ---- Event flags ----------------------------------------------------------------------------

TEST(SatelliteCanvas, EitherControlKeyAndEitherShiftKeyCount)
{
    struct SCase {
        uint16_t modifiers;
        bool control, shift;
    } const cases[] = {
        {0, false, false},
        {fw::kControlKey, true, false},
        {fw::kRightControlKey, true, false},
        {fw::kCmdKey, false, false}, // Command alone is not Control
        {fw::kShiftKey, false, true},
        {fw::kRightShiftKey, false, true},
        {fw::kOptionKey | fw::kRightOptionKey | fw::kAlphaLock, false, false},
        {uint16_t(fw::kRightControlKey | fw::kRightShiftKey), true, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.modifiers);
        EXPECT_EQ(CSatelliteCanvas::ControlFlag(c.modifiers), c.control);
        EXPECT_EQ(CSatelliteCanvas::ShiftFlag(c.modifiers), c.shift);
    }
}

// ---- Magnifier ---------------------------------------------------------------------------

// The Part's placement written out: the whole-pixel scale, the pixel size,
// the centring offset, the destination.
QRect ExpectedMagnified(int w, int h, int bw, int bh, int n)
{
    // Whole-number divisions: frame pixels per bitmap pixel, rounded down, times n. A frame 100
    // wide with 20 pixels gives sx = 5. The bitmap must not be empty or larger than the frame, or
    // the remainders below would divide by zero.
    int const sx = n * (w / bw), sy = n * (h / bh);
    int ox = ((w - sx) / 2) % sx;
    // A remainder other than zero goes down by one pixel size, so the offset is above -sx and at
    // most 0. With w 100 and sx 5, (95 / 2) mod 5 is 2 and ox becomes -3.
    if (ox != 0)
        ox = ox - sx;
    int oy = ((h - sy) / 2) % sy;
    if (oy != 0)
        oy = oy - sy;
    // Subtracting a negative offset moves the copy right: -3 puts its left edge at 3. A QRect made
    // of two points includes the second, hence the -1. The size stays w * n by h * n, so the copy
    // can run past the frame.
    return QRect(QPoint(-ox, -oy), QPoint(w * n - ox - 1, h * n - oy - 1));
}

TEST(MagnView, TheEnlargedCopyIsPlacedAsTheFrameAndBitmapSay)
{
    struct SCase {
        char const* what;
        int w, h, bw, bh, n;
        QRect destination; // left, top, width, height
    } const cases[] = {
        {"fills exactly", 100, 100, 25, 25, 1, QRect(0, 0, 100, 100)},
        {"shifted by 3", 100, 100, 20, 20, 1, QRect(3, 3, 100, 100)},
        // 150 high: ky = 7, (143 / 2) mod 7 = 1, so oy = -6.
        {"taller than wide", 100, 150, 20, 20, 1, QRect(3, 6, 100, 150)},
        // 99 wide, 33 pixels, factor 2: sx = 6, (93 / 2) mod 6 = 4, ox = -2.
        {"enlarged twice", 99, 99, 33, 33, 2, QRect(2, 2, 198, 198)},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CMagnView::MagnifiedRect(c.w, c.h, c.bw, c.bh, c.n), c.destination);
        EXPECT_EQ(ExpectedMagnified(c.w, c.h, c.bw, c.bh, c.n), c.destination);
    }
    // No whole-pixel scale (the bitmap is wider than the frame): no shift,
    // and no division by a zero pixel size.
    EXPECT_EQ(CMagnView::MagnifiedRect(10, 10, 20, 20, 1), QRect(0, 0, 10, 10));
    // A bitmap without width must give an empty rectangle. The helper above is not asked here, as
    // it would divide by zero.
    EXPECT_TRUE(CMagnView::MagnifiedRect(10, 10, 0, 20, 1).isEmpty());
}

TEST(MagnView, BitmapPixelsLandOnTheirSquares)
{
    struct SCase {
        int w, h, bw;
    } const cases[] = {{100, 100, 25}, {100, 100, 20}, {100, 150, 20}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", bitmap " << c.bw);
        CMagnView view;
        view.resize(c.w, c.h);
        CBitMap bitmap;
        ASSERT_TRUE(bitmap.Allocate(c.bw, c.bw, 4));
        // A pixel's colour is its own position, x in red and y in green: pixel (3, 2) is 0x030240.
        // The bitmaps are at most 25 wide, so both fit a byte, and the fixed blue keeps them apart
        // from white.
        for (int y = 0; y < c.bw; ++y)
            for (int x = 0; x < c.bw; ++x)
                bitmap.Words()[y * c.bw + x] = uint32_t(x << 16 | y << 8 | 0x40);
        // Drawing goes between the two focus calls, and the erase comes first so that the copy
        // lands on a cleared frame.
        view.UIFocusDraw(true);
        view.UIEraseMagn();
        view.UIDrawMagn(bitmap, 1, nullptr);
        view.UIFocusDraw(false);
        QImage const& store = view.GetCanvas().Image();
        QRect const d = ExpectedMagnified(c.w, c.h, c.bw, c.bw, 1);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint32_t expected = kWhite;
                if (d.contains(x, y)) {
                    // Works back from a frame pixel to the bitmap pixel covering it. With left 3,
                    // width 100 and 20 pixels, x 48 gives 45 * 20 / 100 = 9, x 52 still rounds
                    // down to 9, and x 53 gives 10.
                    int const bx = (x - d.left()) * c.bw / d.width();
                    int const by = (y - d.top()) * c.bw / d.height();
                    expected = bitmap.Words()[by * c.bw + bx];
                }
                ASSERT_EQ(Rgb(store, x, y), expected) << x << ", " << y;
            }
    }
    // The Part's example: 100 wide, 20 pixels: pixel 9 covers 48 to 52.
    CMagnView view;
    view.resize(100, 100);
    CBitMap bitmap;
    ASSERT_TRUE(bitmap.Allocate(20, 20, 4));
    for (int i = 0; i < 400; ++i)
        bitmap.Words()[i] = uint32_t(i % 20 == 9 ? 0xFF0000 : 0x00FF00);
    view.UIFocusDraw(true);
    view.UIDrawMagn(bitmap, 1, nullptr);
    view.UIFocusDraw(false);
    std::vector<int> red;
    for (int x = 0; x < 100; ++x)
        if (Rgb(view.GetCanvas().Image(), x, 50) == 0xFF0000)
            red.push_back(x);
    EXPECT_EQ(red, (std::vector<int>{48, 49, 50, 51, 52}));
    EXPECT_EQ(Rgb(view.GetCanvas().Image(), 2, 50), kWhite) << "the first 3 columns stay";
}

TEST(MagnView, PenWidthAndColoursOfTheMarks)
{
    CMagnView view;
    view.resize(40, 40);
    view.UIFocusDraw(true);
    view.UIPenWidth(3);
    view.UIPenBlue();
    view.UIMoveTo(5, 10);
    view.UILineTo(20, 10);
    view.UIFocusDraw(false);
    // This reference is read again after the second line is drawn, so it has to be the canvas's
    // own image and not a copy.
    QImage const& store = view.GetCanvas().Image();
    // The pen hangs down from the line's coordinate and is not centred on it: width 3 at y 10
    // marks rows 10 to 12 and leaves 9 and 13 white.
    for (int y : {10, 11, 12})
        EXPECT_EQ(Rgb(store, 12, y), 0x0000FFu) << y;
    EXPECT_EQ(Rgb(store, 12, 13), kWhite);
    EXPECT_EQ(Rgb(store, 12, 9), kWhite);
    // A focus later starts with the normal pen: one pixel, black.
    view.UIFocusDraw(true);
    view.UIMoveTo(5, 30);
    view.UILineTo(20, 30);
    view.UIFocusDraw(false);
    EXPECT_EQ(Rgb(store, 12, 30), kBlack);
    EXPECT_EQ(Rgb(store, 12, 31), kWhite);
}

// ---- Rulers ---------------------------------------------------------------------------------

TEST(RulerView, TheFramesShapeDecidesTheOrientation)
{
    CRulerView tall(fw::MakePaneInfo(5), nullptr, QSize(16, 300));
    CRulerView wide(fw::MakePaneInfo(6), nullptr, QSize(300, 16));
    EXPECT_TRUE(tall.Vertical());
    EXPECT_FALSE(wide.Vertical());
    // Built as a layout builds it: placed after construction, set up once complete.
    CRulerView fromLayout(fw::MakePaneInfo(7));
    // The size is set before FinishCreateSelf because the orientation follows from the frame's
    // shape, and this constructor gets no size.
    fromLayout.resize(16, 200);
    fromLayout.FinishCreateSelf();
    EXPECT_TRUE(fromLayout.Vertical());
}

// A horizontal ruler attached to a page view core, in its own window.
struct SRuler {
    CFakeTicks clock{1000};
    qvtest::STileView tile{400, 300};
    qvtest::CRecordingPageView page{200, 150, 400, 300};
    fw::View window;
    CRulerView* ruler;
    SRuler()
    {
        window.resize(320, 60);
        ruler = new CRulerView(fw::MakePaneInfo(3), &window, QSize(300, 16));
        ruler->move(10, 10);
        tile.Open();
        ruler->Attach(&tile.roam, &page);
    }
    // The destructor's body runs before the members are destroyed, so the ruler is detached while
    // the roam manager and the page still exist.
    ~SRuler() { ruler->Detach(); }
    // A press, a move 20 pixels down (out of a horizontal ruler into the
    // page) and the release.
    void DragIntoPage()
    {
        // y 8 is halfway down the 16 pixel high ruler, y 28 is below it. The button is still down
        // on return: the callers check the state during the drag and then release it themselves.
        ui_test::Press(ruler, QPoint(50, 8));
        ui_test::MoveHeld(ruler, QPoint(50, 28));
    }
};

fw::CursorSpec Theme(int kind)
{
    return fw::CursorSpec{fw::CursorSpec::Kind::Theme, kind};
}

TEST(RulerView, AnActiveRulerTurnsADragIntoThePageIntoAGuide)
{
    ui_test::RecordingCursors cursors;
    SRuler r;
    ASSERT_TRUE(ui_test::ShowAndActivate(&r.window));
    r.ruler->AdjustMouseSelf(r.ruler->LocalToPort(QPoint(50, 8)), 0);
    ASSERT_FALSE(cursors.Shown().empty());
    EXPECT_EQ(cursors.Shown().back().cursor, Theme(fw::kThemeOpenHandCursor));
    r.DragIntoPage();
    EXPECT_TRUE(r.ruler->GuideDragStarted());
    r.ruler->AdjustMouseSelf(r.ruler->LocalToPort(QPoint(50, 8)), 0);
    EXPECT_EQ(cursors.Shown().back().cursor, Theme(fw::kThemeClosedHandCursor)) << "while pressed";
    ui_test::Release(r.ruler, QPoint(50, 28));
}

TEST(RulerView, AnInactiveRulerIgnoresMoves)
{
    SRuler r;
    r.window.show();
    // Activating a second window takes the active state from the ruler's window, which stays
    // shown. The ASSERT confirms this before the drag starts.
    fw::View front;
    front.resize(50, 50);
    ASSERT_TRUE(ui_test::ShowAndActivate(&front));
    ASSERT_FALSE(r.ruler->UIActive());
    r.DragIntoPage();
    // ButtonDown tells apart two cases that would otherwise look alike: a move that was ignored,
    // and a press that did not arrive at all.
    EXPECT_TRUE(r.ruler->ButtonDown()) << "the press reached the core";
    EXPECT_FALSE(r.ruler->GuideDragStarted());
    ui_test::Release(r.ruler, QPoint(50, 28));
}

TEST(RulerView, TextIsMeasuredInTheRulersStyle)
{
    fw::TextTraits big;
    big.size = 23;
    // Registered before the ruler is made, and forgotten at the end so that later tests do not
    // measure in this style. The checks between are EXPECTs, which carry on after a failure, so
    // the clean-up is still reached.
    fw::RegisterTextTraits(CRulerView::kTextTraitsID, big);
    CRulerView ruler(fw::MakePaneInfo(3), nullptr, QSize(300, 16));
    ruler.UIFocusDraw(true);
    QFont font = fw::FontOfTextTraits(big);
    font.setStyleStrategy(QFont::NoAntialias);
    QFontMetrics const fm(font);
    EXPECT_EQ(ruler.UIStringWidth("1234"), fm.horizontalAdvance("1234"));
    EXPECT_EQ(ruler.UIFontAscent(), fm.ascent());
    EXPECT_EQ(ruler.UIFontDescent(), fm.descent());
    ruler.UIFocusDraw(false);
    fw::ForgetTextTraits(CRulerView::kTextTraitsID);
}

// A vertical ruler is 16 pixels wide: every label it draws stands inside
// it, a label wider than the ruler with its characters one above the other.
TEST(RulerView, AVerticalRulersLabelsStandWithinItsWidth)
{
    for (char const* label : {"1", "12", "2.8", "0.25", "10.5"}) {
        SCOPED_TRACE(label);
        CRulerView ruler(fw::MakePaneInfo(5), nullptr, QSize(16, 200));
        ruler.UISetImageSize(16, 200);
        ruler.UIFocusDraw(true);
        SRect area{0, 0, 16, 200};
        ruler.UIEraseRuler(area);
        // For a label too wide for the ruler this has to be the width of the stacked characters,
        // not of the text on one line; the limit of 14 below depends on it.
        int const w = ruler.UIStringWidth(label);
        int const ascent = ruler.UIFontAscent();
        // The core's placement: centred across the ruler, below the tick.
        ruler.UIMoveTo((16 - w) / 2, 40 + ascent);
        ruler.UIDrawString(label);
        ruler.UIFocusDraw(false);
        QImage const image = ruler.GetCanvas().Image();
        // A null rectangle joined with another gives the other, so ink grows into the box around
        // the marked pixels and stays empty if nothing was drawn.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Rgb(image, x, y) != kWhite)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), 1) << "cut at the left edge";
        EXPECT_LE(ink.right(), 14) << "cut at the right edge";
        EXPECT_LE(w, 14);
        // Each character shows: a label of n characters wider than the
        // ruler takes n rows of text.
        int const n = int(std::string(label).size());
        // Qt's one-line width tells which labels had to be stacked, as UIStringWidth gives the
        // stacked width for those. For "0.25" the ink must then be taller than 3 ascents.
        if (QFontMetrics(ruler.GetCanvas().Font()).horizontalAdvance(QString::fromLatin1(label)) > 14) {
            EXPECT_GT(ink.height(), (n - 1) * ascent) << "the characters do not stand one above the other";
        }
    }
}

TEST(RulerView, ScrollingIsPinnedToTheImage)
{
    CRulerView ruler(fw::MakePaneInfo(3), nullptr, QSize(300, 16));
    ruler.UISetImageSize(1000, 16);
    // A 300 wide frame over a 1000 wide image can be offset by 0 to 700. The image is as high as
    // the ruler, so there is no room to move down and the 5 becomes 0. The frame's right side is
    // exclusive: 400 + 300 = 700.
    ruler.UIScrollImageTo(400, 5, false);
    int l, t, r, b;
    ruler.UIGetFrameRect(l, t, r, b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{400, 0, 700, 16}));
    ruler.UIScrollImageTo(900, 0, false);
    ruler.UIGetFrameRect(l, t, r, b);
    EXPECT_EQ(l, 700) << "the frame stays within the image";
    ruler.UIScrollImageTo(-20, 0, false);
    ruler.UIGetFrameRect(l, t, r, b);
    EXPECT_EQ(l, 0);
}

// ---- Corner box ----------------------------------------------------------------------------------

// Pixels that are not white, apart from the right column and the bottom row.
QRect InkInside(QImage const& image)
{
    // The loops stop before the last column and row, where the corner box draws its edges; those
    // would stretch the ink rectangle.
    QRect ink;
    for (int y = 0; y < image.height() - 1; ++y)
        for (int x = 0; x < image.width() - 1; ++x)
            if (Rgb(image, x, y) != kWhite)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(CornerView, TwoEdgesAndACentredText)
{
    CCornerView corner;
    corner.resize(40, 24);
    QImage const& store = corner.GetCanvas().Image();
    corner.SetText("cm");
    corner.DrawPending();
    // The right and bottom edges, black.
    for (int y = 0; y < 24; ++y)
        ASSERT_EQ(Rgb(corner.GetCanvas().Image(), 39, y), kBlack) << y;
    for (int x = 0; x < 40; ++x)
        ASSERT_EQ(Rgb(corner.GetCanvas().Image(), x, 23), kBlack) << x;
    // The text: left end at (left + right - width) / 2, baseline at
    // (top + bottom + ascent) / 2, measured with the style's font.
    fw::TextTraits traits;
    fw::LoadTextTraits(CCornerView::kTextTraitsID, &traits);
    QFont font = fw::FontOfTextTraits(traits);
    font.setStyleStrategy(QFont::NoAntialias);
    QFontMetrics const fm(font);
    // The zeros are the frame's left and top. A text 12 pixels wide would start at (40 - 12) / 2 =
    // 14; an ascent of 10 would put the baseline at (24 + 10) / 2 = 17.
    int const left = (0 + 40 - fm.horizontalAdvance("cm")) / 2;
    int const baseline = (0 + 24 + fm.ascent()) / 2;
    QRect const ink = InkInside(corner.GetCanvas().Image());
    ASSERT_FALSE(ink.isEmpty());
    // The ink is held within the text's box and not to exact pixels, as a letter can start a
    // little inside its advance. The two checks on the bottom pin the baseline to within 2 pixels.
    EXPECT_GE(ink.left(), left);
    EXPECT_LE(ink.right(), left + fm.horizontalAdvance("cm"));
    EXPECT_GE(ink.top(), baseline - fm.ascent());
    EXPECT_LE(ink.bottom(), baseline) << "no descenders in \"cm\"";
    EXPECT_GE(ink.bottom(), baseline - 2);

    corner.SetText("");
    EXPECT_FALSE(corner.HasText());
    corner.DrawPending();
    EXPECT_TRUE(InkInside(corner.GetCanvas().Image()).isEmpty()) << "only the two edges are left";
    EXPECT_EQ(Rgb(store, 39, 0), kBlack);
}

TEST(CornerView, AClickPlacesTheZeroPointAndTheCursorFollows)
{
    ui_test::RecordingCursors cursors;
    CFakeTicks clock{1000};
    qvtest::STileView tile{400, 300};
    qvtest::CRecordingPageView page{200, 150, 400, 300};
    tile.Open();
    fw::View window;
    window.resize(60, 60);
    auto* corner = new CCornerView(fw::MakePaneInfo(2), &window);
    corner->setGeometry(0, 0, 16, 16);
    corner->Attach(&tile.roam, &page);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    corner->AdjustMouseSelf(corner->LocalToPort(QPoint(5, 5)), 0);
    ASSERT_FALSE(cursors.Shown().empty());
    EXPECT_EQ(cursors.Shown().back().cursor, Theme(fw::kThemeCopyArrowCursor));
    // One press and release leaves the corner in origin mode. The next adjustment at the very same
    // point then shows the cross, so the cursor depends on the mode and not on the place.
    ui_test::Click(corner, QPoint(5, 5));
    EXPECT_TRUE(corner->OriginMode()) << "the press and the single release reached the core";
    corner->AdjustMouseSelf(corner->LocalToPort(QPoint(5, 5)), 0);
    EXPECT_EQ(cursors.Shown().back().cursor, Theme(fw::kThemeCrossCursor));
    corner->Detach();
}

// ---- Position read-out --------------------------------------------------------------------------

TEST(PositionView, TheCoreWritesThePositionWhileActive)
{
    fw::View window;
    window.resize(200, 40);
    auto* position = new CPositionView(fw::MakePaneInfo(4), "start", 0, &window);
    position->setGeometry(0, 0, 200, 20);
    EXPECT_EQ(position->GetText(), "start");
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    position->SetUnits(2); // pixels
    position->ShowPosition(12, 345);
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves open
    // what follows the bracket.
    EXPECT_EQ(position->GetText().rfind("[ 12; 345 ]", 0), 0u) << position->GetText();

    fw::View front;
    front.resize(50, 50);
    ASSERT_TRUE(ui_test::ShowAndActivate(&front));
    position->ShowPosition(1, 2);
    EXPECT_EQ(position->GetText().rfind("[ 12; 345 ]", 0), 0u) << "an inactive read-out stays";
}

// ---- Curve plots ------------------------------------------------------------------------------------

// A tone plot that records the rectangles its core erases.
class CRecordingCurveView : public CCurveView {
public:
    using CCurveView::CCurveView;
    std::vector<QRect> erased;
    void UIEraseRect(int left, int top, int right, int bottom) override
    {
        // Right and bottom come in exclusive, while a QRect made of two points includes both,
        // hence the -1. The call then goes on to the real erase, so the plot is still drawn.
        erased.push_back(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        CCurveView::UIEraseRect(left, top, right, bottom);
    }
};

TEST(CurveViews, EraseTakesFrameCoordinatesAndLinesImageCoordinates)
{
    CGainView view;
    view.resize(60, 40);
    view.ScrollImageTo(10, 20, false);
    fw::Canvas& canvas = view.GetCanvas();
    // The green is painted on the canvas directly, so it covers the frame whatever the scroll
    // position. It also stays set as the background colour, and UIEraseRect must give white all
    // the same. The 16-bit 0x8000 reads back as 0x80.
    canvas.Focus();
    canvas.SetBackColor(fw::RGBColor{0, 0x8000, 0});
    canvas.EraseRect(QRect(0, 0, 60, 40)); // a green background
    canvas.Release();

    view.UIFocusDraw(true);
    // Right and bottom are exclusive: columns 0 to 4 and rows 0 to 3 are cleared, and (5, 3) and
    // (4, 4) stay green.
    view.UIEraseRect(0, 0, 5, 4);
    view.UIPenRed();
    view.UIMoveTo(10, 20);
    // Lines include their end point and are shifted by the scroll position: image x 10 to 14
    // becomes columns 0 to 4 of row 0. The blue line at image (30, 30) to (30, 32) lands in column
    // 20, rows 10 to 12.
    view.UILineTo(14, 20);
    view.UIPenBlue();
    view.UIMoveTo(30, 30);
    view.UILineTo(30, 32);
    view.UIFocusDraw(false);

    QImage const& store = view.GetCanvas().Image();
    EXPECT_EQ(Rgb(store, 4, 3), kWhite) << "erased at the frame's own (4, 3), white whatever the background";
    EXPECT_EQ(Rgb(store, 5, 3), 0x008000u);
    EXPECT_EQ(Rgb(store, 4, 4), 0x008000u);
    // Image (10, 20) is the frame's top-left.
    for (int x = 0; x <= 4; ++x)
        EXPECT_EQ(Rgb(store, x, 0), 0xFF0000u) << x;
    EXPECT_EQ(Rgb(store, 5, 0), 0x008000u);
    for (int y = 10; y <= 12; ++y)
        EXPECT_EQ(Rgb(store, 20, y), 0x0000FFu) << y;
}

TEST(CurveViews, AnUpdateOfHalfTheViewIsDrawnAlone)
{
    fw::View window;
    window.resize(260, 240);
    auto* view = new CRecordingCurveView(fw::MakePaneInfo(81), &window);
    view->setGeometry(10, 10, 240, 220);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    QApplication::processEvents();
    view->DrawPending();
    ASSERT_FALSE(view->erased.empty());
    EXPECT_EQ(view->erased.back(), QRect(0, 0, 240, 220)) << "the first drawing covers the view";

    view->erased.clear();
    view->update(); // Qt's own repaint: the store is whole, nothing is drawn again
    QApplication::processEvents();
    EXPECT_TRUE(view->erased.empty());

    // Drawing the right half directly must cause one erase of just that half: the area reaches the
    // core without being widened to the view.
    view->DrawSelf(QRect(120, 0, 120, 220));
    ASSERT_EQ(view->erased.size(), 1u);
    EXPECT_EQ(view->erased[0], QRect(120, 0, 120, 220));

    // A refresh request is drawn at the next paint, whole.
    view->erased.clear();
    CToneCurveData const curve;
    view->SetCurve(&curve);
    EXPECT_TRUE(view->UpdatePending());
    // SetCurve leaves the drawing to the next paint, so the event loop has to run; the wait ends
    // once nothing is pending, or after 2 seconds. A single erase shows the plot was drawn once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->UpdatePending(); }, 2000));
    ASSERT_EQ(view->erased.size(), 1u);
    EXPECT_EQ(view->erased[0], QRect(0, 0, 240, 220));
}

TEST(CurveViews, TheThreePlotsDrawTheirCores)
{
    CCurveView tone;
    CSpectralView spectral;
    // Neither view is shown, so DrawPending draws them without a paint event. The pixel at column
    // 0, row 100 lies on the axis the core draws.
    for (CSatelliteCanvas* v : std::vector<CSatelliteCanvas*>{&tone, &spectral}) {
        v->resize(220, 220);
        v->DrawPending();
        EXPECT_EQ(Rgb(v->GetCanvas().Image(), 0, 100), kBlack) << "the left axis";
    }
}

// ---- Registration --------------------------------------------------------------------------------

TEST(SatelliteViews, EveryClassIDBuildsItsClass)
{
    RegisterSatelliteViewClasses();
    fw::View parent;
    struct SCase {
        char const* id;
        std::function<bool(QWidget*)> is;
    } const cases[] = {
        {"NAVG", [](QWidget* w) { return dynamic_cast<CNavgView*>(w) != nullptr; }},
        {"MAGN", [](QWidget* w) { return dynamic_cast<CMagnView*>(w) != nullptr; }},
        {"RULE", [](QWidget* w) { return dynamic_cast<CRulerView*>(w) != nullptr; }},
        {"CORN", [](QWidget* w) { return dynamic_cast<CCornerView*>(w) != nullptr; }},
        {"POSN", [](QWidget* w) { return dynamic_cast<CPositionView*>(w) != nullptr; }},
        {"TONE", [](QWidget* w) { return dynamic_cast<CCurveView*>(w) != nullptr; }},
        {"GAIN", [](QWidget* w) { return dynamic_cast<CGainView*>(w) != nullptr; }},
        {"SPEC", [](QWidget* w) { return dynamic_cast<CSpectralView*>(w) != nullptr; }},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.id);
        // The table holds pointers to the IDs, so the four characters are copied into an array
        // with a closing zero for FourCharCode.
        char id[5] = {c.id[0], c.id[1], c.id[2], c.id[3], 0};
        fw::ClassIDT const classID = fw::FourCharCode(id);
        QWidget* w = fw::CreatePane(fw::MakePaneInfo(81, classID), &parent);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(c.is(w));
        EXPECT_EQ(fw::PaneOf(w)->GetClassID(), classID);
    }
}

} // namespace
