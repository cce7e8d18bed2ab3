// A core for tests: every UI hook records its name and arguments (texts
// copied, pointers as addresses) and answers from a script; the default
// dialog implementations run behind a CRecordingDialogs, so warnings and
// questions are recorded and answered too.
//
//     qvtest::CRecordingCore core;
//     core.Script("UIAskLogon", {true, "Administrator", ""});
//     ... core operation ...
//     EXPECT_EQ(core.CallsOf("UISetTitle").size(), 1u);
//
// Unscripted answers are false, empty texts and 0. UIStartBackgroundTask runs
// the task through the core's CBackgroundTask as the shell does
// (gBackgroundThread set while it lives); UIEndBackgroundTask joins it.
#pragma once

#include "core/BackgroundTask.h"
#include "core/Quarryview.h"
#include "foundation/CoreHelper.h"
#include "platform/RecordingDialogs.h"
#include "platform/Threads.h"
#include "support/TestKind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// Hooks that answer all work in the same order: Record stores the arguments as passed in, Next
// takes the scripted answer, and CopyText writes it into the caller's buffer. The log therefore
// shows what the core handed over, not what the script returned. Hooks without an answer only
// record.
class CRecordingCore : public CQuarryview {
public:
    // The arguments stand in parameter order, one string each, already formatted by Arg, Text or
    // Ptr.
    struct SCall {
        std::string name;
        std::vector<std::string> args;
    };
    // One type serves all hooks, and each reads just the fields it needs; setting value for a
    // plain yes or no dialog has no effect.
    struct SAnswer {
        bool result = false;
        std::string text;  // copied into the hook's first text buffer
        std::string text2; // the second (the logon's password)
        int value = 0;     // the session option, the find-job option
    };

    // While the base constructor runs, virtual calls do not reach this class and its members do
    // not exist yet, so the log starts empty once construction is done.
    explicit CRecordingCore(SDialogImps const& dialogs = SDialogImps()) : CQuarryview(dialogs) {}
    ~CRecordingCore() override
    {
        // The scan thread must stop before the core deletes what it uses;
        // the thread object is ours, so end it here.
        WaitForScan();
        // This has to happen in the destructor body, while the log, the answers and the overrides
        // still exist. EndTask is called directly, not through UIEndBackgroundTask, so no entry is
        // recorded.
        EndTask();
    }

    // Queues an answer for the next call of that hook.
    void Script(std::string const& hook, SAnswer answer) { m_Answers[hook].push_back(std::move(answer)); }

    // A reference to the live log: it grows with further calls, and elements referred to may move.
    // CallsOf returns copies instead, which stay valid.
    std::vector<SCall> const& Calls() const { return m_Calls; }
    std::vector<SCall> CallsOf(std::string const& hook) const
    {
        // Keeps the order of the calls and compares the whole name, so "UISelectJob" does not pick
        // up other hooks that begin alike.
        std::vector<SCall> out;
        std::copy_if(m_Calls.begin(), m_Calls.end(), std::back_inserter(out),
                     [&](SCall const& c) { return c.name == hook; });
        return out;
    }
    // Answers still queued survive this, so a test can script first, clear the calls of the set-up
    // and then run the operation.
    void ClearCalls() { m_Calls.clear(); }
    CRecordingDialogs& Dialogs() { return m_Dialogs; }
    // The pointer is handed out by UIGetRoamBase and is not deleted by this class; the object has
    // to live as long as the core may use it.
    void SetRoamBase(CRoamBase* base) { m_RoamBase = base; }

    // Reaches the protected state a test arranges.
    void SetCurrentSiteForTest(CSite const& site) { m_CurrentSite = site; }
    // This setter and the two after it replace the core's pointer as it stands, without deleting
    // the object it pointed to before.
    void SetJobManagerForTest(CJobManager* jobs) { m_JobManager = jobs; }
    void SetScanningJobManagerForTest(CJobManager* jobs) { m_ScanningJobManager = jobs; }
    void SetRoamManagerForTest(CRoamManager* roam) { m_RoamManager = roam; }

    // The program's kinds, then the test kind.
    int MakeInputKindManagers(CConnectionManager** managers) override
    {
        // With 3 program kinds the test kind goes to managers[3] and 4 is returned, so the indices
        // of the program's kinds do not shift. A result of 0 or less, or an array already full, is
        // passed on unchanged.
        int n = CQuarryview::MakeInputKindManagers(managers);
        if (n <= 0 || n >= kMaxInputKinds)
            return n;
        // No pointer to it is kept here; the array entry is the only way to reach it.
        managers[n] = new CTestConnectionManager();
        return n + 1;
    }

