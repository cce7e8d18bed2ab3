// The application's windows: making them at start-up, showing, hiding and
// docking them, the rulers, the page-list mode, the dock tabs, the saved
// places, the page view's satellites and printing the page view.
#include "shell/WindowHooks.h"

#include "controls/TextFields.h"
#include "database/Status.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PrintSystem.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/View.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "viewmodel/CornerBase.h"
#include "viewmodel/GainBase.h"
#include "viewmodel/MagnBase.h"
#include "viewmodel/NavgBase.h"
#include "viewmodel/PositionBase.h"
#include "viewmodel/RoamBase.h"
#include "viewmodel/RulerBase.h"
#include "viewmodel/ToolsBase.h"
#include "views/CurveViews.h"
#include "views/DockViews.h"
#include "views/FloatingWindows.h"
#include "views/ListPageListTable.h"
#include "views/MagnView.h"
#include "views/NavgView.h"
#include "views/RoamView.h"
#include "views/SepsView.h"
#include "views/ToolBars.h"
#include "views/ToolsView.h"

#include <QFile>

#include <iostream>
#include <vector>

#include <string>

using namespace mainpane;

namespace {

// Window kinds of the window layout store.
namespace kind {
// Each number pairs a window with its saved place, through RestoreWindowPosition and
// ExpectPalettesAtStart. The tool bars have no number here: they bring back their own state with
// RestoreState.
constexpr int kMain = 0;
constexpr int kNavigator = 1;
constexpr int kTools = 2;
constexpr int kMagnifier = 3;
constexpr int kDotGain = 4;
constexpr int kDuplex = 5;
constexpr int kSelection = 6;
constexpr int kToneCurve = 7;
constexpr int kSeparations = 8;
constexpr int kSpectral = 9;
constexpr int kLightSource = 10;
} // namespace kind

// These three windows are loaded by the layout number here but registered under a shellwin
// constant. For the other windows one shellwin value serves as both.
constexpr int kNavigatorLayout = 10300;
constexpr int kSeparationsLayout = 1300;
constexpr int kMagnifierLayout = 6100;
constexpr int kSleepWhileViewing = 0;
constexpr int kSleepAfterView = 6;

// The five ruler panes, in the order they are shown and hidden.
constexpr fw::PaneIDT kRulerPanes[] = {kCorner, kHorizontalRuler, kVerticalRuler, kRulerEnd1, kRulerEnd2};

// Turns a null result into an exception, so the creators below can use the window without a test.
// CreateWindows catches that exception and leaves the window out.
fw::Window* NewWindow(int layout, fw::Commander* super)
{
    fw::Window* w = fw::MakeWindow(layout, super);
    if (w == nullptr)
        throw fw::Error(fw::err_NilPointer,
                        "window " + std::to_string(layout) + " cannot be made: " + fw::LastLayoutError());
    return w;
}

// Qt's isVisible would be false for a pane as long as its window is off screen. With the pane's
// own hidden flag, UIShowRulers and VisibleStrip can also tell the state before the main window
// shows.
bool Shown(fw::Pane const* pane)
{
    // Visible, or hidden only because a view around it is.
    return !pane->Widget()->isHidden();
}

// A window that could not be made (CreateWindows reported it) is neither
// shown nor hidden. A palette that only shows the page (the magnifier) or
// follows it (the duplex settings) comes to the front without the keyboard
// (activate false): the main window stays the active one, so the page view
// goes on following the pointer (it reads the pointer only while its window
// is active) until the operator clicks the palette itself.
void ShowWindow(fw::Window* w, bool show, bool activate = true)
{
    if (w == nullptr)
        return;
    if (show) {
        w->Show();
        // Show alone need not bring up a window that was already showing behind another one.
        w->raise();
        if (activate)
            w->activateWindow();
    } else {
        w->Hide();
    }
}

// The core behind a view pane (null for none or a view without it).
template <class Core>
Core* CoreOf(fw::Pane* pane)
{
    return pane != nullptr ? dynamic_cast<Core*>(pane->Widget()) : nullptr;
}

} // namespace

// ---- Creation ----------------------------------------------------------------

