// The user-interface hooks that the shell's later work fills in (lists,
// progress and status, job information, logon, dialog runners, printing,
// windows and palettes, the control box, the data-set windows). Until then
// each does nothing and answers as a cancelled dialog would (false, nothing
// chosen). They are kept here in one place so that the application object
// shows only what it really does, and each moves into it when it is built.
#pragma once

#include "core/Quarryview.h"

// Forms a layer of overrides between CQuarryview and the application object: a call made through
// the base class lands here unless a class further down overrides the same hook. It declares no
// data, so nothing is remembered from one hook to the next, and the base constructors are
// inherited, so a derived class passes its arguments straight through. Each hook is marked
// override, so a changed signature in the base stops the build here instead of quietly leaving a
// function that is not called. A hook that moves to the application object must keep its exact
// parameter types for the same reason.
class CQuarryviewLaterHooks : public CQuarryview {
public:
    using CQuarryview::CQuarryview;

    void UISelectInput(int index) override;
    void UISelectJob(int index) override;
    void UIUpdateInputButtonMenu(bool enable, char* imagePath, char* outputPath, CHeldAccessBase* access) override;
    // The signature gives no size for path, so an implementation that writes a name into it has to
    // know the room the caller set aside. On false nothing has been chosen, and path must not be
    // read as a result.
    bool UIChooseImportFile(char* path, int kind) override;
    bool UIChooseExportFile(char* path, int kind) override;
    void UISetTrafficLights(bool on, bool good) override;
    void UIBeginProgress(bool blockWindow, bool arrowsOnly) override;
    // Takes the same two flags as UIBeginProgress, so the end of a progress display can be matched
    // to its beginning without keeping state in between.
    void UIEndProgress(bool blockWindow, bool arrowsOnly) override;
    void UISetProgress(bool indeterminate, int value, int maximum) override;
    // A question about state and not a dialog: the answer false means that the application counts
    // as visible.
    bool UIIsHidden() override;
    void UIShowApplication() override;
    void UIHideApplication() override;
    void UISetNotification(bool on) override;
    // The details come untyped, so the compiler cannot check the cast; the implementation must
    // cast to exactly the type the caller passed.
    bool UIRunOperateDialog(void* operationDetails) override;
    void UIShowSplash(int milliseconds) override;
    void UISetLogoutMenuText(char const* userName) override;
    bool UIAskLogon(char* name, char* password) override;
    void UIOptionSet() override;
    void UIOptionCleared() override;
    void UISetTitle(char* title) override;
    void UIShowRulers(bool show) override;
    void UISetCornerText(char const* text) override;
    // The last flag is named for the opposite sense of the inactive flag of
    // CPageListHooks::SetInputTitle, so check the sense before passing one on as the other.
    void UISetInputTitle(char const* name, int kind, bool reachable) override;
    void UIUpdateInputList(CMultiConnectionManager* inputs, int selected) override;
    void UIUpdateJobList(CJobManager* jobs, int a, int b, int c, int d) override;
    void UIUpdatePageList(CJobManager* jobs, CThumbnailManager* thumbnails) override;
    void UIUpdateJobInfoPanel(void* record) override;
    void UISetJobInfoText(void* text) override;
    void UIUpdateDockTabs(bool notesEnabled) override;
    void UISetJobNotesText(int mode, char* text) override;
    // Returns nothing, so a caller cannot tell whether text was filled; while the hook does
    // nothing, the buffer keeps what the caller put there.
    void UIGetJobNotesText(int mode, char* text) override;
    // Here style is a number, whereas CPageListHooks::SetInputItemStyle takes a bool that is true
    // for a valid input. Passed on unchanged, a style of 0 would become false and mark the input
    // as invalid.
    void UISetInputItemStyle(int index, int style) override;
    void UIMarkJob(int index, bool mark) override;
    // CPageListHooks::SetJobIcon takes the location as unsigned, so a negative value turns into a
    // very large one there, matches no case and leaves the icon alone.
    void UISetJobIcon(int jobIndex, int location, int state) override;
    void UISetJobItemStyle(int index, CRIPJob* job, bool alertNew, bool alertOld) override;
    void UIEnableInputButtons(bool deleteOn, bool output, bool approve, bool reject) override;
    void UIRefreshPageList(bool rebuild) override;
    // CPageListHooks::EnableJobButtons reads flags[0] to flags[7], so an array passed on to it
    // needs at least eight entries; a null pointer disables all its buttons.
    void UIEnableJobButtons(char* flags) override;
    void UIUpdateControlBox(SCommandStates* states) override;
    void UISetCommandStates(SCommandStates const* states) override;
    void UISetStatusText(bool flag, char* text) override;
    void UIShowControlBox(bool show) override;
    void UIShowNavigator(bool show) override;
    bool UIRunSiteManagerDialog(int mode, int a, int b, int c, int d, int e) override;
    bool UIRunUserManagerDialog(int mode, int a, int b, int c, int d, int e) override;
    bool UIRunPageSetupManagerDialog(int mode, int a) override;
    void UIRunLogViewDialog(CEventLogManager* log, int mode) override;
    bool UIRunConnectionManagerDialog(void* inputs, int mode, unsigned flags, int a, int b, int c, int d, int e) override;
    bool UIRunFilterManagerDialog(int mode, void* filter) override;
    bool UIRunConfigureDialog(COptionsManager* options, int mode) override;
    bool UIRunColorDialog(CColorManager* colors, int mode, int a) override;
    bool UIAskFindJob(char* text, unsigned char* option) override;
    void UIRunMultiSelectionDialog(CJobManager* jobs) override;
    void UIShowSelectionWindow(bool show) override;
    void UIUpdateSelectionWindow(void* record) override;
    void UISelectCropSelectionSet(int index, unsigned flags) override;
    bool UIAskSelectionSetName(char* name) override;
    void UIShowPaperColor(CColor* color) override;
    void UIUpdatePaperColorMenu(CColorManager* colors) override;
    void UIUpdatePaperColorSubsetMenu(CColorManager* colors) override;
    void UIUpdateDotGainSetMenu(CDotGainManager* sets, int selected) override;
    void UISelectDotGainSet(int index) override;
    void UIUpdateDotGainView(unsigned char* flags, CDotGainSet* set) override;
    bool UIAskDotGainSetName(char* name) override;
    void UISelectDotGainColor(int index) override;
    bool UIAskDotGainColorName(char* name) override;
    void UIUpdateSpectralDataSetMenu(CSpectralDataManager* sets, int selected) override;
    void UISelectSpectralDataSet(int index) override;
    void UIUpdateSpectralDataView(unsigned char* flags, CSpectralDataSet* set, int color, CScannerManager* devices, int device) override;
    bool UIAskSpectralDataSetName(char* name) override;
    void UISelectSpectralDataColor(int index) override;
    bool UIAskSpectralDataColorName(char* name) override;
    void UIUpdateLightSourceSetMenu(CSpectralDataManager* sets, int selected) override;
    void UISelectLightSourceSet(int index) override;
    bool UIAskLightSourceSetName(char* name) override;
    void UIUpdateLightSourceView(unsigned char* flags, CSpectralDataSet* set, CScannerManager* devices, int device) override;
    void UIUpdateToneCurveSetMenu(CToneCurveManager* sets, int selected) override;
    void UISelectToneCurveSet(int index) override;
    void UIUpdateToneCurveView(unsigned char* flags, CToneCurveSet* set) override;
    bool UIAskToneCurveSetName(char* name) override;
    void UISelectToneCurveColor(int index) override;
    bool UIAskToneCurveColorName(char* name) override;
    void UIShowSeparationsPalette(bool show) override;
    void UIShowMagnifierWindow(bool show) override;
    void UIShowThumbnails(bool show) override;
    void UIShowSeparationsWindow(bool show) override;
    void UIShowToolsWindow(bool show) override;
    void UIShowDuplexWindow(bool show, int flip) override;
    void UIUpdateViewSettings() override;
    void UIRestoreWindowPositions() override;
    void UIEnableMenus() override;
    void UICreateToolBar() override;
    bool UIChooseFilter(CFilterManager* filters, char* pattern) override;
    // Several neighbouring parameters are plain ints, so two swapped arguments still compile; keep
    // the order when forwarding them.
    void UIAttachRoamManager(CRoamManager* roam, int handSpeed, int gridStyle, float gridSize, int units, int rulingUnits, int colorReadoutFormat) override;
    void UIResetApplicationState() override;
    // The array carries no length of its own, so count is its bound. Note that current comes
    // before count: both are ints, and a swap would go unnoticed.
    void UIUpdateZoomLevelMenu(SLevelInfo* levels, int current, int count) override;
    void UIPrintView(double xResolution, double yResolution) override;
    void UIShowPrintingDialog() override;
    void UIHidePrintingDialog() override;
    bool UIAskPassword(char* password) override;
};
