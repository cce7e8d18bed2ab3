// The page view: events mapped to image coordinates and handed to the core,
// the drawing callbacks on its canvas, the outline animation and the busy
// cursor on the fake clock, the cursor table, the commands it sends and
// printing by panels.
#include "views/RoamView.h"

#include "foundation/Memory.h"
#include "platform/ui/Keys.h"
#include "platform/ui/PrintSystem.h"
#include "raster/BitMap.h"
#include "uisupport/ServiceFakes.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Joins the name and the numbers with single spaces, so that a whole call compares as one string.
// Flags passed as bool widen to 0 or 1: Call("MouseDown", {310, 210, true, false}) gives
// "MouseDown 310 210 1 0".
std::string Call(char const* name, std::initializer_list<int> values)
{
    std::string s = name;
    for (int v : values)
        s += " " + std::to_string(v);
    return s;
}

// The view with every call it hands the core recorded in place of the
// core's own handling (a detached core would do nothing visible with them).
class WatchedView : public CRoamView {
public:
    using CRoamView::CRoamView;
    // One entry for each recorded call, in the order they came. Showing a window or updating the
    // view adds entries too, so a test clears the list just before the step it checks.
    std::vector<std::string> calls;
    // Idle steps and polls are only counted. Kept out of calls, they cannot disturb the tests that
    // compare the whole list.
    int idles = 0, polls = 0;
    // Whether the view answered the core as active at each press and release.
    std::vector<bool> activeAtPress;
    // The answers the view gives to PrintingDuplex and Exposed. The second is combined with the
    // base class's own answer, so it can make an exposed view count as covered but not the
    // reverse.
    bool duplex = false, exposed = true;
    // Draw paints each image pixel with PixelAt instead of calling the core.
    bool paintPositions = false;

    // Encodes a position as a colour: the low byte of x in red, that of y in green, and a fixed
    // blue. Point (300, 200) gives 0x2CC85A. The pattern repeats every 256 pixels each way, and
    // because of the blue it is never black or white.
    static uint32_t PixelAt(int x, int y) { return uint32_t((x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x5A); }

    // Counts the calls that begin with the prefix: "MouseMoved" matches every move, while
    // "MouseMoved 325 240" asks for one position. A prefix that ends in a number also matches a
    // longer number there.
    int Count(std::string const& prefix) const
    {
        int n = 0;
        for (std::string const& c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }

protected:
    void CoreMouseDown(int x, int y, bool c, bool s) override
    {
        // The answer of UIActive is taken inside the callback, as it can be different again by the
        // time the test looks.
        calls.push_back(Call("MouseDown", {x, y, c, s}));
        activeAtPress.push_back(UIActive());
    }
    void CoreMouseMoved(int x, int y, bool c, bool s) override { calls.push_back(Call("MouseMoved", {x, y, c, s})); }
    void CoreMouseUp(int x, int y, bool c, bool s, int n) override
    {
        calls.push_back(Call("MouseUp", {x, y, c, s, n}));
        activeAtPress.push_back(UIActive());
    }
    void CoreAdjustCursor(int x, int y, bool c, bool s) override
    {
        calls.push_back(Call("AdjustCursor", {x, y, c, s}));
    }
    void CoreClearFeedback(bool keep) override { calls.push_back(Call("ClearFeedback", {keep})); }
    void CoreHandleDelete() override { calls.push_back("HandleDelete"); }
    void CoreIdle() override { ++idles; }
    bool CorePollAutoScreen() override
    {
        ++polls;
        return false;
    }
    // The rectangle is in image coordinates with right and bottom outside it, so "Draw 305 207 306
    // 208" is a single pixel. When painting, the bitmap has exactly this size and its origin at
    // the left top corner, so each pixel lands on the position it encodes.
    void CoreDraw(int l, int t, int r, int b) override
    {
        calls.push_back(Call("Draw", {l, t, r, b}));
        if (!paintPositions)
            return;
        CBitMap bitmap;
        // A fatal assertion leaves only this callback, not the test that caused the drawing.
        ASSERT_TRUE(bitmap.Allocate(r - l, b - t, 4));
        bitmap.SetOrigin(l, t);
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                bitmap.Words()[size_t(y - t) * size_t(r - l) + size_t(x - l)] = PixelAt(x, y);
        // The bitmap is drawn between taking and giving back the drawing focus, as in the tests
        // that draw directly.
        UIFocusDraw(true);
        UIDrawRoam(bitmap, 1);
        UIFocusDraw(false);
    }
    bool PrintingDuplex() override { return duplex; }
    bool Exposed() const override { return exposed && CRoamView::Exposed(); }
};

// Sets up a 400 x 300 view on a 2000 x 1500 image scrolled to (300, 200). Unless a test scrolls or
// sets another image, a frame-local point becomes an image point by adding (300, 200), which is
// where most expected numbers come from.
class RoamViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<fw::Window>(fw::PaneInfo{}, &super);
        window->resize(420, 320);
        // The window is passed both as the parent and as the super commander. What the view does
        // not handle therefore goes up through the window to super.
        view = new WatchedView(fw::PaneInfo{}, window.get(), window.get());
        view->setGeometry(10, 10, 400, 300);
        view->UISetImage(2000, 1500, 300, 200);
        fw::Commander::SetTopCommander(&top);
    }
    // The window goes, and the view with it, while the commanders it refers to are still there.
    void TearDown() override { window.reset(); }

    // The view's store pixel at a frame-local point.
    uint32_t Local(int x, int y) const { return view->GetCanvas().Image().pixel(x, y) & 0xFFFFFFu; }
    // Its pixel at an image point.
    uint32_t At(int x, int y) const
    {
        // An image point has to lie in the frame to be read: at the starting scroll that is 300 to
        // 699 across and 200 to 499 down.
        QPoint s = view->GetScrollPosition();
        return Local(x - s.x(), y - s.y());
    }