void CQuarryviewUI::CreateToolBarWindows()
{
    // Bars that exist are passed over, so a second call fills in what is still null.
    for (int i = 0; i < kToolBarCount; ++i) {
        if (mToolBarWindows[i] != nullptr)
            continue;
        int const layout = shellwin::ToolBar(i);
        fw::Window* w = NewWindow(layout, this);
        // Stored before the steps that can throw: CreateWindows deletes a half-made window through
        // this member, so a window kept only in the local variable would be left behind. The other
        // creators keep the same order.
        mToolBarWindows[i] = w;
        ShellWindows().RegisterWindow(layout, w);
        fw::LinkListenerToControls(this, w);
        // Bar i belongs to docked pane 191 + i, so bar 0 goes with pane 191 and bar 5 with pane
        // 196.
        LinkToolBarWindow(w, kFirstDockedBar + i, i);
    }
    fw::GetPane<CEditText>(mToolBarWindows[5], 126, fw::err_Assertion)->SetTargetOnHover(true);
    fw::GetPane<CEditText>(mToolBarWindows[5], 136, fw::err_Assertion)->SetTargetOnHover(true);
    fw::GetPane<CEditText>(mToolBarWindows[3], 116, fw::err_Assertion)->SetTargetOnHover(true);
}

// Joins a floating bar window to its docked twin in the main window: both get the same index and
// each gets a pointer to the other. A null window or one of another class ends in an exception.
void CQuarryviewUI::LinkToolBarWindow(fw::Window* window, fw::PaneIDT docked, int index)
{
    if (window == nullptr)
        throw fw::Error(fw::err_NilPointer, "no tool bar window");
    auto* floating = dynamic_cast<CFBarWindow*>(window);
    if (floating == nullptr)
        throw fw::Error(fw::err_NilPointer, "window " + std::to_string(window->GetPaneID()) + " is no tool bar window");
    auto* bar = fw::GetPane<CDragToolBar>(mMainWindow, docked);
    floating->SetToolBarIndex(index);
    bar->SetToolBarIndex(index);
    floating->SetView(bar);
    bar->SetWindow(floating);
    // Comes last, so that the saved state is applied to a pair that already has its index and both
    // links.
    floating->RestoreState();
}

// The floating and the docked navigator are guarded separately, so a call that finds the window
// already made can still look up the docked view. The main window and its dock must exist by then.
void CQuarryviewUI::CreateNavigatorWindow()
{
    if (mNavigatorWindow == nullptr) {
        fw::Window* w = NewWindow(kNavigatorLayout, this);
        mNavigatorWindow = w;
        ShellWindows().RegisterWindow(shellwin::kNavigator, w);
        fw::LinkListenerToControls(this, w);
        mNavigatorView = fw::GetPane<CNavgView>(w, 1);
        RestoreWindowPosition(w, kind::kNavigator);
        // Only these two strips have a navigator tab. Both are told, although at most one of them
        // shows, because a later switch can bring up the other.
        for (fw::PaneIDT strip : {kTabsNotesNavigator, kTabsNavigator}) {
            auto* tabs = fw::GetPane<CDockTabs>(mMainWindow, strip);
            tabs->SetNavigatorView(mNavigatorView);
            tabs->SetNavigatorTab(mNavigatorPanel);
        }
    }
    if (mDockedNavigatorView == nullptr) {
        auto* dock = fw::GetPane<fw::MultiPanelView>(mMainWindow, kDockPanels);
        mDockedNavigatorView = dynamic_cast<CNavgView*>(dock->GetPanel(mNavigatorPanel));
        // When this throws out of CreateWindows, the floating window made above is deleted as
        // well.
        if (mDockedNavigatorView == nullptr)
            throw fw::Error(fw::err_NilPointer, "panel " + std::to_string(mNavigatorPanel) + " of pane 340 is no navigator");
    }
}

void CQuarryviewUI::CreateSeparationsWindow()
{
    if (mSeparationsWindow != nullptr)
        return;
    fw::Window* w = NewWindow(kSeparationsLayout, this);
    mSeparationsWindow = w;
    ShellWindows().RegisterWindow(shellwin::kSeparations, w);
    fw::LinkListenerToControls(this, w);
    mSeparationsView = fw::GetPane<CSepsView>(w, 22);
    mSeparationsPageList = fw::GetPane<CListPageListTable>(w, 12);
    // Its place comes back with UIRestoreWindowPositions.
}

void CQuarryviewUI::CreateToolsWindow()
{
    if (mToolsWindow == nullptr) {
        fw::Window* w = NewWindow(shellwin::kTools, this);
        mToolsWindow = w;
        ShellWindows().RegisterWindow(shellwin::kTools, w);
        fw::GetPane<CToolsView>(w, 1)->InitBarCodeViews();
        fw::LinkListenerToControls(this, w);
        RestoreWindowPosition(w, kind::kTools);
    }
    // Outside the test above, so each call writes the current aperture into the field again, even
    // when the window already exists.
    auto* aperture = fw::GetPane<CEditText>(mToolsWindow, 9, fw::err_Assertion);
    aperture->SetText(std::to_string(ColorDensityAperture()));
    aperture->SetTargetOnHover(true);
}

