// The application core: one object for the whole run that creates and owns a
// manager of every model subsystem, holds the working state of the user's
// session and carries out every operation the user asks for. It never touches
// a window: what the user must see or answer goes through the pure virtual UI
// hooks below, which the shell implements with its windows and dialogs (and
// the tests with a recording shell).
//
// Main thread only, but for the scan task: while the background thread runs
// RunScanTask it alone works on the scanning job manager and the job manager
// it merges from.
#pragma once

#include "database/CropSelections.h"
#include "database/DotGain.h"
#include "database/Sites.h"
#include "database/ToneCurve.h"
#include "database/Users.h"
#include "foundation/FileIO.h"
#include "measure/spectral/Colorimetry.h"
#include "measure/spectral/SpectralData.h"

#include <cstdint>

class CAlertDialogImp;
class CColor;
class CColorManager;
class CConnectionManager;
class CDataBase;
class CDiskGarbageCollector;
class CDownSampleServer;
class CEventLogManager;
class CFilterManager;
class CHeldAccessBase;
class CJobManager;
class CLightSourceManager;
class CMultiConnectionManager;
class COKCancelDialogImp;
class COperationBase;
class COptionsManager;
class CRIPJob;
class CRoamBase;
class CRoamManager;
class CScannerManager;
class CSpectralDataManager;
class CStatusManager;
class CThumbnailManager;
class CWarningDialogImp;
class CYesNoDialogImp;
struct SCommandStates;
struct SLevelInfo;

class CQuarryview;

// What the background thread is handed for one scan: it runs routine(this).
struct SScanTask {
    void (*routine)(SScanTask* task) = nullptr;
    CJobManager* previous = nullptr; // current when the refresh began; merged from
    CJobManager* scanning = nullptr; // filled by the scan
    bool hideOutput = false;         // the options hide jobs in output folders
    bool hideBackup = false;         // the options hide jobs in backup folders
};

// The four dialog implementations the shell hands the core; a null one keeps
// the foundation's default for that kind.
struct SDialogImps {
    CAlertDialogImp* alert = nullptr;
    COKCancelDialogImp* okCancel = nullptr;
    CWarningDialogImp* warning = nullptr;
    CYesNoDialogImp* yesNo = nullptr;
};

class CQuarryview {
public:
    // Builds every owned manager (none loaded: Init does that), sets the
    // instance pointer and installs the dialog implementations.
    explicit CQuarryview(SDialogImps const& dialogs = SDialogImps());
    // Waits for a running scan, then deletes every owned object in an order in
    // which nothing deleted is still used; puts back the dialog
    // implementations it replaced and clears the instance pointer. Saves nothing.
    virtual ~CQuarryview();
    CQuarryview(CQuarryview const&) = delete;
    CQuarryview& operator=(CQuarryview const&) = delete;

    // The one core object of the run; null before it is built and after it is gone.
    static CQuarryview* GetInstance();

    // Loads every manager from the database; false stops start-up.
    virtual bool Init();
    // The idle work the shell's periodical runs on every pass; true while idle
    // down-sampling works (the activity arrows are on).
    bool Idle();

    // The background thread's routine: refreshes the task's scanning job
    // manager from its previous one.
    static void RunScanTask(SScanTask* task);

    // Replaces the visible-inputs manager by the inputs the current user's
    // site may reach; the caller reselects the current input afterwards.
    void BuildVisibleInputs();

    // Makes the per-kind connection managers of the inputs a core knows into
    // managers[] (room for kMaxInputKinds) and returns how many. Each kind's
    // manager holds its default connection. A core that knows more kinds (the
    // tests' core) extends it. Null entries are never returned: on an
    // allocation failure the ones made are deleted and 0 returned.
    static constexpr int kMaxInputKinds = 8;
    virtual int MakeInputKindManagers(CConnectionManager** managers);

