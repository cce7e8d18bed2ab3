#include "shell/QuarryviewUI.h"

#include "controls/TextFields.h"
#include "database/WindowLayout.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Translate.h"
#include "foundation/net/RemoteProtocol.h"
#include "foundation/net/RemoteServer.h"
#include "platform/Threads.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/GraphicsFolder.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "shell/AlertDialogs.h"
#include "shell/MainWindow.h"
#include "viewmodel/RoamBase.h"
#include "views/AboutBox.h"
#include "views/FloatingWindows.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QString>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

constexpr fw::CommandT kCommandShowWarning = 0;
constexpr int kSleepAfterTask = 6;

// The main window's panes the application needs (see layout 1000).
constexpr fw::PaneIDT kControlPanels = 300;
constexpr fw::PaneIDT kDockPanels = 340;
constexpr int kDockNotesPanel = 2;
constexpr fw::PaneIDT kHoverFields[] = {116, 126, 136};

SDialogImps ShellDialogs()
{
    SDialogImps d;
    d.alert = &gQVAlertDialog;
    d.okCancel = &gQVOKCancelDialog;
    d.warning = &gQVWarningDialog;
    d.yesNo = &gQVYesNoDialog;
    return d;
}

} // namespace

// ---- Core helper ----------------------------------------------------------------

// The core helper's idle work on the main thread: one pass of the events
// already posted (no user input, no socket activity) without waiting, or the
// idle periodicals when there were none. The helper then shows the deferred
// warnings and yields.
static void ShellIdle(void*)
{
    if (QCoreApplication::instance() == nullptr)
        return;
    bool handled = false;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        handled = d->processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    QCoreApplication::sendPostedEvents();
    if (!handled)
        fw::Periodical::DevoteTimeToIdlers();
}

// ---- Event pump -------------------------------------------------------------------

void CEventPump::SpendTime()
{
    ++m_Passes;
    CQVThread::Yield();
    if (gBackgroundThread == nullptr)
        return;
    // The task's share: yield until two ticks have passed. The wall clock
    // bounds the loop too, so a stopped tick count (a test's) cannot hold the
    // user interface.
    unsigned const deadline = GetTicks() + kTaskQuantum;
    auto const limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTaskQuantum * 1000 / 60 + 1);
    while (gBackgroundThread != nullptr && int(GetTicks() - deadline) < 0 &&
           std::chrono::steady_clock::now() < limit) {
        if (CQVThread::WaitingForBaton() > 0)
            CQVThread::Yield();
        else
            CQVThread::Sleep(1); // the task waits on the system: let it
    }
}

// ---- Duplicate volume names --------------------------------------------------------

std::vector<std::string> DuplicateVolumeWarnings(std::vector<SPlatformVolume> const& volumes)
{
    // One entry per mount point: a folder mounted twice is one volume.
    std::vector<SPlatformVolume const*> unique;
    std::set<std::string> roots;
    for (SPlatformVolume const& v : volumes)
        if (!v.name.empty() && roots.insert(v.root).second)
            unique.push_back(&v);
    std::vector<std::string> texts;
    for (size_t i = 0; i < unique.size(); ++i) {
        QString const a = QString::fromUtf8(unique[i]->name.c_str());
        for (size_t j = i + 1; j < unique.size(); ++j) {
            // Letter case is ignored, diacritical marks are not.
            if (a.compare(QString::fromUtf8(unique[j]->name.c_str()), Qt::CaseInsensitive) != 0)
                continue;
            std::string text = TranslateMessage("Duplicate Volume Name exists:");
            text += "\r  '" + unique[i]->name + "'\r";
            text += TranslateMessage(ProgramName());
            text += TranslateMessage(" will not be able to distinguish between them.");
            texts.push_back(std::move(text));
            break;
        }
    }
    return texts;
}

void CQuarryviewUI::CheckDuplicateVolumeNames()
{
    for (std::string const& text : DuplicateVolumeWarnings(PlatformConsideredVolumes()))
        CWarningDialog::DisplayWarning(text.c_str());
}

// ---- Construction ----------------------------------------------------------------

