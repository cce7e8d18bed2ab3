/*
 * Carries out the commands' window work on real widgets: a window is looked up by ID, a pane is
 * searched inside it, and the pane is cast to the type the request needs. One lookup answers null
 * for an absent window, which suits questions and optional work; the other throws, for work that
 * cannot go on without it. Both read one map, filled by registration, with the application's main
 * window as the fallback. Other requests go to function hooks, which are tested before each call
 * because calling an empty std::function throws.
 */
#include "shell/ShellWindows.h"

#include "controls/Popups.h"
#include "database/WindowLayout.h"
#include "foundation/CoreHelper.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/ColorPicker.h"
#include "platform/ui/Commander.h"
#include "platform/ui/Control.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/EditText.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pane.h"
#include "platform/ui/PlatformChecks.h"
#include "platform/ui/PrintSystem.h"
#include "platform/ui/StdControls.h"
#include "shell/MainWindow.h"
#include "views/DockViews.h"
#include "views/FloatingWindows.h"
#include "views/RoamView.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

// The page view of the main window.
constexpr int kRoamViewPane = 241;

} // namespace

// The map holds QPointers, so it does not own the windows, and a destroyed one leaves an entry
// that reads null. Registering an ID again replaces its window; passing null removes the entry
// itself.
void CShellWindowsOfApp::RegisterWindow(int id, QWidget* window)
{
    if (window == nullptr)
        m_Windows.erase(id);
    else
        m_Windows[id] = window;
}

QWidget* CShellWindowsOfApp::WindowOf(int id) const
{
    auto it = m_Windows.find(id);
    // An entry decides the answer even after Qt has destroyed its widget: null is then returned,
    // for kMain too, without asking the application. Only an ID with no entry goes on to the
    // fallback.
    if (it != m_Windows.end())
        return it->second.data();
    if (id == shellwin::kMain && m_App.mainWindow)
        return m_App.mainWindow();
    return nullptr;
}

QWidget* CShellWindowsOfApp::Window(int id) const
{
    QWidget* w = WindowOf(id);
    if (w == nullptr)
        throw fw::Error(fw::err_NilPointer, "window " + std::to_string(id) + " was not made");
    return w;
}

// A missing pane and a pane of another type end alike, since dynamic_cast gives null for both. A
// window that was never made throws earlier, inside Window(). Callers can therefore use the result
// without a test.
template <class T> T* CShellWindowsOfApp::PaneOf(int window, int pane) const
{
    T* p = dynamic_cast<T*>(fw::FindPaneByID(Window(window), pane));
    if (p == nullptr)
        throw fw::Error(fw::err_NilPointer, "pane " + std::to_string(pane) + " of window " + std::to_string(window));
    return p;
}

// The modifiers of the event being handled (Qt keeps those of the last input
// event), not the keyboard's state now.
bool CShellWindowsOfApp::ControlKeyDown()
{
    return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
}

bool CShellWindowsOfApp::ShiftKeyDown()
{
    return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
}

bool CShellWindowsOfApp::WindowVisible(int window)
{
    QWidget* w = WindowOf(window);
    return w != nullptr && w->isVisible();
}

int CShellWindowsOfApp::FrontWindow()
{
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr)
        return 0;
    // The map runs in ascending ID order, so a widget registered under two IDs answers with the
    // lower. Entries of destroyed windows read null and cannot match, because active is not null
    // here. The main window may be known only through the application, hence the comparison after
    // the loop.
    for (auto const& [id, w] : m_Windows)
        if (w.data() == active)
            return id;
    return active == WindowOf(shellwin::kMain) ? shellwin::kMain : 0;
}

// dh is a difference, not a height: a plain widget 300 high given -40 becomes 260 high and keeps
// its width. Unlike MoveWindowTo, this throws for a window that was never made.
void CShellWindowsOfApp::ResizeWindowBy(int window, int dh)
{
    // A section shown or hidden by the program: no place of the operator's.
    CWindowLayoutDetach detach;
    QWidget* w = Window(window);
    // The framework's own resize, which moves the panes by their bindings.
    if (auto* pane = dynamic_cast<fw::Pane*>(w))
        pane->ResizeFrameBy(0, dh, true);
    else
        w->resize(w->width(), w->height() + dh);
}

void CShellWindowsOfApp::KeepPanels(int window)
{
    if (auto* palette = dynamic_cast<CFloatingPalette*>(WindowOf(window)))
        palette->KeepSections();
}

int CShellWindowsOfApp::WindowHeight(int window) { return Window(window)->height(); }