    ui_test::RecordingCommander top{"top"};
    std::vector<std::string> log;
    // Writes its keys into log, so log has to be declared before it.
    ui_test::RecordingCommander super{"super", nullptr, &log};
    std::unique_ptr<fw::Window> window;
    WatchedView* view = nullptr;
};

// ---- Event mapping ------------------------------------------------------------------------------

TEST_F(RoamViewTest, APressIsMappedToImageCoordinatesWithEitherControlKey)
{
    // Fatal, because the coordinates expected below mean nothing at another scroll position.
    ASSERT_EQ(view->GetScrollPosition(), QPoint(300, 200));
    fw::MouseDown md;
    md.local = QPoint(10, 10);
    md.modifiers = fw::kRightControlKey;
    view->ClickSelf(md);
    md.modifiers = fw::kRightShiftKey;
    view->ClickSelf(md);
    // Below the 300 pixel high frame on purpose: the point is converted without being clamped, 200
    // + 399 = 599.
    md.local = QPoint(0, 399);
    md.modifiers = fw::kControlKey | fw::kShiftKey;
    view->ClickSelf(md);
    md.modifiers = fw::kCmdKey | fw::kOptionKey; // neither flag
    view->ClickSelf(md);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"MouseDown 310 210 1 0", "MouseDown 310 210 0 1",
                                                     "MouseDown 300 599 1 1", "MouseDown 300 599 0 0"}));
}

TEST_F(RoamViewTest, QtEventsArriveWithTheirModifiersAndTheReleaseCarriesTheClickCount)
{
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    // Drops whatever was recorded while the window was being shown, so that the press is the first
    // entry.
    view->calls.clear();
    ui_test::Press(view, QPoint(20, 30), Qt::ControlModifier);
    ui_test::MoveHeld(view, QPoint(25, 40));
    ui_test::Release(view, QPoint(25, 40), Qt::ShiftModifier);
    // Guards front() and back(), which must not be called on an empty list.
    ASSERT_GE(view->calls.size(), 3u);
    EXPECT_EQ(view->calls.front(), "MouseDown 320 230 1 0");
    EXPECT_EQ(view->Count("MouseMoved 325 240"), 1);
    // The flags are those of the release itself: shift is down now, and the control key of the
    // press is gone. The last number is the click count.
    EXPECT_EQ(view->calls.back(), "MouseUp 325 240 0 1 1");

    view->calls.clear();
    ui_test::DoubleClick(view, QPoint(50, 60));
    ui_test::Release(view, QPoint(450, -8)); // right of and above the view
    // 300 + 450 = 750 and 200 - 8 = 192. The release has no count of its own to give, so the 2
    // shows that the count of the double click was kept.
    EXPECT_EQ(view->calls.back(), "MouseUp 750 192 0 0 2");
}

TEST_F(RoamViewTest, AReleaseOutsideTheViewIsConvertedAndKeepsItsClickCount)
{
    fw::MouseDown md;
    md.local = QPoint(5, 5);
    md.clickCount = 3;
    // The press is handed over directly with a count of 3, while the release below comes as a Qt
    // event. The count can reach the core only if the view remembers it from the press.
    view->ClickSelf(md);
    // The press's release comes wherever the pointer went: left of and below the view.
    ui_test::Release(view, QPoint(-40, 350));
    EXPECT_EQ(view->calls.back(), "MouseUp 260 550 0 0 3");
}

TEST_F(RoamViewTest, LeavingClearsTheFeedbackKeepingTheActionAndDeactivationEndsIt)
{
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    // The three points are the local, the window and the global position. The view sits at (10,
    // 10) in its window, hence 5 and 15.
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(view->IsTarget()) << "an active view takes the keyboard as the pointer enters";
    view->calls.clear();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    // The argument tells the two cases apart: 1 keeps the action when the pointer merely leaves, 0
    // ends it when the window is deactivated.
    EXPECT_EQ(view->calls, std::vector<std::string>{"ClearFeedback 1"});
    EXPECT_TRUE(top.IsTarget()) << "and hands it back to the top commander as it leaves";

    view->calls.clear();
    fw::Window other;
    other.resize(100, 100);
    ASSERT_TRUE(ui_test::ShowAndActivate(&other));
    EXPECT_EQ(view->calls, std::vector<std::string>{"ClearFeedback 0"});
}

TEST_F(RoamViewTest, APaletteTakingTheKeyboardLeavesTheActionAndAnotherWindowAfterItEndsIt)
{
    // Choosing a measuring tool brings its palette forward with the
    // keyboard; the window system may tell so only after the operator's drag
    // on the page, whose rectangle and measurement must stand.
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    // The window flags make this a palette: Qt::Tool is what sets it apart from the plain window
    // shown later in the test.
    fw::Window palette;
    palette.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    palette.resize(100, 100);
    view->calls.clear();
    ASSERT_TRUE(ui_test::ShowAndActivate(&palette));
    // Lets a late activation notice arrive before the count is taken; otherwise a wrong
    // ClearFeedback could come after the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->Count("ClearFeedback"), 0) << "a palette in front is no deactivation";
    // A window of another kind in front of the palette: the page's window
    // is no longer the one worked in.
    fw::Window other;
    other.resize(100, 100);
    ASSERT_TRUE(ui_test::ShowAndActivate(&other));
    QCoreApplication::processEvents();
    // Exactly one call. The page's window lost the activation to the palette earlier, yet the
    // action ends only now.
    EXPECT_EQ(view->calls, std::vector<std::string>{"ClearFeedback 0"});
}