    // ---- Hooks ----
    void UISelectInput(int index) override
    {
        Record("UISelectInput", {Arg(index)});
    }

    void UISelectJob(int index) override
    {
        Record("UISelectJob", {Arg(index)});
    }

    void UIUpdateInputButtonMenu(bool enable, char* imagePath, char* outputPath, CHeldAccessBase* access) override
    {
        // Either path may be null and is then logged as "(null)", which keeps it distinct from an
        // empty path.
        Record("UIUpdateInputButtonMenu", {Arg(enable), Text(imagePath), Text(outputPath), Ptr(access)});
    }

    void UIUpdateSpectralTest(bool visible, XYZTRISTIMULUS emissive, XYZTRISTIMULUS reflective, LABTRISTIMULUS emissiveLab, LABTRISTIMULUS reflectiveLab, double difference, CRIPColor emissiveColor, CRIPColor reflectiveColor, CScannerManager* devices, int device) override
    {
        // Each colour value becomes a single string such as "1 2 3", so the call has ten arguments
        // and the device index is args[9].
        Record("UIUpdateSpectralTest", {Arg(visible), Arg(emissive), Arg(reflective), Arg(emissiveLab), Arg(reflectiveLab), Arg(difference), Arg(emissiveColor), Arg(reflectiveColor), Ptr(devices), Arg(device)});
    }

    bool UIChooseImportFile(char* path, int kind) override
    {
        // Recorded before the answer is copied over it, so args[0] is the path the core proposed.
        Record("UIChooseImportFile", {Text(path), Arg(kind)});
        SAnswer a = Next("UIChooseImportFile");
        // Copied whatever the result is. Without a script the path becomes empty and the hook
        // returns false, so the proposed path does not survive a declined dialog. The buffer must
        // hold 256 bytes.
        CopyText(path, 256, a.text);
        return a.result;
    }

    bool UIChooseExportFile(char* path, int kind) override
    {
        Record("UIChooseExportFile", {Text(path), Arg(kind)});
        // Import and export have separate queues, so an answer scripted for one is not used up by
        // the other.
        SAnswer a = Next("UIChooseExportFile");
        CopyText(path, 256, a.text);
        return a.result;
    }

    void UISetTrafficLights(bool on, bool good) override
    {
        Record("UISetTrafficLights", {Arg(on), Arg(good)});
    }

    void UIBeginProgress(bool blockWindow, bool arrowsOnly) override
    {
        Record("UIBeginProgress", {Arg(blockWindow), Arg(arrowsOnly)});
    }

    void UIEndProgress(bool blockWindow, bool arrowsOnly) override
    {
        Record("UIEndProgress", {Arg(blockWindow), Arg(arrowsOnly)});
    }

    void UISetProgress(bool indeterminate, int value, int maximum) override
    {
        Record("UISetProgress", {Arg(indeterminate), Arg(value), Arg(maximum)});
    }

    bool UIIsHidden() override
    {
        Record("UIIsHidden", {});
        // The answer comes from the script alone: UIShowApplication and UIHideApplication do not
        // change it, and without a script the application counts as not hidden.
        return Next("UIIsHidden").result;
    }

    void UIShowApplication() override
    {
        Record("UIShowApplication", {});
    }

    void UIHideApplication() override
    {
        Record("UIHideApplication", {});
    }

    void UISetNotification(bool on) override
    {
        Record("UISetNotification", {Arg(on)});
    }

    bool UIRunOperateDialog(void* operationDetails) override
    {
        // Only the address is logged. A test that needs the details must look at the object itself
        // while it exists.
        Record("UIRunOperateDialog", {Ptr(operationDetails)});
        return Next("UIRunOperateDialog").result;
    }

    CRoamBase* UIGetRoamBase() override
    {
        Record("UIGetRoamBase", {});
        // Answers with the pointer given to SetRoamBase, null by default; a scripted answer for
        // this hook is not looked at.
        return m_RoamBase;
    }

    void UIShowSplash(int milliseconds) override
    {
        Record("UIShowSplash", {Arg(milliseconds)});
    }

