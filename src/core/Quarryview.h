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
#include <memory>
#include <string>

class CAlertDialogImp;
class CConnection;
class CColor;
class CColorManager;
class CConnection;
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
struct SCropListEntry; // core/ViewRecords.h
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
    // The zoom a view closed by a change of options comes back at (-1: none).
    int32_t m_ZoomToKeep = -1;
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
    // While the notes are edited: their length before the signed heading was
    // added, the heading's bytes, and whether their file was made for the
    // edit (the job had none): what a refused save takes back.
    long long m_JobNotesUnstamped = -1;
    std::string m_JobNotesStamp;
    bool m_JobNotesMade = false;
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

    // -- The page view: orientation, redraws, display toggles (saved at once)
    // Turns the view for change 2, 4 or 8 (storing the orientation in the
    // status record and the selected jobs), then hands the change to the
    // page view core. Nothing without a page on view. Virtual so that a
    // shell (or a test) can follow every redraw the core asks for.
    virtual void UpdateView(int change, int dx, int dy);
    void MirrorFlip();
    void RotateRight();
    void RotateLeft();
    void ToggleTrapBlack();
    void ToggleTrapColor();
    void ToggleViewBlack();
    void ToggleInkLimits();
    void ToggleCompareSeparations();
    void ToggleGamutCheck();
    void ToggleDuplexView();
    void ToggleSquarePixels();
    void ToggleShowNegative();
    void ToggleSelectionWindow();
    void ToggleMagnifierWindow();
    void ToggleSeparationsWindow();
    void ToggleRulers();
    void ToggleControlBox();
    void ToggleNavigatorWindow();
    void ToggleThumbnails();
    void ToggleGridLines();
    void ToggleSpectralTestWindow();
    // Rounds to three significant digits; an unchanged value saves nothing.
    void SetGridSize(float size);
    void SetDuplexFlip(int flip);
    void SetDuplexOpacity(float opacity);
    void SetColorDensityAperture(int side);
    void SetHandSpeed1();
    void SetHandSpeed2();
    void SetHandSpeed3();
    void ToggleDuplexSide();
    void SetPaperColor(CColor* color);
    void SelectPaperColor(int index);
    void SelectPaperColorFromSubset(int index);
    void ApplyPaperColor();
    void TogglePageSide(int job, int page);
    void TogglePageSides(bool odd);
    void RefreshInkOrder();
    void ToggleOpaqueInk(int job, int page, int sep);
    // colour: a library index; the library's count means its custom colour.
    void SetSeparationColor(int job, int page, int sep, int color);
    void SetSeparationColorFromMenu(int color, int job, int page, int sep);
    void ApplySpectralDataSet();
    void ApplyLightSourceSet();
    void ApplyToneCurve();
    void ApplyDotGain();
    void UpdateTrafficLights();
    void GoToSelection(int number);
    void ToggleHoverSampling();
    void SelectSelectionTool();
    void DeleteViewSelection();
    void ToolsViewCommand();
    void SetSelectionBounds(int x, int y, int width, int height, double xResolution, double yResolution);
    void SetUnitsText(unsigned units);
    float GridSize() const;
    CColor* PaperColor() const;
    float DuplexOpacity() const;
    int ColorDensityAperture() const;
    int ZoomLevel() const { return m_ZoomLevel; }
    // The finest level at which the whole page (limited to the selection
    // view) fits the view; -1 without a page on view.
    int BestFitLevel();
    bool GetColorName(char** name, int index);
    bool GetColorSubsetName(char** name, int index);
    int HandSpeed() const { return m_HandSpeed; }
    int SquarePixelsSetting() const { return m_SquarePixels; }

    // -- Ink limits, colour management, printing's end
    int MaxInkLimit() const;
    int MinInkLimit() const;
    CColor* MaxInkLimitColor() const;
    CColor* MinInkLimitColor() const;
    void SetMaxInkLimit(int percent);
    void SetMinInkLimit(int percent);
    void SetMaxInkLimitColor(CColor* color);
    void SetMinInkLimitColor(CColor* color);
    void ToggleColorManagement();
    void SelectCropSelection(int index);
    void EndPrinting();
    bool ToneCurveEditBlocked() const;

    // -- Printing, the zoom-level menu, the window title
    void PreparePrintData(double xResolution, double yResolution);
    void PreparePrintDataToFit(int width, int height);
    void Print();
    void UpdateZoomLevelMenu();
    void DownsampleAllRemaining();
    void InvalidateThumbnails();
    void SetDocumentTitle(bool plain);
    bool PrintPending() const { return m_PrintPending; }
    bool Printing() const { return m_Printing; }
    bool ZoomLevelsReady() const { return m_ZoomLevelsReady; }

    // -- Panel records, job-notes stamps, selection records
    bool AddJobNoteStamp(char* text, CFileIO* file);
    void ToggleJobNotes();
    // Appends the last selection and every stored set after the first that
    // has rectangles, scaled to the target page's resolution; *added tells
    // whether the last selection gave an entry.
    void AddLastSelection(CBKWArray<SCropListEntry>* list, double xResolution, double yResolution, char* added);
    void UpdateSelectionWindow(int units, int geometry, int setMenu, int selectionMenu, int rectangle);
    void UpdateJobButtons(CConnection* connection, int index, CRIPJob* job);
    void UpdateInputButtonMenu();
    void UpdateLightSourceView(bool visible);
    void SelectLightSourceDevice(int device);
    void UpdateSpectralTest(bool visible);
    void SelectSpectralTestDevice(int device);
    bool MeasureSpectralTestEmissive();
    bool MeasureSpectralTestReflective();
    void ShowEventLog(int mode);
    void ShowMultiSelectionDialog();
    void RefreshAccessManager();
    uint64_t SelectedSeparationsDate();
    int64_t SelectedSeparationsSize(unsigned* kind);
    bool SelectedSeparationsAre(int depth, int count);
    void GetSelectedPageGeometry(void* record);
    int FindConnection(CMultiConnectionManager* inputs, char const* name, int kind, int kindArgument);

    // -- Job notes and job information
    // Loads the current job's notes (from file when open) and shows them;
    // false when they could not be loaded (the error is shown instead).
    bool LoadJobNotes(CFileIO* file);
    void BuildPageInfo();
    void RefreshPageListsAndInfo();
    void BuildJobInfoText();
    void MarkColorantMissing(int job, int page, int sep);
    void MarkSelectedColorantsMissing();
    char const* JobNotesText() const { return m_JobNotesText; }

    // -- Tools, zoom commands, crop-selection sets
    void StoreCropSelection();
    void SelectHandTool();
    void SelectZoomInTool();
    void SelectZoomOutTool();
    void SelectZoomAreaTool();
    void SelectMeasurementTools();
    void SelectObjectMeasurementTool1D();
    void SelectObjectMeasurementTool2D();
    void SelectScreenMeasurementTool();
    void SelectScreenMeasurementToolAuto();
    void SelectColorMeasurementTool();
    void SelectDensityMeasurementTool();
    void SelectBarcodeMeasurementTool();
    void SelectSurfacePatternTool();
    void CloseMeasurementTools();
    void SetCylinderSeam(int seam);
    void ViewSelection();
    void SetZoomLevel(int level);
    void ZoomBestFit();
    void ZoomActualPixels();
    void ZoomIn();
    void ZoomOut();
    void SelectCropSelectionSet(int index);
    void DeleteCropSelectionSet();
    // Runs the tool or zoom command of a shell command number; false when
    // the number is none of them.
    bool RunToolCommand(int command, int value = 0);

    // -- Closing and re-syncing the page view
    void CloseView();
    void SyncViewWithSelection();