TEST_F(RoamViewTest, MovesReachTheCoreOnlyWhileTheWindowIsActive)
{
    // MouseWithin takes port coordinates, so the local point is converted first. The view has to
    // turn it back before adding the scroll: 7 + 300 and 8 + 200.
    view->MouseWithin(view->LocalToPort(QPoint(7, 8)), fw::kShiftKey);
    EXPECT_EQ(view->Count("MouseMoved"), 0) << "the window is not active";
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    view->MouseWithin(view->LocalToPort(QPoint(7, 8)), fw::kShiftKey);
    EXPECT_EQ(view->Count("MouseMoved 307 208 0 1"), 1);
    // The cursor adjustment goes the same way as a move but reaches the core through a callback of
    // its own, with the control flag set here.
    view->AdjustMouseSelf(view->LocalToPort(QPoint(1, 2)), fw::kControlKey);
    EXPECT_EQ(view->Count("AdjustCursor 301 202 1 0"), 1);
}

TEST_F(RoamViewTest, APressWhileAnotherWindowIsActiveIsTakenWholeAndActivatesTheView)
{
    // A tool chosen from a menu may leave a palette the active window: the
    // click on the page that follows is the measurement, not a lost one.
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    fw::Window other;
    other.resize(100, 100);
    ASSERT_TRUE(ui_test::ShowAndActivate(&other));
    // Without this the test would only repeat the ordinary press in an active window.
    ASSERT_FALSE(view->IsActive());
    view->calls.clear();
    ui_test::Press(view, QPoint(20, 30));
    ui_test::MoveHeld(view, QPoint(25, 40));
    ui_test::Release(view, QPoint(25, 40));
    ASSERT_GE(view->calls.size(), 3u);
    EXPECT_EQ(view->calls.front(), "MouseDown 320 230 0 0");
    // Moves are normally withheld from an inactive window; one made with the button down must pass
    // all the same.
    EXPECT_EQ(view->Count("MouseMoved 325 240"), 1) << "the held move of the press";
    EXPECT_EQ(view->calls.back(), "MouseUp 325 240 0 0 1");
    EXPECT_EQ(view->activeAtPress, (std::vector<bool>{true, true})) << "the core must take the press and its release";
    // Activation is up to the window system and may come later, so it is waited for, at most five
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->IsActive(); }, 5000)) << "the click makes the page's window active";
    // UIActive may be true here only because the window really is active. If it were true without
    // that, the press would still be counted as going on.
    EXPECT_FALSE(view->UIActive() && !view->IsActive()) << "the press ends with its release";
}

TEST_F(RoamViewTest, BackspaceAndDeleteReachTheCoreAndOtherKeysPassOn)
{
    // Makes super accept 'a'. The left arrow is offered to it as well but not accepted, which is
    // why ProcessKeyPress returns false for that key alone.
    super.HandleKey('a');
    for (uint32_t c : {fw::char_Backspace, fw::char_FwdDelete, uint32_t('a'), fw::char_LeftArrow}) {
        fw::KeyEvent key;
        key.charCode = c;
        bool handled = view->ProcessKeyPress(key);
        EXPECT_EQ(handled, c != fw::char_LeftArrow) << c; // 'a' is the super commander's
    }
    EXPECT_EQ(view->Count("HandleDelete"), 2);
    // Only the two keys passed on are in the log: 97 is 'a' and 28 is the left arrow. Backspace
    // and Delete stop at the view.
    EXPECT_EQ(log, (std::vector<std::string>{"super key 97", "super key 28"}));

    // The keyboard's own Backspace and Delete keys.
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    view->setFocus();
    ui_test::TypeKey(view, Qt::Key_Backspace);
    ui_test::TypeKey(view, Qt::Key_Delete);
    ui_test::TypeKey(view, Qt::Key_Home);
    // Two from the direct calls and two from the typed keys; Home adds none.
    EXPECT_EQ(view->Count("HandleDelete"), 4);
}

// ---- Frame, image and scroll ----------------------------------------------------------------------

TEST_F(RoamViewTest, AResizedFrameSendsItsCommandAndScrollsArePinned)
{
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    // Lets super accept the command, so that it appears in Obeyed() when the resize sends it up.
    super.Obey(CRoamView::kCmdViewResized);
    view->ResizeFrameTo(360, 280, false);
    EXPECT_EQ(super.Obeyed(), std::vector<fw::CommandT>{CRoamView::kCmdViewResized});

    struct SCase {
        int x, y;
        QPoint expect;
    };
    // Image 2000 x 1500, frame 360 x 280: 0..1640 across, 0..1220 down.
    for (SCase c : {SCase{-5, 10, {0, 10}}, SCase{5000, 5000, {1640, 1220}}, SCase{100, 1220, {100, 1220}}}) {
        // The position is held between 0 and image size minus frame size, each axis by itself:
        // (-5, 10) becomes (0, 10), and (5000, 5000) becomes (1640, 1220).
        view->UIScrollImageTo(c.x, c.y, false);
        EXPECT_EQ(view->GetScrollPosition(), c.expect) << c.x << ", " << c.y;
    }
    int l = 0, t = 0, r = 0, b = 0;
    view->UIGetFrameRect(l, t, r, b);
    // The frame size is added to the scroll: 100 + 360 = 460 and 1220 + 280 = 1500, so the frame
    // ends exactly at the image's bottom. Comparing texts shows all four numbers when the check
    // fails.
    EXPECT_EQ(Call("", {l, t, r, b}), Call("", {100, 1220, 460, 1500}));
    // A smaller image pins the position at once.
    view->UISetImage(500, 400, 300, 300);
    // The largest position is now 500 - 360 = 140 across and 400 - 280 = 120 down, below the 300
    // asked for on both axes.
    EXPECT_EQ(view->GetScrollPosition(), QPoint(140, 120));
}

