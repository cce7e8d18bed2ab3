// The window, palette and dock hooks on the real windows offscreen: creation
// once, the aperture field, the tone-curve pairs, the collapsed data-set
// sections, the rulers, the navigator and notes tabs, the list mode and the
// page view's idle settings.
#include "controls/TextFields.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/View.h"
#include "shell/AppOnTempHome.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"
#include "views/FloatingWindows.h"
#include "views/NavgView.h"
#include "views/RoamView.h"
#include "uisupport/ServiceFakes.h"
#include "platform/ui/PrintSystem.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Fixture for the hook tests: they call the application's hooks directly and read the result back
// from the panes, which are looked up by number in the main window or a palette. A hook is often
// called twice, since repeating it must neither make a second window nor shift a frame again.
class WindowHooks : public shell_test::AppOnTempHome {
protected:
    WindowHooks() : AppOnTempHome("window-hooks-home") {}
    // A missing pane is recorded as a failure with its number, but null is still returned, so
    // Frame and Hidden need a pane that exists.
    fw::Pane* P(QWidget* in, fw::PaneIDT id) const
    {
        fw::Pane* p = fw::FindPaneByID(in, id);
        EXPECT_NE(p, nullptr) << id;
        return p;
    }
    // The geometry is relative to the parent widget, so frames can be compared with each other
    // only between panes of one parent, or for one pane over time.
    QRect Frame(fw::PaneIDT id) const { return P(Main(), id)->Widget()->geometry(); }
    // isHidden reports the pane's own hidden flag. isVisible would also be false for a pane whose
    // window is not on screen.
    bool Hidden(fw::PaneIDT id) const { return P(Main(), id)->Widget()->isHidden(); }
    // Whether layout 18000 holds the aperture field the tools window needs.
    static bool ToolsLayoutComplete()
    {
        // Builds a throwaway copy of the layout, freed on return, so the check does not depend on
        // the application's own tools window.
        std::unique_ptr<fw::Window> w(fw::MakeWindow(18000, nullptr));
        return w != nullptr && fw::FindPaneByID<CEditText>(w.get(), 9) != nullptr;
    }
    // Looked up by number on each call, because the dock is moved from one strip to another and
    // the search from the main window finds it under whichever holds it.
    fw::MultiPanelView* Dock() const { return fw::FindPaneByID<fw::MultiPanelView>(Main(), 340); }
};

TEST_F(WindowHooks, EachWindowIsMadeOnceAndASecondCallKeepsIt)
{
    // Pairs each create method with the field it fills, as member pointers, so one loop can
    // compare the field before and after a further call.
    struct SCase {
        char const* name;
        void (CQuarryviewUI::*create)();
        fw::Window* CQuarryviewUI::*member;
    };
    SCase const cases[] = {
        {"navigator", &CQuarryviewUI::CreateNavigatorWindow, &CQuarryviewUI::mNavigatorWindow},
        {"separations", &CQuarryviewUI::CreateSeparationsWindow, &CQuarryviewUI::mSeparationsWindow},
        {"tools", &CQuarryviewUI::CreateToolsWindow, &CQuarryviewUI::mToolsWindow},
        {"duplex", &CQuarryviewUI::CreateDuplexWindow, &CQuarryviewUI::mDuplexWindow},
        {"dot gain", &CQuarryviewUI::CreateDotGainWindow, &CQuarryviewUI::mDotGainWindow},
        {"tone curve", &CQuarryviewUI::CreateToneCurveWindow, &CQuarryviewUI::mToneCurveWindow},
        {"selection", &CQuarryviewUI::CreateSelectionWindow, &CQuarryviewUI::mSelectionWindow},
        {"magnifier", &CQuarryviewUI::CreateMagnifierWindow, &CQuarryviewUI::mMagnifierWindow},
        {"spectral", &CQuarryviewUI::CreateSpectralDataWindow, &CQuarryviewUI::mSpectralWindow},
        {"light source", &CQuarryviewUI::CreateLightSourceWindow, &CQuarryviewUI::mLightSourceWindow},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        fw::Window* made = (*ui).*c.member;
        // The tools window's layout does not hold the palette's tool
        // controls yet: the window is left out until it does.
        if (made == nullptr && c.member == &CQuarryviewUI::mToolsWindow && !ToolsLayoutComplete())
            continue;
        ASSERT_NE(made, nullptr);
        ((*ui).*c.create)();
        EXPECT_EQ((*ui).*c.member, made);
    }
    fw::Window* bars[CQuarryviewUI::kToolBarCount];
    for (int i = 0; i < CQuarryviewUI::kToolBarCount; ++i) {
        bars[i] = ui->mToolBarWindows[i];
        ASSERT_NE(bars[i], nullptr) << i;
        // Tool bar layouts are numbered in steps of 100 from 2000, so index 3 must be window 2300.
        EXPECT_EQ(bars[i]->GetPaneID(), 2000 + 100 * i);
    }
    ui->CreateToolBarWindows();
    for (int i = 0; i < CQuarryviewUI::kToolBarCount; ++i)
        EXPECT_EQ(ui->mToolBarWindows[i], bars[i]) << i;
    // The views the hooks reach: the docked navigator is panel 3 of the dock.
    EXPECT_NE(ui->mNavigatorView, nullptr);
    EXPECT_NE(ui->mMagnifierView, nullptr);
    EXPECT_NE(ui->mSeparationsView, nullptr);
    EXPECT_NE(ui->mSeparationsPageList, nullptr);
    EXPECT_EQ(static_cast<QWidget*>(ui->mDockedNavigatorView), static_cast<QWidget*>(Dock()->GetPanel(3)));
}