void CQuarryviewUI::CreateDuplexWindow()
{
    if (mDuplexWindow != nullptr)
        return;
    mDuplexWindow = NewWindow(shellwin::kDuplex, this);
    ShellWindows().RegisterWindow(shellwin::kDuplex, mDuplexWindow);
    fw::LinkListenerToControls(this, mDuplexWindow);
    RestoreWindowPosition(mDuplexWindow, kind::kDuplex);
}

void CQuarryviewUI::CreateSelectionWindow()
{
    if (mSelectionWindow != nullptr)
        return;
    mSelectionWindow = NewWindow(shellwin::kSelection, this);
    ShellWindows().RegisterWindow(shellwin::kSelection, mSelectionWindow);
    fw::LinkListenerToControls(this, mSelectionWindow);
    // Its fields' messages come to the application, which hands them back
    // to the window: it reads them as a selection in its own unit.
    ShellWindows().selectionWindowMessage = [this](fw::CommandT command, void* param) {
        // The member is read at each message, not when the hook is set. Once CreateWindows has
        // reset it to null, the cast gives null and the message is dropped.
        if (auto* listener = dynamic_cast<fw::Listener*>(mSelectionWindow))
            listener->ListenToMessage(command, param);
    };
    RestoreWindowPosition(mSelectionWindow, kind::kSelection);
}

void CQuarryviewUI::CreateDotGainWindow()
{
    if (mDotGainWindow != nullptr)
        return;
    fw::Window* w = NewWindow(shellwin::kDotGain, this);
    mDotGainWindow = w;
    ShellWindows().RegisterWindow(shellwin::kDotGain, w);
    fw::LinkListenerToControls(this, w);
    fw::GetPane<CGainView>(w, 81)->LoadScreens();
    RestoreWindowPosition(w, kind::kDotGain);
}

void CQuarryviewUI::CreateToneCurveWindow()
{
    if (mToneCurveWindow != nullptr)
        return;
    fw::Window* w = NewWindow(shellwin::kToneCurve, this);
    mToneCurveWindow = w;
    ShellWindows().RegisterWindow(shellwin::kToneCurve, w);
    fw::LinkListenerToControls(this, w);
    // Each of the 24 rows has three panes whose numbers lie 100 apart: row 100 has the fields 100
    // and 200 and the read-out 300, the last row 123, 223 and 323. Only the first field is paired
    // with the read-out, and the pairing is set in both directions.
    for (fw::PaneIDT n = 100; n <= 123; ++n) {
        auto* field = fw::GetPane<CEditText>(w, n);
        auto* second = fw::GetPane<CEditText>(w, n + 100);
        auto* readOut = fw::GetPane<CStaticText>(w, n + 200);
        readOut->SetPairedEditText(field);
        field->SetPairedStaticText(readOut);
        field->SetNumericMode(1);
        second->SetNumericMode(1);
    }
    RestoreWindowPosition(w, kind::kToneCurve);
}

void CQuarryviewUI::CreateMagnifierWindow()
{
    if (mMagnifierWindow != nullptr)
        return;
    fw::Window* w = NewWindow(kMagnifierLayout, this);
    mMagnifierWindow = w;
    ShellWindows().RegisterWindow(shellwin::kMagnifier, w);
    // The pointer leads into the window just made, so it has to be cleared whenever that window is
    // deleted; CreateWindows does so.
    mMagnifierView = fw::GetPane<CMagnView>(w, 1);
    RestoreWindowPosition(w, kind::kMagnifier);
}

namespace {

// Puts the 36 fields 200 to 235 into numeric mode 2, where the tone curve's fields use mode 1. The
// spectral and the light source window share these pane numbers, so a change of the range touches
// both.
void DecimalFields(fw::Window* w)
{
    for (fw::PaneIDT n = 200; n <= 235; ++n)
        fw::GetPane<CEditText>(w, n)->SetNumericMode(2);
}

} // namespace

void CQuarryviewUI::CreateSpectralDataWindow()
{
    if (mSpectralWindow != nullptr)
        return;
    fw::Window* w = NewWindow(shellwin::kSpectral, this);
    mSpectralWindow = w;
    ShellWindows().RegisterWindow(shellwin::kSpectral, w);
    fw::LinkListenerToControls(this, w);
    DecimalFields(w);
    // Each command toggles one section; the window is hidden, so each collapses.
    for (fw::CommandT c : {9030, 9051, 9071})
        ObeyCommand(c, nullptr);
    RestoreWindowPosition(w, kind::kSpectral);
}