    // ---- UI hooks, in the shell's slot order ----
    virtual void UISelectInput(int index) = 0;
    virtual void UISelectJob(int index) = 0;
    virtual void UIUpdateInputButtonMenu(bool enable, char* imagePath, char* outputPath, CHeldAccessBase* access) = 0;
    virtual void UIUpdateSpectralTest(bool visible, XYZTRISTIMULUS emissive, XYZTRISTIMULUS reflective,
                                      LABTRISTIMULUS emissiveLab, LABTRISTIMULUS reflectiveLab, double difference,
                                      CRIPColor emissiveColor, CRIPColor reflectiveColor, CScannerManager* devices,
                                      int device) = 0;
    virtual bool UIChooseImportFile(char* path, int kind) = 0;
    virtual bool UIChooseExportFile(char* path, int kind) = 0;
    virtual void UISetTrafficLights(bool on, bool good) = 0;
    virtual void UIBeginProgress(bool blockWindow, bool arrowsOnly) = 0;
    virtual void UIEndProgress(bool blockWindow, bool arrowsOnly) = 0;
    virtual void UISetProgress(bool indeterminate, int value, int maximum) = 0;
    virtual bool UIIsHidden() = 0;
    virtual void UIShowApplication() = 0;
    virtual void UIHideApplication() = 0;
    virtual void UISetNotification(bool on) = 0;
    virtual bool UIRunOperateDialog(void* operationDetails) = 0;
    virtual CRoamBase* UIGetRoamBase() = 0;
    virtual void UIShowSplash(int milliseconds) = 0;
    virtual void UIAskSessionOption(int* choice) = 0;
    virtual void UISetLogoutMenuText(char const* userName) = 0;
    virtual bool UIAskLogon(char* name, char* password) = 0;
    virtual void UIOptionSet() = 0;
    virtual void UIOptionCleared() = 0;
    virtual void UISetTitle(char* title) = 0;
    virtual void UIShowRulers(bool show) = 0;
    virtual void UISetCornerText(char const* text) = 0;
    virtual void UISetInputTitle(char const* name, int kind, bool reachable) = 0;
    virtual void UIUpdateInputList(CMultiConnectionManager* inputs, int selected) = 0;
    virtual void UIUpdateJobList(CJobManager* jobs, int a, int b, int c, int d) = 0;
    virtual void UIUpdatePageList(CJobManager* jobs, CThumbnailManager* thumbnails) = 0;
    virtual void UIUpdateJobInfoPanel(void* record) = 0;
    virtual void UISetJobInfoText(void* text) = 0;
    virtual void UIUpdateDockTabs(bool notesEnabled) = 0;
    virtual void UISetJobNotesText(int mode, char* text) = 0;
    virtual void UIGetJobNotesText(int mode, char* text) = 0;
    virtual void UISetInputItemStyle(int index, int style) = 0;
    virtual void UIMarkJob(int index, bool mark) = 0;
    virtual void UISetJobIcon(int jobIndex, int location, int state) = 0;
    virtual void UISetJobItemStyle(int index, CRIPJob* job, bool alertNew, bool alertOld) = 0;
    virtual void UIEnableInputButtons(bool deleteOn, bool output, bool approve, bool reject) = 0;
    virtual void UIRefreshPageList(bool rebuild) = 0;
    virtual void UIEnableJobButtons(char* flags) = 0;
    virtual void UIUpdateControlBox(SCommandStates* states) = 0;
    virtual void UISetCommandStates(SCommandStates const* states) = 0;
    virtual void UISetStatusText(bool flag, char* text) = 0;
    virtual void UIStartBackgroundTask(SScanTask* task) = 0;
    virtual void UIEndBackgroundTask() = 0;
    virtual void UIShowControlBox(bool show) = 0;
    virtual void UIShowNavigator(bool show) = 0;
    // The management dialogs answer whether they were confirmed (OK).
    virtual bool UIRunSiteManagerDialog(int mode, int a, int b, int c, int d, int e) = 0;
    virtual bool UIRunUserManagerDialog(int mode, int a, int b, int c, int d, int e) = 0;
    virtual bool UIRunPageSetupManagerDialog(int mode, int a) = 0;
    virtual void UIRunLogViewDialog(CEventLogManager* log, int mode) = 0;
    virtual bool UIRunConnectionManagerDialog(void* inputs, int mode, unsigned flags, int a, int b, int c, int d,
                                              int e) = 0;
    virtual bool UIRunFilterManagerDialog(int mode, void* filter) = 0;
    virtual bool UIRunConfigureDialog(COptionsManager* options, int mode) = 0;
    virtual bool UIRunColorDialog(CColorManager* colors, int mode, int a) = 0;
    virtual bool UIAskFindJob(char* text, unsigned char* option) = 0;
    virtual void UIRunMultiSelectionDialog(CJobManager* jobs) = 0;
    virtual void UIShowSelectionWindow(bool show) = 0;
    virtual void UIUpdateSelectionWindow(void* record) = 0;
    virtual void UISelectCropSelectionSet(int index, unsigned flags) = 0;
    virtual bool UIAskSelectionSetName(char* name) = 0;
    virtual void UIShowPaperColor(CColor* color) = 0;
    virtual void UIUpdatePaperColorMenu(CColorManager* colors) = 0;
    virtual void UIUpdatePaperColorSubsetMenu(CColorManager* colors) = 0;
    virtual void UIUpdateDotGainSetMenu(CDotGainManager* sets, int selected) = 0;
    virtual void UISelectDotGainSet(int index) = 0;
    virtual void UIUpdateDotGainView(unsigned char* flags, CDotGainSet* set) = 0;
    virtual bool UIAskDotGainSetName(char* name) = 0;
    virtual void UISelectDotGainColor(int index) = 0;
    virtual bool UIAskDotGainColorName(char* name) = 0;
    virtual void UIUpdateSpectralDataSetMenu(CSpectralDataManager* sets, int selected) = 0;
    virtual void UISelectSpectralDataSet(int index) = 0;
    virtual void UIUpdateSpectralDataView(unsigned char* flags, CSpectralDataSet* set, int color,
                                          CScannerManager* devices, int device) = 0;
    virtual bool UIAskSpectralDataSetName(char* name) = 0;
    virtual void UISelectSpectralDataColor(int index) = 0;
    virtual bool UIAskSpectralDataColorName(char* name) = 0;
    virtual void UIUpdateLightSourceSetMenu(CSpectralDataManager* sets, int selected) = 0;
    virtual void UISelectLightSourceSet(int index) = 0;
    virtual bool UIAskLightSourceSetName(char* name) = 0;
    virtual void UIUpdateLightSourceView(unsigned char* flags, CSpectralDataSet* set, CScannerManager* devices,
                                         int device) = 0;
    virtual void UIUpdateToneCurveSetMenu(CToneCurveManager* sets, int selected) = 0;
    virtual void UISelectToneCurveSet(int index) = 0;
    virtual void UIUpdateToneCurveView(unsigned char* flags, CToneCurveSet* set) = 0;
    virtual bool UIAskToneCurveSetName(char* name) = 0;
    virtual void UISelectToneCurveColor(int index) = 0;
    virtual bool UIAskToneCurveColorName(char* name) = 0;
    virtual void UIShowSeparationsPalette(bool show) = 0;
    virtual void UIShowMagnifierWindow(bool show) = 0;
    virtual void UIShowThumbnails(bool show) = 0;
    virtual void UIShowSeparationsWindow(bool show) = 0;
    virtual void UIShowToolsWindow(bool show) = 0;
    virtual void UIShowDuplexWindow(bool show, int flip) = 0;
    virtual void UIUpdateViewSettings() = 0;
    virtual void UIRestoreWindowPositions() = 0;
    virtual void UIEnableMenus() = 0;
    virtual void UICreateToolBar() = 0;
    virtual bool UIChooseFilter(CFilterManager* filters, char* pattern) = 0;
    virtual void UIAttachRoamManager(CRoamManager* roam, int handSpeed, int gridStyle, float gridSize, int units,
                                     int rulingUnits, int colorReadoutFormat) = 0;
    virtual void UIResetApplicationState() = 0;
    virtual void UIUpdateZoomLevelMenu(SLevelInfo* levels, int current, int count) = 0;
    virtual void UIPrintView(double xResolution, double yResolution) = 0;
    virtual void UIShowPrintingDialog() = 0;
    virtual void UIHidePrintingDialog() = 0;
    virtual void UIQuit() = 0;
    virtual bool UIAskPassword(char* password) = 0;
    // A new password for the administrator (the shell asks twice and
    // compares); false when cancelled. Fills a 128-byte buffer.
    virtual bool UIAskNewAdministratorPassword(char* password) = 0;

