// The application object's side of command dispatch: the table's objects,
// the command status, the keys, the menus and the cursor.
#include "core/Quarryview.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MenuBar.h"
#include "shell/AppMenus.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "views/ToolBars.h"

#include <QMenuBar>

#include <cstring>

namespace {
constexpr fw::CommandT kCommandAbout = 1;
} // namespace

void CQuarryviewUI::MakeDispatch()
{
    m_CoreCalls = std::make_unique<CShellCoreCallsOfCore>(*this);
    CShellWindowsOfApp::SApp app;
    app.mainWindow = [this]() -> QWidget* { return mMainWindow; };
    app.showAboutBox = [this] { ShowAboutBox(); };
    app.invalidateMenus = [this] { InvalidateMenus(); };
    app.toggleFullScreen = [this] { ToggleFullScreen(); };
    app.busyCursorOn = [this] { return mBusyCursorOn; };
    app.inFullScreen = [this] { return InFullScreen(); };
    m_ShellWindows = std::make_unique<CShellWindowsOfApp>(std::move(app));
    InstallPrintCommands();
    // Commands 191 to 196 and the Close command on a tool bar window.
    auto barWindow = [this](int index) {
        return dynamic_cast<CFBarWindow*>(index >= 0 && index < kToolBarCount ? mToolBarWindows[index] : nullptr);
    };
    m_ShellWindows->toggleToolBar = [barWindow](int index) {
        if (CFBarWindow* w = barWindow(index))
            w->ToggleVisibility();
    };
    m_ShellWindows->closeToolBar = [barWindow](int window) {
        if (CFBarWindow* w = barWindow((window - shellwin::kToolBar0) / 100))
            w->AttemptClose();
    };
    m_ShellWindows->pageRowMenu = [this](SPageListClick const* click) { PageListHooks().PopUpPageMenu(click, this); };
    m_Dispatch = std::make_unique<CCommandDispatch>(*m_CoreCalls, *m_ShellWindows,
                                                    SContextRow{mContextJob, mContextPage, mContextSeparation});
}

CCommandDispatch& CQuarryviewUI::Dispatch()
{
    if (!m_Dispatch)
        MakeDispatch();
    return *m_Dispatch;
}

CShellWindowsOfApp& CQuarryviewUI::ShellWindows()
{
    if (!m_Dispatch)
        MakeDispatch();
    return *m_ShellWindows;
}

void CQuarryviewUI::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    if (Dispatch().FindStatus(command, mCommandStates, status))
        return;
    // The application's own commands, which the framework's application
    // keeps enabled: About and Quit.
    if (command == kCommandAbout || command == kCommandQuit) {
        status.enabled = true;
        return;
    }
    fw::Commander::FindCommandStatus(command, status);
}

bool CQuarryviewUI::HandleKeyPress(fw::KeyEvent const& key)
{
    bool handled = Dispatch().HandleKey(key);
    if (!handled)
        handled = fw::Commander::HandleKeyPress(key);
    Dispatch().AfterKey();
    return handled;
}

void CQuarryviewUI::UpdateMenus()
{
    UpdateCommandStates();
    if (m_MenuBar)
        m_MenuBar->UpdateMenus();
}

void CQuarryviewUI::InvalidateMenus()
{
    if (m_MenuBar)
        m_MenuBar->InvalidateMenus();
}

void CQuarryviewUI::UISetCommandStates(SCommandStates const* states)
{
    if (states != nullptr)
        std::memcpy(&mCommandStates, states, sizeof mCommandStates);
    // The menus ask again at the next idle pass (not once per command).
    InvalidateMenus();
}

void CQuarryviewUI::AdjustCursor()
{
    if (mBusyCursorOn)
        ShellWindows().StepBusyCursor();
}

void CQuarryviewUI::InstallMenuBar()
{
    if (m_MenuBar)
        return;
    m_MenuBar = std::make_unique<fw::MenuBar>();
    // A menu shows the commands' state of the moment it opens, not the one
    // last handed over (a dialog that ended since may have changed it).
    m_MenuBar->SetBeforeOpening([this] {
        if (mMainWindow != nullptr)
            mMainWindow->MenuOpening();
        UpdateCommandStates();
    });
    InstallApplicationMenus(*m_MenuBar);
    // The main window's frames are absolute (no Qt layout to take a bar):
    // the window carries the bar itself, its frames moved down below it.
    if (mMainWindow != nullptr)
        mMainWindow->AttachMenuBar(m_MenuBar->GetQMenuBar());
    ApplyLogoutMenuText();
}