void CQuarryviewUI::CreateLightSourceWindow()
{
    if (mLightSourceWindow != nullptr)
        return;
    fw::Window* w = NewWindow(shellwin::kLightSource, this);
    mLightSourceWindow = w;
    ShellWindows().RegisterWindow(shellwin::kLightSource, w);
    fw::LinkListenerToControls(this, w);
    DecimalFields(w);
    // Sent while the window is still hidden, as in CreateSpectralDataWindow, and before its place
    // is restored.
    for (fw::CommandT c : {9451, 9471})
        ObeyCommand(c, nullptr);
    RestoreWindowPosition(w, kind::kLightSource);
}

// Needs mMainWindow with its panes in place, since the tool bars, the navigator and the dock are
// looked up in it. Each window goes through make on its own, so a failure in one does not stop
// those after it.
void CQuarryviewUI::CreateWindows()
{
    // Layouts still to be shipped are passed over, and a window whose layout
    // lacks a pane the program needs is reported and left out: the program
    // runs without those windows (their show hooks then end in the
    // framework's exception).
    auto make = [this](int layout, void (CQuarryviewUI::*create)(), std::vector<fw::Window**> made, int shellID) {
        // A missing layout file is passed over silently; only a layout that is there and fails
        // gets a message.
        if (!QFile::exists(QString::fromStdString(fw::LayoutPath(layout))))
            return;
        // Only the framework's own errors are caught here. An exception of another type leaves
        // CreateWindows and ends the start-up of the remaining windows.
        try {
            (this->*create)();
        } catch (fw::Error const& e) {
            std::cerr << "Quarryview: window " << layout << " is left out: " << e.what() << '\n';
            for (fw::Window** w : made) {
                // Deleting null does nothing, so the list may hold windows that were not reached.
                // If bar 3 fails, bars 0 to 3 are deleted as far as they were made and the later
                // entries are simply null.
                delete *w;
                *w = nullptr;
            }
            // The window was registered before the step that failed, so the registry would
            // otherwise keep a pointer to a deleted window. An ID of 0 means the caller clears the
            // entries itself, as the tool bars do.
            if (shellID != 0)
                ShellWindows().RegisterWindow(shellID, nullptr);
        }
    };
    // Pointers to the members, not copies of them, so make can reset each member after deleting
    // its window.
    std::vector<fw::Window**> bars;
    for (fw::Window*& w : mToolBarWindows)
        bars.push_back(&w);
    // The layout of bar 0 stands for the whole set. A later bar that cannot be made throws, and
    // then the bars made so far go with it: there are either all of them or none.
    make(shellwin::ToolBar(0), &CQuarryviewUI::CreateToolBarWindows, bars, 0);
    // Clears one entry for each bar, which the single ID of make cannot do. It also runs when the
    // layout of bar 0 was missing.
    for (int i = 0; i < kToolBarCount; ++i)
        if (mToolBarWindows[i] == nullptr)
            ShellWindows().RegisterWindow(shellwin::ToolBar(i), nullptr);
    make(kNavigatorLayout, &CQuarryviewUI::CreateNavigatorWindow, {&mNavigatorWindow}, shellwin::kNavigator);
    // The view lives inside the window, so its pointer must not outlast it. UIAttachRoamManager
    // passes a null view on as a null core. The separations and magnifier pointers are cleared for
    // the same reason.
    if (mNavigatorWindow == nullptr)
        mNavigatorView = nullptr;
    make(kSeparationsLayout, &CQuarryviewUI::CreateSeparationsWindow, {&mSeparationsWindow}, shellwin::kSeparations);
    if (mSeparationsWindow == nullptr) {
        mSeparationsView = nullptr;
        mSeparationsPageList = nullptr;
    }
    make(shellwin::kTools, &CQuarryviewUI::CreateToolsWindow, {&mToolsWindow}, shellwin::kTools);
    make(shellwin::kDuplex, &CQuarryviewUI::CreateDuplexWindow, {&mDuplexWindow}, shellwin::kDuplex);
    make(shellwin::kDotGain, &CQuarryviewUI::CreateDotGainWindow, {&mDotGainWindow}, shellwin::kDotGain);
    make(shellwin::kToneCurve, &CQuarryviewUI::CreateToneCurveWindow, {&mToneCurveWindow}, shellwin::kToneCurve);
    make(shellwin::kSelection, &CQuarryviewUI::CreateSelectionWindow, {&mSelectionWindow}, shellwin::kSelection);
    make(kMagnifierLayout, &CQuarryviewUI::CreateMagnifierWindow, {&mMagnifierWindow}, shellwin::kMagnifier);
    if (mMagnifierWindow == nullptr)
        mMagnifierView = nullptr;
    make(shellwin::kSpectral, &CQuarryviewUI::CreateSpectralDataWindow, {&mSpectralWindow}, shellwin::kSpectral);
    make(shellwin::kLightSource, &CQuarryviewUI::CreateLightSourceWindow, {&mLightSourceWindow},
         shellwin::kLightSource);
    // The panels follow the strip that shows.
    auto* dock = fw::GetPane<fw::MultiPanelView>(mMainWindow, kDockPanels);
    // Just the strip that shows gets the dock as its listener. SwitchTabStrip moves this link
    // along with the strip, so tabs that are out of sight do not switch panels.
    for (fw::PaneIDT strip : {kTabsNotesNavigator, kTabsNavigator, kTabsNotes, kTabsPlain}) {
        auto* tabs = fw::GetPane<fw::Control>(mMainWindow, strip);
        if (Shown(tabs))
            tabs->AddListener(dock);
    }
    // CreateNavigatorWindow looks this up too, but it is not called when the floating window's
    // layout is missing. Here a panel of another class leaves the pointer null instead of
    // throwing.
    if (mDockedNavigatorView == nullptr)
        mDockedNavigatorView = dynamic_cast<CNavgView*>(dock->GetPanel(mNavigatorPanel));
}