CQuarryviewUI::CQuarryviewUI() : CQuarryviewLaterHooks(ShellDialogs()), m_QtContext(std::make_unique<QObject>())
{
    fw::Commander::SetTopCommander(this);
    RegisterClasses();
    // The buttons' pictures, before the first window is made: an icon button
    // without its graphic draws nothing at all.
    fw::RegisterShippedGraphics();

    fw::Window* window = fw::MakeWindow(CMainWindow::kLayoutID, this);
    mMainWindow = dynamic_cast<CMainWindow*>(window);
    if (mMainWindow == nullptr) {
        delete window;
        throw fw::Error(fw::err_NilPointer, "the main window (layout 1000) cannot be made: " +
                                                (window ? std::string("its root is not the main window's class")
                                                        : fw::LastLayoutError()));
    }
    try {
        auto* controls = fw::GetPane<fw::MultiPanelView>(mMainWindow, kControlPanels);
        auto* dock = fw::GetPane<fw::MultiPanelView>(mMainWindow, kDockPanels);
        fw::View* notes = dock->GetPanel(kDockNotesPanel);
        if (notes == nullptr)
            throw fw::Error(fw::err_NilPointer, "pane 340 has no panel 2");
        fw::LinkListenerToControls(this, notes);
        fw::LinkListenerToControls(this, mMainWindow);
        fw::LinkListenerToControls(this, controls);
        for (fw::PaneIDT id : kHoverFields)
            fw::GetPane<CEditText>(mMainWindow, id, fw::err_Assertion)->SetTargetOnHover(true);
    } catch (...) {
        delete mMainWindow;
        mMainWindow = nullptr;
        fw::Commander::SetTopCommander(nullptr);
        throw;
    }
    // The bar before the saved place is applied (Init): the stored size is
    // the window's with its bar.
    InstallMenuBar();
    fw::SetHomeWindow(mMainWindow);
    m_SleepTime = 0;
    m_Pump.StartRepeating();
}

CQuarryviewUI::~CQuarryviewUI()
{
    StopRemoteServer();
    StopIdling();
    m_Pump.StopRepeating();
    // The scan ends before the core's managers go.
    m_Task.End();
    WaitForScan();
    // The palettes and tool bar windows are top-level windows of their own
    // unless a dock took them in: each goes here, once, whoever holds it.
    std::vector<QPointer<QWidget>> windows;
    for (fw::Window* w : mToolBarWindows)
        windows.emplace_back(w);
    for (fw::Window* w : {mNavigatorWindow, mToolsWindow, mMagnifierWindow, mDotGainWindow, mDuplexWindow,
                          mSelectionWindow, mToneCurveWindow, mSeparationsWindow, mSpectralWindow, mLightSourceWindow})
        windows.emplace_back(w);
    delete mMainWindow;
    mMainWindow = nullptr;
    for (QPointer<QWidget> const& w : windows)
        delete w.data();
    if (gCoreHelper == &gQVMacCoreHelper) {
        gQVMacCoreHelper.modalEnded = nullptr;
        CQVMacCoreHelper::SetIdleFunction(nullptr, nullptr);
        SetCoreHelper(nullptr);
    }
    if (fw::Commander::GetTopCommander() == this)
        fw::Commander::SetTopCommander(nullptr);
}

bool CQuarryviewUI::Init()
{
    gQVMacCoreHelper.modalEnded = [this] { ModalEnded(); };
    CQVMacCoreHelper::SetIdleFunction(&ShellIdle, nullptr);
    SetCoreHelper(&gQVMacCoreHelper);
    bool const ok = CQuarryview::Init();
    RestoreWindowPosition(mMainWindow, CMainWindow::kWindowKind);
    return ok;
}

bool CQuarryviewUI::Initialize()
{
    // The session's hooks show and set these windows, and add the session's
    // menu to the bar.
    CreateWindows();
    SetViewSize(0, 0);
    // Before the session: its dialogs answer ALIV and VERS, and a socket left
    // by a killed instance is replaced now, not once someone has logged on.
    StartRemoteServer();
    // The palettes the session shows wait for the main window, to be placed
    // with it.
    HoldPalettesUntilMainWindowShows();
    if (!StartSession(true)) {
        StopRemoteServer();
        return false;
    }
    // The plain title names whoever just logged on: the session's start
    // showed it before anyone had.
    SetDocumentTitle(true);
    // The palettes left open at the last quit are placed together, apart,
    // as the main window shows: those the session showed and those that
    // come with the first page on view.
    ExpectPalettesLeftOpen();
    mMainWindow->show();
    // The keyboard is the main window's from the start (its menu keys),
    // whether or not a window manager gives new windows the focus.
    mMainWindow->activateWindow();
    StartIdling();
    if (!DeferredWarningPending())
        CheckDuplicateVolumeNames();
    return true;
}