TEST_F(RoamViewTest, AScrollWithRedrawMovesThePixelsAndDrawsOnlyTheExposedStrip)
{
    // With positions painted, each pixel tells which image point it came from. The full update
    // first fills the canvas, so later scrolls have valid pixels to move.
    view->paintPositions = true;
    view->UIRefreshView();
    view->UpdateNow();
    ASSERT_EQ(view->calls, std::vector<std::string>{"Draw 300 200 700 500"});
    view->calls.clear();
    view->UIScrollImageTo(364, 200, true);
    EXPECT_EQ(view->calls, std::vector<std::string>{"Draw 700 200 764 500"}) << "the 64 pixels exposed at the right";

    // Each way and both at once: the frame shows the image where it now is,
    // and the Draw calls cover only what was not in view before.
    struct SCase {
        int dx, dy;
    };
    // The steps build on each other, beginning at (364, 200). They cover both directions of each
    // axis, two diagonals, and a step of 390 that leaves just 10 old columns in view.
    for (SCase c : {SCase{-30, 0}, SCase{0, 50}, SCase{0, -70}, SCase{25, -40}, SCase{-17, 33}, SCase{390, 0}}) {
        QPoint const from = view->GetScrollPosition();
        view->calls.clear();
        view->UIScrollImageTo(from.x() + c.dx, from.y() + c.dy, true);
        QPoint const to = view->GetScrollPosition();
        // If the scroll were pinned, the distance moved would not be the one in the case and the
        // area worked out below would be wrong.
        ASSERT_EQ(to, from + QPoint(c.dx, c.dy));
        int covered = 0;
        for (std::string const& call : view->calls) {
            int l = 0, t = 0, r = 0, b = 0;
            // Parsing also proves that nothing but Draw calls came in.
            ASSERT_EQ(std::sscanf(call.c_str(), "Draw %d %d %d %d", &l, &t, &r, &b), 4) << call;
            covered += (r - l) * (b - t);
        }
        // The part still in view is the frame less the shift on each axis. For (25, -40) that is
        // 375 x 260 = 97500, leaving 120000 - 97500 = 22500 to draw. As the areas are summed,
        // strips that overlap in the corner would give too much.
        int const keptW = std::max(0, 400 - std::abs(c.dx)), keptH = std::max(0, 300 - std::abs(c.dy));
        EXPECT_EQ(covered, 400 * 300 - keptW * keptH) << c.dx << ", " << c.dy;
        // The area alone does not show that old pixels were moved to the right place, so the whole
        // frame is compared as well.
        int wrong = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                wrong += Local(x, y) != WatchedView::PixelAt(to.x() + x, to.y() + y) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << c.dx << ", " << c.dy;
    }
    view->calls.clear();
    view->UIScrollImageTo(300, 100, false);
    EXPECT_TRUE(view->calls.empty()) << "no redraw asked for";
}

// ---- Drawing ---------------------------------------------------------------------------------------

TEST_F(RoamViewTest, AOnePixelUpdateDrawsItsBoundingBox)
{
    // Marking an area only makes an update pending; the core is called when UpdateNow or a paint
    // carries it out.
    view->RefreshLocal(QRect(5, 7, 1, 1));
    EXPECT_TRUE(view->UpdatePending());
    view->UpdateNow();
    EXPECT_FALSE(view->UpdatePending());
    EXPECT_EQ(view->calls, std::vector<std::string>{"Draw 305 207 306 208"});
    // The paint of the update draws the bounding box of what is pending.
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    // Flushes what showing the window left pending, so that the next paint has only the two
    // rectangles below.
    view->repaint();
    view->calls.clear();
    view->RefreshLocal(QRect(50, 60, 2, 3));
    view->RefreshLocal(QRect(10, 100, 5, 1));
    view->repaint();
    // The two rectangles span 10 to 52 across and 60 to 101 down, and one call covers both. With
    // the scroll added this is 310 260 352 301.
    EXPECT_EQ(view->calls, std::vector<std::string>{"Draw 310 260 352 301"});
}

TEST_F(RoamViewTest, ACircleOfRadiusZeroIsOnePixel)
{
    view->UIFocusDraw(true);
    view->UIPenBlack();
    view->UIFrameCircle(350, 260, 0);
    view->UIFocusDraw(false);
    QImage const& image = view->GetCanvas().Image();
    // The whole canvas is searched, so a stray pixel anywhere fails the test, not just one beside
    // the centre.
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            black += (image.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
    EXPECT_EQ(black, 1);
    EXPECT_EQ(At(350, 260), 0u);
}

TEST_F(RoamViewTest, TheGreyPenAndTheOutlinePenFollowTheirPatterns)
{
    // Grey: rows 0x78, 0xF0, ... anchored at the image's origin; the outline:
    // the current outline pattern anchored where the core says.
    uint8_t const grey[8] = {0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C};
    uint8_t const forward[8] = {0xF8, 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C};
    view->UIMarchingAnts(true, true);
    view->UIFocusDraw(true);
    // In this mode the clear bits of the pattern are painted too, in white, so every pixel of a
    // line can be checked.
    view->UISrcMode();
    view->UIPenBlue();
    view->UIPenPat(false);
    // A line includes its end point, so 300 to 307 is eight pixels. Eight lines one below the
    // other show the pattern in full.
    for (int y = 200; y < 208; ++y) {
        view->UIMoveTo(300, y);
        view->UILineTo(307, y);
    }
    // Neither 403 nor 302 is a multiple of 8, so a pattern still anchored at the image's origin
    // would come out shifted and fail.
    view->UIPenAnts(403, 302);
    for (int y = 302; y < 310; ++y) {
        view->UIMoveTo(403, y);
        view->UILineTo(410, y);
    }
    view->UIFocusDraw(false);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            // Both coordinates are reduced modulo 8 from the image's origin. At (300, 200) that is
            // row 0, column 4; 0x78 has that bit set, so the pixel is blue.
            bool const set = (grey[(200 + j) % 8] >> (7 - (300 + i) % 8)) & 1;
            EXPECT_EQ(At(300 + i, 200 + j), set ? 0x0000FFu : 0xFFFFFFu) << i << ", " << j;
            // Here the offset from the anchor picks the bit directly. Row 0 is 0xF8: five blue
            // pixels, then three white ones.
            bool const ant = (forward[j] >> (7 - i)) & 1;
            EXPECT_EQ(At(403 + i, 302 + j), ant ? 0x0000FFu : 0xFFFFFFu) << i << ", " << j;
        }
}