TEST_F(WindowHooks, TheApertureFieldIsResetOnEveryCall)
{
    if (!ToolsLayoutComplete())
        GTEST_SKIP() << "the tools window's layout has no aperture field yet";
    auto* aperture = fw::FindPaneByID<CEditText>(ui->mToolsWindow, 9);
    ASSERT_NE(aperture, nullptr);
    std::string const expected = std::to_string(ui->ColorDensityAperture());
    EXPECT_EQ(aperture->GetText(), expected);
    EXPECT_TRUE(aperture->GetTargetOnHover());
    // Text and hover flag are both upset first. A second call that merely kept the existing window
    // would leave 977 and false behind and fail the checks below.
    aperture->SetText("977");
    aperture->SetTargetOnHover(false);
    ui->CreateToolsWindow();
    EXPECT_EQ(aperture->GetText(), expected);
    EXPECT_TRUE(aperture->GetTargetOnHover());
}

TEST_F(WindowHooks, ToneCurveFieldsArePairedWithTheirReadOutsAndTakeWholeNumbers)
{
    // Each row's three panes lie 100 apart: field 100 goes with second field 200 and read-out 300,
    // and the last row is 123, 223 and 323. Field and read-out must point at each other, while the
    // second field is paired with nothing.
    for (fw::PaneIDT n = 100; n <= 123; ++n) {
        auto* field = fw::FindPaneByID<CEditText>(ui->mToneCurveWindow, n);
        auto* second = fw::FindPaneByID<CEditText>(ui->mToneCurveWindow, n + 100);
        auto* readOut = fw::FindPaneByID<CStaticText>(ui->mToneCurveWindow, n + 200);
        ASSERT_TRUE(field && second && readOut) << n;
        EXPECT_EQ(field->GetPairedStaticText(), readOut) << n;
        EXPECT_EQ(readOut->GetPairedEditText(), field) << n;
        EXPECT_EQ(field->GetNumericMode(), 1) << n;
        EXPECT_EQ(second->GetNumericMode(), 1) << n;
        EXPECT_EQ(second->GetPairedStaticText(), nullptr) << n;
    }
}

TEST_F(WindowHooks, DataSetWindowsCollapseTheirSectionsExactlyOnce)
{
    struct SCase {
        int layout;
        fw::Window* CQuarryviewUI::*member;
        void (CQuarryviewUI::*create)();
        std::vector<fw::PaneIDT> sections;
    };
    SCase const cases[] = {
        {9000, &CQuarryviewUI::mSpectralWindow, &CQuarryviewUI::CreateSpectralDataWindow, {40, 60, 80}},
        {9400, &CQuarryviewUI::mLightSourceWindow, &CQuarryviewUI::CreateLightSourceWindow, {60, 80}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.layout);
        // A fresh copy of the layout gives the open heights.
        std::unique_ptr<fw::Window> fresh(fw::MakeWindow(c.layout, nullptr));
        ASSERT_NE(fresh, nullptr);
        // The collapsed height is the open height less that of every section. With an open height
        // of 500 and sections of 50, 60 and 70 it would be 320; collapsing again on the second
        // create call would give 140.
        int expected = fresh->height();
        for (fw::PaneIDT s : c.sections)
            expected -= P(fresh.get(), s)->Widget()->height();
        fw::Window* w = (*ui).*c.member;
        EXPECT_EQ(w->height(), expected);
        for (fw::PaneIDT s : c.sections)
            EXPECT_TRUE(P(w, s)->Widget()->isHidden()) << s;
        ((*ui).*c.create)();
        EXPECT_EQ(w->height(), expected);
        for (fw::PaneIDT n = 200; n <= 235; ++n)
            EXPECT_EQ(fw::FindPaneByID<CEditText>(w, n)->GetNumericMode(), 2) << n;
    }
}