protected:
    // Not in the status record, whose layout has no room for them: they
    // last for the run.
    int32_t m_HandSpeed = 1;
    int32_t m_SquarePixels = 2;

private:
    // Swaps a two-state setting of the status record and saves it.
    void SwapStatusSetting(int32_t* setting, int on, int off);
    void SaveStatusRecord();
    // The current input's connection (null without one) and its current
    // job (null when none is current).
    CConnection* ViewInputConnection() const;
    CRIPJob* ViewCurrentJob() const;
    // Marks the pages of every selected job stale: identifier, and the
    // level too when asked; depth 0 any page, else pages of that bit depth.
    void MarkSelectedPagesStale(bool level, int depth);
    void SelectToolAfterStoring(int tool, bool needsPage);
    void SelectMeasurementToolId(int tool);
    bool WriteEditedJobNotes();
    void TakeBackJobNoteStamp();
    void ShowJobNotesError(char const* text);
    void RefreshViewAfterSetting();
    void InkLimitChanged();
    // Closing: the dot-gain and tone-curve windows hidden, the spectral
    // window as its setting says; else the window of the selection's depth.
    void RefreshDataSetWindows(bool closing);
    int ZoomStepBase() const;

public:
    // (end of view commands)

    // ==== Data sets in working copies, entry values, window states, tone
    // ==== curves, XML exchange, measuring devices
    // -- Data-set editing: per kind a selected set, a working copy and a flag
    // telling whether the windows show the stored set (1) or the copy being
    // edited (0). Commit(true) writes the copy back, saves the manager and
    // records the set on the selected jobs; Commit(false) begins editing.
    // A commit whose save another workstation's change refused keeps the
    // kind in editing with its copy (the list was reloaded and the user told).
    bool CommitSpectralDataSet(bool commit);
    bool CommitLightSourceSet(bool commit);
    bool CommitDotGainSet(bool commit);
    // False when the active curve of the copy is invalid (still editing).
    bool CommitToneCurveSet(bool commit);
    // The placeholder's index asks a name and creates a set after the selected one.
    void SelectSpectralDataSet(int index);
    void SelectLightSourceSet(int index);
    void SelectDotGainSet(int index);
    void SelectToneCurveSet(int index);
    // Set 0 and the placeholder are never deleted; the others after a yes.
    void DeleteSpectralDataSet();
    void DeleteLightSourceSet();
    void DeleteDotGainSet();
    void DeleteToneCurveSet();
    // The placeholder entry's index asks a name and creates an entry; a set
    // that already holds kMaxSetEntries is refused with a warning.
    void SelectSpectralDataColor(int index);
    void SelectDotGainColor(int index);
    void SelectToneCurveColor(int index);
    void DeleteSpectralDataColor();
    void DeleteDotGainColor();
    void DeleteToneCurveColor();
    void ToggleSpectralDataWindow();
    void ToggleLightSourceWindow();
    void ToggleDotGainWindow();
    void ToggleToneCurveWindow();
    void ShowSpectralDataView(bool visible);
    void ShowLightSourceView(bool visible);
    void ShowDotGainView(bool visible);
    void ShowToneCurveView(bool visible);
    void ToggleDotGain();
    void ToggleToneCurve();
    // After a job was selected: its recorded spectral and light-source sets
    // become the selected ones.
    void RestoreJobDataSets();
    static constexpr int kMaxSetEntries = 32;

    // -- Entry values and window states (spectral 14 bytes, dot gain 9).
    void SetSpectralDataValue(int sample, float value);
    void SetSpectralDataValid(int on);
    void SetSpectralDataGainLabel(double label);
    void SetLightSourceValue(int sample, float value);
    // A negative laser dot, exposure or dot sense keeps the current one.
    void SetDotGainValues(float laserDot, float exposure, int dotSense);
    void SetDotGainValid(int on);
    void UpdateSpectralDataView(bool visible);
    void UpdateDotGainView(bool visible);
    static constexpr int kSpectralViewStateSize = 14;
    static constexpr int kDotGainViewStateSize = 9;
    static constexpr int kToneCurveViewStateSize = 10;

    // -- Tone curves (window state 10 bytes).
    void EditToneCurvePoint(int index, float value, bool label);
    void SetToneCurveUnits(int units);
    void SetToneCurveInvert(bool invert);
    void SetToneCurveEnable(bool enable);
    void SetToneCurveType(int type);
    void EnterMeasuredToneValue();
    // Checks the active curve of the working copy; warns and answers false
    // at the first fault.
    bool ValidateToneCurve();
    void UpdateToneCurveView(bool visible);

    // -- XML exchange of data sets.
    void ImportSpectralData();
    void ExportSpectralData();
    void ImportDotGainData();
    void ExportDotGainData();
    void ImportColorData();
    void ExportColorData();

    // -- Measuring devices.
    void SelectSpectralDevice(int index);
    void MeasureReflectiveSpectrum();
    void MeasureEmissiveSpectrum();
    void MeasureDotGain();
    void MeasureLightSource();

    // The shell's commands of the data-set windows: value is the control's
    // value (a pop-up's 1-based item, a check box's state, a field's number,
    // a slider's position), maximum a slider's maximum, and shiftControl
    // whether Shift and Control were both held. False for a command that is
    // not one of these windows'.
    bool HandleDataSetCommand(int command, double value, double maximum = 0.0, bool shiftControl = false);

    // The working copies (read by the shell's windows and the tests).
    CSpectralDataSet const& SpectralWorkingSet() const { return m_SpectralWorking; }
    CSpectralDataSet const& LightSourceWorkingSet() const { return m_LightSourceWorking; }
    CDotGainSet const& DotGainWorkingSet() const { return m_DotGainWorking; }
    CToneCurveSet const& ToneCurveWorkingSet() const { return m_ToneCurveWorking; }
    int32_t SpectralDevice() const { return m_SpectralDevice; }