    void UIAskSessionOption(int* choice) override
    {
        // The address is recorded, not the choice it holds. The choice is then overwritten even
        // without a script, with 0, so the pointer must be valid.
        Record("UIAskSessionOption", {Ptr(choice)});
        *choice = Next("UIAskSessionOption").value;
    }

    void UISetLogoutMenuText(char const* userName) override
    {
        Record("UISetLogoutMenuText", {Text(userName)});
    }

    bool UIAskLogon(char* name, char* password) override
    {
        Record("UIAskLogon", {Text(name), Text(password)});
        // One answer fills both fields: text is the name and text2 the password. Unscripted, both
        // buffers are emptied and the logon is refused. Each buffer must hold 128 bytes.
        SAnswer a = Next("UIAskLogon");
        CopyText(name, 128, a.text);
        CopyText(password, 128, a.text2);
        return a.result;
    }

    void UIOptionSet() override
    {
        Record("UIOptionSet", {});
    }

    void UIOptionCleared() override
    {
        Record("UIOptionCleared", {});
    }

    void UISetTitle(char* title) override
    {
        // The title is copied into the log, so later changes to the caller's buffer do not show
        // there.
        Record("UISetTitle", {Text(title)});
    }

    void UIShowRulers(bool show) override
    {
        Record("UIShowRulers", {Arg(show)});
    }

    void UISetCornerText(char const* text) override
    {
        Record("UISetCornerText", {Text(text)});
    }

    void UISetInputTitle(char const* name, int kind, bool reachable) override
    {
        Record("UISetInputTitle", {Text(name), Arg(kind), Arg(reachable)});
    }

    void UIUpdateInputList(CMultiConnectionManager* inputs, int selected) override
    {
        // The list is logged by address. Its contents at the time of the call are not captured,
        // only which object was passed and the selection.
        Record("UIUpdateInputList", {Ptr(inputs), Arg(selected)});
    }

    void UIUpdateJobList(CJobManager* jobs, int a, int b, int c, int d) override
    {
        // The four ints follow the list in args[1] to args[4].
        Record("UIUpdateJobList", {Ptr(jobs), Arg(a), Arg(b), Arg(c), Arg(d)});
    }

    void UIUpdatePageList(CJobManager* jobs, CThumbnailManager* thumbnails) override
    {
        Record("UIUpdatePageList", {Ptr(jobs), Ptr(thumbnails)});
    }

    void UIUpdateJobInfoPanel(void* record) override
    {
        Record("UIUpdateJobInfoPanel", {Ptr(record)});
    }

    void UISetJobInfoText(void* text) override
    {
        Record("UISetJobInfoText", {Ptr(text)});
    }

    void UIUpdateDockTabs(bool notesEnabled) override
    {
        Record("UIUpdateDockTabs", {Arg(notesEnabled)});
    }

    void UISetJobNotesText(int mode, char* text) override
    {
        Record("UISetJobNotesText", {Arg(mode), Text(text)});
    }

    void UIGetJobNotesText(int mode, char* text) override
    {
        Record("UIGetJobNotesText", {Arg(mode), Text(text)});
        // All modes draw from one queue, so answers must be scripted in the order the core asks.
        // Without a script the notes come back empty. The buffer must hold 16384 bytes, of which
        // up to 16383 are text.
        CopyText(text, 16384, Next("UIGetJobNotesText").text);
    }

    void UISetInputItemStyle(int index, int style) override
    {
        Record("UISetInputItemStyle", {Arg(index), Arg(style)});
    }

    void UIMarkJob(int index, bool mark) override
    {
        Record("UIMarkJob", {Arg(index), Arg(mark)});
    }

    void UISetJobIcon(int jobIndex, int location, int state) override
    {
        Record("UISetJobIcon", {Arg(jobIndex), Arg(location), Arg(state)});
    }

    void UISetJobItemStyle(int index, CRIPJob* job, bool alertNew, bool alertOld) override
    {
        Record("UISetJobItemStyle", {Arg(index), Ptr(job), Arg(alertNew), Arg(alertOld)});
    }

    void UIEnableInputButtons(bool deleteOn, bool output, bool approve, bool reject) override
    {
        Record("UIEnableInputButtons", {Arg(deleteOn), Arg(output), Arg(approve), Arg(reject)});
    }

    void UIRefreshPageList(bool rebuild) override
    {
        Record("UIRefreshPageList", {Arg(rebuild)});
    }

    void UIEnableJobButtons(char* flags) override
    {
        // Read as a zero-terminated text, so the flags must end with a zero byte.
        Record("UIEnableJobButtons", {Text(flags)});
    }