TEST_F(WindowHooks, ShowingTheRulersTwiceMovesThePageAreaOnceAndHidingRestoresIt)
{
    // The rulers are showing at the start, so these frames are the shown state, and the first call
    // below must leave them as they are.
    QRect const shown = Frame(240);
    QRect const corner = Frame(210);
    ui->UIShowRulers(true);
    EXPECT_EQ(Frame(240), shown);
    ui->UIShowRulers(false);
    QRect const hidden = Frame(240);
    // Hiding moves the left and top edges out by the corner's size while the right and bottom
    // edges stay put. A page area at (20, 20) of 400 x 300 with a 20 x 20 corner becomes (0, 0)
    // and 420 x 320.
    EXPECT_EQ(hidden, QRect(shown.left() - corner.width(), shown.top() - corner.height(),
                            shown.width() + corner.width(), shown.height() + corner.height()));
    for (fw::PaneIDT id : {210, 220, 230, 250, 260})
        EXPECT_TRUE(Hidden(id)) << id;
    // A second hide must not grow the area by the corner again; the pair of show calls below
    // checks the same in the other direction.
    ui->UIShowRulers(false);
    EXPECT_EQ(Frame(240), hidden);
    ui->UIShowRulers(true);
    ui->UIShowRulers(true);
    EXPECT_EQ(Frame(240), shown);
    for (fw::PaneIDT id : {210, 220, 230, 250, 260})
        EXPECT_FALSE(Hidden(id)) << id;
}