protected:
    // The density results EnterMeasuredToneValue takes a coverage from, and
    // the page view's current tool (the page view core's).
    virtual bool DensityResults(struct SDensityResult* results, int* tool);

private:
    enum DataSetKind_Type { kKindSpectral = 0, kKindLightSource = 1, kKindDotGain = 2, kKindToneCurve = 3 };
    bool& DataSetStoredInUse(int kind);
    int32_t& DataSetSelected(int kind);
    int DataSetCount(int kind);
    int DataSetWindowFlag(int kind);
    int DataSetStoredID(int kind);
    // Saves the kind's manager; a refused save (the list was reloaded)
    // clamps the selection and refreshes the menu and windows.
    bool DataSetSave(int kind);
    void DataSetAfterConflict(int kind);
    void DataSetClampSelection(int kind);
    void DataSetRefreshWindows(int kind);
    void DataSetRefreshMenu(int kind, int index);
    void DataSetReselectMenu(int kind);
    void DataSetReselectEntry(int kind);
    void DataSetStoreIndex(int kind, int index);
    void DataSetRecordOnSelectedJobs(int kind);
    bool DataSetAskName(int kind, char* name);
    bool DataSetInsertNew(int kind, char const* name, int at);
    bool DataSetCommit(int kind, bool commit);
    void DataSetSelect(int kind, int index);
    void DataSetDelete(int kind);
    // Entry count and active entry of the selected stored set; false without one.
    bool DataSetEntries(int kind, int* count, int* active);
    void DataSetSelectEntry(int kind, int index);
    void DataSetDeleteEntry(int kind);
    void DataSetToggleWindow(int kind);
    void DataSetShowView(int kind, bool visible);
    bool DataSetFullResolution(int displayState);
    // The view commands this group calls (apply, zoom menu, redraw, the
    // light-source window).
    void DataSetApply(int kind);
    void DataSetZoomMenu();
    void DataSetRedraw();
    void DataSetLightSourceView(bool visible);
    CSpectralDataSet* ShownSpectralSet();
    CSpectralDataSet* ShownLightSourceSet();
    CDotGainSet* ShownDotGainSet();
    CToneCurveSet* ShownToneCurveSet();
    int SpectralDisplayColor(CSpectralDataData const* color);
    CToneCurveData& ActiveWorkingCurve();
    void ToneCurveEdited(bool apply);
    bool ChooseExportPath(char* path, char const* defaultName, int kind);
    bool ChooseImportPath(char* path, char const* defaultName, int kind);
    void StoreMeasuredSpectral(int kind, int index, CSpectralDataData const& entry);
    void MeasureSpectrum(bool emissive);