// ---- Showing and hiding --------------------------------------------------------

void CQuarryviewUI::UIShowSeparationsPalette(bool show) { ShowWindow(mSeparationsWindow, show); }
void CQuarryviewUI::UIShowSeparationsWindow(bool show) { ShowWindow(mSeparationsWindow, show); }
void CQuarryviewUI::UIShowToolsWindow(bool show) { ShowWindow(mToolsWindow, show); }
void CQuarryviewUI::UIShowMagnifierWindow(bool show) { ShowWindow(mMagnifierWindow, show, false); }
void CQuarryviewUI::UIShowSelectionWindow(bool show) { ShowWindow(mSelectionWindow, show); }

void CQuarryviewUI::UIShowDuplexWindow(bool show, int flip)
{
    // Tested here because the controls are read from the window before ShowWindow can make its own
    // test for null.
    if (mDuplexWindow == nullptr)
        return;
    auto* slider = fw::GetPane<fw::Control>(mDuplexWindow, 2);
    auto* popup = fw::GetPane<fw::Control>(mDuplexWindow, 3);
    {
        // The controls are being brought in line with the stored state. Without the quiet scope
        // the change would go out to the listeners as if the operator had made it.
        fw::StopBroadcastingScope quiet(*slider);
        // The opacity is a share of the slider's range and the fraction is cut off: with a maximum
        // of 10, an opacity of 0.25 gives 2.5 and the slider goes to 2.
        slider->SetValue(int32_t(float(slider->GetMaxValue()) * DuplexOpacity()));
    }
    {
        fw::StopBroadcastingScope quiet(*popup);
        // A flip of 1 selects the first item; any other value selects the second.
        popup->SetValue(flip == 1 ? 1 : 2);
    }
    ShowWindow(mDuplexWindow, show, false);
}

void CQuarryviewUI::UIShowRulers(bool show)
{
    fw::Pane* corner = fw::GetPane<fw::Pane>(mMainWindow, kCorner);
    // The corner stands for all five ruler panes. The return is needed for more than speed: the
    // page area is moved by a relative amount below, so showing the rulers twice would shift and
    // shrink it twice.
    if (Shown(corner) == show)
        return;
    for (fw::PaneIDT id : kRulerPanes) {
        fw::Pane* p = fw::GetPane<fw::Pane>(mMainWindow, id);
        if (show)
            p->Show();
        else
            p->Hide();
    }
    int const w = corner->Frame().width(), h = corner->Frame().height();
    fw::Pane* area = fw::GetPane<fw::Pane>(mMainWindow, kPageViewArea);
    int const sign = show ? 1 : -1;
    // The area moves by the corner's size and shrinks by the same amount, which keeps its right
    // and bottom edges in place. With a corner of 16 by 16, showing moves it by 16, 16 and takes
    // 16 off each side length; hiding reverses both.
    area->MoveBy(sign * w, sign * h, false);
    area->ResizeFrameBy(-sign * w, -sign * h, true);
}