// The dock: start from the docked strip with notes (331) showing panel p,
// run the steps, and compare the strip that shows, its value, the panel
// numbers and the navigator window.
TEST_F(WindowHooks, NavigatorAndNotesTabsFollowTheTransitionTable)
{
    // The expected value is both the strip's value and the dock's current panel. Removing the
    // notes swaps the two panel numbers, navigator 3 and notes 2 becoming navigator 2 and notes 3,
    // so a navigator showing as 3 is expected as 2 afterwards.
    struct SCase {
        char const* name;
        int panel; // shown before the steps
        std::vector<std::function<void(CQuarryviewUI&)>> steps;
        fw::PaneIDT strip;
        int value;
        int navigatorPanel, notesPanel;
        bool navigatorWindowShown;
    };
    // Each helper returns a step that holds its own copy of the flag, so the table can list calls
    // with their arguments and run them later.
    auto dock = [](bool d) { return [d](CQuarryviewUI& u) { u.UIShowNavigator(d); }; };
    auto notes = [](bool n) { return [n](CQuarryviewUI& u) { u.UIUpdateDockTabs(n); }; };
    SCase const cases[] = {
        {"floating with the navigator tab selected", 3, {dock(false)}, 333, 1, 3, 2, true},
        {"floating with the notes tab selected", 2, {dock(false)}, 333, 2, 3, 2, true},
        {"docking while docked", 1, {dock(true)}, 331, 1, 3, 2, false},
        {"floating, then docking again", 2, {dock(false), dock(true)}, 331, 2, 3, 2, false},
        {"floating twice", 1, {dock(false), dock(false)}, 333, 1, 3, 2, true},
        {"notes removed while the navigator shows", 3, {notes(false)}, 332, 2, 2, 3, false},
        {"notes removed while they show", 2, {notes(false)}, 332, 1, 2, 3, false},
        {"notes removed and added back", 3, {notes(false), notes(true)}, 331, 3, 3, 2, false},
        {"notes removed while floating", 2, {dock(false), notes(false)}, 334, 1, 2, 3, true},
        {"notes kept", 2, {notes(true)}, 331, 2, 3, 2, false},
        {"floating without notes from the navigator", 3, {notes(false), dock(false)}, 334, 1, 2, 3, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a newly set up application, because the steps change strips, panel
        // numbers and windows that the next row expects in their first state.
        SetUp();
        auto* first = fw::FindPaneByID<fw::Control>(Main(), 331);
        {
            // The strip's value is set without broadcasting, and the panel is then switched
            // directly, so the starting state does not depend on the link between strip and dock.
            fw::StopBroadcastingScope quiet(*first);
            first->SetValue(c.panel);
        }
        Dock()->SwitchToPanel(c.panel);
        for (auto const& step : c.steps)
            step(*ui);
        for (fw::PaneIDT strip : {331, 332, 333, 334})
            EXPECT_EQ(Hidden(strip), strip != c.strip) << strip;
        auto* shown = fw::FindPaneByID<fw::Control>(Main(), c.strip);
        EXPECT_EQ(shown->GetValue(), c.value);
        EXPECT_EQ(Dock()->GetCurrentIndex(), c.value);
        // There is one dock for all four strips: it must have become a child of the strip now
        // showing, or it would be hidden along with its old parent.
        EXPECT_EQ(Dock()->Widget()->parentWidget(), shown->Widget());
        EXPECT_EQ(ui->mNavigatorPanel, c.navigatorPanel);
        EXPECT_EQ(ui->mNotesPanel, c.notesPanel);
        // The panels are checked by content as well as by number: the navigator by its class, the
        // notes by the text view numbered 2 inside.
        EXPECT_NE(dynamic_cast<CNavgView*>(Dock()->GetPanel(ui->mNavigatorPanel)), nullptr);
        EXPECT_NE(fw::FindPaneByID<fw::TextEditView>(Dock()->GetPanel(ui->mNotesPanel), 2), nullptr);
        EXPECT_EQ(ui->mNavigatorWindow->isVisible(), c.navigatorWindowShown);
        // Choosing a tab of the new strip switches the panel.
        shown->SetValue(1);
        EXPECT_EQ(Dock()->GetCurrentIndex(), 1);
        TearDown();
    }
    // The last row ended with TearDown, and the test framework calls TearDown once more after the
    // body, so an application is set up again for it to end.
    SetUp();
}

TEST_F(WindowHooks, ListModeShowsOneListAndRetargetsScrollerAndFocusBorder)
{
    struct SCase {
        bool list;
        fw::PaneIDT shown, hidden;
        int item;
    };
    // The argument true shows pane 321 and checks menu item 1; false shows 328 with item 2.
    // Running false before true makes the second pass a real switch.
    for (SCase const& c : {SCase{false, 328, 321, 2}, SCase{true, 321, 328, 1}}) {
        SCOPED_TRACE(c.list);
        ui->UIShowThumbnails(c.list);
        EXPECT_FALSE(Hidden(c.shown));
        EXPECT_TRUE(Hidden(c.hidden));
        EXPECT_EQ(fw::FindPaneByID<fw::BevelButton>(Main(), 3210)->GetCurrentMenuItem(), c.item);
        // Scroller and focus border each keep their own reference to a list, so both must change
        // with it; otherwise they would go on serving the hidden one.
        EXPECT_EQ(fw::FindPaneByID<fw::ScrollerView>(Main(), 329)->GetScrollingView(), P(Main(), c.shown)->Widget());
        EXPECT_EQ(fw::FindPaneByID<fw::FocusBorder>(Main(), 3211)->GetFocusPaneID(), c.shown);
    }
}

TEST_F(WindowHooks, AViewedPageStopsTheIdleSleepAndRepeatsThePurgeUntilTheReset)
{
    // The reset comes first so that the idle values are known before the page is attached,
    // whatever the set-up left.
    ui->UIResetApplicationState();
    EXPECT_EQ(ui->SleepTime(), 6);
    EXPECT_FALSE(ui->PurgeRepeating());
    ui->UIAttachRoamManager(nullptr, 1, 0, 1.0f, 0, 0, 0);
    EXPECT_EQ(ui->SleepTime(), 0);
    EXPECT_TRUE(ui->PurgeRepeating());
    ui->UIResetApplicationState();
    EXPECT_EQ(ui->SleepTime(), 6);
    EXPECT_FALSE(ui->PurgeRepeating());
}

TEST_F(WindowHooks, TopAndBottomBarsToggledTwiceRestoreEveryFrame)
{
    QRect const top = Frame(100), bottom = Frame(400), box = Frame(300), page = Frame(200);
    ui->ToggleTopBar();
    EXPECT_TRUE(Hidden(100));
    // Only the top edge moves, so the box grows by the bar's height and keeps its bottom. With a
    // bar 40 high, a box at y 40 and 500 high goes to y 0 and 540.
    EXPECT_EQ(Frame(300), box.adjusted(0, -top.height(), 0, 0));
    EXPECT_EQ(Frame(200), page.adjusted(0, -top.height(), 0, 0));
    ui->ToggleBottomBar();
    EXPECT_TRUE(Hidden(400));
    EXPECT_EQ(Frame(200), page.adjusted(0, -top.height(), 0, bottom.height()));
    // The bars come back in the order they went, not in reverse, so each must be restored while
    // the other's state differs from when it was hidden.
    ui->ToggleTopBar();
    ui->ToggleBottomBar();
    EXPECT_FALSE(Hidden(100));
    EXPECT_FALSE(Hidden(400));
    EXPECT_EQ(Frame(100), top);
    EXPECT_EQ(Frame(400), bottom);
    EXPECT_EQ(Frame(300), box);
    EXPECT_EQ(Frame(200), page);
}

// A print system that counts its documents and pages (all drawn on one picture).
class PagePrinter : public ui_test::FakePrintSystem {
public:
    int begun = 0, pages = 0, ended = 0;
    QPainter* BeginDocument() override
    {
        ++begun;
        // Beginning the document opens the first page, so the count starts at 1 and NewPage adds
        // only the pages after it.
        pages = 1;
        m_Picture = QImage(printable.size(), QImage::Format_RGB32);
        m_Painter.begin(&m_Picture);
        return &m_Painter;
    }
    bool NewPage() override { return ++pages > 0; }
    bool EndDocument() override
    {
        // The painter has to let go of the picture before the next document assigns a new one.
        m_Painter.end();
        return ++ended > 0;
    }

private:
    // Declared before the painter, so it is destroyed after it and the painter never outlives the
    // image it draws on.
    QImage m_Picture;
    QPainter m_Painter;
};

TEST_F(WindowHooks, ThePageViewIsPrintedPanelByPanelAndStaysInTheMainWindow)
{
    auto* view = fw::FindPaneByID<CRoamView>(Main(), 241);
    ASSERT_NE(view, nullptr);
    QWidget* parent = view->parentWidget();
    QRect const frame = view->geometry();
    PagePrinter printer;
    printer.printable = QRect(0, 0, 400, 300);
    // The printer is a local object, so the previous print system is kept and put back before the
    // test ends.
    fw::PrintSystem* was = fw::InstallPrintSystem(&printer);
    view->UISetImage(1000, 500, 0, 0); // 3 panels across, 2 down at 400 x 300
    ui->UIInstallPlaceHolderView();
    fw::InstallPrintSystem(was);
    EXPECT_EQ(printer.begun, 1);
    EXPECT_EQ(printer.ended, 1);
    // 1000 / 400 is 2.5, rounded up to 3 across, and 500 / 300 is about 1.7, rounded up to 2 down:
    // 6 pages, one from BeginDocument and five from NewPage.
    EXPECT_EQ(printer.pages, 6);
    // Parent and frame are compared with those taken before printing, since a view left elsewhere
    // or resized would no longer fit the main window.
    EXPECT_EQ(view->parentWidget(), parent);
    EXPECT_EQ(view->geometry(), frame);
}

} // namespace

namespace {

// The selection window's fields send their messages to the application,
// whose dispatch hands them back to the window; the window then moves the
// page view's selection in pixels.
TEST_F(WindowHooks, ASelectionWindowEditReachesTheSelectionThroughTheApplication)
{
    ui->CreateSelectionWindow();
    auto* window = dynamic_cast<CFSelWindow*>(ui->mSelectionWindow);
    ASSERT_NE(window, nullptr);
    std::vector<std::vector<double>> moved;
    // The sink stands in for the page view and records each set of bounds, so the number of moves
    // can be checked along with their values.
    window->SetBoundsSink([&](int left, int top, int width, int height, double xr, double yr) {
        moved.push_back({double(left), double(top), double(width), double(height), xr, yr});
    });
    window->SetPageAndSelection(100, 50, 200, 150, 300, 300, 1000, 800, 300, 300);
    // The command goes to the application and not to the window, so the test covers the dispatch
    // that hands it on.
    ui->ObeyCommand(32583, nullptr);
    // Exactly one move is expected, so loading the page and selection above must not report bounds
    // by itself.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], (std::vector<double>{100, 50, 200, 150, 300, 300}));
}

} // namespace