void CShellWindowsOfApp::MoveWindowTo(int window, QPoint topLeft)
{
    QWidget* w = WindowOf(window);
    if (auto* navigator = dynamic_cast<CFNavWindow*>(w))
        navigator->FloatAt(topLeft);
    else if (w != nullptr)
        w->move(topLeft);
}

void CShellWindowsOfApp::ToggleToolBarVisibility(int index)
{
    if (toggleToolBar)
        toggleToolBar(index);
}

void CShellWindowsOfApp::CloseToolBarWindow(int window)
{
    if (closeToolBar)
        closeToolBar(window);
}

// isHidden() tells whether the widget itself is hidden, so a pane can count as visible while its
// window is not shown. WindowVisible uses isVisible(), which needs the parents shown as well.
bool CShellWindowsOfApp::PaneVisible(int window, int pane) { return !PaneOf<fw::Pane>(window, pane)->Widget()->isHidden(); }

bool CShellWindowsOfApp::PaneEnabled(int window, int pane) { return PaneOf<fw::Pane>(window, pane)->Widget()->isEnabled(); }

void CShellWindowsOfApp::ShowPane(int window, int pane, bool show)
{
    fw::Pane* p = PaneOf<fw::Pane>(window, pane);
    if (show)
        p->Show();
    else
        p->Hide();
}

int CShellWindowsOfApp::PaneHeight(int window, int pane) { return PaneOf<fw::Pane>(window, pane)->Widget()->height(); }

void CShellWindowsOfApp::SetBottomBound(int window, int pane, bool bound)
{
    fw::Pane* p = PaneOf<fw::Pane>(window, pane);
    // The binding is read first so that its other sides stay as they were. Top and bottom are set
    // as opposites: bound = true gives bottom true and top false.
    fw::FrameBinding b = p->GetFrameBinding();
    b.bottom = bound;
    b.top = !bound;
    p->SetFrameBinding(b);
}

void CShellWindowsOfApp::RefreshPane(int window, int pane) { PaneOf<fw::Pane>(window, pane)->Widget()->update(); }

int32_t CShellWindowsOfApp::ControlValue(int window, int pane) { return PaneOf<fw::Control>(window, pane)->GetValue(); }

int32_t CShellWindowsOfApp::ControlMaxValue(int window, int pane)
{
    return PaneOf<fw::Control>(window, pane)->GetMaxValue();
}

void CShellWindowsOfApp::SetControlValue(int window, int pane, int32_t value)
{
    PaneOf<fw::Control>(window, pane)->SetValue(value);
}

std::string CShellWindowsOfApp::MenuItemText(int window, int pane, int item)
{
    fw::Pane* p = PaneOf<fw::Pane>(window, pane);
    if (auto* popup = dynamic_cast<fw::PopupMenu*>(p))
        return popup->GetItemText(item);
    // A bevel button counts only when it has a menu; one without falls through to the assertion
    // error, as does a pane of another kind. An absent pane has already thrown in PaneOf.
    if (auto* bevel = dynamic_cast<fw::BevelButton*>(p); bevel != nullptr && bevel->GetMenu() != nullptr)
        return bevel->GetMenu()->GetItemText(item);
    throw fw::Error(fw::err_Assertion, "pane " + std::to_string(pane) + " has no menu");
}

std::string CShellWindowsOfApp::FieldText(int window, int pane) { return PaneOf<fw::EditText>(window, pane)->GetText(); }

void CShellWindowsOfApp::SetFieldText(int window, int pane, std::string const& text)
{
    PaneOf<fw::EditText>(window, pane)->SetText(text);
}

int CShellWindowsOfApp::FieldSender(int pane)
{
    // The field that sent the message is the one being edited: the target.
    auto* field = dynamic_cast<fw::EditText*>(fw::Commander::GetTarget());
    if (field == nullptr || field->GetPaneID() != pane)
        return shellwin::kMain;
    // Panes are looked up per window, so the pane ID alone does not tell where the message came
    // from. The target's top-level widget does; one that is not registered falls back to kMain.
    QWidget* top = field->Widget()->window();
    for (auto const& [id, w] : m_Windows)
        if (w.data() == top)
            return id;
    return shellwin::kMain;
}

void CShellWindowsOfApp::SetSwatchColor(int window, int pane, fw::RGBColor color)
{
    // Searched without PaneOf because two pane types are accepted. A missing pane fails both casts
    // and so throws err_Assertion, not err_NilPointer.
    fw::Pane* found = fw::FindPaneByID(Window(window), pane);
    if (auto* button = dynamic_cast<CPageBevelButton*>(found)) {
        button->SetSwatchColor(color);
        button->RebuildSwatch();
    } else if (auto* swatch = dynamic_cast<fw::ColorSwatch*>(found)) {
        // The twin of the swatch the operator used must not answer again.
        fw::StopBroadcastingScope quiet(*swatch);
        swatch->SetSwatchColor(color);
    } else {
        throw fw::Error(fw::err_Assertion, "swatch " + std::to_string(pane));
    }
}