// ---- The dock -------------------------------------------------------------------

namespace {

// Finds the current dock state from the panes themselves; no member stores it. One strip is
// expected to show, which SwitchTabStrip preserves by showing the new one and hiding the old.
fw::PaneIDT VisibleStrip(QWidget* main)
{
    for (fw::PaneIDT strip : {kTabsNotesNavigator, kTabsNavigator, kTabsNotes, kTabsPlain})
        if (Shown(fw::GetPane<fw::Pane>(main, strip)))
            return strip;
    throw fw::Error(fw::err_NilPointer, "no tab strip of the main window shows");
}

} // namespace

// Moves the dock's panels from one tab strip to another and brings up the given panel. The panel
// number must already be valid for the new strip, so callers work it out first.
void CQuarryviewUI::SwitchTabStrip(fw::PaneIDT from, fw::PaneIDT to, int panel)
{
    auto* old = fw::GetPane<fw::Control>(mMainWindow, from);
    auto* strip = fw::GetPane<fw::Control>(mMainWindow, to);
    auto* dock = fw::GetPane<fw::MultiPanelView>(mMainWindow, kDockPanels);
    {
        // The tab is set silently, since the dock is switched directly further down.
        fw::StopBroadcastingScope quiet(*strip);
        strip->SetValue(panel);
    }
    strip->Show();
    // Qt's setParent puts a widget at 0, 0 in its new parent and hides it. The position is
    // therefore saved here and set again afterwards, and the dock is shown explicitly.
    QPoint const at = dock->Widget()->pos();
    dock->Widget()->setParent(strip->Widget());
    dock->Widget()->move(at);
    dock->Widget()->show();
    old->RemoveListener(dock);
    strip->AddListener(dock);
    dock->SwitchToPanel(panel);
    // By now the dock is no longer a child of the old strip, so hiding that strip does not take
    // the panels away.
    old->Hide();
}

void CQuarryviewUI::UIShowNavigator(bool docked)
{
    fw::PaneIDT const from = VisibleStrip(mMainWindow);
    bool const dockedNow = from == kTabsNotesNavigator || from == kTabsNavigator;
    // When nothing changes, the floating window is left as it is, even if it is closed at the
    // moment.
    if (dockedNow == docked)
        return;
    // Changes only the navigator half of the strip and keeps the notes half: the strip with both
    // tabs pairs with the notes strip, the navigator strip with the plain one.
    fw::PaneIDT const to = from == kTabsNotesNavigator ? kTabsNotes
                           : from == kTabsNotes        ? kTabsNotesNavigator
                           : from == kTabsNavigator    ? kTabsPlain
                                                       : kTabsNavigator;
    auto* dock = fw::GetPane<fw::MultiPanelView>(mMainWindow, kDockPanels);
    int const shown = dock->GetCurrentIndex();
    // The navigator is panel 3 on the strip with notes and panel 2 on the one without. Panel 2 on
    // the strip with both tabs is the notes panel, so it stays up when the navigator leaves.
    int panel = shown;
    // The navigator's tab goes away with it: its panel gives way to the first.
    if (!docked && ((from == kTabsNotesNavigator && shown == 3) || (from == kTabsNavigator && shown == 2)))
        panel = 1;
    SwitchTabStrip(from, to, panel);
    if (mNavigatorWindow != nullptr)
        ShowWindow(mNavigatorWindow, !docked);
    // The panel number is the same as before, but the dock now sits in another strip, so it is
    // redrawn explicitly.
    if (panel == shown)
        dock->Refresh();
}