public:
    // (end of data sets)

    // ==== Inputs and client inputs, refresh and background scan, job
    // ==== selection, Find Job, command states, viewing a page
    // The input title: kind 0 takes the current input's; builds the text
    // and mode number, clears or sets the input-active flag, shows it.
    void GetInputName(int kind, unsigned inactive);
    // The kind of the input on screen (local or client), 0 without one.
    int CurrentInputKind();
    // Switches the current RIP input between direct (false) and held (true).
    void SetRIPMode(int held);
    // Makes the input at that item of the input list current (the default
    // slot, when there is one, is item 0).
    void SelectInput(int item);
    // Selects the input marked selected, else the default slot, else the
    // first entry; after the input list was rebuilt.
    void ReselectInput();
    // Makes no input current.
    void CloseInput();
    // Gives the current input its job manager: the stored list, or a scan.
    void LoadInputJobs();
    // The client-input creators: (default slot, name, input folder[, output
    // folder[, filter pattern]]); each answers 0, 3, 11, 12 or a remote-state code.
    int CreateRIPClientInput(bool defaultSlot, char const* name, char const* inputFolder);
    int CreateRASClientInput(bool defaultSlot, char const* name, char const* inputFolder, char const* outputFolder);
    int CreateTIFFClientInput(bool defaultSlot, char const* name, char const* inputFolder, char const* outputFolder,
                              char const* pattern);
    int CreateLENClientInput(bool defaultSlot, char const* name, char const* inputFolder, char const* outputFolder,
                             char const* pattern);
    int CreatePDIClientInput(bool defaultSlot, char const* name, char const* inputFolder, char const* outputFolder,
                             char const* pattern);
    // Stores a copy of the connection as the client input and selects it; 0 or 3.
    int InstallClientInput(CConnection* connection, bool defaultSlot);
    // Removes the client input; 0, 3, 4 or a remote-state code.
    int DeleteClientInput();
    // After a refused change of the shared input list: says why, unless the
    // refusal has said so already.
    void ReportInputListRefusal(CMultiConnectionManager* inputs, int kind);
    // Removes the list entries client inputs made in this instance from the
    // stored lists (at quit).
    bool RemoveOwnClientEntries();
    // Installs the client input's pending list again; 0, 4 or a remote-state code.
    int ReloadClientJobs();
    // Opens a folder with a chosen job-name filter as the current input.
    void SelectFilter();
    // Whether the current input is the client input (anyDefault: the default
    // slot counts whatever the filter flag says); false without an input.
    bool IsClientInputCurrent(bool anyDefault);
    // Whether the current input is a list entry other than the client input,
    // or a folder opened with a filter.
    bool IsOtherInputCurrent();
    // Index of the first connection of that kind and ID under the addressing
    // kind, else the count.
    static int FindConnectionByID(CMultiConnectionManager* inputs, int id, int kind, int addressing);
    // Hands the input, backup and output folders of every configured input
    // to the disk cache so that no workspace lies in one; false (after the
    // cache's warning) when the workspace had to be let go.
    bool UpdateCacheInputFolders();

    // Starts a refresh of the current input: incremental from previous, or
    // full (thumbnails and cache folder deleted first) with null.
    void Refresh(CJobManager* previous);
    void IncrementalRefresh();
    void FullRefresh();
    // Idle: starts an incremental refresh when auto-refresh is due.
    void AutoRefresh();
    // Idle: polls the scanning job manager's state word.
    void ScanProgress();
    // Ends a scan in state 5 (done) or 6 (failed).
    void FinishScan(int state, bool newJobs);
    // keep false: the scanned list (or a new empty one) becomes current;
    // both: the selected job is chosen and the lists rebuilt.
    void InstallJobManager(bool keep);
    // A status text, or null for the auto-refresh state.
    void SetStatusText(char const* text);
    // Pauses or resumes auto-refresh.
    void ToggleAutoRefresh();

    // The command-state record of the present state.
    void BuildCommandStates(SCommandStates* states);
    void UpdateCommandStates();
    void UpdateControlBox();
    // The View command: opens the selected pages of the current job.
    void ViewPage();
    // Find Job: asks (or again: reuses the text) and starts; one idle step.
    void FindJob(bool again);
    void FindJobStep();
    // Sorts the job list (1 number, 2 name, 3 location).
    void SortJobsBy(int key);
    // The page view's size in pixels.
    void SetViewSize(int width, int height);
    // Stores what must outlive the run before quitting; true.
    bool PrepareToQuit();
    // Closes the page view when a page is on view.
    void CloseViewIfOpen();

