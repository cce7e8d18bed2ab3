// The tool bars: the strip's arrangement, the moves between docked, floating
// and hidden with what the store keeps of them, the restore at start-up, and
// the drags by the grip and by the caption.
#include "DockFixture.h"

#include "controls/Separators.h"
#include "platform/ui/LayerPanes.h"
#include "uisupport/UiTestSupport.h"
#include "views/ToolBars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace {

using qvtest::AppCommander;

// The one command number these tests count. It arrives once when a drop or a caption double-click
// takes a bar from docked to floating or back, and not for a toggle, a close or a move along the
// strip.
constexpr fw::CommandT kRefresh = 32514;

// Counts over the commander's whole record, which nothing here clears. A test that expects exactly
// 0 or 1 therefore needs a Strip of its own, as the table tests build one for each case.
int Refreshes(AppCommander const& app)
{
    return int(std::count_if(app.obeyed.begin(), app.obeyed.end(),
                             [](AppCommander::SCommand const& c) { return c.command == kRefresh; }));
}

// A stand-in main window: the strip (600 wide) along its top with two docked
// bars (150 wide at 0 and 200, each with its grip and a button) and a page
// area below; each bar's floating window (150 x 48) at (150 + 200 k, 500).
struct Strip {
    // Declared first so that it is destroyed last: the main window and both floating windows are
    // given its address.
    AppCommander app;
    std::unique_ptr<fw::Window> main;
    // Plain pointers, since these panes are created as children of the main window and the strip,
    // and the fixture deletes none of them itself.
    CDropToolBar* strip = nullptr;
    fw::View* page = nullptr;
    std::array<CDragToolBar*, 2> bars{};
    std::array<fw::PlainPane*, 2> buttons{};
    // Declared after the main window and so destroyed before it, while the bars handed to SetView
    // still exist.
    std::array<std::unique_ptr<CFBarWindow>, 2> windows;

    // Builds both bars docked and leaves their windows unshown. Nothing is read from a store here,
    // so a test can seed records or shift a bar before it calls Restore.
    Strip()
    {
        main = std::make_unique<fw::Window>(fw::MakePaneInfo(1000), &app);
        main->setGeometry(100, 100, 600, 300);
        strip = new CDropToolBar(fw::MakePaneInfo(kDropToolBarPane), main.get(), main.get());
        strip->setGeometry(0, 0, 600, 32);
        page = new fw::View(fw::MakePaneInfo(200), main.get());
        page->setGeometry(0, 40, 600, 260);
        for (int k = 0; k < 2; ++k) {
            bars[k] = new CDragToolBar(fw::MakePaneInfo(kFirstDockedBarPane + k), main.get(), strip);
            bars[k]->setGeometry(200 * k, 0, 150, 32);
            // Created before the button so that it is the bar's first sub-pane; the grip test
            // finds it through GetSubPanes().front().
            auto* grip = new CSeparatorDrag(fw::MakePaneInfo(0), bars[k]);
            grip->setGeometry(0, 0, 4, 32);
            buttons[k] = new fw::PlainPane(fw::MakePaneInfo(101 + k), bars[k]);
            buttons[k]->setGeometry(10, 2, 28, 28);
            windows[k] = std::make_unique<CFBarWindow>(fw::MakePaneInfo(ToolBarWindowLayout(k)), &app);
            // Placed through SetBoundsByProgram, not move(), which the last test uses to stand for
            // a move by the operator.
            windows[k]->SetBoundsByProgram(QRect(150 + 200 * k, 500, 150, 48));
            // The window and its bar must refer to each other and carry the same index before
            // RestoreState runs. The index also picks the store record: the tests read bar k's
            // place from record k.
            windows[k]->SetToolBarIndex(k);
            windows[k]->SetView(bars[k]);
            bars[k]->SetToolBarIndex(k);
            bars[k]->SetWindow(windows[k].get());
        }
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(ui_test::ShowAndActivate(main.get()));
    }
    // Restores each window in index order. A bar without a record gets one from its present place,
    // so any change made before this call ends up in the store.
    void Restore()
    {
        for (auto& w : windows)
            w->RestoreState();
    }
    bool WindowShown(int k) const { return windows[k]->isVisible(); }
    // Asks isHidden rather than isVisible, so the answer is about the bar's own hiding and does
    // not depend on whether the window around it is on screen.
    bool BarShown(int k) const { return !bars[k]->isHidden(); }
    // A strip point (strip coordinates) in the main window's.
    QPoint InWindow(QPoint stripPoint) const { return strip->mapTo(main.get(), stripPoint); }
};

