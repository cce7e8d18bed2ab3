/*
 * Gives the hooks of CQuarryviewLaterHooks bodies that do nothing: the void ones return at once
 * and the bool ones answer false. No argument is read or written, so pointers may be null and
 * buffers come back as the caller left them. Nothing is remembered between calls, so the hooks
 * need no order and no pairing.
 */
#include "shell/LaterHooks.h"

// Every body is empty on purpose: see LaterHooks.h.
void CQuarryviewLaterHooks::UISelectInput(int) {}
void CQuarryviewLaterHooks::UISelectJob(int) {}
void CQuarryviewLaterHooks::UIUpdateInputButtonMenu(bool, char*, char*, CHeldAccessBase*) {}
// False is also what the choosers in DialogRunners.h answer on a cancel, with the path unchanged,
// so the caller sees a cancelled choice.
bool CQuarryviewLaterHooks::UIChooseImportFile(char*, int) { return false; }
bool CQuarryviewLaterHooks::UIChooseExportFile(char*, int) { return false; }
void CQuarryviewLaterHooks::UISetTrafficLights(bool, bool) {}
// Begin and end need not match here, unlike the bodies of the same name in CQuarryviewUI, where a
// modal begin holds a busy state until its end.
void CQuarryviewLaterHooks::UIBeginProgress(bool, bool) {}
void CQuarryviewLaterHooks::UIEndProgress(bool, bool) {}
void CQuarryviewLaterHooks::UISetProgress(bool, int, int) {}
// Stays false even after UIHideApplication, which hides nothing here, so the two agree.
bool CQuarryviewLaterHooks::UIIsHidden() { return false; }
void CQuarryviewLaterHooks::UIShowApplication() {}
void CQuarryviewLaterHooks::UIHideApplication() {}
void CQuarryviewLaterHooks::UISetNotification(bool) {}
// The same answer as a cancelled RunOperateDialog. The description is not written, so its
// apply-to-all flag keeps the value the caller gave it.
bool CQuarryviewLaterHooks::UIRunOperateDialog(void*) { return false; }
void CQuarryviewLaterHooks::UIShowSplash(int) {}
void CQuarryviewLaterHooks::UISetLogoutMenuText(char const*) {}
// Neither buffer is filled, so after false they hold only what the caller put there.
bool CQuarryviewLaterHooks::UIAskLogon(char*, char*) { return false; }
void CQuarryviewLaterHooks::UIOptionSet() {}
void CQuarryviewLaterHooks::UIOptionCleared() {}
void CQuarryviewLaterHooks::UISetTitle(char*) {}
void CQuarryviewLaterHooks::UIShowRulers(bool) {}
void CQuarryviewLaterHooks::UISetCornerText(char const*) {}
void CQuarryviewLaterHooks::UISetInputTitle(char const*, int, bool) {}
void CQuarryviewLaterHooks::UIUpdateInputList(CMultiConnectionManager*, int) {}
void CQuarryviewLaterHooks::UIUpdateJobList(CJobManager*, int, int, int, int) {}
void CQuarryviewLaterHooks::UIUpdatePageList(CJobManager*, CThumbnailManager*) {}
void CQuarryviewLaterHooks::UIUpdateJobInfoPanel(void*) {}
void CQuarryviewLaterHooks::UISetJobInfoText(void*) {}
void CQuarryviewLaterHooks::UIUpdateDockTabs(bool) {}
void CQuarryviewLaterHooks::UISetJobNotesText(int, char*) {}
// Not even a closing zero is written, whereas the body in CQuarryviewUI ends the buffer first. A
// caller that reads the text afterwards must have set it beforehand.
void CQuarryviewLaterHooks::UIGetJobNotesText(int, char*) {}
void CQuarryviewLaterHooks::UISetInputItemStyle(int, int) {}
void CQuarryviewLaterHooks::UIMarkJob(int, bool) {}
void CQuarryviewLaterHooks::UISetJobIcon(int, int, int) {}
void CQuarryviewLaterHooks::UISetJobItemStyle(int, CRIPJob*, bool, bool) {}
void CQuarryviewLaterHooks::UIEnableInputButtons(bool, bool, bool, bool) {}
void CQuarryviewLaterHooks::UIRefreshPageList(bool) {}
void CQuarryviewLaterHooks::UIEnableJobButtons(char*) {}
void CQuarryviewLaterHooks::UIUpdateControlBox(SCommandStates*) {}
void CQuarryviewLaterHooks::UISetCommandStates(SCommandStates const*) {}
void CQuarryviewLaterHooks::UISetStatusText(bool, char*) {}
void CQuarryviewLaterHooks::UIShowControlBox(bool) {}
void CQuarryviewLaterHooks::UIShowNavigator(bool) {}
// False whatever the arguments. RunManagerDialog, by contrast, answers true for an open, and its
// false in mode 2 means that nothing was saved.
bool CQuarryviewLaterHooks::UIRunSiteManagerDialog(int, int, int, int, int, int) { return false; }
bool CQuarryviewLaterHooks::UIRunUserManagerDialog(int, int, int, int, int, int) { return false; }
bool CQuarryviewLaterHooks::UIRunPageSetupManagerDialog(int, int) { return false; }
void CQuarryviewLaterHooks::UIRunLogViewDialog(CEventLogManager*, int) {}
bool CQuarryviewLaterHooks::UIRunConnectionManagerDialog(void*, int, unsigned, int, int, int, int, int) { return false; }
bool CQuarryviewLaterHooks::UIRunFilterManagerDialog(int, void*) { return false; }
bool CQuarryviewLaterHooks::UIRunConfigureDialog(COptionsManager*, int) { return false; }
bool CQuarryviewLaterHooks::UIRunColorDialog(CColorManager*, int, int) { return false; }
// Neither the text nor the byte behind the second pointer is changed, so earlier search values
// survive the call.
bool CQuarryviewLaterHooks::UIAskFindJob(char*, unsigned char*) { return false; }
void CQuarryviewLaterHooks::UIRunMultiSelectionDialog(CJobManager*) {}
void CQuarryviewLaterHooks::UIShowSelectionWindow(bool) {}
void CQuarryviewLaterHooks::UIUpdateSelectionWindow(void*) {}
void CQuarryviewLaterHooks::UISelectCropSelectionSet(int, unsigned) {}
// False with the name untouched, as for a dialog that was cancelled; the other hooks below that
// ask for a set or color name behave alike.
bool CQuarryviewLaterHooks::UIAskSelectionSetName(char*) { return false; }
void CQuarryviewLaterHooks::UIShowPaperColor(CColor*) {}
void CQuarryviewLaterHooks::UIUpdatePaperColorMenu(CColorManager*) {}
void CQuarryviewLaterHooks::UIUpdatePaperColorSubsetMenu(CColorManager*) {}
void CQuarryviewLaterHooks::UIUpdateDotGainSetMenu(CDotGainManager*, int) {}
void CQuarryviewLaterHooks::UISelectDotGainSet(int) {}
// The set is neither read nor kept, so it may be freed right after the call. The same goes for the
// other view updates below.
void CQuarryviewLaterHooks::UIUpdateDotGainView(unsigned char*, CDotGainSet*) {}
bool CQuarryviewLaterHooks::UIAskDotGainSetName(char*) { return false; }
void CQuarryviewLaterHooks::UISelectDotGainColor(int) {}
bool CQuarryviewLaterHooks::UIAskDotGainColorName(char*) { return false; }
void CQuarryviewLaterHooks::UIUpdateSpectralDataSetMenu(CSpectralDataManager*, int) {}
void CQuarryviewLaterHooks::UISelectSpectralDataSet(int) {}
void CQuarryviewLaterHooks::UIUpdateSpectralDataView(unsigned char*, CSpectralDataSet*, int, CScannerManager*, int) {}
bool CQuarryviewLaterHooks::UIAskSpectralDataSetName(char*) { return false; }
void CQuarryviewLaterHooks::UISelectSpectralDataColor(int) {}
bool CQuarryviewLaterHooks::UIAskSpectralDataColorName(char*) { return false; }
void CQuarryviewLaterHooks::UIUpdateLightSourceSetMenu(CSpectralDataManager*, int) {}
void CQuarryviewLaterHooks::UISelectLightSourceSet(int) {}
bool CQuarryviewLaterHooks::UIAskLightSourceSetName(char*) { return false; }
void CQuarryviewLaterHooks::UIUpdateLightSourceView(unsigned char*, CSpectralDataSet*, CScannerManager*, int) {}
void CQuarryviewLaterHooks::UIUpdateToneCurveSetMenu(CToneCurveManager*, int) {}
void CQuarryviewLaterHooks::UISelectToneCurveSet(int) {}
void CQuarryviewLaterHooks::UIUpdateToneCurveView(unsigned char*, CToneCurveSet*) {}
bool CQuarryviewLaterHooks::UIAskToneCurveSetName(char*) { return false; }
void CQuarryviewLaterHooks::UISelectToneCurveColor(int) {}
bool CQuarryviewLaterHooks::UIAskToneCurveColorName(char*) { return false; }
void CQuarryviewLaterHooks::UIShowSeparationsPalette(bool) {}
void CQuarryviewLaterHooks::UIShowMagnifierWindow(bool) {}
void CQuarryviewLaterHooks::UIShowThumbnails(bool) {}
void CQuarryviewLaterHooks::UIShowSeparationsWindow(bool) {}
void CQuarryviewLaterHooks::UIShowToolsWindow(bool) {}
void CQuarryviewLaterHooks::UIShowDuplexWindow(bool, int) {}
void CQuarryviewLaterHooks::UIUpdateViewSettings() {}
void CQuarryviewLaterHooks::UIRestoreWindowPositions() {}
void CQuarryviewLaterHooks::UIEnableMenus() {}
void CQuarryviewLaterHooks::UICreateToolBar() {}
// Matches a cancelled ChooseFolderWithFilter: the path is not written and the manager's chosen
// filter stays as it was.
bool CQuarryviewLaterHooks::UIChooseFilter(CFilterManager*, char*) { return false; }
// The manager is not held, so its lifetime remains wholly the caller's affair.
void CQuarryviewLaterHooks::UIAttachRoamManager(CRoamManager*, int, int, float, int, int, int) {}
void CQuarryviewLaterHooks::UIResetApplicationState() {}
void CQuarryviewLaterHooks::UIUpdateZoomLevelMenu(SLevelInfo*, int, int) {}
void CQuarryviewLaterHooks::UIPrintView(double, double) {}
void CQuarryviewLaterHooks::UIShowPrintingDialog() {}
void CQuarryviewLaterHooks::UIHidePrintingDialog() {}
// False with the buffer unwritten means that no password was entered; whatever the buffer holds is
// the caller's own.
bool CQuarryviewLaterHooks::UIAskPassword(char*) { return false; }