void CQuarryviewUI::DoQuit(long)
{
    if (m_QuitRequested)
        return;
    if (!PrepareToQuit())
        return;
    EnterQuitState();
    // exit, not quit: a quit first asks every window to close, and the main
    // window answers a close with this very command.
    QCoreApplication::exit(0);
}

void CQuarryviewUI::EnterQuitState()
{
    m_QuitRequested = true;
    // A quit from inside a dialog's loop (a signal, the screenshot's timer)
    // must not wait for an operator who is not there.
    if (gModal.load())
        EndModalDialogs();
    StopRemoteServer();
    StopIdling();
}

// ---- Commands ----------------------------------------------------------------------

bool CQuarryviewUI::ObeyCommand(fw::CommandT command, void* param)
{
    if (command == kCommandQuit) {
        DoQuit();
        return true;
    }
    // The window hooks' own commands.
    switch (command) {
    case 113113: ToggleTopBar(); return true;
    case 113114: ToggleBottomBar(); return true;
    case 32504: PopUpSeparationColorMenu(param); return true;
    default: break;
    }
    // The command table (CommandDispatch.cpp); what it does not handle goes
    // to the framework.
    if (Dispatch().Obey(command, param))
        return true;
    return fw::Commander::ObeyCommand(command, param);
}

void CQuarryviewUI::ListenToMessage(fw::MessageT message, void* param) { ObeyCommand(message, param); }

void CQuarryviewUI::SpendTime()
{
    // The core's idle step may give idle time itself (long waits): the
    // periodical does not run inside itself.
    if (m_InSpendTime)
        return;
    m_InSpendTime = true;
    try {
        Idle();
        if (DeferredWarningPending())
            ObeyCommand(kCommandShowWarning, nullptr);
        mGarbageCollector.SpendTime();
    } catch (...) {
        m_InSpendTime = false;
        throw;
    }
    m_InSpendTime = false;
    if (afterScan && m_ScanningJobManager == nullptr && gBackgroundThread == nullptr && !m_Task.Active()) {
        auto run = std::move(afterScan);
        afterScan = nullptr;
        run();
    }
}

void CQuarryviewUI::ShowAboutBox()
{
    try {
        fw::ModalDialogHandler handler(CAboutQuarryviewDialog::kLayoutID, this);
        CoreSetModal(true);
        while (handler.DoDialog() != fw::msg_OK) {
        }
        CoreSetModal(false);
    } catch (fw::Error const& e) {
        CoreSetModal(false);
        std::fprintf(stderr, "%s: the about box cannot be shown: %s\n", ProgramName(), e.what());
    }
}

// ---- Windows -----------------------------------------------------------------------

void CQuarryviewUI::RestoreWindowPosition(fw::Window* window, int kind)
{
    if (window == nullptr || gWindowLayout == nullptr || kind < 0)
        return;
    SWindowPosition pos;
    if (!gWindowLayout->GetWindowPosition(unsigned(kind), &pos))
        return;
    CWindowLayoutDetach detach;
    QRect bounds = window->geometry();
    QPoint const topLeft(pos.left, pos.top);
    bool onScreen = false;
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(topLeft))
            onScreen = true;
    if (onScreen && (pos.valid & kWindowPositionSet))
        bounds.moveTopLeft(topLeft);
    int32_t const capability = WindowStamp(unsigned(kind));
    QSize const minimum = window->GetMinimumSize(), maximum = window->GetMaximumSize();
    if ((capability & 2) && (pos.valid & kWindowSizeSet) && pos.width >= minimum.width() &&
        pos.height >= minimum.height() && pos.width <= maximum.width() && pos.height <= maximum.height()) {
        bounds.setSize(QSize(pos.width, pos.height));
        if (auto* palette = dynamic_cast<CFloatingPalette*>(window))
            bounds = palette->RestoredFrame(bounds);
    }
    window->setGeometry(bounds);
    // A palette's sections as the operator left them (its stored height).
    if (auto* palette = dynamic_cast<CFloatingPalette*>(window); palette != nullptr && (pos.valid & kWindowSizeSet))
        palette->RestoreSections(pos.height);
    if ((capability & 0x10) && (pos.valid & kWindowVisibleSet) && pos.visible)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void CQuarryviewUI::ToggleFullScreen()
{
    if (mMainWindow == nullptr)
        return;
    if (!m_FullScreen) {
        // With nothing saved yet, the present bounds are written first, so
        // that leaving full screen comes back to them.
        SWindowPosition pos;
        if (gWindowLayout != nullptr && gWindowLayout->GetWindowPosition(CMainWindow::kWindowKind, &pos) &&
            pos.valid == 0)
            mMainWindow->SavePlace();
        m_BoundsBeforeFullScreen = mMainWindow->geometry();
        m_FullScreen = true;
        CWindowLayoutDetach detach;
        mMainWindow->showFullScreen();
    } else {
        m_FullScreen = false;
        {
            CWindowLayoutDetach detach;
            mMainWindow->showNormal();
            mMainWindow->setGeometry(m_BoundsBeforeFullScreen);
        }
        RestoreWindowPosition(mMainWindow, CMainWindow::kWindowKind);
        mMainWindow->show();
    }
}