    // ---- Owned managers and session state (read by the view cores and tests) ----
    CDataBase* DataBase() const { return m_DataBase; }
    CFilterManager* FilterManager() const { return m_FilterManager; }
    COptionsManager* OptionsManager() const { return m_OptionsManager; }
    CDiskGarbageCollector* DiskCache() const { return m_DiskCache; }
    CMultiConnectionManager* AllInputs() const { return m_AllInputs; }
    CMultiConnectionManager* VisibleInputs() const { return m_VisibleInputs; }
    CJobManager* CurrentJobManager() const { return m_JobManager; }
    CJobManager* ScanningJobManager() const { return m_ScanningJobManager; }
    CColorManager* ColorManager() const { return m_ColorManager; }
    CStatusManager* StatusManager() const { return m_StatusManager; }
    CDotGainManager* DotGainManager() const { return m_DotGainManager; }
    CToneCurveManager* ToneCurveManager() const { return m_ToneCurveManager; }
    CSpectralDataManager* SpectralDataManager() const { return m_SpectralDataManager; }
    CLightSourceManager* LightSourceManager() const { return m_LightSourceManager; }
    CScannerManager* ScannerManager() const { return m_ScannerManager; }
    CRoamManager* RoamManager() const { return m_RoamManager; }
    CEventLogManager* EventLogManager() const { return m_EventLogManager; }
    CHeldAccessBase* AccessManager() const { return m_AccessManager; }
    CUserManager* UserManager() const { return m_UserManager; }
    CSiteManager* SiteManager() const { return m_SiteManager; }
    CThumbnailManager* ThumbnailManager() const { return m_ThumbnailManager; }
    CDownSampleServer* DownSampleServer() const { return m_DownSampleServer; }
    CCropSelectionManager* CropSelectionManager() const { return m_CropSelectionManager; }
    CUser const& CurrentUser() const { return m_CurrentUser; }
    CSite const& CurrentSite() const { return m_CurrentSite; }
    CSite& CurrentSite() { return m_CurrentSite; }
    SScanTask& ScanTask() { return m_ScanTask; }

protected:
    // 1..6: remote-control peer and the client input it installed.
    uint32_t m_RemoteVersion = 0;
    bool m_RemoteSessionOpen = false;
    int32_t m_RemoteSessionID = 0;
    int32_t m_ClientInputKind = 0;
    bool m_ClientInputDefault = true;
    int32_t m_ClientInputID = -1;
    // 7..29: the managers (owned but for the scanning job manager, which the
    // scan's end hands over as the current one).
    CDataBase* m_DataBase = nullptr;
    CFilterManager* m_FilterManager = nullptr;
    COptionsManager* m_OptionsManager = nullptr;
    CDiskGarbageCollector* m_DiskCache = nullptr;
    CMultiConnectionManager* m_AllInputs = nullptr;
    CMultiConnectionManager* m_VisibleInputs = nullptr;
    CJobManager* m_JobManager = nullptr;
    CJobManager* m_ScanningJobManager = nullptr;
    CColorManager* m_ColorManager = nullptr;
    CStatusManager* m_StatusManager = nullptr;
    CDotGainManager* m_DotGainManager = nullptr;
    CToneCurveManager* m_ToneCurveManager = nullptr;
    CSpectralDataManager* m_SpectralDataManager = nullptr;
    CLightSourceManager* m_LightSourceManager = nullptr;
    CScannerManager* m_ScannerManager = nullptr;
    CRoamManager* m_RoamManager = nullptr;
    CEventLogManager* m_EventLogManager = nullptr;
    CHeldAccessBase* m_AccessManager = nullptr;
    CUserManager* m_UserManager = nullptr;
    CSiteManager* m_SiteManager = nullptr;
    CThumbnailManager* m_ThumbnailManager = nullptr;
    CDownSampleServer* m_DownSampleServer = nullptr;
    CCropSelectionManager* m_CropSelectionManager = nullptr;
    // 30..36: the logged-in user and site, the measuring devices in use.
    CUser m_CurrentUser;
    CSite m_CurrentSite;
    int32_t m_SpectralTestDevice = 0;
    XYZTRISTIMULUS m_SpectralTestReflective{};
    XYZTRISTIMULUS m_SpectralTestEmissive{};
    int32_t m_LightSourceDevice = 0;
    int32_t m_SpectralDevice = 0;
    // 37..47: current input, refresh and old-jobs clocks, find-job.
    int32_t m_CurrentInput = -2; // -1: the client input; -2: none
    bool m_FilterInput = false;
    unsigned long long m_LastRefreshTime = 0;
    unsigned long long m_NextOldJobsCheck = 0;
    char m_FindJobText[128] = {};
    bool m_FindJobOption = true;
    bool m_FindJobPending = false;
    bool m_FindJobDialogOpen = false;
    bool m_FindJobStarting = false;
    int32_t m_FindJobNext = 0;
    int32_t m_FindJobStartJob = 0;
    int32_t m_FindJobInput = 0;
    int32_t m_FindJobStartInput = 0;
    // 48..54: operations and the page on view.
    bool m_JobOperationRunning = false;
    bool m_PageOnView = false;
    bool m_PrintPending = false;
    bool m_Printing = false;
    int32_t m_ZoomLevel = 0;
    int32_t m_ViewWidth = 0;
    int32_t m_ViewHeight = 0;
    bool m_ZoomLevelsReady = false;
    // 55..66: data sets edited in working copies.
    bool m_DotGainStoredInUse = true;
    int32_t m_DotGainSelected = 0;
    CDotGainSet m_DotGainWorking;
    bool m_ToneCurveStoredInUse = true;
    int32_t m_ToneCurveSelected = 0;
    CToneCurveSet m_ToneCurveWorking;
    bool m_SpectralStoredInUse = true;
    int32_t m_SpectralSelected = 0;
    CSpectralDataSet m_SpectralWorking;
    bool m_LightSourceStoredInUse = true;
    int32_t m_LightSourceSelected = 0;
    CSpectralDataSet m_LightSourceWorking;
    // 67..75: job notes, crop selections, tools, colour management, busy state.
    bool m_JobNotesLocked = true;
    CFileIO m_JobNotesFile;
    char m_JobNotesText[16384] = {};
    int32_t m_CropSelectionSet = -1;
    int32_t m_LastMeasurementTool = 15; // the one-dimensional object measurement
    bool m_ColorManagement = true;
    bool m_InputActive = false;
    bool m_ForegroundBusy = false;
    SScanTask m_ScanTask;

public:
    // Read-only views of the session state for the shell and the tests.
    int32_t CurrentInput() const { return m_CurrentInput; }
    int32_t ClientInputKind() const { return m_ClientInputKind; }
    bool ClientInputDefault() const { return m_ClientInputDefault; }
    int32_t ClientInputID() const { return m_ClientInputID; }
    int32_t LastMeasurementTool() const { return m_LastMeasurementTool; }
    bool ColorManagementOn() const { return m_ColorManagement; }
    unsigned long long LastRefreshTime() const { return m_LastRefreshTime; }
    unsigned long long NextOldJobsCheck() const { return m_NextOldJobsCheck; }
    bool DotGainStoredInUse() const { return m_DotGainStoredInUse; }
    bool ToneCurveStoredInUse() const { return m_ToneCurveStoredInUse; }
    bool SpectralStoredInUse() const { return m_SpectralStoredInUse; }
    bool LightSourceStoredInUse() const { return m_LightSourceStoredInUse; }
    int32_t DotGainSelected() const { return m_DotGainSelected; }
    int32_t ToneCurveSelected() const { return m_ToneCurveSelected; }
    int32_t SpectralSelected() const { return m_SpectralSelected; }
    int32_t LightSourceSelected() const { return m_LightSourceSelected; }
    int32_t CropSelectionSet() const { return m_CropSelectionSet; }
    bool JobNotesLocked() const { return m_JobNotesLocked; }
    bool PageOnView() const { return m_PageOnView; }