protected:
    // Ends a local scan that is running (joined with the baton released, so
    // it reaches state 5 or 6) as FinishScan would, or deletes a pending
    // client scan: nothing then still uses the job managers.
    void EndScanBeforeChange();
    // Deletes the scanning job manager (a running scan ended first).
    void DeleteScanningJobManager();
    // The current input's connection in the visible inputs, null without one.
    CConnection* CurrentInputConnection();
    // A new job manager of the connection with its context; null when none.
    CJobManager* NewContextJobManager(CConnection* connection);
    // The list item of the current input (the default slot is item 0).
    int CurrentListItem();
    // Stops background down-sampling, ends notes editing, saves the list.
    void LeaveCurrentInput();
    // The client-input creators' shared steps.
    int CreateClientInput(CConnection* connection, int kind, bool defaultSlot, char const* name,
                          char const* inputFolder, char const* outputFolder, char const* pattern);
    // The find-job walk's end.
    void StopFindJob();
    // Ends job-notes editing when it is on (the notes are stored).
    void EndJobNotesEditing();
    // The client input's part of the remote peer's preconditions: 0, 7 (no
    // client input), 8 (a scan pending, busy, or another input current) or
    // 11 (a client input of another kind).
    int ClientInputState(bool checkBusy, bool checkInput, bool checkKind, int wantedKind);
    // Sets the selected-in-list flag of the connection and of its twins
    // (same ID and kind) in the all-inputs manager.
    void MarkInputSelected(CConnection* connection, bool on);

    // The blank list shown while a scan runs, made on first use.
    std::unique_ptr<CJobManager> m_EmptyJobManager;