// ---- Arrangement -------------------------------------------------------------------

TEST(ToolBarArrange, PushesBarsApartAsThePassesSay)
{
    struct SBar {
        // A bar covers left to left + width - 1, so one at 0 with width 50 ends at 49. Neighbours
        // may share a pixel: a bar at -1 with width 50 ends at 48, and the next may start at 48.
        int left, width;
        bool shown = true;
    };
    struct Case {
        char const* name;
        int stripWidth;
        std::vector<SBar> bars;
        std::vector<int> lefts; // after arranging
    };
    // Worked by hand from the two passes: right to left (limit = width - 2,
    // then each bar's left), left to right (previous right from -1).
    std::vector<Case> cases = {
        // B fits; A's right 49 > 30 goes to -19; then A to -1 (right 48), B to 48.
        {"two overlapping share one pixel", 600, {{0, 50}, {30, 40}}, {-1, 48}},
        {"a bar at -10 ends at -1", 600, {{-10, 50}}, {-1}},
        {"apart bars stay", 600, {{0, 50}, {100, 40}}, {0, 100}},
        // B's right 109 > 98 goes to 39; A right 59 > 39 to -20; then -1 and 58.
        {"too wide together stick out on the right", 100, {{0, 60}, {50, 60}}, {-1, 58}},
        // Equal lefts: the later goes first from the right, the earlier first
        // from the left: B stays at 20, A goes to -9; then A -1, B 28.
        {"equal lefts", 600, {{20, 30}, {20, 30}}, {-1, 28}},
        {"a hidden bar is left alone", 600, {{0, 50}, {10, 50, false}, {30, 40}}, {-1, 10, 48}},
        // Limit 298: the right edge 329 goes to 298.
        {"past the end moves left", 300, {{280, 50}}, {249}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new strip that is never shown. The bars are its children and go with it
        // at the end of the loop body.
        CDropToolBar strip(fw::MakePaneInfo(kDropToolBarPane));
        strip.setGeometry(0, 0, c.stripWidth, 32);
        std::vector<CDragToolBar*> bars;
        for (SBar const& b : c.bars) {
            auto* bar = new CDragToolBar(fw::MakePaneInfo(0), nullptr, &strip);
            bar->setGeometry(b.left, 0, b.width, 32);
            // Must come before ArrangeButtons, which passes over hidden bars. In that case the
            // hidden bar overlaps both others, yet neither pass moves it or counts its edges.
            if (!b.shown)
                bar->hide();
            bars.push_back(bar);
        }
        // The last case traced: limit 300 - 2 = 298, the bar at 280 ends at 329, so its left
        // becomes 298 - 49 = 249. The second pass only pushes right, and 249 is already past -1.
        strip.ArrangeButtons();
        // Hidden bars are collected too, so that the table can show they kept their left.
        std::vector<int> lefts;
        for (auto* bar : bars)
            lefts.push_back(bar->Frame().left());
        EXPECT_EQ(lefts, c.lefts);
    }
}

TEST(ToolBarArrange, TheBarsItMovesCountAsPlacedByTheOperator)
{
    // Declared before the Strip in each test that has both, so the store is there when the bars
    // are restored and is still there when they are destroyed.
    qvtest::LayoutStoreScope store;
    Strip s;
    s.Restore();
    s.bars[1]->MoveBy(-170, 0, false); // overlaps bar 0 (0..149) from 30
    s.strip->ArrangeButtons();
    // From the right: bar 1 stays, bar 0 goes to -119; from the left: bar 0
    // to -1 (right 148), bar 1 to 148.
    EXPECT_EQ(s.bars[0]->Frame().left(), -1);
    EXPECT_EQ(s.bars[1]->Frame().left(), 148);
    // Both bars were shifted by the arrangement, so both must have a new dock position and have
    // lost default placement, in the record as well as in the bar itself. A left of -1 is an
    // ordinary stored value.
    for (int k = 0; k < 2; ++k) {
        SToolBarPosition p;
        ASSERT_TRUE(store.Fresh().GetToolBarPosition(unsigned(k), &p));
        EXPECT_EQ(p.dockPosition, k == 0 ? -1 : 148);
        EXPECT_FALSE(p.defaultPlace);
        EXPECT_FALSE(s.bars[k]->UsesDefaultPlacement());
    }
}

// ---- Transitions -------------------------------------------------------------------

enum class EState { Docked, Floating, HiddenDocked, HiddenFloating };

// Each case seeds bar 0's record, restores, performs one action, then compares what is on screen,
// what is stored, the command count and the docked left. Bar 1 serves as the control that must not
// change.
TEST(ToolBarTransitions, ToggleCloseDropsAndDoubleClick)
{
    struct Case {
        char const* name;
        EState start;
        std::function<void(Strip&)> act;
        // The first two are what is on screen, the last two what is stored. They differ for a
        // hidden bar: neither window nor bar shows, but the floating flag is kept, so the next
        // toggle brings it back in the form it had.
        bool windowShown, barShown, floating, hidden;
        int refreshes;
        int barLeft; // bar 0's left afterwards
    };
    // Bar 0's items as a drag would carry them, dropped with the pointer at a
    // point of the main window; the pointer held the bar 20 right of its left.
    auto dropBar = [](Strip& s, QPoint at) {
        fw::DragItem item;
        AddReferenceFlavor(item, kFlavorDockedBar, s.bars[0]);
        // The outline and the pointer are both in strip coordinates. The drop keeps their
        // distance, so the bar's left becomes the pointer's x less 20: 370 gives 350, and 10 gives
        // -10, which the arrangement then moves to -1.
        AddItemOutline(item, s.bars[0]->Frame(), s.bars[0]->Frame().topLeft() + QPoint(20, 10));
        return qvtest::DropOnWindow(s.main.get(), {item}, at);
    };
    // Window 0's items, the pointer 30 right of its left in the caption.
    auto dropWindow = [](Strip& s, QPoint at) {
        fw::DragItem item;
        AddReferenceFlavor(item, kFlavorFloatingBar, s.windows[0].get());
        // Here the outline is in the window's own coordinates. For a drop at strip point (430, 10)
        // the item's corner is (400, 2) and its centre (475, 26), inside the 32 high strip;
        // dropped at (300, 200), the centre lies far below it.
        AddItemOutline(item, s.windows[0]->rect(), QPoint(30, 8));
        return qvtest::DropOnWindow(s.main.get(), {item}, at);
    };
    // The stored dock position is 0 throughout, so a last column other than 0 comes from the drop
    // or from the arrangement after it.
    std::vector<Case> cases = {
        {"docked, toggled", EState::Docked, [](Strip& s) { s.windows[0]->ToggleVisibility(); }, false, false, false,
         true, 0, 0},
        {"hidden docked, toggled", EState::HiddenDocked, [](Strip& s) { s.windows[0]->ToggleVisibility(); }, false,
         true, false, false, 0, 0},
        {"floating, toggled", EState::Floating, [](Strip& s) { s.windows[0]->ToggleVisibility(); }, false, false,
         true, true, 0, 0},
        {"hidden floating, toggled", EState::HiddenFloating, [](Strip& s) { s.windows[0]->ToggleVisibility(); },
         true, false, true, false, 0, 0},
        {"floating, closed", EState::Floating, [](Strip& s) { s.windows[0]->AttemptClose(); }, false, false, true,
         true, 0, 0},
        {"floating, closed by the window system", EState::Floating,
         [](Strip& s) { EXPECT_FALSE(qvtest::WindowSystemClose(s.windows[0].get())); },
         false, false, true, true, 0, 0},
        // Pointer at strip x 370: the bar's left goes to 350, then the
        // arrangement leaves it (bar 1 is 200..349).
        {"'ubar' along the strip", EState::Docked,
         [&](Strip& s) { EXPECT_TRUE(dropBar(s, s.InWindow(QPoint(370, 10)))); }, false, true, false, false, 0,
         350},
        {"'ubar' dropped left of the strip's start", EState::Docked,
         [&](Strip& s) { EXPECT_TRUE(dropBar(s, s.InWindow(QPoint(10, 10)))); }, false, true, false, false, 0, -1},
        {"'ubar' over the page floats it", EState::Docked,
         [&](Strip& s) { EXPECT_TRUE(dropBar(s, QPoint(300, 200))); }, true, false, true, false, 1, 0},
        // The window's centre lands in the strip: docked at the item's left.
        {"'dbar' on the strip docks", EState::Floating,
         [&](Strip& s) { EXPECT_TRUE(dropWindow(s, s.InWindow(QPoint(430, 10)))); }, false, true, false, false, 1,
         400},
        {"'dbar' over the page does nothing", EState::Floating,
         [&](Strip& s) { dropWindow(s, QPoint(300, 200)); }, true, false, true, false, 0, 0},
        {"caption double-click docks where the bar was", EState::Floating,
         [](Strip& s) { ui_test::DoubleClick(s.windows[0]->Caption(), QPoint(80, 8)); }, false, true, false, false, 1,
         0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::LayoutStoreScope store;
        bool const floating = c.start == EState::Floating || c.start == EState::HiddenFloating;
        bool const hidden = c.start == EState::HiddenDocked || c.start == EState::HiddenFloating;
        // Only bar 0 gets a record. Bar 1 has none, so Restore leaves it docked where the fixture
        // put it, which the last check of the loop relies on.
        store.SetBar(0, true, 150, 500, 0, floating, hidden);
        Strip s;
        s.Restore();
        // Checks the starting state first, so that a failure in the restore is not taken for a
        // failure of the action.
        ASSERT_EQ(s.WindowShown(0), floating && !hidden);
        ASSERT_EQ(s.BarShown(0), !floating && !hidden);
        c.act(s);
        // Lets events queued by the action be handled before the state is read.
        QApplication::processEvents();
        EXPECT_EQ(s.WindowShown(0), c.windowShown);
        EXPECT_EQ(s.BarShown(0), c.barShown);
        SToolBarPosition p;
        ASSERT_TRUE(store.Fresh().GetToolBarPosition(0, &p));
        EXPECT_EQ(p.floating, c.floating);
        EXPECT_EQ(p.hidden, c.hidden);
        EXPECT_EQ(Refreshes(s.app), c.refreshes);
        EXPECT_EQ(s.bars[0]->Frame().left(), c.barLeft);
        EXPECT_TRUE(s.windows[1]->isHidden() && s.BarShown(1)); // the other bar is untouched
    }
}

TEST(ToolBarTransitions, AFloatedBarIsShownAndKeptAtTheDropPoint)
{
    qvtest::LayoutStoreScope store;
    Strip s;
    s.Restore();
    fw::DragItem item;
    AddReferenceFlavor(item, kFlavorDockedBar, s.bars[1]);
    AddItemOutline(item, s.bars[1]->Frame(), s.bars[1]->Frame().topLeft() + QPoint(20, 10));
    ASSERT_TRUE(qvtest::DropOnWindow(s.main.get(), {item}, QPoint(300, 200)));
    // The pointer held the bar at (20, 10) from its corner, so a drop at (300, 200) puts the
    // corner at (280, 190) in the main window. The floating place is kept in screen coordinates,
    // hence the mapping.
    QPoint const at = s.main->mapToGlobal(QPoint(280, 190));
    EXPECT_EQ(s.windows[1]->pos(), at);
    SToolBarPosition p;
    ASSERT_TRUE(store.Fresh().GetToolBarPosition(1, &p));
    EXPECT_TRUE(p.floating);
    EXPECT_EQ(QPoint(p.left, p.top), at);
}

TEST(ToolBarTransitions, ClosingAFloatingBarAndGivingItsCommandShowsItAtItsSavedPlace)
{
    qvtest::LayoutStoreScope store;
    // A place other than the fixture's (150, 500), so that finding the window there proves it came
    // from the record.
    store.SetBar(0, true, 240, 420, 0, true, false);
    Strip s;
    s.Restore();
    ASSERT_TRUE(s.WindowShown(0));
    EXPECT_EQ(s.windows[0]->pos(), QPoint(240, 420));
    ui_test::Click(s.windows[0]->Caption(), s.windows[0]->Caption()->CloseBoxRect().center());
    EXPECT_FALSE(s.WindowShown(0));
    EXPECT_FALSE(s.BarShown(0));
    // Closing left the floating flag set, so this shows the window again and does not dock the
    // bar.
    s.windows[0]->ToggleVisibility();
    EXPECT_TRUE(s.WindowShown(0));
    EXPECT_FALSE(s.BarShown(0));
    EXPECT_EQ(s.windows[0]->pos(), QPoint(240, 420));
    SToolBarPosition p;
    ASSERT_TRUE(store.Fresh().GetToolBarPosition(0, &p));
    EXPECT_TRUE(p.floating);
    EXPECT_FALSE(p.hidden);
    EXPECT_EQ(QPoint(p.left, p.top), QPoint(240, 420));
}

TEST(ToolBarTransitions, WithoutAStoreTheCommandStillShowsAndHides)
{
    // With no store in scope, the second toggle can find out whether the bar was docked only from
    // the objects themselves.
    Strip s;
    s.Restore();
    ASSERT_TRUE(s.BarShown(0));
    s.windows[0]->ToggleVisibility();
    EXPECT_FALSE(s.BarShown(0));
    EXPECT_FALSE(s.WindowShown(0));
    s.windows[0]->ToggleVisibility();
    EXPECT_TRUE(s.BarShown(0));
}

// ---- Restore -----------------------------------------------------------------------

TEST(ToolBarRestore, AnOffScreenPlaceKeepsTheResourcePlaceButTheRestApplies)
{
    QRect const screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        char const* name;
        QPoint floatingAt;
        bool floating, hidden;
        bool placeApplied, windowShown, barShown;
    };
    // QRect::right() is left + width - 1, so this is one past the last accepted x. On a screen 800
    // wide starting at 0, right() is 799 and this is 801, while the edge case below uses 800 and
    // is still accepted.
    QPoint const off(screen.right() + 2, screen.top() + 10);
    QPoint const edge(screen.left() + screen.width(), screen.top() + screen.height()); // edges count
    std::vector<Case> cases = {
        {"off screen, floating", off, true, false, false, true, false},
        {"off screen, hidden", off, true, true, false, false, false},
        {"off screen, docked", off, false, false, false, false, true},
        {"on the screen's far corner, floating", edge, true, false, true, true, false},
        {"on screen, docked", QPoint(40, 60), false, false, true, false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::LayoutStoreScope store;
        // The dock position 37 differs from the fixture's 0, so it shows that the rest of the
        // record is applied even when the floating place is refused.
        store.SetBar(0, false, c.floatingAt.x(), c.floatingAt.y(), 37, c.floating, c.hidden);
        Strip s;
        s.windows[0]->RestoreState();
        EXPECT_EQ(gWindowLayout, &store.Layout()); // attached again
        // A refused place leaves the window where the fixture set it, at (150, 500); it is not
        // pulled to the nearest point on the screen.
        EXPECT_EQ(s.windows[0]->pos(), c.placeApplied ? c.floatingAt : QPoint(150, 500));
        EXPECT_EQ(s.WindowShown(0), c.windowShown);
        EXPECT_EQ(s.BarShown(0), c.barShown);
        // Holds for floating and hidden bars too: the docked left is restored at once, ready for a
        // later docking.
        EXPECT_EQ(s.bars[0]->Frame().left(), 37);
        // Nothing was written back while restoring.
        SToolBarPosition p;
        ASSERT_TRUE(store.Fresh().GetToolBarPosition(0, &p));
        EXPECT_EQ(QPoint(p.left, p.top), c.floatingAt);
        EXPECT_EQ(p.dockPosition, 37);
        EXPECT_EQ(p.floating, c.floating);
        EXPECT_EQ(p.hidden, c.hidden);
    }
}

TEST(ToolBarRestore, AFirstRecordIsStoredWithDefaultPlacement)
{
    qvtest::LayoutStoreScope store;
    Strip s;
    // Done before Restore so that the new record must take the bar's present left, 220, and not
    // the 200 it was created with. Such a move does not end default placement, as the last check
    // in the loop shows.
    s.bars[1]->MoveBy(20, 0, false); // bar 1 at 220
    s.Restore();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        SToolBarPosition p;
        ASSERT_TRUE(store.Fresh().GetToolBarPosition(unsigned(k), &p));
        EXPECT_TRUE(p.valid);
        EXPECT_TRUE(p.defaultPlace);
        EXPECT_EQ(QPoint(p.left, p.top), QPoint(150 + 200 * k, 500));
        EXPECT_EQ(p.dockPosition, k == 0 ? 0 : 220);
        EXPECT_FALSE(p.floating);
        EXPECT_FALSE(p.hidden);
        EXPECT_FALSE(s.WindowShown(k));
        EXPECT_TRUE(s.BarShown(k));
        EXPECT_TRUE(s.bars[k]->UsesDefaultPlacement());
    }
}

TEST(ToolBarRestore, WithoutAStoreTheBarIsDocked)
{
    Strip s;
    // Window and bar both start in the wrong state, so RestoreState has to hide the one and show
    // the other to pass.
    s.windows[0]->Show(); // as if floating
    s.bars[0]->hide();
    s.windows[0]->RestoreState();
    EXPECT_FALSE(s.WindowShown(0));
    EXPECT_TRUE(s.BarShown(0));
    EXPECT_TRUE(s.bars[0]->UsesDefaultPlacement());
}

// ---- Placement ---------------------------------------------------------------------

TEST(ToolBarPlacement, OnlyAMoveThatChangesTheDockedLeftCounts)
{
    qvtest::LayoutStoreScope store;
    Strip s;
    s.Restore();
    // Builds the item anew each time because the outline must match the bar's present frame. The
    // pointer is 20 right of the left edge, so the new left is pointerX - 20.
    auto dropAt = [&](int pointerX) {
        fw::DragItem item;
        AddReferenceFlavor(item, kFlavorDockedBar, s.bars[1]);
        AddItemOutline(item, s.bars[1]->Frame(), s.bars[1]->Frame().topLeft() + QPoint(20, 10));
        EXPECT_TRUE(qvtest::DropOnWindow(s.main.get(), {item}, s.InWindow(QPoint(pointerX, 12))));
    };
    dropAt(220); // back to where it was: 200
    EXPECT_EQ(s.bars[1]->Frame().left(), 200);
    EXPECT_TRUE(s.bars[1]->UsesDefaultPlacement());
    dropAt(260); // to 240
    EXPECT_EQ(s.bars[1]->Frame().left(), 240);
    EXPECT_FALSE(s.bars[1]->UsesDefaultPlacement());
    SToolBarPosition p;
    ASSERT_TRUE(store.Fresh().GetToolBarPosition(1, &p));
    EXPECT_FALSE(p.defaultPlace);
    EXPECT_EQ(p.dockPosition, 240);
    dropAt(220); // and back: still the operator's
    EXPECT_FALSE(s.bars[1]->UsesDefaultPlacement());
    // Bar 0 ends at 149 and was never in the way, so the arrangements after these drops did not
    // move it and it keeps default placement.
    EXPECT_TRUE(s.bars[0]->UsesDefaultPlacement());
}

// ---- Drags -------------------------------------------------------------------------

TEST(ToolBarDrags, TheGripDragsTheBarAndOtherPressesDoNot)
{
    // The held moves are measured from this distance, so they pass the drag threshold whatever the
    // platform's setting is.
    int const d = QApplication::startDragDistance();
    struct Case {
        char const* name;
        bool separator;   // bar 1 keeps its separator line (else only its margin grips)
        bool onSeparator; // pressed on the separator, else on the bar at x 6
        bool drags;
    };
    std::vector<Case> cases = {
        {"the separator line", true, true, true},
        {"the margin of a bar with a separator", true, false, false},
        {"the margin of a bar without one", false, false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Collects the drags that the presses start, so that their source, outline and items can
        // be examined and the items dropped later by hand.
        qvtest::DragRecorder drags;
        Strip s;
        s.Restore();
        CDragToolBar* bar = s.bars[1];
        QWidget* separator = bar->GetSubPanes().front()->Widget();
        // Leaves the bar with no separator, which makes its margin a grip. The pointer is dead
        // from here on, so a case with separator false must also have onSeparator false.
        if (!c.separator)
            delete separator;
        QWidget* pressed = c.onSeparator ? separator : bar;
        // On the bar itself, x 6 lies between the grip (0 to 3) and the button (from 10), so the
        // press reaches the bar and not a child.
        QPoint const at = c.onSeparator ? QPoint(2, 10) : QPoint(6, 10);
        // Taken now, while the bar is still docked at 200: (202, 10) for the separator and (206,
        // 10) for the margin.
        QPoint const atInStrip = pressed->mapTo(s.strip, at);

        // A press on the button, moved, and the grip clicked in place: no drag.
        ui_test::Press(s.buttons[1], QPoint(5, 5));
        ui_test::MoveHeld(s.buttons[1], QPoint(5 + d + 10, 5));
        ui_test::Release(s.buttons[1], QPoint(5 + d + 10, 5));
        ui_test::Click(pressed, at);
        EXPECT_TRUE(drags.drags.empty());
        // Waits out the double-click time, so that the next press is not joined to the click just
        // made.
        QTest::qWait(QApplication::doubleClickInterval() + 50);

        ui_test::Press(pressed, at);
        ui_test::MoveHeld(pressed, at + QPoint(d + 2, 0));
        // A second move past the threshold must not start another drag; exactly one is expected.
        ui_test::MoveHeld(pressed, at + QPoint(d + 20, 2));
        ui_test::Release(pressed, at + QPoint(d + 20, 2));
        // ASSERT, because the first recorded drag is read next and must exist.
        ASSERT_EQ(drags.drags.size(), c.drags ? 1u : 0u);
        if (!c.drags)
            continue;
        auto const& drag = drags.drags[0];
        EXPECT_EQ(drag.source, s.strip);
        EXPECT_EQ(drag.outline, QRect(200, 0, 150, 32)); // the bar's frame in the strip
        EXPECT_EQ(drag.hotSpot, atInStrip);
        ASSERT_EQ(drag.items.size(), 1u);
        EXPECT_EQ(WidgetOfReferenceFlavor(drag.items[0], kFlavorDockedBar), bar);
        EXPECT_EQ(drag.items[0].FlavorData(kFlavorDockedBar)->size(), 4u);

        // That item dropped over the page floats the bar with its top-left
        // where the outline's is.
        ASSERT_TRUE(qvtest::DropOnWindow(s.main.get(), drag.items, QPoint(400, 150)));
        // The pointer's offset within the bar is taken off the drop point: (400, 150) - (2, 10) =
        // (398, 140) for the separator, (394, 140) for the margin.
        QPoint const corner = QPoint(400, 150) - (atInStrip - QPoint(200, 0));
        EXPECT_EQ(s.windows[1]->pos(), s.main->mapToGlobal(corner));
        EXPECT_TRUE(s.WindowShown(1));
    }
}

TEST(ToolBarDrags, AControlDragOfTheCaptionCarriesTheWindowAndAControlClickDoesNothing)
{
    qvtest::LayoutStoreScope store;
    store.SetBar(0, true, 150, 500, 0, true, false);
    qvtest::DragRecorder drags;
    Strip s;
    s.Restore();
    ASSERT_TRUE(s.WindowShown(0));
    int const d = QApplication::startDragDistance();
    fw::CaptionBar* caption = s.windows[0]->Caption();
    // Press and release at one point: without a move there is no drag, and the window neither
    // closes nor shifts.
    ui_test::Press(caption, QPoint(60, 8), Qt::ControlModifier);
    ui_test::Release(caption, QPoint(60, 8), Qt::ControlModifier);
    EXPECT_TRUE(drags.drags.empty());
    EXPECT_TRUE(s.WindowShown(0));
    EXPECT_EQ(s.windows[0]->pos(), QPoint(150, 500));

    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ui_test::Press(caption, QPoint(60, 8), Qt::ControlModifier);
    ui_test::MoveHeld(caption, QPoint(60 + d + 5, 8));
    ui_test::Release(caption, QPoint(60 + d + 5, 8), Qt::ControlModifier);
    ASSERT_EQ(drags.drags.size(), 1u);
    auto const& drag = drags.drags[0];
    EXPECT_EQ(drag.source, s.windows[0].get());
    // The outline and hot spot are in the window's own coordinates, unlike those of a docked bar,
    // which are in the strip's.
    EXPECT_EQ(drag.outline, QRect(0, 0, 150, 48));
    EXPECT_EQ(drag.hotSpot, QPoint(60, 8));
    EXPECT_EQ(WidgetOfReferenceFlavor(drag.items[0], kFlavorFloatingBar), s.windows[0].get());

    // Dropped with the pointer at strip x 500: the item's left is 440, its
    // centre in the strip; docked there, and 32514 follows.
    ASSERT_TRUE(qvtest::DropOnWindow(s.main.get(), drag.items, s.InWindow(QPoint(500, 8))));
    EXPECT_FALSE(s.WindowShown(0));
    EXPECT_TRUE(s.BarShown(0));
    // From 440 the bar ends at 589, within the limit of 598 and clear of bar 1's 200 to 349, so
    // the arrangement leaves it there.
    EXPECT_EQ(s.bars[0]->Frame().left(), 440);
    EXPECT_EQ(Refreshes(s.app), 1);
}

// Items whose reference leads to no bar or window of this strip must change nothing, wherever they
// are dropped.
TEST(ToolBarDrops, StaleForeignAndOtherItemsDoNothing)
{
    qvtest::LayoutStoreScope store;
    Strip s;
    s.Restore();
    Strip other; // a bar of another strip
    fw::DragItem gone;
    {
        // Destroyed at the end of the block, so the item outlives the bar it refers to.
        CDragToolBar temporary(fw::MakePaneInfo(0), nullptr, s.strip);
        AddReferenceFlavor(gone, kFlavorDockedBar, &temporary);
    }
    AddItemOutline(gone, QRect(0, 0, 100, 32), QPoint(10, 10));
    // This bar is alive but belongs to the other strip. The drop must not move it in either one,
    // so its left is checked at the end as well.
    fw::DragItem foreign;
    AddReferenceFlavor(foreign, kFlavorDockedBar, other.bars[0]);
    // Four bytes, the length of a real reference, but not made from any bar; the next item is too
    // short to be a reference at all.
    fw::DragItem forged = qvtest::ItemOf(kFlavorDockedBar, {0x7F, 0xFF, 0xFF, 0xFF});
    fw::DragItem shortRef = qvtest::ItemOf(kFlavorFloatingBar, {1, 2});
    // Each item is tried over the page, where a bar would float, and over the strip, where it
    // would dock or move.
    for (auto const& item : {gone, foreign, forged, shortRef}) {
        qvtest::DropOnWindow(s.main.get(), {item}, QPoint(300, 200));
        qvtest::DropOnWindow(s.main.get(), {item}, s.InWindow(QPoint(420, 10)));
    }
    EXPECT_FALSE(qvtest::DropOnWindow(s.main.get(), {qvtest::ItemOf(kFlavorNavigatorToDock)}, QPoint(300, 200)));
    // Stricter than counting one command: nothing at all may have reached the commander.
    EXPECT_TRUE(s.app.obeyed.empty());
    EXPECT_FALSE(s.WindowShown(0));
    EXPECT_FALSE(s.WindowShown(1));
    EXPECT_EQ(s.bars[0]->Frame().left(), 0);
    EXPECT_EQ(s.bars[1]->Frame().left(), 200);
    EXPECT_EQ(other.bars[0]->Frame().left(), 0);
}

TEST(ToolBarWindow, AnOperatorMoveStoresTheFloatingPlaceOnly)
{
    qvtest::LayoutStoreScope store;
    store.SetBar(1, true, 350, 500, 200, true, false);
    Strip s;
    s.Restore();
    // A plain move() counts as the operator's and is stored, unlike SetBoundsByProgram in the
    // fixture.
    s.windows[1]->move(360, 470); // the operator's
    QApplication::processEvents();
    SToolBarPosition p;
    ASSERT_TRUE(store.Fresh().GetToolBarPosition(1, &p));
    EXPECT_EQ(QPoint(p.left, p.top), QPoint(360, 470));
    // Default placement concerns only the docked left, so moving the floating window changes
    // neither the dock position nor that flag.
    EXPECT_EQ(p.dockPosition, 200);
    EXPECT_TRUE(p.floating);
    EXPECT_TRUE(p.defaultPlace);
}

} // namespace
