// The application object: the core (CQuarryview) joined with the framework's
// top commander, a listener of the main window's controls and the idle
// periodical. It owns the main window, runs the one background task, serves
// the remote-control socket and implements the core's user-interface hooks
// (those of later work still empty, LaterHooks.h).
//
// Main thread only, but for the scan task (the core's RunScanTask on the
// background thread, which calls no hook).
#pragma once

#include "core/BackgroundTask.h"
#include "core/CoreHelpers.h"
#include "core/GarbageCollector.h"
#include "foundation/CoreHelper.h"
#include "platform/Volumes.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/Commander.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Periodical.h"
#include "shell/CommandDispatch.h"
#include "shell/LaterHooks.h"
#include "shell/PageListHooks.h"
#include "shell/PrintingHooks.h"
#include "shell/ShellWindows.h"

#include <QMenuBar>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CListPageListTable;
class CMagnView;
class CMainWindow;
class CNavgView;
class CSepsView;
class CPageBevelButton;
class CRemoteServer;
class QObject;
class QSocketNotifier;

namespace fw {
class MenuBar;
class View;
class Window;
}


// Runs every pass of the event loop: the main thread gives up the baton once
// per pass, and while a background task runs keeps giving it up until two
// ticks have passed, so the task gets most of the processor and the user
// interface stays responsive.
class CEventPump : public fw::Periodical {
public:
    static constexpr unsigned kTaskQuantum = 2; // ticks
    void SpendTime() override;
    unsigned Passes() const { return m_Passes; }

private:
    unsigned m_Passes = 0;
};

// The volumes whose names the program cannot tell apart: for each volume the
// first later one of the same name (letter case ignored, accents not), each
// mount point counted once. One text per pair, in the order found.
std::vector<std::string> DuplicateVolumeWarnings(std::vector<SPlatformVolume> const& volumes);

class CQuarryviewUI : public CQuarryviewLaterHooks, public fw::Commander, public fw::Listener, public fw::Periodical {
public:
    // Registers the framework's pane classes, then the program's, in the
    // order the registry lists them; registering again replaces a factory.
    static void RegisterClasses();

    // Builds the core, registers the pane classes and makes the main window
    // from layout 1000 with its panels and links. A missing pane throws
    // fw::Error.
    CQuarryviewUI();
    ~CQuarryviewUI() override;

    // Installs the application's core helper, loads the core (CQuarryview::
    // Init), restores the main window whatever that answered, and returns it.
    bool Init() override;
    // Once before the event loop: the view size, the session (false when
    // nobody logged in: the program must not go on), the title, the main
    // window shown, the remote server, the idle work, the volume check.
    bool Initialize();
    void StartUp() {}
    // Prepares the core for the end and ends the event loop; the remote
    // socket is removed.
    void DoQuit(long = 0);
    bool QuitRequested() const { return m_QuitRequested; }

    bool ObeyCommand(fw::CommandT command, void* param) override;
    void ListenToMessage(fw::MessageT message, void* param) override;
    // The idle periodical: the core's idle step, the deferred warnings
    // (command 0), the memory purge.
    void SpendTime() override;
    void ShowAboutBox();

    // Applies window kind's saved place to the window (kinds 0 to 10); the
    // store is detached meanwhile, so nothing is written back.
    static void RestoreWindowPosition(fw::Window* window, int kind);
    void ToggleFullScreen();
    bool InFullScreen() const { return m_FullScreen; }
    // Warns once for each pair of mounted volumes of equal names.
    static void CheckDuplicateVolumeNames();

    CMainWindow* MainWindow() const { return mMainWindow; }
    CEventPump& EventPump() { return m_Pump; }
    // The event loop's sleep time in ticks: 0 while a task runs, 6 after.
    int SleepTime() const { return m_SleepTime; }
    CRemoteServer* RemoteServer() const { return m_Remote.get(); }

    // Runs after the scan task has ended and the core has taken its result
    // (the sample's first page is viewed from here).
    std::function<void()> afterScan;

    // ---- UI hooks built here ----
    void UIStartBackgroundTask(SScanTask* task) override;
    void UIEndBackgroundTask() override;
    CRoamBase* UIGetRoamBase() override;
    void UIUpdateSpectralTest(bool visible, XYZTRISTIMULUS emissive, XYZTRISTIMULUS reflective,
                              LABTRISTIMULUS emissiveLab, LABTRISTIMULUS reflectiveLab, double difference,
                              CRIPColor emissiveColor, CRIPColor reflectiveColor, CScannerManager* devices,
                              int device) override;