    void UIUpdateControlBox(SCommandStates* states) override
    {
        Record("UIUpdateControlBox", {Ptr(states)});
    }

    void UISetCommandStates(SCommandStates const* states) override
    {
        Record("UISetCommandStates", {Ptr(states)});
    }

    void UISetStatusText(bool flag, char* text) override
    {
        Record("UISetStatusText", {Arg(flag), Text(text)});
    }

    void UIStartBackgroundTask(SScanTask* task) override
    {
        // Recorded before the thread starts, so this entry precedes anything the task itself
        // causes to be logged.
        Record("UIStartBackgroundTask", {Ptr(task)});
        StartTask(task);
    }

    void UIEndBackgroundTask() override
    {
        Record("UIEndBackgroundTask", {});
        // The entry is written first, then the task is ended; on return the thread has been
        // joined.
        EndTask();
    }

    void UIShowControlBox(bool show) override
    {
        Record("UIShowControlBox", {Arg(show)});
    }

    void UIShowNavigator(bool show) override
    {
        Record("UIShowNavigator", {Arg(show)});
    }

    bool UIRunSiteManagerDialog(int mode, int a, int b, int c, int d, int e) override
    {
        Record("UIRunSiteManagerDialog", {Arg(mode), Arg(a), Arg(b), Arg(c), Arg(d), Arg(e)});
        // An unscripted dialog returns false, as if it had been cancelled. The other manager and
        // settings dialogs below behave the same way.
        return Next("UIRunSiteManagerDialog").result;
    }

    bool UIRunUserManagerDialog(int mode, int a, int b, int c, int d, int e) override
    {
        Record("UIRunUserManagerDialog", {Arg(mode), Arg(a), Arg(b), Arg(c), Arg(d), Arg(e)});
        return Next("UIRunUserManagerDialog").result;
    }

    bool UIRunPageSetupManagerDialog(int mode, int a) override
    {
        Record("UIRunPageSetupManagerDialog", {Arg(mode), Arg(a)});
        return Next("UIRunPageSetupManagerDialog").result;
    }

    void UIRunLogViewDialog(CEventLogManager* log, int mode) override
    {
        Record("UIRunLogViewDialog", {Ptr(log), Arg(mode)});
    }

    bool UIRunConnectionManagerDialog(void* inputs, int mode, unsigned flags, int a, int b, int c, int d, int e) override
    {
        // flags is unsigned and printed in decimal, so a mask of 0x10 is expected as "16".
        Record("UIRunConnectionManagerDialog", {Ptr(inputs), Arg(mode), Arg(flags), Arg(a), Arg(b), Arg(c), Arg(d), Arg(e)});
        return Next("UIRunConnectionManagerDialog").result;
    }

    bool UIRunFilterManagerDialog(int mode, void* filter) override
    {
        Record("UIRunFilterManagerDialog", {Arg(mode), Ptr(filter)});
        return Next("UIRunFilterManagerDialog").result;
    }

    bool UIRunConfigureDialog(COptionsManager* options, int mode) override
    {
        Record("UIRunConfigureDialog", {Ptr(options), Arg(mode)});
        return Next("UIRunConfigureDialog").result;
    }

    bool UIRunColorDialog(CColorManager* colors, int mode, int a) override
    {
        Record("UIRunColorDialog", {Ptr(colors), Arg(mode), Arg(a)});
        return Next("UIRunColorDialog").result;
    }

    bool UIAskFindJob(char* text, unsigned char* option) override
    {
        Record("UIAskFindJob", {Text(text), Ptr(option)});
        SAnswer a = Next("UIAskFindJob");
        CopyText(text, 128, a.text);
        // The option may be null and is then left out, while the text is still answered. The
        // scripted int is narrowed to a byte, so values belong in 0 to 255.
        if (option)
            *option = static_cast<unsigned char>(a.value);
        return a.result;
    }

    void UIRunMultiSelectionDialog(CJobManager* jobs) override
    {
        Record("UIRunMultiSelectionDialog", {Ptr(jobs)});
    }

    void UIShowSelectionWindow(bool show) override
    {
        Record("UIShowSelectionWindow", {Arg(show)});
    }

    void UIUpdateSelectionWindow(void* record) override
    {
        Record("UIUpdateSelectionWindow", {Ptr(record)});
    }