    // Makes job index of the current job manager the selected one.
    virtual void SelectJob(int index, bool a, int b);

    // What the view model calls when the selection of pages changes.
    void SelectionChangedCallback();

    // ==== View commands, status toggles, ink limits, printing, zoom menu,
    // ==== panel records, job notes, tools, crop-selection sets, closing the view
    // (end of view commands)

    // ==== Data sets in working copies, entry values, window states, tone
    // ==== curves, XML exchange, measuring devices
    // (end of data sets)

    // ==== Inputs and client inputs, refresh and background scan, job
    // ==== selection, Find Job, command states, viewing a page
    // (end of inputs)

    // ==== Job operations, management dialogs and options, idle work,
    // ==== start-up, sessions and login
    // -- Job operations on the selected jobs of the current input. Each checks
    // the user's right and the job-button rule itself, asks the password when
    // the site wants it, then runs the job manager with the progress display.
    void DeleteJob();
    void ApproveJob();
    void RejectJob();
    void DeletePagesAndSeparations();
    void ModifySeparations();
    void OperateOnPages(COperationBase* operation);
    void OutputJob(int kind, char* folder);
    void RemapPages();
    // Which of delete, output, approve, reject the user may run on the
    // current selection (the job-button rule); all false without a current job.
    struct SJobRights {
        bool remove = false;
        bool output = false;
        bool approve = false;
        bool reject = false;
    };
    SJobRights JobOperationRights() const;