// ---- Background task --------------------------------------------------------------

void CQuarryviewUI::UIStartBackgroundTask(SScanTask* task)
{
    m_SleepTime = 0;
    if (!m_Task.Start(task) && task != nullptr && task->routine != nullptr) {
        // No thread to be had: the scan runs here and now, so it still ends
        // and the core's idle step finds it finished.
        std::fprintf(stderr, "%s: no thread for the input scan; scanning on the main thread\n", ProgramName());
        task->routine(task);
    }
}

void CQuarryviewUI::UIEndBackgroundTask()
{
    m_SleepTime = kSleepAfterTask;
    m_Task.End();
}

CRoamBase* CQuarryviewUI::UIGetRoamBase()
{
    return mMainWindow != nullptr ? fw::FindPaneByID<CRoamBase>(mMainWindow, 241) : nullptr;
}

void CQuarryviewUI::UIUpdateSpectralTest(bool, XYZTRISTIMULUS, XYZTRISTIMULUS, LABTRISTIMULUS, LABTRISTIMULUS,
                                         double, CRIPColor, CRIPColor, CScannerManager*, int)
{
    // The spectral test read-out is not shown.
}

// ---- Remote control ---------------------------------------------------------------

void CQuarryviewUI::StartRemoteServer()
{
    if (m_Remote)
        return;
    m_Remote = std::make_unique<CRemoteServer>([this](uint32_t code, void const* payload, int size) {
        // The command may run a modal loop (ALRT's alert): the socket is
        // heard meanwhile, and the server answers what may run then.
        RebuildRemoteNotifiers();
        return HandleRemoteCommand(code, payload, size);
    });
    if (m_Remote->Start() != CRemoteServer::EStart::Started) {
        m_Remote.reset();
        return;
    }
    RebuildRemoteNotifiers();
}

void CQuarryviewUI::StopRemoteServer()
{
    m_RemoteNotifiers.clear();
    if (m_Remote && m_RemoteDepth > 0) {
        // Asked from inside the server's own service (a quit during a remote
        // alert): closed now, deleted once that service has returned.
        m_Remote->Stop();
        m_RetiredRemote = std::move(m_Remote);
        return;
    }
    m_Remote.reset();
}

void CQuarryviewUI::RebuildRemoteNotifiers()
{
    m_RemoteNotifiers.clear();
    if (!m_Remote)
        return;
    // The server's descriptors include its stall timer: a frame left
    // incomplete is dropped even when nothing else happens.
    for (int fd : m_Remote->Descriptors()) {
        auto n = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(n.get(), &QSocketNotifier::activated, m_QtContext.get(), [this] { ServiceRemote(); });
        m_RemoteNotifiers.push_back(std::move(n));
    }
}

void CQuarryviewUI::ServiceRemote()
{
    if (!m_Remote)
        return;
    // Inside a running command or a modal dialog (the session and logon
    // dialogs, an alert) only ALIV and VERS run; the rest answer busy at once
    // instead of waiting on an operator.
    bool const limited = m_RemoteDepth > 0 || gModal.load() || QApplication::activeModalWidget() != nullptr;
    CRemoteServer* server = m_Remote.get();
    m_RemoteNotifiers.clear();
    ++m_RemoteDepth;
    try {
        server->Service(0, limited ? CRemoteServer::EMode::Limited : CRemoteServer::EMode::Full);
    } catch (...) {
        if (--m_RemoteDepth == 0)
            m_RetiredRemote.reset();
        RebuildRemoteNotifiers();
        throw;
    }
    if (--m_RemoteDepth == 0)
        m_RetiredRemote.reset();
    RebuildRemoteNotifiers();
}

void CQuarryviewUI::ModalEnded()
{
    // Nothing waits for the end of a modal loop: the server answered during
    // it. One more pass picks up what arrived as it closed.
    if (gModal.load() || !m_Remote || m_RemoteDepth > 0)
        return;
    QTimer::singleShot(0, m_QtContext.get(), [this] { ServiceRemote(); });
}