    // ---- Sample inputs ----
    // The sample's TIFF folder and RIP page-buffer folder (POSIX paths) made
    // inputs as an operator makes them in the input manager, stored in the
    // data root, and the input list rebuilt. An empty text, or what failed.
    std::string AddSampleInputs(std::string const& tiffFolder, std::string const& pgbFolder);

    // ---- Remote control ----
    // Starts the core's socket server (a failure is reported and the program
    // runs on without it).
    void StartRemoteServer();
    void StopRemoteServer();

    // Fields of the application object.
    int32_t mContextJob = 0, mContextPage = 0, mContextSeparation = 0;
    CMainWindow* mMainWindow = nullptr;
    int32_t mNavigatorPanel = 3;
    int32_t mNotesPanel = 2;
    // The notes view was editable at the last command-state update: the
    // notes were being edited.
    bool mNotesEditable = false;
    bool mBusyCursorOn = false;

private:
    void ServiceRemote();
    void RebuildRemoteNotifiers();
    void ModalEnded();

    QVGarbageCollector mGarbageCollector;
    CBackgroundTask m_Task;
    CEventPump m_Pump;
    int m_SleepTime = 0;
    bool m_InSpendTime = false;
    bool m_QuitRequested = false;
    bool m_FullScreen = false;
    QRect m_BoundsBeforeFullScreen;

    std::unique_ptr<CRemoteServer> m_Remote;
    // A server stopped from inside its own service, deleted after it.
    std::unique_ptr<CRemoteServer> m_RetiredRemote;
    std::vector<std::unique_ptr<QSocketNotifier>> m_RemoteNotifiers;
    // Context of the queued calls and connections: they die with it.
    std::unique_ptr<QObject> m_QtContext;
    int m_RemoteDepth = 0; // services of the server in progress (nested in a command's modal loop)

    // ==== Command dispatch, command status, menus and keys ====
public:
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;
    // Has the core rebuild the command states (the hook below keeps them)
    // and the menus ask their status now.
    void UpdateMenus();
    // The menus ask again at the next idle pass.
    void InvalidateMenus();
    // The busy cursor while mBusyCursorOn is set.
    void AdjustCursor();
    void UISetCommandStates(SCommandStates const* states) override;
    // The menu bar of the table (AppMenus.h), shown in the main window.
    void InstallMenuBar();
    fw::MenuBar* MenuBar() const { return m_MenuBar.get(); }
    // The table and its window work (windows are registered there by the
    // code that makes them).
    CCommandDispatch& Dispatch();
    CShellWindowsOfApp& ShellWindows();

    SCommandStates mCommandStates{};

private:
    void MakeDispatch();
    std::unique_ptr<CShellCoreCalls> m_CoreCalls;
    std::unique_ptr<CShellWindowsOfApp> m_ShellWindows;
    std::unique_ptr<CCommandDispatch> m_Dispatch;
    std::unique_ptr<fw::MenuBar> m_MenuBar;
    // (end of command dispatch)

    // ---- Feedback, session and data-set hooks ----
public:
    // Progress, status, traffic light, visibility, attention and quitting.
    void UIBeginProgress(bool modal, bool background) override;
    void UIEndProgress(bool modal, bool background) override;
    void UISetProgress(bool indeterminate, int value, int maximum) override;
    void UISetStatusText(bool statusLine, char* text) override;
    void UISetTrafficLights(bool on, bool pending) override;
    bool UIIsHidden() override;
    void UIHideApplication() override;
    void UIShowApplication() override;
    void UISetNotification(bool on) override;
    // Asks the core to prepare; when it agrees the program is quitting and
    // the caller is unwound to the event loop (fw::QuitUnwind), which ends.
    // Before the loop runs (the logon at start) it returns instead.
    void UIQuit() override;
    // How many frames the busy cursor has advanced (UISetProgress).
    int BusyCursorFrames() const { return m_BusyFrames; }

    // Job information, title, notes.
    // Writes text into the static text id of view only when it differs.
    static void SetStaticTextIfChanged(fw::View* view, fw::PaneIDT id, char const* text);
    void UIUpdateJobInfoPanel(void* record) override;
    void UISetJobInfoText(void* record) override;
    void UISetJobNotesText(int mode, char* text) override;
    void UIGetJobNotesText(int mode, char* text) override;
    void UISetTitle(char* title) override;
    void UISetCornerText(char const* text) override;
    void UIOptionSet() override;
    void UIOptionCleared() override;