    void UISelectCropSelectionSet(int index, unsigned flags) override
    {
        // The flags are logged in decimal here too: 0x3 reads "3".
        Record("UISelectCropSelectionSet", {Arg(index), Arg(flags)});
    }

    bool UIAskSelectionSetName(char* name) override
    {
        // The name passed in is logged before the scripted one replaces it. The set and colour
        // name questions below follow this pattern, each with its own queue and a buffer of 256
        // bytes.
        Record("UIAskSelectionSetName", {Text(name)});
        SAnswer a = Next("UIAskSelectionSetName");
        CopyText(name, 256, a.text);
        return a.result;
    }

    void UIShowPaperColor(CColor* color) override
    {
        Record("UIShowPaperColor", {Ptr(color)});
    }

    void UIUpdatePaperColorMenu(CColorManager* colors) override
    {
        Record("UIUpdatePaperColorMenu", {Ptr(colors)});
    }

    void UIUpdatePaperColorSubsetMenu(CColorManager* colors) override
    {
        Record("UIUpdatePaperColorSubsetMenu", {Ptr(colors)});
    }

    void UIUpdateDotGainSetMenu(CDotGainManager* sets, int selected) override
    {
        Record("UIUpdateDotGainSetMenu", {Ptr(sets), Arg(selected)});
    }

    void UISelectDotGainSet(int index) override
    {
        Record("UISelectDotGainSet", {Arg(index)});
    }

    void UIUpdateDotGainView(unsigned char* flags, CDotGainSet* set) override
    {
        // These flags are logged as an address, unlike those of UIEnableJobButtons, so their
        // values cannot be read from the log.
        Record("UIUpdateDotGainView", {Ptr(flags), Ptr(set)});
    }

    bool UIAskDotGainSetName(char* name) override
    {
        Record("UIAskDotGainSetName", {Text(name)});
        SAnswer a = Next("UIAskDotGainSetName");
        CopyText(name, 256, a.text);
        return a.result;
    }

    void UISelectDotGainColor(int index) override
    {
        Record("UISelectDotGainColor", {Arg(index)});
    }

    bool UIAskDotGainColorName(char* name) override
    {
        Record("UIAskDotGainColorName", {Text(name)});
        SAnswer a = Next("UIAskDotGainColorName");
        CopyText(name, 256, a.text);
        return a.result;
    }

    void UIUpdateSpectralDataSetMenu(CSpectralDataManager* sets, int selected) override
    {
        Record("UIUpdateSpectralDataSetMenu", {Ptr(sets), Arg(selected)});
    }

    void UISelectSpectralDataSet(int index) override
    {
        Record("UISelectSpectralDataSet", {Arg(index)});
    }

    void UIUpdateSpectralDataView(unsigned char* flags, CSpectralDataSet* set, int color, CScannerManager* devices, int device) override
    {
        // The colour index is args[2], between the set and the devices.
        Record("UIUpdateSpectralDataView", {Ptr(flags), Ptr(set), Arg(color), Ptr(devices), Arg(device)});
    }

    bool UIAskSpectralDataSetName(char* name) override
    {
        Record("UIAskSpectralDataSetName", {Text(name)});
        SAnswer a = Next("UIAskSpectralDataSetName");
        CopyText(name, 256, a.text);
        return a.result;
    }

    void UISelectSpectralDataColor(int index) override
    {
        Record("UISelectSpectralDataColor", {Arg(index)});
    }

    bool UIAskSpectralDataColorName(char* name) override
    {
        Record("UIAskSpectralDataColorName", {Text(name)});
        SAnswer a = Next("UIAskSpectralDataColorName");
        CopyText(name, 256, a.text);
        return a.result;
    }

    void UIUpdateLightSourceSetMenu(CSpectralDataManager* sets, int selected) override
    {
        // Light sources use the same manager type as the spectral data sets, so the hook name is
        // what tells the two menus apart in the log.
        Record("UIUpdateLightSourceSetMenu", {Ptr(sets), Arg(selected)});
    }

    void UISelectLightSourceSet(int index) override
    {
        Record("UISelectLightSourceSet", {Arg(index)});
    }

    bool UIAskLightSourceSetName(char* name) override
    {
        Record("UIAskLightSourceSetName", {Text(name)});
        SAnswer a = Next("UIAskLightSourceSetName");
        CopyText(name, 256, a.text);
        return a.result;
    }