void CQuarryviewUI::UIUpdateDockTabs(bool notesEnabled)
{
    fw::PaneIDT const from = VisibleStrip(mMainWindow);
    bool const notesNow = from == kTabsNotesNavigator || from == kTabsNotes;
    if (notesNow == notesEnabled)
        return;
    // The counterpart of the choice in UIShowNavigator: here the notes half changes and the
    // navigator half stays.
    fw::PaneIDT const to = from == kTabsNotesNavigator ? kTabsNavigator
                           : from == kTabsNavigator    ? kTabsNotesNavigator
                           : from == kTabsNotes        ? kTabsPlain
                                                       : kTabsNotes;
    auto* dock = fw::GetPane<fw::MultiPanelView>(mMainWindow, kDockPanels);
    int const shown = dock->GetCurrentIndex();
    // Panel 1 comes up first, so that neither of the two panels about to be taken out is the one
    // on show.
    dock->SwitchToPanel(1);
    // Taken from the higher number down and put back from the lower up, so removing one does not
    // disturb the number of the next. Panels A, B, C end up as A, C, B.
    fw::View* third = dock->TakePanel(3);
    fw::View* second = dock->TakePanel(2);
    if (third == nullptr || second == nullptr)
        throw fw::Error(fw::err_NilPointer, "pane 340 lacks panels 2 and 3");
    dock->InsertPanel(2, third);
    dock->InsertPanel(3, second);
    // Keeps the two stored numbers in step with the new panel order; the strips are then told the
    // navigator's new number. Leaving this out would make their navigator tab point at the notes.
    std::swap(mNavigatorPanel, mNotesPanel);
    for (fw::PaneIDT strip : {kTabsNotesNavigator, kTabsNavigator})
        fw::GetPane<CDockTabs>(mMainWindow, strip)->SetNavigatorTab(mNavigatorPanel);

    int panel = shown;
    if (notesNow) {
        // Removing the notes tab: the notes panel gives way to the first, and
        // a shown navigator keeps showing under its new number.
        if (shown == 2)
            panel = 1;
        else if (shown == 3)
            panel = 2;
    } else if (panel == 2) {
        // The notes take over number 2 when they arrive, so a navigator that was showing as 2 goes
        // on as 3.
        panel = 3;
    }
    SwitchTabStrip(from, to, panel);
    if (!(notesNow && shown == 2))
        dock->Refresh();
}

void CQuarryviewUI::UIShowThumbnails(bool list)
{
    // Despite the name, true brings up the page list and false the thumbnails.
    fw::Pane* rows = fw::GetPane<fw::Pane>(mMainWindow, kPageList);
    fw::Pane* thumbs = fw::GetPane<fw::Pane>(mMainWindow, kThumbnails);
    fw::Pane* shown = list ? rows : thumbs;
    auto* scroller = fw::GetPane<fw::ScrollerView>(mMainWindow, kListScroller);
    // Both panes share one scroller, so it has to be pointed at the one that will show. The mode
    // button's menu item and the focus border follow the same choice.
    scroller->SetScrollingView(shown->Widget());
    (list ? thumbs : rows)->Hide();
    shown->Show();
    fw::GetPane<fw::BevelButton>(mMainWindow, kListModeButton)->SetCurrentMenuItem(list ? 1 : 2);
    fw::GetPane<fw::FocusBorder>(mMainWindow, kListFocus)->SetFocusPaneID(shown->GetPaneID());
}

// ---- Places ---------------------------------------------------------------------

void CQuarryviewUI::ExpectPalettesLeftOpen()
{
    // As the session and the first view show them (the navigator floats at
    // 2; the page's palettes come with a page on view).
    CStatusManager const& s = *StatusManager();
    // Each row ties a window to its kind and to the status test that counts it as open. The
    // separations window needs two settings at once: Thumbnails at 2 and its own flag at 1. A new
    // palette needs a row here and one in UIRestoreWindowPositions.
    struct SLeftOpen {
        fw::Window* window;
        int kind;
        bool open;
    } const palettes[] = {
        {mNavigatorWindow, kind::kNavigator, s.NavigatorWindow == 2},
        {mToolsWindow, kind::kTools, s.MeasurementTools == 1},
        {mMagnifierWindow, kind::kMagnifier, s.MagnifierWindow == 1},
        {mDotGainWindow, kind::kDotGain, s.DotGainWindow == 1},
        {mDuplexWindow, kind::kDuplex, s.DuplexView == 1},
        {mSelectionWindow, kind::kSelection, s.SelectionWindow == 1},
        {mToneCurveWindow, kind::kToneCurve, s.ToneCurveWindow == 1},
        {mSeparationsWindow, kind::kSeparations, s.Thumbnails == 2 && s.SeparationsWindow == 1},
        {mSpectralWindow, kind::kSpectral, s.SpectralDataWindow == 1},
        {mLightSourceWindow, kind::kLightSource, s.LightSourceWindow == 1},
    };
    // Only floating windows that exist and were open get in; the cast gives null both for a window
    // that was left out and for one of another class.
    std::vector<std::pair<fw::FloatingWindow*, int>> open;
    for (SLeftOpen const& p : palettes)
        if (auto* w = dynamic_cast<fw::FloatingWindow*>(p.window); w != nullptr && p.open)
            open.emplace_back(w, p.kind);
    ExpectPalettesAtStart(open);
}