    // Splash, session choice, logon, password, find job, Logout item.
    void UIShowSplash(int milliseconds) override;
    void UIAskSessionOption(int* choice) override;
    bool UIAskLogon(char* name, char* password) override;
    bool UIAskPassword(char* password) override;
    void UISetLogoutMenuText(char const* userName) override;
    bool UIAskFindJob(char* text, unsigned char* option) override;
    bool UIAskNewAdministratorPassword(char* password) override;

    // The questions of the session a start cannot go on without.
    enum class SessionQuestion { None, AdministratorPassword, Logon };
    // False where no window can be seen (the program's own start says so on
    // Qt's offscreen and minimal platforms): the session's questions (the
    // administrator's first password, log on or quit, the logon) are then
    // not put but answered at once as cancelled, the session choice as quit,
    // and the first of them noted, so that the start ends instead of waiting
    // for an answer nobody can give. True by default.
    void SetSessionQuestionsShown(bool shown) { m_SessionQuestionsShown = shown; }
    // The first session question left unanswered so; None when none was.
    SessionQuestion UnansweredSessionQuestion() const { return m_UnansweredQuestion; }

    // Data-set popups, name questions, selection window, paper colour.
    void UIUpdateDotGainSetMenu(CDotGainManager* sets, int selected) override;
    void UIUpdateSpectralDataSetMenu(CSpectralDataManager* sets, int selected) override;
    void UIUpdateLightSourceSetMenu(CSpectralDataManager* sets, int selected) override;
    void UIUpdateToneCurveSetMenu(CToneCurveManager* sets, int selected) override;
    void UISelectDotGainSet(int index) override;
    void UISelectDotGainColor(int index) override;
    void UISelectSpectralDataSet(int index) override;
    void UISelectSpectralDataColor(int index) override;
    void UISelectLightSourceSet(int index) override;
    void UISelectToneCurveSet(int index) override;
    void UISelectToneCurveColor(int index) override;
    void UISelectCropSelectionSet(int index, unsigned deletable) override;
    bool UIAskSelectionSetName(char* name) override;
    bool UIAskDotGainSetName(char* name) override;
    bool UIAskDotGainColorName(char* name) override;
    bool UIAskSpectralDataSetName(char* name) override;
    bool UIAskSpectralDataColorName(char* name) override;
    bool UIAskLightSourceSetName(char* name) override;
    bool UIAskToneCurveSetName(char* name) override;
    bool UIAskToneCurveColorName(char* name) override;
    void UIUpdateSelectionWindow(void* record) override;
    void UIShowPaperColor(CColor* color) override;
    void UIUpdatePaperColorMenu(CColorManager* colors) override;
    void UIUpdatePaperColorSubsetMenu(CColorManager* colors) override;

    // The data-set windows.
    void UIUpdateDotGainView(unsigned char* flags, CDotGainSet* set) override;
    void UIUpdateToneCurveView(unsigned char* flags, CToneCurveSet* set) override;
    void UIUpdateSpectralDataView(unsigned char* flags, CSpectralDataSet* set, int color, CScannerManager* devices,
                                  int device) override;
    void UIUpdateLightSourceView(unsigned char* flags, CSpectralDataSet* set, CScannerManager* devices,
                                 int device) override;

    // The Logout item's text for a user name (null: nobody).
    static std::string LogoutMenuText(char const* userName);
    // Gives the item of command 11293 in menu 129 the text, in its place and
    // with its command; false when the bar has no such item.
    static bool SetLogoutItem(fw::MenuBar& bar, std::string const& text);

private:
    // A data-set, selection or tool bar window by its number; null until made.
    QWidget* DataSetWindow(int id);
    void SelectDataSetItem(int window, fw::PaneIDT popup, int index);
    // The paper-colour buttons: tool bar 4's, then the main window's.
    std::vector<CPageBevelButton*> PaperColorButtons();
    // The quitting state without asking the core (DoQuit and UIQuit).
    void EnterQuitState();
    // The Logout text set before the menu bar existed goes in with it.
    void ApplyLogoutMenuText();
    int m_BusyFrames = 0;
    std::string m_LogoutText;
    bool m_SessionQuestionsShown = true;
    SessionQuestion m_UnansweredQuestion = SessionQuestion::None;
    // False (and the question noted) where session questions are not shown.
    bool SessionQuestionShown(SessionQuestion question);
    // The palettes hidden with the minimised main window, shown again with it.
    std::vector<QPointer<QWidget>> m_HiddenPalettes;
    // (end of feedback, session and data-set hooks)