public:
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
    // The frame every job operation runs in (operation: a JobOperation_Type
    // of JobOperations.cpp); pageOperation for page operations, kind and
    // folder for output.
    void RunJobOperation(int operation, COperationBase* pageOperation, int kind, char const* folder);
    // Whether the user may run the operation on the selection; warns when not.
    bool JobOperationAllowed(int operation);
    // Asks the password when confirm is set; false (warned when wrong) when
    // the operation must not go on.
    bool ConfirmWithPassword(bool confirm);
    // Refuses (with a warning) a user without the administrator right.
    bool AdministratorAllowed();
    // Begin and finish of the dialog protocol.
    void BeginDialog(bool closeView, bool closeInput);
    void FinishDialog();
    // After the users or sites dialog: the inputs this site may see again,
    // the view and the current input kept when that set did not change.
    void ApplyUserAndSiteChanges(bool users);
    // The protocol for one dialog: the hook runs it in the mode; apply runs
    // for mode 0 (only on the hook's true unless applyOnFalse) and for a
    // confirmed mode 2.
    void RunManagementDialog(unsigned mode, bool adminOnly, bool closeView, bool closeInput, bool applyOnFalse,
                             bool (*hook)(CQuarryview* core, int mode), void (*apply)(CQuarryview* core));
    // The copy of the options the configure dialog edits, from its opening
    // to its confirmation or closing.
    std::unique_ptr<COptionsManager> m_OptionsCopy;
    // Hands the options' workspace (to the disk cache too when asked), down-
    // sampling mode and extended views to the thumbnails and the server.
    void ApplyOptionsToCaches(bool diskCache);
    // True while the logon dialogs run: nobody counts as logged in then, even
    // though the previous user's record is still held.
    bool m_LogonRunning = false;

public:
    // (end of job operations)

    // ==== Remote control
    // One command of a remote program (code, payload, size), run on the main
    // thread under the logged-in user's rights; returns its result code
    // (foundation/net/RemoteProtocol.h).
    int HandleRemoteCommand(unsigned code, void const* payload, int size);
    // (check busy, check client input, check kind, wanted kind): 0, 7, 8 or 11.
    int CheckRemoteState(bool checkBusy, bool checkInput, bool checkKind, int wantedKind);
    // The ADD1, CMMT and INIT steps on their own.
    int AddClientFile(char* fileName, bool select);
    int CompleteClientScan();
    int RefreshClientInput();
    // Applies the options given (null, 0 or 99: not given) and keeps the
    // others; 0, 6 when validation refuses them, or a CheckRemoteState code.
    int ApplyRemoteOptions(char const* workspace, int workspaceSize, int downSampleMode, int defaultView,
                           char const* idleDownSample, char const* idleAsView, int colorMethod,
                           char const* monitorProfile, int observer);
    // The four unit codes of UNIT (0 keeps a unit): 0, 13 or a CheckRemoteState code.
    int ApplyRemoteUnits(unsigned page, int dots, int lines, int colour);
    uint32_t RemotePeerVersion() const { return m_RemoteVersion; }
    bool RemoteSessionOpen() const { return m_RemoteSessionOpen; }
    int32_t RemoteSessionID() const { return m_RemoteSessionID; }

protected:
    // 0 when the logged-in user may run the command, else 1 (nobody logged
    // in) or 14 (an administrator's command).
    int RemoteCommandAllowed(unsigned code, void const* payload, int size);
    bool RemoteUserLoggedIn() const;
    // CREA after its decoding (create flags in the order RIP, TIFF, RAS,
    // LEN, PDI; POSIX folders): the folders checked, then the creators in
    // order, stopping at the first that fails.
    int RemoteCreateClientInput(bool defaultSlot, bool const (&create)[5], char const* name,
                                char const* inputFolder, char const* outputFolder, char const* filter);
    // VIEW: 4 when nothing could be viewed.
    int RemoteViewPage();

public:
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