    void UIUpdateLightSourceView(unsigned char* flags, CSpectralDataSet* set, CScannerManager* devices, int device) override
    {
        // There is no colour index here: args[2] is the device manager and args[3] the device, one
        // place earlier than in UIUpdateSpectralDataView.
        Record("UIUpdateLightSourceView", {Ptr(flags), Ptr(set), Ptr(devices), Arg(device)});
    }

    void UIUpdateToneCurveSetMenu(CToneCurveManager* sets, int selected) override
    {
        Record("UIUpdateToneCurveSetMenu", {Ptr(sets), Arg(selected)});
    }

    void UISelectToneCurveSet(int index) override
    {
        Record("UISelectToneCurveSet", {Arg(index)});
    }

    void UIUpdateToneCurveView(unsigned char* flags, CToneCurveSet* set) override
    {
        Record("UIUpdateToneCurveView", {Ptr(flags), Ptr(set)});
    }

    bool UIAskToneCurveSetName(char* name) override
    {
        Record("UIAskToneCurveSetName", {Text(name)});
        SAnswer a = Next("UIAskToneCurveSetName");
        CopyText(name, 256, a.text);
        return a.result;
    }

    void UISelectToneCurveColor(int index) override
    {
        Record("UISelectToneCurveColor", {Arg(index)});
    }

    bool UIAskToneCurveColorName(char* name) override
    {
        Record("UIAskToneCurveColorName", {Text(name)});
        SAnswer a = Next("UIAskToneCurveColorName");
        CopyText(name, 256, a.text);
        return a.result;
    }

    void UIShowSeparationsPalette(bool show) override
    {
        Record("UIShowSeparationsPalette", {Arg(show)});
    }

    void UIShowMagnifierWindow(bool show) override
    {
        Record("UIShowMagnifierWindow", {Arg(show)});
    }

    void UIShowThumbnails(bool show) override
    {
        Record("UIShowThumbnails", {Arg(show)});
    }

    void UIShowSeparationsWindow(bool show) override
    {
        Record("UIShowSeparationsWindow", {Arg(show)});
    }

    void UIShowToolsWindow(bool show) override
    {
        Record("UIShowToolsWindow", {Arg(show)});
    }

    void UIShowDuplexWindow(bool show, int flip) override
    {
        // The flip is logged also when the window is being hidden, so there are two arguments in
        // either case.
        Record("UIShowDuplexWindow", {Arg(show), Arg(flip)});
    }

    void UIUpdateViewSettings() override
    {
        Record("UIUpdateViewSettings", {});
    }

    void UIRestoreWindowPositions() override
    {
        Record("UIRestoreWindowPositions", {});
    }

    void UIEnableMenus() override
    {
        Record("UIEnableMenus", {});
    }

    void UICreateToolBar() override
    {
        Record("UICreateToolBar", {});
    }

    bool UIChooseFilter(CFilterManager* filters, char* pattern) override
    {
        // The filter manager is logged by address and the pattern by content, before the scripted
        // pattern overwrites it.
        Record("UIChooseFilter", {Ptr(filters), Text(pattern)});
        SAnswer a = Next("UIChooseFilter");
        CopyText(pattern, 256, a.text);
        return a.result;
    }

    void UIAttachRoamManager(CRoamManager* roam, int handSpeed, int gridStyle, float gridSize, int units, int rulingUnits, int colorReadoutFormat) override
    {
        // The grid size is args[3], printed with %g: 0.1f reads "0.1" and 2.0f reads "2", without
        // trailing zeros.
        Record("UIAttachRoamManager", {Ptr(roam), Arg(handSpeed), Arg(gridStyle), Arg(gridSize), Arg(units), Arg(rulingUnits), Arg(colorReadoutFormat)});
    }

    void UIResetApplicationState() override
    {
        Record("UIResetApplicationState", {});
    }

    void UIUpdateZoomLevelMenu(SLevelInfo* levels, int current, int count) override
    {
        Record("UIUpdateZoomLevelMenu", {Ptr(levels), Arg(current), Arg(count)});
    }

    void UIPrintView(double xResolution, double yResolution) override
    {
        // Resolutions have six significant digits in the log: 2540 reads "2540", but 1234567 would
        // read "1.23457e+06".
        Record("UIPrintView", {Arg(xResolution), Arg(yResolution)});
    }

    void UIShowPrintingDialog() override
    {
        Record("UIShowPrintingDialog", {});
    }

    void UIHidePrintingDialog() override
    {
        Record("UIHidePrintingDialog", {});
    }