    // ---- Input, job and page list hooks ----
public:
    void UISelectInput(int index) override;
    void UISelectJob(int index) override;
    void UIUpdateInputList(CMultiConnectionManager* inputs, int selected) override;
    void UISetInputItemStyle(int index, int valid) override;
    void UISetInputTitle(char const* name, int ripMode, bool inactive) override;
    void UIUpdateInputButtonMenu(bool show, char* imagePath, char* outputPath, CHeldAccessBase* access) override;
    void UIEnableInputButtons(bool a, bool b, bool c, bool d) override;
    void UIUpdateJobList(CJobManager* jobs, int selected, int fontNumber, int alertNew, int alertOld) override;
    void UIMarkJob(int index, bool mark) override;
    void UISetJobItemStyle(int index, CRIPJob* job, bool alertNew, bool alertOld) override;
    void UISetJobIcon(int index, int location, int state) override;
    void UIUpdatePageList(CJobManager* jobs, CThumbnailManager* thumbnails) override;
    void UIRefreshPageList(bool resync) override;
    void UIEnableJobButtons(char* flags) override;
    CPageListHooks& PageListHooks();

private:
    std::unique_ptr<CPageListHooks> m_PageListHooks;

    // ---- Windows, palettes, dock and control box ----
public:
    static constexpr int kToolBarCount = 6;

    // Creation: each makes its window once (a second call keeps it), links
    // the application to its controls and restores its saved place; a
    // window or pane that cannot be had throws fw::Error ('nilP').
    void CreateToolBarWindows();
    void LinkToolBarWindow(fw::Window* window, fw::PaneIDT docked, int index);
    void CreateNavigatorWindow();
    void CreateSeparationsWindow();
    // Also resets the aperture field on every call.
    void CreateToolsWindow();
    void CreateDuplexWindow();
    void CreateSelectionWindow();
    void CreateDotGainWindow();
    void CreateToneCurveWindow();
    void CreateMagnifierWindow();
    void CreateSpectralDataWindow();
    void CreateLightSourceWindow();
    // Every creation routine whose window's layout is shipped, in start-up order.
    void CreateWindows();

    void UIShowSeparationsPalette(bool show) override;
    void UIShowSeparationsWindow(bool show) override;
    void UIShowToolsWindow(bool show) override;
    void UIShowMagnifierWindow(bool show) override;
    void UIShowSelectionWindow(bool show) override;
    void UIShowDuplexWindow(bool show, int flip) override;
    void UIShowRulers(bool show) override;
    void UIShowNavigator(bool docked) override;
    void UIUpdateDockTabs(bool notesEnabled) override;
    void UIShowThumbnails(bool list) override;
    void UIRestoreWindowPositions() override;
    // Binds the page view's satellites to the roam manager of the page on
    // view; the event loop stops sleeping and the memory purge repeats.
    void UIAttachRoamManager(CRoamManager* roam, int handSpeed, int gridStyle, float gridSize, int units,
                             int rulingUnits, int colorReadoutFormat) override;
    void UIResetApplicationState() override;
    // The memory purge repeats (a page is on view).
    bool PurgeRepeating() const { return m_PurgeRepeater.IsRepeating(); }
    // Prints the page view, panel by panel, through the installed print system.
    void UIInstallPlaceHolderView();
    // The core's print call: the page view prints through the installed print system.
    void UIPrintView(double xResolution, double yResolution) override;
    void ArrangeDropToolBar();
    void RemoveMenuCommand(fw::CommandT command);

    // The control box.
    void SetIconButtonState(fw::PaneIDT pane, fw::ResIDT normal, fw::ResIDT pushed, fw::ResIDT disabled, bool enabled,
                            fw::Window* window = nullptr, fw::Window* preferred = nullptr);
    void SetToggleButtonState(fw::PaneIDT pane, fw::ResIDT on, fw::ResIDT onPressed, fw::ResIDT onDisabled,
                              fw::ResIDT off, fw::ResIDT offPressed, fw::ResIDT offDisabled, bool enabled, bool isOn,
                              fw::Window* window = nullptr, fw::Window* preferred = nullptr);
    void HideToolButton(fw::PaneIDT pane, bool shiftButtons, bool shrink);
    void UIUpdateControlBox(SCommandStates* states) override;
    void UIShowControlBox(bool hide) override;
    void UIUpdateViewSettings() override;
    void UIUpdateZoomLevelMenu(SLevelInfo* levels, int current, int count) override;
    void UICreateToolBar() override;
    void UIEnableMenus() override;
    void ToggleTopBar();
    void ToggleBottomBar();
    void ApplyZoomPopup();
    void PopUpSeparationColorMenu(void* click);