    // -- Management dialogs. mode 0: modal; 1: opened modelessly; 2: the
    // modeless dialog was confirmed; 3: it was closed unconfirmed. Each
    // refuses a user without the administrator right.
    void OpenColorManager(int what, int job, int page, int sep, unsigned mode);
    void OpenPageSetupManager(unsigned mode);
    void OpenSiteManager(unsigned mode);
    void OpenUserManager(unsigned mode);
    void OpenFilterManager(unsigned mode);
    void OpenInputManager(unsigned mode);
    void OpenOptions(unsigned mode);
    void DeleteDownSampledData();
    // Makes the user (index in the user manager) the current one; true.
    bool SetCurrentUser(CUser* user, int index);
    // The process-wide busy flag: set while a management dialog is open; it
    // holds back auto-refresh, idle down-sampling and busy-checking remote commands.
    static bool GlobalBusy();
    static void SetGlobalBusy(bool on);
    // Whether the logged-in user has the administrator right.
    bool UserIsAdministrator() const;

    // -- Idle work.
    void CheckOldJobs();

    // -- Start-up, sessions and login.
    bool CheckMemory();
    bool StartSession(bool first);
    void Logon();
    void SetUpSession(bool noInput);
    bool RunLogon();
    bool LogUserIn(CUser* user, int userIndex, bool anySite);
    // The environment variable a headless first run takes the administrator
    // password from (read only while no password is set).
    static constexpr char const* kInitialAdminPasswordVariable = "QUARRYVIEW_INITIAL_ADMIN_PASSWORD";

protected:
    // Gives the first user, an administrator without password, a password
    // (environment or UIAskNewAdministratorPassword); true when one was set.
    bool ProvisionAdministratorPassword();
    // The shared frame of the job operations up to the job-manager call:
    // false when the operation must not run.
    bool BeginJobOperation(int confirm, char const* commandText);
    void EndJobOperation();
    // Begin and finish of the dialog protocol.
    void BeginDialog(bool closeInput);
    void FinishDialog();
    // Feeds the disk cache the input folders it must never treat as workspace.
    void UpdateInputFolders();
    // Hands the options' down-sampling mode and workspace to the caches.
    void ApplyOptionsToCaches();

public:
    // (end of job operations)

    // ==== Remote control
    // (end of remote control)

protected:
    // Joins a running scan's thread (baton released) and deletes the
    // scanning job manager. A shell whose destructor ends the background
    // thread itself calls it first.
    void WaitForScan();

private:
    // Deletes every owned object, users before what they use, and puts the
    // process-wide state back; safe to call twice.
    void DeleteOwnedManagers();

    // The dialog implementations installed before this core, put back when it goes.
    SDialogImps m_PreviousDialogs;
    bool m_DialogsInstalled = false;
    bool m_OwnsWindowLayout = false;
};