bool CShellWindowsOfApp::SubmenuItemState(int window, int pane, int item)
{
    return PaneOf<CPageBevelButton>(window, pane)->SubmenuItemState(item);
}

fw::RGBColor CShellWindowsOfApp::ButtonColor(int window, int pane)
{
    return PaneOf<CPageBevelButton>(window, pane)->GetSwatchColor();
}

void CShellWindowsOfApp::SetSubmenuMarks(int window, int pane, int value)
{
    PaneOf<CPageBevelButton>(window, pane)->SetSubmenuMarks(value);
}

bool CShellWindowsOfApp::PickColor(std::string const& prompt, fw::RGBColor initial, fw::RGBColor* chosen)
{
    return fw::ColorPicker().PickColor(WindowOf(shellwin::kMain), prompt, initial, chosen);
}

bool CShellWindowsOfApp::NavigatorViewExists(bool docked) { return navigatorViewExists && navigatorViewExists(docked); }

void CShellWindowsOfApp::CopyNavigator(bool docked)
{
    if (copyNavigator)
        copyNavigator(docked);
}

void CShellWindowsOfApp::PageSetup()
{
    if (pageSetup) {
        pageSetup();
        return;
    }
    fw::Cursors().ShowArrow();
    fw::ThePrintSystem().RunPageSetupDialog();
}

void CShellWindowsOfApp::Print(int command)
{
    if (print)
        print(command);
}

void CShellWindowsOfApp::ShowAboutBox()
{
    if (m_App.showAboutBox)
        m_App.showAboutBox();
}

// The leading :: picks the free function; without it the name would find this method, which would
// call itself without end.
void CShellWindowsOfApp::ShowDeferredWarnings() { ::ShowDeferredWarnings(); }

void CShellWindowsOfApp::InvalidateMenus()
{
    if (m_App.invalidateMenus)
        m_App.invalidateMenus();
}

void CShellWindowsOfApp::StepBusyCursor()
{
    if (QWidget* main = WindowOf(shellwin::kMain))
        fw::Cursor::Theme(fw::kThemeWatchCursor).ShowOver(main);
}

bool CShellWindowsOfApp::BusyCursorOn() { return m_App.busyCursorOn && m_App.busyCursorOn(); }

void CShellWindowsOfApp::ToggleFullScreen()
{
    if (m_App.toggleFullScreen)
        m_App.toggleFullScreen();
}

bool CShellWindowsOfApp::InFullScreen() { return m_App.inFullScreen && m_App.inFullScreen(); }

bool CShellWindowsOfApp::RoamViewSize(int* width, int* height)
{
    // The page view's frame: what best fit fills.
    QWidget* main = WindowOf(shellwin::kMain);
    auto* view = main != nullptr ? dynamic_cast<CRoamView*>(fw::FindPaneByID(main, kRoamViewPane)) : nullptr;
    // On false the two outputs are left untouched, so the caller must test the result before
    // reading them.
    if (view == nullptr)
        return false;
    QSize const frame = view->GetFrameSize();
    *width = frame.width();
    *height = frame.height();
    return true;
}

void CShellWindowsOfApp::ArrangeDropToolBar()
{
    if (arrangeDropToolBar)
        arrangeDropToolBar();
}

void CShellWindowsOfApp::ShowSeparationRowMenu(SPageListClick const* click)
{
    if (separationRowMenu)
        separationRowMenu(click);
}

void CShellWindowsOfApp::ShowPageRowMenu(SPageListClick const* click)
{
    if (pageRowMenu)
        pageRowMenu(click);
}

void CShellWindowsOfApp::SelectionWindowMessage(fw::CommandT command, void* param)
{
    if (selectionWindowMessage)
        selectionWindowMessage(command, param);
}

int CShellWindowsOfApp::ColorManagerRowKind() { return colorManagerRowKind ? colorManagerRowKind() : 1; }

bool CShellWindowsOfApp::ToolBarShownInStore(int index)
{
    SToolBarPosition pos;
    // The order of the tests matters: the store may be null, and pos is read only after
    // GetToolBarPosition has succeeded. A position that is not valid counts as not shown.
    return gWindowLayout != nullptr && gWindowLayout->GetToolBarPosition(unsigned(index), &pos) && pos.valid &&
           !pos.hidden;
}

int CShellWindowsOfApp::SystemVersion() { return int(fw::PlatformFactsSource().Facts().systemVersion); }