    // The windows (null until made).
    fw::Window* mToolBarWindows[kToolBarCount] = {};
    fw::Window* mNavigatorWindow = nullptr;
    fw::Window* mToolsWindow = nullptr;
    fw::Window* mMagnifierWindow = nullptr;
    fw::Window* mDotGainWindow = nullptr;
    fw::Window* mDuplexWindow = nullptr;
    fw::Window* mSelectionWindow = nullptr;
    fw::Window* mToneCurveWindow = nullptr;
    fw::Window* mSeparationsWindow = nullptr;
    fw::Window* mSpectralWindow = nullptr;
    fw::Window* mLightSourceWindow = nullptr;
    // The views the hooks reach directly.
    CNavgView* mNavigatorView = nullptr;
    CNavgView* mDockedNavigatorView = nullptr;
    CMagnView* mMagnifierView = nullptr;
    CSepsView* mSeparationsView = nullptr;
    CListPageListTable* mSeparationsPageList = nullptr;

private:
    class CPurgeRepeater : public fw::Periodical {
    public:
        explicit CPurgeRepeater(QVGarbageCollector& gc) : m_Collector(gc) {}
        void SpendTime() override { m_Collector.SpendTime(); }

    private:
        QVGarbageCollector& m_Collector;
    };
    fw::Window* ControlWindow(int toolBar) const;
    void GrowToolsWindow(bool measuring);
    // The palettes the status record has open, told to the palettes' places
    // before the main window first shows (ExpectPalettesAtStart).
    void ExpectPalettesLeftOpen();
    void UpdateNotesPanel(SCommandStates const& states);
    void SwitchTabStrip(fw::PaneIDT from, fw::PaneIDT to, int panel);
    CPurgeRepeater m_PurgeRepeater{mGarbageCollector};
    // (end of windows, palettes, dock and control box)

    // ---- Dialog runners, file choosers and printing ----
public:
    bool UIRunFilterManagerDialog(int mode, void* filters) override;
    bool UIRunConnectionManagerDialog(void* inputs, int mode, unsigned flags, int pageUnits, int dotsUnits,
                                      int lineUnits, int clDnUnits, int unused) override;
    bool UIRunColorDialog(CColorManager* colors, int mode, int what) override;
    // The core hands zeros for the managers (pointers do not fit its ints):
    // the runners take the core's own.
    bool UIRunSiteManagerDialog(int mode, int, int, int, int, int) override;
    bool UIRunUserManagerDialog(int mode, int, int, int, int, int) override;
    bool UIRunPageSetupManagerDialog(int mode, int) override;
    void UIRunLogViewDialog(CEventLogManager* log, int mode) override;
    // Modal: mode 0 runs the dialog; other modes do nothing and answer false.
    bool UIRunConfigureDialog(COptionsManager* options, int mode) override;
    bool UIRunOperateDialog(void* operationDetails) override;
    void UIRunMultiSelectionDialog(CJobManager* jobs) override;
    // The multi-selection runner's answer: false without a current job (job
    // popup 314 at 0) or when cancelled.
    bool RunMultiSelectionDialog(CJobManager* jobs);
    // The second argument is the buffer's size in bytes.
    bool UIChooseImportFile(char* path, int size) override;
    bool UIChooseExportFile(char* path, int size) override;
    bool UIChooseFilter(CFilterManager* filters, char* folderPath) override;

    void UIShowPrintingDialog() override;
    void UIHidePrintingDialog() override;
    bool GetPrinterResolution(double* h, double* v);
    bool SetPrinterResolution(double h, double v);
    void DoPrint();      // command 9
    void DoPrintOne();   // command 17
    void DoPrintToFit(); // command 11295
    void DoPageSetup();  // command 8
    SPrintRecord mPageFormat;
    SPrintRecord mPrintRecord;

private:
    // The print commands' shared start on a fresh copy of the page format:
    // false (after the warning) when no resolution could be chosen or set.
    bool BeginPrintJob(CPrintSession& session, double* h, double* v);
    void PrintThroughDialog(bool toFit);
    // Page Setup and the print commands of the dispatch table come here.
    void InstallPrintCommands();
    // (end of dialog runners, file choosers and printing)

};