void CQuarryviewUI::UIRestoreWindowPositions()
{
    // The main window is taken as present, while each of the others may have been left out by
    // CreateWindows and is tested first.
    RestoreWindowPosition(mMainWindow, kind::kMain);
    if (mNavigatorWindow != nullptr)
        RestoreWindowPosition(mNavigatorWindow, kind::kNavigator);
    if (mSeparationsWindow != nullptr)
        RestoreWindowPosition(mSeparationsWindow, kind::kSeparations);
    std::pair<fw::Window*, int> const optional[] = {
        {mToolsWindow, kind::kTools},         {mMagnifierWindow, kind::kMagnifier}, {mDotGainWindow, kind::kDotGain},
        {mToneCurveWindow, kind::kToneCurve}, {mDuplexWindow, kind::kDuplex},       {mSelectionWindow, kind::kSelection},
        {mSpectralWindow, kind::kSpectral},   {mLightSourceWindow, kind::kLightSource},
    };
    for (auto const& [window, kind] : optional)
        if (window != nullptr)
            RestoreWindowPosition(window, kind);
    // A bar that was not made gives null in the cast and is skipped.
    for (fw::Window* bar : mToolBarWindows)
        if (auto* floating = dynamic_cast<CFBarWindow*>(bar))
            floating->RestoreState();
    ArrangeDropToolBar();
}

// ---- The page view's satellites ----------------------------------------------------

void CQuarryviewUI::UIAttachRoamManager(CRoamManager* roam, int handSpeed, int gridStyle, float gridSize, int units,
                                        int rulingUnits, int colorReadoutFormat)
{
    fw::Pane* corner = fw::GetPane<fw::Pane>(mMainWindow, kCorner);
    fw::Pane* top = fw::GetPane<fw::Pane>(mMainWindow, kHorizontalRuler);
    fw::Pane* left = fw::GetPane<fw::Pane>(mMainWindow, kVerticalRuler);
    fw::Pane* position = fw::GetPane<fw::Pane>(mMainWindow, kPosition);
    // The tools window is optional, and a null pane passes through CoreOf as a null core. The
    // panes of the main window are looked up without such a test.
    fw::Pane* tools = mToolsWindow != nullptr ? fw::GetPane<fw::Pane>(mToolsWindow, 1) : nullptr;
    if (CRoamBase* view = UIGetRoamBase())
        view->Attach(roam, CoreOf<CNavgBase>(mNavigatorView), CoreOf<CNavgBase>(mDockedNavigatorView),
                     CoreOf<CMagnBase>(mMagnifierView), CoreOf<CCornerBase>(corner), CoreOf<CRulerBase>(top),
                     CoreOf<CRulerBase>(left), CoreOf<CToolsBase>(tools), CoreOf<CPositionBase>(position), handSpeed,
                     gridStyle, gridSize, units, rulingUnits, colorReadoutFormat);
    // The sleep time and the repeater change together; UIResetApplicationState sets the other
    // sleep time and stops the repeater. Both lines run even if there was no view to attach.
    m_SleepTime = kSleepWhileViewing;
    m_PurgeRepeater.StartRepeating();
}

void CQuarryviewUI::UIResetApplicationState()
{
    m_SleepTime = kSleepAfterView;
    m_PurgeRepeater.StopRepeating();
}

// ---- Printing the page view ---------------------------------------------------------

void CQuarryviewUI::UIInstallPlaceHolderView()
{
    // The view prints its panels itself and keeps its place in the window.
    fw::GetPane<CRoamView>(mMainWindow, kPageView)->PrintPanels(fw::ThePrintSystem());
}

void CQuarryviewUI::UIPrintView(double, double)
{
    // The view's panels already carry the level's resolution.
    UIInstallPlaceHolderView();
}

// ---- Routines without a caller -------------------------------------------------------

void CQuarryviewUI::ArrangeDropToolBar()
{
    // UIRestoreWindowPositions calls this as its last step, after the floating bars have their
    // state back.
    fw::GetPane<CDropToolBar>(mMainWindow, kDropToolBar)->ArrangeButtons();
}

void CQuarryviewUI::RemoveMenuCommand(fw::CommandT command)
{
    if (m_MenuBar == nullptr)
        return;
    // Goes through every menu of the bar, since the same command can stand in more than one. An ID
    // that yields no menu is skipped.
    for (int id : m_MenuBar->MenuIDs())
        if (fw::Menu* menu = m_MenuBar->FetchMenu(id))
            menu->RemoveCommand(command);
}