    void UIQuit() override
    {
        // Nothing is shut down; the core stays usable and the test goes on.
        Record("UIQuit", {});
    }

    bool UIAskPassword(char* password) override
    {
        // This question and the one for a new administrator password have separate queues. Both
        // take the answer from text, not from text2 as the logon does, and write up to 127
        // characters.
        Record("UIAskPassword", {Text(password)});
        SAnswer a = Next("UIAskPassword");
        CopyText(password, 128, a.text);
        return a.result;
    }

    bool UIAskNewAdministratorPassword(char* password) override
    {
        Record("UIAskNewAdministratorPassword", {Text(password)});
        SAnswer a = Next("UIAskNewAdministratorPassword");
        CopyText(password, 128, a.text);
        return a.result;
    }

private:
    static std::string Arg(int v) { return std::to_string(v); }
    static std::string Arg(unsigned v) { return std::to_string(v); }
    // Without this overload a bool would be promoted to int and logged as "1" or "0" instead of
    // "true" or "false".
    static std::string Arg(bool v) { return v ? "true" : "false"; }
    static std::string Arg(double v)
    {
        char b[64];
        std::snprintf(b, sizeof b, "%g", v);
        return b;
    }
    static std::string Arg(float v) { return Arg(static_cast<double>(v)); }
    static std::string Arg(XYZTRISTIMULUS const& v) { return Arg(v.X) + " " + Arg(v.Y) + " " + Arg(v.Z); }
    static std::string Arg(LABTRISTIMULUS const& v) { return Arg(v.L) + " " + Arg(v.a) + " " + Arg(v.b); }
    static std::string Arg(CRIPColor const& v)
    {
        // The casts select the int overload whatever type the channels have, so they are logged as
        // numbers.
        return Arg(int(v.red)) + " " + Arg(int(v.green)) + " " + Arg(int(v.blue)) + " " + Arg(int(v.gamut));
    }
    // Has its own name because a char pointer passed to Arg would convert to bool and read "true".
    // The null test is needed, as building a std::string from a null pointer is undefined.
    static std::string Text(char const* t) { return t ? std::string(t) : std::string("(null)"); }
    static std::string Ptr(void const* p)
    {
        char b[32];
        // The look of %p depends on the platform's C library, so an expected address has to be
        // formatted the same way rather than written out.
        std::snprintf(b, sizeof b, "%p", p);
        return b;
    }
    static void CopyText(char* out, size_t size, std::string const& text)
    {
        // A hook may pass a null buffer; the answer's text is then dropped. The size test also
        // keeps size - 1 below from wrapping round.
        if (!out || size == 0)
            return;
        // Longer texts are cut to leave room for the terminator: "hello" into 4 bytes gives "hel".
        // The size is the caller's promise, as the real length of the buffer cannot be checked
        // here.
        size_t n = std::min(size - 1, text.size());
        std::memcpy(out, text.data(), n);
        // Written for an empty text too, which is how an unscripted answer empties the buffer.
        out[n] = '\0';
    }

    void Record(char const* name, std::initializer_list<std::string> args) { m_Calls.push_back({name, args}); }
    // Answers are used up in the order they were scripted. With two queued, the third call gets
    // the default answer again; the last one is not repeated.
    SAnswer Next(std::string const& hook)
    {
        // find() rather than operator[], so asking for an unscripted hook adds no empty queue to
        // the map.
        auto it = m_Answers.find(hook);
        // Both tests are needed: a hook may never have been scripted, or its queue may have been
        // used up and remain in the map empty.
        if (it == m_Answers.end() || it->second.empty())
            return SAnswer();
        // Moved out before pop_front destroys the element.
        SAnswer a = std::move(it->second.front());
        it->second.pop_front();
        return a;
    }

    void StartTask(SScanTask* task) { m_Task.Start(task); }
    void EndTask() { m_Task.End(); }

    CRecordingDialogs m_Dialogs;
    // Appended to without a lock, so read it when no background task is running.
    std::vector<SCall> m_Calls;
    // One queue per hook name. A misspelt name or a leftover answer is not reported; the hook just
    // gives its default.
    std::map<std::string, std::deque<SAnswer>> m_Answers;
    CRoamBase* m_RoamBase = nullptr;
    // Declared last and so destroyed first, while the log and the answers above are still there.
    CBackgroundTask m_Task; // the shell's background thread, as the program runs it
};

} // namespace qvtest