TEST_F(RoamViewTest, ABitmapIsEnlargedByItsFactorAtItsImagePosition)
{
    CBitMap bitmap;
    ASSERT_TRUE(bitmap.Allocate(2, 2, 4));
    uint32_t const words[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    std::copy(words, words + 4, bitmap.Words());
    bitmap.SetOrigin(330, 220);
    view->UIFocusDraw(true);
    view->UIDrawRoam(bitmap, 3);
    view->UIFocusDraw(false);
    // The 2 x 2 bitmap enlarged three times covers 330 to 335 and 220 to 225. The loop goes two
    // pixels further on each side to catch spilling.
    for (int y = 218; y < 228; ++y)
        for (int x = 328; x < 338; ++x) {
            int const i = x - 330, j = y - 220;
            uint32_t expect = 0xFFFFFF;
            if (i >= 0 && i < 6 && j >= 0 && j < 6)
                expect = words[(j / 3) * 2 + i / 3];
            EXPECT_EQ(At(x, y), expect) << x << ", " << y;
        }
}

TEST_F(RoamViewTest, EraseErrorAndPendingFillTheirRectangles)
{
    struct SCase {
        void (CRoamView::*fill)(SRect&);
        uint32_t rgb;
    };
    for (SCase c : {SCase{&CRoamView::UIErrorRoam, 0xFF0000}, SCase{&CRoamView::UIPendingRoam, 0xFF8000},
                    SCase{&CRoamView::UIEraseRoam, 0xFFFFFF}}) {
        view->UIFocusDraw(true);
        // The whole frame is first filled with the pending colour, so the edge checks below find
        // 0xFF8000 just outside the smaller rectangle.
        SRect everything{300, 200, 700, 500};
        view->UIErrorRoam(everything);
        view->UIPendingRoam(everything); // neither red nor white
        // Covers 310 to 319 across and 210 to 214 down, as right and bottom are outside. The
        // corners on both sides of that edge are checked.
        SRect r{310, 210, 320, 215};
        (view->*c.fill)(r);
        view->UIFocusDraw(false);
        EXPECT_EQ(At(310, 210), c.rgb);
        EXPECT_EQ(At(319, 214), c.rgb);
        EXPECT_EQ(At(320, 214), 0xFF8000u) << "right is outside";
        EXPECT_EQ(At(319, 215), 0xFF8000u) << "bottom is outside";
    }
    // The pen's colour is its own: a line after a fill is still black.
    view->UIFocusDraw(true);
    view->UIMoveTo(400, 300);
    view->UILineTo(410, 300);
    view->UIFocusDraw(false);
    EXPECT_EQ(At(405, 300), 0u);
}

TEST_F(RoamViewTest, EveryXorOverlayDrawnTwiceLeavesTheCanvasAsItWas)
{
    // The painted positions give the overlays a background of many colours; on plain white, a
    // fault in the combining could go unseen.
    view->paintPositions = true;
    view->UIRefreshView();
    view->UpdateNow();
    QImage const before = view->GetCanvas().Image().copy();
    void (CRoamView::*pens[])() = {&CRoamView::UIPenRed,   &CRoamView::UIPenBlue,  &CRoamView::UIPenGreen,
                                   &CRoamView::UIPenBlack, &CRoamView::UIPenWhite, &CRoamView::UIPenGrey,
                                   &CRoamView::UIPenLightGrey};
    // Pattern 0 calls UIPenPat(true), 1 calls UIPenPat(false), and 2 uses the outline pattern
    // anchored at (333, 222).
    for (int pattern = 0; pattern < 3; ++pattern)
        for (auto pen : pens) {
            // Drawing the same thing twice with xor cancels itself. Mode, pen and pattern are set
            // again in each pass, so neither relies on what the focus kept from the other.
            for (int twice = 0; twice < 2; ++twice) {
                view->UIFocusDraw(true);
                view->UIXorMode();
                (view->*pen)();
                if (pattern == 2)
                    view->UIPenAnts(333, 222);
                else
                    view->UIPenPat(pattern == 0);
                view->UIMoveTo(310, 210);
                view->UILineTo(650, 480);
                view->UILineTo(650, 210);
                view->UIFrameCircle(400, 300, 37);
                view->UIMoveTo(320, 400);
                view->UIDrawString("Cyan 12.5%");
                view->UIFocusDraw(false);
            }
            // Fatal, because any remains would stay on the canvas and make all the following
            // combinations fail too.
            ASSERT_EQ(view->GetCanvas().Image(), before) << pattern;
        }
}

// ---- The outline animation and the busy cursor ------------------------------------------------------

TEST_F(RoamViewTest, TheOutlinePatternsAndTheirShift)
{
    view->UIMarchingAnts(true, true);
    EXPECT_EQ(view->AntsPattern()[0], 0xF8);
    EXPECT_EQ(view->AntsPattern(), CRoamView::kAntsForward);
    view->UIMarchingAnts(true, false);
    EXPECT_EQ(view->AntsPattern()[6], 0x7C);
    EXPECT_EQ(view->AntsPattern(), CRoamView::kAntsBackward);
    view->UIShiftPattern();
    // The shift moves every row down by one and the last comes round to the top: 0x7C goes from
    // index 6 to 7.
    EXPECT_EQ(view->AntsPattern(), (fw::Pattern8{0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x7C}));
    view->UIMarchingAnts(false, true);
    EXPECT_FALSE(view->IsIdling());
}

TEST_F(RoamViewTest, TheOutlineStepsEveryFourTicksOnlyWhileActiveVisibleAndExposed)
{
    CFakeTicks ticks(1000);
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    view->UIMarchingAnts(true, true);
    EXPECT_TRUE(view->IsIdling());
    std::vector<unsigned> steps;
    // The first call steps at once and sets the next step four ticks later, so thirteen ticks give
    // four steps.
    for (unsigned t = 1000; t <= 1012; ++t) {
        ticks.Set(t);
        int const before = view->idles;
        view->SpendTime();
        if (view->idles != before)
            steps.push_back(t);
    }
    EXPECT_EQ(steps, (std::vector<unsigned>{1000, 1004, 1008, 1012}));

    struct SCase {
        char const* name;
        bool hidden, exposed, inactive;
    };
    // Each case takes away just one of the three conditions. The second flag is the value for
    // exposed, so false there means covered.
    for (SCase c : {SCase{"hidden", true, true, false}, SCase{"covered", false, false, false},
                    SCase{"inactive", false, true, true}}) {
        fw::Window other;
        if (c.inactive) {
            other.resize(50, 50);
            ASSERT_TRUE(ui_test::ShowAndActivate(&other));
        }
        if (c.hidden)
            view->hide();
        view->exposed = c.exposed;
        int const before = view->idles;
        // Far more than the four ticks of a step, so one is certainly due and only the missing
        // condition can hold it back.
        ticks.Advance(20);
        view->SpendTime();
        EXPECT_EQ(view->idles, before) << c.name;
        // Puts all three conditions back, whichever the case changed, so that the next case again
        // differs in one only.
        view->show();
        view->exposed = true;
        other.hide();
        ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    }
    ticks.Advance(20);
    int const before = view->idles;
    view->SpendTime();
    // One call makes one step, however many were missed meanwhile.
    EXPECT_EQ(view->idles, before + 1) << "steps again once shown";
}

TEST_F(RoamViewTest, APendingUpdateDelaysTheStepByFourTicks)
{
    CFakeTicks ticks(500);
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    QApplication::processEvents();
    // Clears whatever showing the window left pending; the only pending update is then the one
    // made below.
    view->UpdateNow();
    view->UIMarchingAnts(true, false);
    view->RefreshLocal(QRect(0, 0, 10, 10));
    view->SpendTime();
    EXPECT_EQ(view->idles, 0);
    // The call at tick 500 does not step but moves the next time to 500 + 4. Even with the update
    // done, nothing happens at 503.
    EXPECT_EQ(view->NextAntsTime(), 504u);
    view->UpdateNow();
    ticks.Set(503);
    view->SpendTime();
    EXPECT_EQ(view->idles, 0);
    ticks.Set(504);
    view->SpendTime();
    EXPECT_EQ(view->idles, 1);
}

TEST_F(RoamViewTest, TheAutomaticScreenIsPolledOnlyWhileTheOutlineOrTheBusyCursorRuns)
{
    CFakeTicks ticks(100);
    ui_test::RecordingCursors cursors;
    // Neither the outline nor the busy cursor runs yet, so these rounds must not poll. An ordinary
    // cursor, number 3 below, does not change that.
    for (int i = 0; i < 3; ++i) {
        fw::Periodical::DevoteTimeToIdlers();
        fw::Periodical::DevoteTimeToRepeaters();
    }
    view->UISwitchCursor(3);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_EQ(view->polls, 0);
    view->UIMarchingAnts(true, true);
    // The outline gets its time as an idler, the busy cursor further down as a repeater. Each has
    // to poll on its own, so the count goes to 1 and then 2, and stays put after each is switched
    // off.
    fw::Periodical::DevoteTimeToIdlers();
    EXPECT_EQ(view->polls, 1);
    view->UIMarchingAnts(false, true);
    fw::Periodical::DevoteTimeToIdlers();
    EXPECT_EQ(view->polls, 1);
    view->UISwitchCursor(1);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_EQ(view->polls, 2);
    view->UISwitchCursor(0);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_EQ(view->polls, 2);
}

TEST_F(RoamViewTest, TheBusyCursorSetsTheFlagStartsTheRepeatsAndTurnsEveryTenTicks)
{
    CFakeTicks ticks(100);
    ui_test::RecordingCursors cursors;
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    fw::Commander::SwitchTarget(view);
    view->UISwitchCursor(1);
    EXPECT_TRUE(view->BusyFlag());
    EXPECT_TRUE(view->IsRepeating());
    // The first frame is shown by the switch itself, at tick 100. The next is due at 110, so tick
    // 109 must add nothing.
    ASSERT_EQ(cursors.Shown().size(), 1u);
    EXPECT_EQ(cursors.Shown()[0].cursor.id, fw::kThemeWatchCursor);
    ticks.Set(109);
    view->SpendTime();
    EXPECT_EQ(cursors.Shown().size(), 1u);
    ticks.Set(110);
    view->SpendTime();
    EXPECT_EQ(cursors.Shown().size(), 2u) << "the next frame after 10 ticks";
    for (int other : {0, 4, 23}) {
        // Made busy again for each number, so that the switch after it has something to stop.
        // Number 23 stops it too, though it has no entry in the cursor table.
        view->UISwitchCursor(1);
        view->UISwitchCursor(other);
        EXPECT_FALSE(view->BusyFlag()) << other;
        EXPECT_FALSE(view->IsRepeating()) << other;
    }
}

TEST(RoamViewCursors, TheTableMapsEachNumber)
{
    using K = fw::CursorSpec::Kind;
    struct SCase {
        int n;
        fw::CursorSpec cursor;
    };
    SCase const cases[] = {{0, {K::Theme, fw::kThemeArrowCursor}},     {2, {K::Theme, fw::kThemeClosedHandCursor}},
                           {3, {K::Theme, fw::kThemeOpenHandCursor}},  {4, {K::Theme, fw::kThemeCrossCursor}},
                           {5, {K::Color, 131}},                       {6, {K::Color, 132}},
                           {7, {K::Color, 142}},                       {8, {K::Color, 133}},
                           {9, {K::Theme, fw::kThemeCopyArrowCursor}}, {10, {K::Theme, fw::kThemeCrossCursor}},
                           {11, {K::Color, 139}},                      {12, {K::Color, 140}},
                           {13, {K::Color, 141}},                      {14, {K::Theme, fw::kThemeCrossCursor}},
                           {18, {K::Theme, fw::kThemeCrossCursor}},    {19, {K::Color, 137}},
                           {20, {K::Color, 138}},                      {21, {K::Theme, fw::kThemeCrossCursor}},
                           {22, {K::Theme, fw::kThemeCrossCursor}}};
    for (SCase const& c : cases) {
        // Starts with an id that no case expects, so a lookup that returns true without filling in
        // the shape is noticed.
        fw::CursorSpec shape{K::Color, -1};
        ASSERT_TRUE(CRoamView::CursorOfNumber(c.n, &shape)) << c.n;
        EXPECT_EQ(shape, c.cursor) << c.n;
    }
    fw::CursorSpec shape;
    EXPECT_FALSE(CRoamView::CursorOfNumber(23, &shape));
    EXPECT_FALSE(CRoamView::CursorOfNumber(-1, &shape));

    ui_test::RecordingCursors cursors;
    CRoamView view;
    view.UISwitchCursor(13);
    // Number 40 has no entry, so no second cursor is shown and that of number 13 stays the only
    // one.
    view.UISwitchCursor(40);
    ASSERT_EQ(cursors.Shown().size(), 1u) << "a number past the table changes nothing";
    EXPECT_EQ(cursors.Shown()[0].cursor, (fw::CursorSpec{K::Color, 141}));
}

// ---- Commands sent -------------------------------------------------------------------------------

class LevelRecorder : public fw::Commander {
public:
    bool ObeyCommand(fw::CommandT command, void* param) override
    {
        commands.push_back(command);
        // The parameter is read as an int for the zoom level command alone. The value is copied
        // during the call, so nothing depends on the pointer afterwards, and -1 for the others
        // keeps both lists the same length.
        levels.push_back(command == CRoamView::kCmdSetZoomLevel ? *static_cast<int*>(param) : -1);
        return true;
    }
    std::vector<fw::CommandT> commands;
    std::vector<int> levels;
};

TEST(RoamViewCommands, TheCoreRequestsGoUpTheChain)
{
    LevelRecorder shell;
    // The view has no parent window here; its commands reach the recorder only through the super
    // commander.
    CRoamView view(fw::PaneInfo{}, nullptr, &shell);
    view.UIZoomIn();
    view.UIZoomOut();
    view.UISwitchZoomLevels(7);
    view.UISelectionChanged();
    // Written as plain numbers rather than the view's constants, so a constant given another value
    // fails here. The 7 in the levels shows that 32513 is kCmdSetZoomLevel.
    EXPECT_EQ(shell.commands, (std::vector<fw::CommandT>{32510, 32511, 32513, 32514}));
    EXPECT_EQ(shell.levels, (std::vector<int>{-1, -1, 7, -1}));
}

// ---- Printing by panels ----------------------------------------------------------------------------

// A print system whose pages are pictures.
class PicturePrinter : public ui_test::FakePrintSystem {
public:
    std::vector<QImage> pages;
    QSize paper{0, 0};

    // The first page begins with the document, so it needs no NewPage. The same painter serves
    // every page, but it begins afresh on each, and settings made on one page do not carry over to
    // the next.
    QPainter* BeginDocument() override
    {
        Start();
        return &m_Painter;
    }
    bool NewPage() override
    {
        Finish();
        Start();
        return true;
    }
    // Stores the last page. A document therefore has one more page than there were calls to
    // NewPage.
    bool EndDocument() override
    {
        Finish();
        return true;
    }

private:
    void Start()
    {
        // The paper size has to be set before printing, since a painter cannot begin on an empty
        // image.
        m_Page = QImage(paper, QImage::Format_RGB32);
        // Black is a colour PixelAt never gives, so untouched paper can be told from anything
        // drawn.
        m_Page.fill(Qt::black);
        m_Painter.begin(&m_Page);
    }
    void Finish()
    {
        // The painter must let go of the image before it is stored and before Start replaces it.
        m_Painter.end();
        pages.push_back(m_Page);
    }
    // Declared before the painter, so it is destroyed after it.
    QImage m_Page;
    QPainter m_Painter;
};

TEST_F(RoamViewTest, APanelBeyondTheCountIsRefused)
{
    view->UISetImage(1000, 500, 0, 0); // frame 400 x 300: 3 across, 2 down
    int across = 0, down = 0;
    view->CountPanels(&across, &down);
    EXPECT_EQ(across, 3);
    EXPECT_EQ(down, 2);
    // Panels are numbered from 1, so 0 is refused as well as numbers above the count.
    EXPECT_FALSE(view->ScrollToPanel(4, 1));
    EXPECT_FALSE(view->ScrollToPanel(1, 3));
    EXPECT_FALSE(view->ScrollToPanel(0, 1));
    EXPECT_TRUE(view->ScrollToPanel(3, 2));
    // Panel (3, 2) starts at 2 x 400 and 1 x 300. An ordinary scroll would stop at 1000 - 400 =
    // 600 and 500 - 300 = 200, but the last panels have to reach past the image.
    EXPECT_EQ(view->GetScrollPosition(), QPoint(800, 300)) << "panels are not pinned";
}

TEST_F(RoamViewTest, ADuplexPrintCentresTheImageAcrossThePanels)
{
    struct SCase {
        bool duplex;
        int imageW, imageH, h, v;
        QPoint expect;
    };
    // Frame 400 x 300.
    SCase const cases[] = {{true, 600, 300, 1, 1, {-100, 0}},  // 1.5 frames: a quarter frame left
                           {true, 600, 300, 2, 1, {300, 0}},   {true, 800, 450, 2, 2, {400, 225}},
                           {false, 600, 450, 2, 2, {400, 300}}};
    for (SCase const& c : cases) {
        view->duplex = c.duplex;
        view->UISetImage(c.imageW, c.imageH, 0, 0);
        ASSERT_TRUE(view->ScrollToPanel(c.h, c.v));
        EXPECT_EQ(view->GetScrollPosition(), c.expect) << c.imageW << " x " << c.imageH << " " << c.h << "," << c.v;
    }
}

TEST_F(RoamViewTest, PrintingDrawsEachPanelOnAPageAndGivesTheFrameBack)
{
    PicturePrinter printer;
    // The printable area sets the panel size: 40 x 30 for an image of 100 x 50 makes three across
    // and two down. It lies off the paper's corner, so the pages also show whether the offset is
    // kept.
    printer.printable = QRect(10, 20, 40, 30);
    printer.paper = QSize(60, 60);
    view->paintPositions = true;
    view->UISetImage(100, 50, 20, 10);
    // Read back rather than taken as (20, 10), because an image smaller than the frame can be
    // pinned elsewhere.
    QPoint const scroll = view->GetScrollPosition();
    ASSERT_TRUE(view->PrintPanels(printer));
    ASSERT_EQ(printer.pages.size(), 6u); // 3 across, 2 down, row by row
    for (int p = 0; p < 6; ++p) {
        // Pages go along a row first: page 4 is the second panel of the second row and starts at
        // (40, 30). Panels are drawn whole even beyond the image, so the third column is expected
        // filled up to x = 119.
        int const px = (p % 3) * 40, py = (p / 3) * 30;
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                wrong += (printer.pages[size_t(p)].pixel(10 + x, 20 + y) & 0xFFFFFF) !=
                                 WatchedView::PixelAt(px + x, py + y)
                             ? 1
                             : 0;
        EXPECT_EQ(wrong, 0) << "page " << p;
        EXPECT_EQ(printer.pages[size_t(p)].pixel(9, 20) & 0xFFFFFF, 0u) << "nothing outside the printable area";
    }
    // Printing scrolls and resizes the view to the panels, so both have to be put back afterwards.
    EXPECT_EQ(view->GetScrollPosition(), scroll);
    EXPECT_EQ(view->GetFrameSize(), QSize(400, 300));
}

TEST_F(RoamViewTest, ALargePanelIsDrawnInBandsThatMeetExactly)
{
    PicturePrinter printer;
    printer.printable = QRect(0, 0, 2100, 2100); // more than one band of store
    printer.paper = QSize(2100, 2100);
    view->paintPositions = true;
    view->UISetImage(2100, 2100, 0, 0);
    ASSERT_TRUE(view->PrintPanels(printer));
    ASSERT_EQ(printer.pages.size(), 1u);
    // The first band starts at the top and has the full width. Its bottom is left open, so the
    // height of a band may change without failing this.
    EXPECT_GE(view->Count("Draw 0 0 2100"), 1);
    EXPECT_GE(view->Count("Draw "), 2) << "drawn in bands";
    int wrong = 0;
    // Samples every third row and seventh column. Green carries y, so a band put down at the wrong
    // height shows in its samples.
    for (int y = 0; y < 2100; y += 3)
        for (int x = 0; x < 2100; x += 7)
            wrong += (printer.pages[0].pixel(x, y) & 0xFFFFFF) != WatchedView::PixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

TEST_F(RoamViewTest, APrinterWithoutAreaOrStartPrintsNothing)
{
    ui_test::FakePrintSystem printer; // its document never starts
    EXPECT_FALSE(view->PrintPanels(printer));
    // An empty printable area gives no panel size to work with, and is refused as well.
    printer.printable = QRect();
    EXPECT_FALSE(view->PrintPanels(printer));
    // The frame and the scroll must be unchanged after a refusal too, not only after a finished
    // print.
    EXPECT_EQ(view->GetFrameSize(), QSize(400, 300));
    EXPECT_EQ(view->GetScrollPosition(), QPoint(300, 200));
}

} // namespace
