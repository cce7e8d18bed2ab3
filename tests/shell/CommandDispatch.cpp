// The command table over recording fakes of the core and the windows: what
// each number calls, with which arguments, the control-box refresh after
// every command, the panel disclosure, the command status and the keys.
#include "shell/CommandDispatch.h"

#include "platform/ui/EditText.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "shell/AppMenus.h"
#include "shell/ShellCoreCalls.h"
#include "shell/RecordingShellCore.h"
#include "views/PageListRows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using shell_test::Call;
using shell_test::RecordingCoreCalls;

// ---- The fake windows ---------------------------------------------------------------

class FakeWindows : public CShellWindowCalls {
public:
    using Key = std::pair<int, int>;
    // Both modifier keys count as up until a test sets them. They stay set for the life of the
    // fixture, so a test that reuses one fixture must raise and lower them itself.
    bool control = false, shift = false;
    // Only the main window is visible at the start. A test that needs it hidden erases it, and one
    // that needs a tool bar, the navigator or the dot-gain window inserts its number.
    std::set<int> visibleWindows{shellwin::kMain};
    int front = 0;
    // A window without an entry has height 0. ResizeWindowBy adds to the entry, so a test first
    // sets a start height and then checks the sum, for example 300 + 90 = 390.
    std::map<int, int> heights;
    // A pane without an entry is hidden in the first map but enabled by PaneEnabled, which tests
    // for the entry. The third map is filled only through SetBottomBound or by a test itself, so
    // finding it empty proves that no binding was made.
    std::map<Key, bool> paneVisible, paneEnabled, bottomBound;
    std::map<Key, int> paneHeight;
    std::map<Key, int32_t> values, maxValues;
    std::map<Key, std::string> texts;
    std::map<Key, fw::RGBColor> swatches;
    std::map<int, std::string> itemTexts; // of popup 3112
    // The window whose copy of an edit field is said to have sent the command. Fields exist in
    // pairs, so this decides which text is read and which one is overwritten.
    int fieldSender = shellwin::kMain;
    std::set<int> submenuItems;           // items marked in the paper submenu
    std::map<Key, int> submenuMarks;
    bool pickerAccepts = true;
    // The three components differ, so a swapped or dropped one would show in the expected
    // SetPaperColor(100/200/300).
    fw::RGBColor picked{100, 200, 300};
    std::string pickerPrompt;
    bool dockedNavigator = false, floatingNavigator = false;
    std::deque<std::string> pendingWarnings;
    // The log keeps window calls in the order made, mostly those that leave no other trace in the
    // fake. Fixture::Run does not clear it, so tests look at its last entry, count entries, or
    // clear it themselves.
    std::vector<std::string> shown, log;
    bool fullScreen = false;
    std::set<int> storedToolBars;

    bool ControlKeyDown() override { return control; }
    bool ShiftKeyDown() override { return shift; }
    bool WindowVisible(int w) override { return visibleWindows.count(w) != 0; }
    int FrontWindow() override { return front; }
    void ResizeWindowBy(int w, int dh) override { heights[w] += dh; }
    void KeepPanels(int w) override { log.push_back(Call("KeepPanels", w)); }
    int WindowHeight(int w) override { return heights[w]; }
    void MoveWindowTo(int w, QPoint p) override { log.push_back(Call("Move", w, p.x(), p.y())); }
    void ToggleToolBarVisibility(int index) override { log.push_back(Call("ToggleToolBar", index)); }
    void CloseToolBarWindow(int w) override { log.push_back(Call("CloseToolBar", w)); }
    // Indexing the map adds a false entry for a pane not named before. The answer is right, but a
    // mere question changes the map, so its size or emptiness says nothing about ShowPane.
    bool PaneVisible(int w, int p) override { return paneVisible[{w, p}]; }
    // The entry is looked for before it is read, because plain indexing would make an unnamed pane
    // disabled instead of enabled.
    bool PaneEnabled(int w, int p) override { return paneEnabled.count({w, p}) ? paneEnabled[{w, p}] : true; }
    void ShowPane(int w, int p, bool show) override { paneVisible[{w, p}] = show; }
    int PaneHeight(int w, int p) override { return paneHeight[{w, p}]; }
    void SetBottomBound(int w, int p, bool b) override { bottomBound[{w, p}] = b; }
    void RefreshPane(int w, int p) override { log.push_back(Call("Refresh", w, p)); }
    int32_t ControlValue(int w, int p) override { return values[{w, p}]; }
    int32_t ControlMaxValue(int w, int p) override { return maxValues[{w, p}]; }
    // The new value is stored and logged but no command is sent back, so a dispatcher that turns a
    // triangle does not re-enter itself here.
    void SetControlValue(int w, int p, int32_t v) override
    {
        values[{w, p}] = v;
        log.push_back(Call("SetValue", w, p, v));
    }
    std::string MenuItemText(int, int, int item) override { return itemTexts[item]; }
    std::string FieldText(int w, int p) override { return texts[{w, p}]; }
    void SetFieldText(int w, int p, std::string const& t) override { texts[{w, p}] = t; }
    int FieldSender(int) override { return fieldSender; }
    void SetSwatchColor(int w, int p, fw::RGBColor c) override { swatches[{w, p}] = c; }
    bool SubmenuItemState(int, int, int item) override { return submenuItems.count(item) != 0; }
    fw::RGBColor ButtonColor(int, int) override { return {1, 2, 3}; }
    void SetSubmenuMarks(int w, int p, int v) override { submenuMarks[{w, p}] = v; }
    // On refusal *chosen is left untouched and false is returned, as when a user cancels. The
    // dispatcher must go by the return value and not by the colour.
    bool PickColor(std::string const& prompt, fw::RGBColor, fw::RGBColor* chosen) override
    {
        pickerPrompt = prompt;
        if (pickerAccepts)
            *chosen = picked;
        return pickerAccepts;
    }
    bool NavigatorViewExists(bool docked) override { return docked ? dockedNavigator : floatingNavigator; }
    void CopyNavigator(bool docked) override { log.push_back(Call("Copy", docked)); }
    void PageSetup() override { log.push_back("PageSetup()"); }
    void Print(int command) override { log.push_back(Call("Print", command)); }
    void ShowAboutBox() override { log.push_back("About()"); }
    // The queue is emptied from the front, so warnings appear in the order they were queued and a
    // second call shows nothing more.
    void ShowDeferredWarnings() override
    {
        while (!pendingWarnings.empty()) {
            shown.push_back(pendingWarnings.front());
            pendingWarnings.pop_front();
        }
    }
    void InvalidateMenus() override { log.push_back("InvalidateMenus()"); }
    void StepBusyCursor() override { log.push_back("StepBusyCursor()"); }
    bool BusyCursorOn() override { return false; }
    void ToggleFullScreen() override
    {
        fullScreen = !fullScreen;
        log.push_back("ToggleFullScreen()");
    }
    bool InFullScreen() override { return fullScreen; }
    // These two numbers come back in the expected SetViewSize(640,480) of command 32503, which
    // shows that the size was asked from the window.
    bool RoamViewSize(int* w, int* h) override
    {
        *w = 640;
        *h = 480;
        return true;
    }
    void ArrangeDropToolBar() override { log.push_back("ArrangeDropToolBar()"); }
    void ShowSeparationRowMenu(SPageListClick const* click) override
    {
        log.push_back("SeparationRowMenu(" + RowText(click) + ")");
    }
    void ShowPageRowMenu(SPageListClick const* click) override { log.push_back("PageRowMenu(" + RowText(click) + ")"); }
    // The text gives fromList, allPages, job, page and sep in that order, so a click on job 3,
    // page 4, separation 5 reads "0,0,3,4,5". A null click becomes "null" and is not dereferenced.
    static std::string RowText(SPageListClick const* c)
    {
        return c == nullptr ? std::string("null")
                            : std::to_string(c->fromList) + "," + std::to_string(c->allPages) + "," +
                                  std::to_string(c->job) + "," + std::to_string(c->page) + "," + std::to_string(c->sep);
    }
    void SelectionWindowMessage(fw::CommandT c, void*) override { log.push_back(Call("SelectionWindow", c)); }
    int ColorManagerRowKind() override { return 2; }
    bool ToolBarShownInStore(int index) override { return storedToolBars.count(index) != 0; }
    int SystemVersion() override { return 0x1040; }
};

// The members are built in the order declared and dispatch takes the ones above it, so it must
// stay last. The row numbers 7, 8 and 9 differ from each other, so a call such as
// SelectPageAndSeparation(7,8) shows which was passed where.
struct Fixture {
    RecordingCoreCalls core;
    FakeWindows windows;
    int32_t job = 7, page = 8, separation = 9;
    CCommandDispatch dispatch{core, windows, SContextRow{job, page, separation}};

    // Returns the core operations of this one command. The control-box refresh is not among them
    // and is counted by Refreshes(). The result of Obey is dropped, so a test that needs it calls
    // dispatch.Obey directly.
    std::vector<std::string> Run(fw::CommandT command, void* param = nullptr)
    {
        // Without this the operations of an earlier command on the same fixture would be returned
        // again, and the refresh count would run on.
        core.calls.clear();
        dispatch.Obey(command, param);
        return core.Operations();
    }
};

using Calls = std::vector<std::string>;

// ---- Dispatch ------------------------------------------------------------------------

TEST(CommandDispatch, PopupsAndTheirModifiers)
{
    // Popups send a pointer to the new value; 1111, 1312 and 1314 read their box.
    struct Case {
        fw::CommandT command;
        // How the value maps to the argument differs by command. 32513 passes 4 on as 4, 6010
        // turns 3 into set 2, 6664 turns 1 and 2 into 0 and 1, and 6303 turns 2 into 5.
        int32_t value;
        // With Control down 1106 zooms at once instead of choosing a tool: value 1 gives ZoomIn()
        // and value 3 gives ZoomOut().
        bool control;
        // An empty list means that the value must not reach the core, as for 1140 with 4, 1319
        // with 0 and 4210 with 3, which lie outside the values these popups act on.
        Calls expected;
    } const cases[] = {
        {1106, 0, false, {}},
        {1106, 0, true, {}},
        {1106, 1, false, {"SelectZoomInTool()"}},
        {1106, 2, false, {"SelectZoomOutTool()"}},
        {1106, 3, false, {"SelectZoomAreaTool()"}},
        {1106, 1, true, {"ZoomIn()"}},
        {1106, 3, true, {"ZoomOut()"}},
        {1102, 1, false, {"IncrementalRefresh()"}},
        {1102, 2, false, {"FullRefresh()"}},
        {1102, 3, false, {}},
        {1140, 2, false, {"SetCylinderSeam(2)"}},
        {1140, 4, false, {}},
        {1319, 3, false, {"SortJobsBy(3)"}},
        {1319, 0, false, {}},
        {4210, 2, false, {"ToggleThumbnails()"}},
        {4210, 3, false, {}},
        {1326, 1, false, {"SelectPageAndSeparation(7,8)"}},
        {1326, 3, false, {"SelectPageSeparations(7,8,1)"}},
        {1326, 4, false, {"SelectPageSeparations(7,8,0)"}},
        {32513, 4, false, {"SetZoomLevel(4)"}},
        {6010, 3, false, {"SelectDotGainSet(2)"}},
        {6303, 1, false, {"SetDuplexFlip(1)"}},
        {6303, 2, false, {"SetDuplexFlip(5)"}},
        {6661, 1, false, {"SetToneCurveUnits(100)"}},
        {6661, 2, false, {"SetToneCurveUnits(255)"}},
        {6664, 1, false, {"SetToneCurveMode(0)"}},
        {6664, 2, false, {"SetToneCurveMode(1)"}},
        {6063, 0, false, {"ApplyDotGainSet(true)"}},
        {6063, 1, false, {"ApplyDotGainSet(false)"}},
        {9069, 0, false, {"CommitSpectralDataSet(true)"}},
        {6423, 1, false, {"SelectSelectionTool()"}},
        {6423, 0, false, {"SelectHandTool()"}},
        {6043, 1, false, {"SetDotGainValid(1)"}},
        {6662, 0, false, {"SetToneCurveOption2(false)"}},
        {6064, 1, false, {"SetDotGainValues(-1,-1,1)"}},
    };
    // Each row gets its own fixture, so neither a modifier key nor a value set for one row can
    // affect the next.
    for (Case const& c : cases) {
        Fixture f;
        f.windows.control = c.control;
        // Obey takes a plain void pointer, so the constant row's value is copied into a variable
        // whose address can be passed.
        int32_t value = c.value;
        EXPECT_EQ(f.Run(c.command, &value), c.expected) << c.command << " value " << c.value;
    }

    // The boxes read by pane ID: value 0 does nothing.
    struct BoxCase {
        fw::CommandT command;
        int window, pane;
        // The box value counts from one and the argument from zero: 3 in pane 111 gives
        // SetZoomLevel(2), and 5 in pane 314 gives job 4. That leaves 0 for "nothing chosen".
        int32_t value;
        bool control;
        Calls expected;
    } const boxes[] = {
        {1111, shellwin::kMain, 111, 0, false, {}},
        {1111, shellwin::kMain, 111, 3, false, {"SetZoomLevel(2)"}},
        {1312, shellwin::kMain, 312, 0, false, {}},
        {1312, shellwin::kMain, 312, 2, false, {"SelectInput(1)"}},
        {1314, shellwin::kMain, 314, 0, true, {}},
        {1314, shellwin::kMain, 314, 5, true, {"SelectJob(4,true,1)"}},
        {1314, shellwin::kMain, 314, 5, false, {"SelectJob(4,false,1)"}},
    };
    for (BoxCase const& c : boxes) {
        Fixture f;
        f.windows.control = c.control;
        f.windows.values[{c.window, c.pane}] = c.value;
        int32_t stale = 99; // the parameter is not what these read
        EXPECT_EQ(f.Run(c.command, &stale), c.expected) << c.command << " value " << c.value;
    }

    // 1111 reads the tool bar's copy while that window is visible.
    Fixture f;
    // The two copies hold different values, so the result tells which was read: 2 in the main
    // window gives level 1, and 6 in window 2200 gives level 5.
    f.windows.values[{shellwin::kMain, 111}] = 2;
    f.windows.values[{2200, 111}] = 6;
    EXPECT_EQ(f.Run(1111), Calls{"SetZoomLevel(1)"});
    f.windows.visibleWindows.insert(2200);
    EXPECT_EQ(f.Run(1111), Calls{"SetZoomLevel(5)"});
}

// The menu exists in the main window and in window 2400, and the copy that is read, marked and
// refreshed must be one and the same. The rows cover a picked colour, a cancelled picker, a marked
// item and a plain list item.
TEST(CommandDispatch, PaperColourMenu)
{
    int const main = shellwin::kMain, bar = 2400;
    struct Case {
        // Item 1 opens the picker. The others go by the mark: item 3 when marked gives
        // SelectPaperColorFromSubset(2), and item 5 unmarked gives SelectPaperColor(1).
        int32_t item;
        bool marked;      // item N marked in the submenu
        bool accepts;     // the picker's answer
        bool barVisible;  // tool bar window 2400 visible
        Calls expected;
        // The value last given to SetSubmenuMarks for the window in use: -1 after a picked colour
        // and 1 after a list choice. The 0 of the cancelled row is also what the map returns when
        // no mark was set.
        int marks;
    } const cases[] = {
        {1, false, true, false, {"SetPaperColor(100/200/300)"}, -1},
        {1, false, false, false, {}, 0},
        {3, true, true, false, {"SelectPaperColorFromSubset(2)"}, 1},
        {5, false, true, false, {"SelectPaperColor(1)"}, 1},
        {5, false, true, true, {"SelectPaperColor(1)"}, 1},
    };
    for (Case const& c : cases) {
        Fixture f;
        int const window = c.barVisible ? bar : main;
        if (c.barVisible)
            f.windows.visibleWindows.insert(bar);
        f.windows.values[{window, 130}] = c.item;
        f.windows.values[{c.barVisible ? main : bar, 130}] = 9; // the other copy is not read
        if (c.marked)
            f.windows.submenuItems.insert(c.item);
        f.windows.pickerAccepts = c.accepts;
        EXPECT_EQ(f.Run(1130), c.expected) << c.item;
        // The extra parentheses are needed because the preprocessor would take the comma inside
        // the braces as the end of a macro argument.
        EXPECT_EQ((f.windows.submenuMarks[{window, 130}]), c.marks) << c.item;
        // The refresh is expected even when the picker was cancelled, and as the last logged call,
        // so nothing logged may follow it.
        EXPECT_EQ(f.windows.log.back(), Call("Refresh", window, 130)) << c.item;
        if (c.item == 1)
            EXPECT_EQ(f.windows.pickerPrompt, "Choose the Paper Color:");
    }
}

TEST(CommandDispatch, SeparationColourMenuActsOnTheStoredRow)
{
    struct Case {
        // Items 1 to 5 are fixed actions. From item 7 on the item picks a colour counted from
        // zero, so 7 gives colour 0 and 9 gives colour 2.
        int32_t item;
        Calls expected;
    } const cases[] = {
        {1, {"OpenColorManager(1,3,4,5,1)"}},
        {2, {"OpenColorManager(2,3,4,5,1)"}},
        {3, {"ToggleSeparationOpaqueInk(3,4,5)"}},
        {4, {"MarkColorantMissing(3,4,5)"}},
        {5, {"MarkSelectedColorantsMissing()"}},
        {7, {"SetSeparationColor(0,3,4,5)"}},
        {9, {"SetSeparationColor(2,3,4,5)"}},
    };
    for (Case const& c : cases) {
        Fixture f;
        // The row arrives with the separations table's click (32504), as
        // the tables send it.
        SPageListClick click{0, 0, 3, 4, 5, nullptr};
        // The click itself changes nothing in the core and only brings up the row menu. Its row 3,
        // 4, 5 differs from the fixture's 7, 8, 9, so the calls below prove that the clicked row
        // is the one used.
        EXPECT_EQ(f.Run(32504, &click), Calls{}) << c.item;
        EXPECT_EQ(f.windows.log.back(), "SeparationRowMenu(0,0,3,4,5)");
        int32_t item = c.item;
        // This command carries just the item number. The job, page and separation in the expected
        // call can therefore come only from the row kept since the click.
        EXPECT_EQ(f.Run(1322, &item), c.expected) << c.item;
    }
}

TEST(CommandDispatch, OutputPopup)
{
    struct Case {
        // With the popup hidden its value is not used: item 5 then gives OutputJob(0,"") and not
        // the named output.
        bool visible;
        // Items 1 and 2 give kinds 0 and 1 with an empty name. Item 5 gives kind 2, and the item's
        // own text goes along as the name.
        int32_t item;
        Calls expected;
    } const cases[] = {
        {true, 1, {"OutputJob(0,\"\")"}},
        {true, 2, {"OutputJob(1,\"\")"}},
        {true, 5, {"OutputJob(2,\"Plate Room\")"}},
        {false, 5, {"OutputJob(0,\"\")"}},
    };
    for (Case const& c : cases) {
        Fixture f;
        f.windows.paneVisible[{shellwin::kMain, 3112}] = c.visible;
        f.windows.values[{shellwin::kMain, 3112}] = c.item;
        f.windows.itemTexts[5] = "Plate Room";
        EXPECT_EQ(f.Run(1317), c.expected) << c.item;
        // The popup is refreshed in each case, also when it is hidden and its value was passed
        // over.
        EXPECT_EQ(f.windows.log.back(), Call("Refresh", shellwin::kMain, 3112));
    }
}

TEST(CommandDispatch, ManagersToolsAndRecords)
{
    struct Case {
        // Different numbers may lead to the same call, such as 1110, 11323 and 32510 to ZoomIn().
        // Such a group must be kept in step when one of its numbers changes.
        fw::CommandT command;
        // In the manager rows the last argument tells the ways of opening apart: 12000 ends in 1,
        // -12004 in 2 and -12006 in 3. -12007 is the one that passes the fixture's row 7, 8, 9,
        // where the others pass -1.
        Calls expected;
    } const cases[] = {
        {1101, {"OpenInputManager(1)"}},
        {5000, {"OpenInputManager(1)"}},
        {-5006, {"OpenInputManager(2)"}},
        {14000, {"OpenFilterManager(1)"}},
        {-14006, {"OpenFilterManager(2)"}},
        {1122, {"OpenColorManager(0,-1,-1,-1,1)"}},
        {12000, {"OpenColorManager(0,-1,-1,-1,1)"}},
        {-12004, {"OpenColorManager(0,-1,-1,-1,2)"}},
        {-12006, {"OpenColorManager(3,-1,-1,-1,3)"}},
        {-12007, {"OpenColorManager(2,7,8,9,2)"}},
        {29100, {"OpenSiteManager(1)"}},
        {-29106, {"OpenSiteManager(2)"}},
        {29200, {"OpenUserManager(1)"}},
        {-29206, {"OpenUserManager(2)"}},
        {29500, {"OpenPageSetupManager(1)"}},
        {-29505, {"OpenPageSetupManager(2)"}},
        {29600, {"ShowEventLog(1)"}},
        {29604, {"ShowEventLog(2)"}},
        {4000, {"OpenOptions(0)"}},
        {211, {"SetRIPMode(0)"}},
        {212, {"SetRIPMode(1)"}},
        {202, {"SetSeparationLayout(2)"}},
        {233, {"SetCylinderSeam(3)"}},
        {241, {"SelectHandTool()"}},
        {1104, {"SelectHandTool()"}},
        {243, {"SelectMeasurementTools()"}},
        {1105, {"SelectMeasurementTools()"}},
        {251, {"SelectObjectMeasurementTool1D()"}},
        {18002, {"SelectObjectMeasurementTool1D()"}},
        {254, {"SelectScreenMeasurementToolAuto()"}},
        {18005, {"SelectScreenMeasurementToolAuto()"}},
        {257, {"SelectBarcodeMeasurementTool()"}},
        {18008, {"SelectBarcodeMeasurementTool()"}},
        {258, {"SelectSurfacePatternTool()"}},
        {18012, {"SelectSurfacePatternTool()"}},
        {1110, {"ZoomIn()"}},
        {11323, {"ZoomIn()"}},
        {32510, {"ZoomIn()"}},
        {1112, {"ZoomOut()"}},
        {32511, {"ZoomOut()"}},
        {1324, {"OperateOnPages(op0)"}},
        {4212, {"OperateOnPages(op1)"}},
        {4215, {"OperateOnPages(op4)"}},
        {1318, {"FindJob(false)"}},
        {11333, {"FindJob(true)"}},
        {32501, {"ShowInputTitle(0,1)"}},
        {32502, {"ShowInputTitle(0,0)"}},
        {32503, {"SetViewSize(640,480)"}},
        {32526, {"BeginProgress()"}},
        {32528, {"EndProgress()"}},
        {32509, {"ToggleNavigatorWindow()"}},
    };
    for (Case const& c : cases) {
        Fixture f;
        // No parameter is passed, so these commands must cope with a null pointer. For 32509 that
        // means toggling the navigator without moving it.
        EXPECT_EQ(f.Run(c.command), c.expected) << c.command;
    }

    Fixture f;
    // 32509: the drop point is vertical, then horizontal; 16 pixels lower.
    int16_t drop[2] = {120, 300};
    f.Run(32509, drop);
    // With the drop at 120 down and 300 across, the window goes to x = 300 and y = 120 + 16 = 136.
    // Swapping the two numbers would give 120 and 316.
    EXPECT_EQ(f.windows.log.back(), Call("Move", shellwin::kNavigator, 300, 136));
    // Three 32-bit integers in the order job, page, separation. They are passed on as they stand,
    // without the fixture's own row.
    int32_t record[3] = {4, 5, 6};
    EXPECT_EQ(f.Run(32524, record), Calls{"ToggleSeparationOpaqueInk(4,5,6)"});
    // 191-196 toggle tool bar windows 0 to 5.
    f.Run(193);
    // The index is the command less 191, so 193 gives 2.
    EXPECT_EQ(f.windows.log.back(), Call("ToggleToolBar", 2));
    // 9062 measures emissive only with Control and Shift.
    f.windows.control = true;
    // Control alone is not enough. It stays down for the next call, where Shift joins it and the
    // emissive measurement is chosen.
    EXPECT_EQ(f.Run(9062), Calls{"MeasureReflectiveSpectrum()"});
    f.windows.shift = true;
    EXPECT_EQ(f.Run(9062), Calls{"MeasureEmissiveSpectrum()"});
    // 18009: the aperture field's integer value.
    f.windows.texts[{shellwin::kTools, 9}] = "3";
    // The field's text "3" reaches the core as the number 3.
    EXPECT_EQ(f.Run(18009), Calls{"SetColorDensityAperture(3)"});
    // The dot-gain sliders: 4 x V / M and V / M, mode from popup 64.
    f.windows.values[{shellwin::kDotGain, 61}] = 25;
    f.windows.maxValues[{shellwin::kDotGain, 61}] = 100;
    f.windows.values[{shellwin::kDotGain, 62}] = 30;
    f.windows.maxValues[{shellwin::kDotGain, 62}] = 120;
    f.windows.values[{shellwin::kDotGain, 64}] = 2;
    // 4 x 25 / 100 = 1 goes in the first place, and -1 marks the slider that was not moved. The
    // popup's value 2 becomes mode 0.
    EXPECT_EQ(f.Run(6061), Calls{"SetDotGainValues(1,-1,0)"});
    // 30 / 120 = 0.25 goes in the second place. This slider is not multiplied by four.
    EXPECT_EQ(f.Run(6062), Calls{"SetDotGainValues(-1,0.25,0)"});
}

// One handler serves a whole run of edit fields, and the command number alone says which field it
// is. The field's pane is the last three digits, so 66123 reads pane 123 and 90063 reads pane 63.
TEST(CommandDispatch, RangeCommandsReadTheirFieldsAndPassOn)
{
    struct Case {
        fw::CommandT command;
        int window, pane;
        // An empty field is passed to the core as -1, as the rows for 66123 and 94200 show.
        std::string text;
        // The index is the distance from the start of the range: 66123 gives 23 and 90235 gives
        // 35. The last argument of EditToneCurvePoint is 1 in the range from 66100 and 0 in the
        // one from 66200.
        std::string expected;
    } const cases[] = {
        {66100, shellwin::kToneCurve, 100, "12.5", "EditToneCurvePoint(0,12.5,1)"},
        {66123, shellwin::kToneCurve, 123, "", "EditToneCurvePoint(23,-1,1)"},
        {66207, shellwin::kToneCurve, 207, "40", "EditToneCurvePoint(7,40,0)"},
        {90235, shellwin::kSpectral, 235, "0.25", "SetSpectralDataValue(35,0.25)"},
        {94200, shellwin::kLightSource, 200, "", "SetLightSourceValue(0,-1)"},
        {90063, shellwin::kSpectral, 63, "1.4", "SetSpectralDataDensity(1.4)"},
    };
    for (Case const& c : cases) {
        Fixture f;
        f.windows.texts[{c.window, c.pane}] = c.text;
        // Obey is called directly because its result is checked, so the calls have to be cleared
        // by hand first.
        f.core.calls.clear();
        // Offered to the framework afterwards: not handled here.
        EXPECT_FALSE(f.dispatch.Obey(c.command, nullptr)) << c.command;
        EXPECT_EQ(f.core.Operations(), Calls{c.expected}) << c.command;
        // The control box is refreshed although Obey returns false. The refresh must not hang on
        // the command being reported as handled.
        EXPECT_EQ(f.core.Refreshes(), 1) << c.command;
    }
    // One past each range is no range command.
    for (fw::CommandT outside : {66124, 66224, 90236, 94236}) {
        Fixture f;
        // Such a number must not run on into a neighbouring index, so no core operation is
        // expected.
        EXPECT_EQ(f.Run(outside), Calls{}) << outside;
    }
}

// ---- Window work ---------------------------------------------------------------------

TEST(CommandDispatch, EditFieldsAndTheirTwins)
{
    int const main = shellwin::kMain;
    {
        Fixture f;
        // A known start value, so that the check below can tell "left alone" from "set to zero"
        // when the text is no number.
        f.core.gridSize = 5;
        f.windows.texts[{main, 116}] = "abc";
        EXPECT_EQ(f.Run(1116), Calls{});
        EXPECT_EQ(f.core.gridSize, 5);
        // The copy in window 2300 follows the text even though it could not be read as a number,
        // so that the two fields never differ.
        EXPECT_EQ((f.windows.texts[{2300, 116}]), "abc");
    }
    {
        Fixture f;
        f.windows.texts[{main, 116}] = "12.345";
        // The core gets the full 12.345. Shortening to one decimal happens in the two fields,
        // which both end as 12.3.
        EXPECT_EQ(f.Run(1116), (Calls{"SetGridSize(12.345)"}));
        EXPECT_EQ((f.windows.texts[{main, 116}]), "12.3");
        EXPECT_EQ((f.windows.texts[{2300, 116}]), "12.3");
    }
    {
        // A value the core keeps as it is is not written back.
        Fixture f;
        f.windows.texts[{main, 116}] = " 4.0";
        f.Run(1116);
        // The leading space survives, which proves that the field was not rewritten as "4.0" while
        // the user's text already stood for the value.
        EXPECT_EQ((f.windows.texts[{main, 116}]), " 4.0");
    }
    {
        Fixture f;
        // The sender's text decides: 280 from window 2500 goes to the core and replaces the 300 in
        // the main window. Reading the main window first would undo the user's entry.
        f.windows.fieldSender = 2500;
        f.windows.texts[{2500, 126}] = "280";
        f.windows.texts[{main, 126}] = "300";
        EXPECT_EQ(f.Run(1126), Calls{"SetMaxInkLimit(280)"});
        EXPECT_EQ((f.windows.texts[{main, 126}]), "280");
        // Now the other way round: the main window sends and window 2500 takes over the 7.
        f.windows.fieldSender = main;
        f.windows.texts[{main, 136}] = "7";
        EXPECT_EQ(f.Run(1136), Calls{"SetMinInkLimit(7)"});
        EXPECT_EQ((f.windows.texts[{2500, 136}]), "7");
    }
    {
        Fixture f;
        fw::RGBColor color{65535, 32768, 1};
        EXPECT_EQ(f.Run(1128, &color), Calls{"SetMaxInkLimitColor(65535/32768/1)"});
        // The colour comes with the command and not from a field, so both windows' swatches have
        // to be painted, whichever one was used.
        EXPECT_EQ((f.windows.swatches[{2500, 128}]), color);
        EXPECT_EQ((f.windows.swatches[{main, 128}]), color);
        EXPECT_EQ(f.Run(1138, &color), Calls{"SetMinInkLimitColor(65535/32768/1)"});
        EXPECT_EQ((f.windows.swatches[{main, 138}]), color);
    }
}

// Without a parameter 6430 simply switches the panel over, and the window grows or shrinks by the
// panel's height: 300 + 90 = 390, then back to 300.
TEST(CommandDispatch, SelectionPanelAndSelectionWindowMessages)
{
    Fixture f;
    int const w = shellwin::kSelection;
    f.windows.paneHeight[{w, 40}] = 90;
    f.windows.heights[w] = 300;
    f.Run(6430);
    EXPECT_TRUE(f.windows.PaneVisible(w, 40));
    EXPECT_EQ(f.windows.heights[w], 390);
    f.Run(6430);
    EXPECT_FALSE(f.windows.PaneVisible(w, 40));
    EXPECT_EQ(f.windows.heights[w], 300);
    // Opening or closing this panel rebinds no pane, unlike the commands in the PanelDisclosure
    // test.
    EXPECT_TRUE(f.windows.bottomBound.empty());
    for (fw::CommandT m : {32580, 32583, 32586}) {
        EXPECT_EQ(f.Run(m), Calls{});
        // The message reaches the selection window under its own number, and no core operation is
        // made for it.
        EXPECT_EQ(f.windows.log.back(), Call("SelectionWindow", m));
    }
}

// ---- The refresh rule ----------------------------------------------------------------

TEST(CommandDispatch, EveryCommandButProgressRefreshesTheControlBox)
{
    // The list mixes a number that does nothing, popups, an edit field, a range command, a panel
    // command and 424242, which stands for an unknown number. Even that one must refresh the box
    // once.
    for (fw::CommandT command : {0, 3, 1106, 1116, 32514, 32527, 66100, 9471, 424242}) {
        Fixture f;
        // Commands that read a popup value find 3 in the first integer, and 32527 reads both. The
        // parameter is large enough for each number in the list.
        int32_t pair[2] = {3, 10};
        f.core.calls.clear();
        f.dispatch.Obey(command, pair);
        EXPECT_EQ(f.core.Refreshes(), command == 32527 ? 0 : 1) << command;
    }
    Fixture f;
    int32_t pair[2] = {3, 10};
    EXPECT_EQ(f.Run(32527, pair), Calls{"SetProgress(3,10)"});

    // Command 0: no warning, only the refresh; two warnings, both, in order.
    EXPECT_EQ(f.Run(0), Calls{});
    EXPECT_TRUE(f.windows.shown.empty());
    f.windows.pendingWarnings = {"first", "second"};
    f.Run(0);
    EXPECT_EQ(f.windows.shown, (std::vector<std::string>{"first", "second"}));
    // Two warnings still cause one refresh. Run cleared the calls before this command, so the
    // count belongs to it alone.
    EXPECT_EQ(f.core.Refreshes(), 1);
}

// ---- Panel disclosure ----------------------------------------------------------------

TEST(CommandDispatch, PanelDisclosure)
{
    struct Command {
        fw::CommandT command;
        int window;
        int panel;
        // What the bottom bindings of panes 50, 60 and 70 must be afterwards. They depend on the
        // panel alone: panel 40 binds all three, panel 60 binds 60 and 70, and panel 80 binds
        // none. Whether the panel opened, closed or stayed shut makes no difference.
        bool bound50, bound60, bound70;
    } const commands[] = {
        {6030, shellwin::kDotGain, 40, true, true, true},      {6051, shellwin::kDotGain, 60, false, true, true},
        {6071, shellwin::kDotGain, 80, false, false, false},   {6630, shellwin::kToneCurve, 40, true, true, true},
        {6651, shellwin::kToneCurve, 60, false, true, true},   {6671, shellwin::kToneCurve, 80, false, false, false},
        {9030, shellwin::kSpectral, 40, true, true, true},     {9051, shellwin::kSpectral, 60, false, true, true},
        {9071, shellwin::kSpectral, 80, false, false, false},  {9451, shellwin::kLightSource, 60, false, true, true},
        {9471, shellwin::kLightSource, 80, false, false, false},
    };
    for (Command const& c : commands) {
        // Each command runs in four situations, with its panel open or closed and the main window
        // shown or hidden.
        for (bool panelVisible : {false, true}) {
            for (bool mainShown : {false, true}) {
                Fixture f;
                if (!mainShown)
                    f.windows.visibleWindows.erase(shellwin::kMain);
                f.windows.paneVisible[{c.window, c.panel}] = panelVisible;
                f.windows.paneHeight[{c.window, c.panel}] = 70;
                // Opposite bindings first, so that each is seen set.
                for (int p : {50, 60, 70})
                    f.windows.bottomBound[{c.window, p}] = !(p == 50 ? c.bound50 : p == 60 ? c.bound60 : c.bound70);
                f.windows.heights[c.window] = 500;
                // No triangle value is sent, so the command switches the panel over from its
                // present state.
                f.Run(c.command);
                std::string what = std::to_string(c.command) + (panelVisible ? " visible" : " hidden") +
                                   (mainShown ? ", main shown" : ", main hidden");
                EXPECT_EQ((f.windows.bottomBound[{c.window, 50}]), c.bound50) << what;
                EXPECT_EQ((f.windows.bottomBound[{c.window, 60}]), c.bound60) << what;
                EXPECT_EQ((f.windows.bottomBound[{c.window, 70}]), c.bound70) << what;
                bool const needsMain = c.window == shellwin::kSpectral || c.window == shellwin::kLightSource;
                // In the spectral and light-source windows opening needs the main window, while
                // closing does not. With it hidden, a closed panel stays closed but an open one
                // still closes.
                bool const stays = !panelVisible && needsMain && !mainShown;
                bool const nowVisible = stays ? false : !panelVisible;
                EXPECT_EQ((f.windows.paneVisible[{c.window, c.panel}]), nowVisible) << what;
                // The window changes by the panel's 70 pixels: 500 + 70 = 570 on opening and 500 -
                // 70 = 430 on closing. It keeps 500 when the panel may not open.
                int const expected = stays ? 500 : panelVisible ? 430 : 570;
                EXPECT_EQ(f.windows.heights[c.window], expected) << what;
            }
        }
    }
}

// The first round closes the three panels. The second would open them again, but the hidden main
// window prevents it, and then the height must not change either.
TEST(CommandDispatch, SpectralPanelsTwiceWithTheMainWindowHiddenShrinkOnce)
{
    Fixture f;
    int const w = shellwin::kSpectral;
    f.windows.visibleWindows.erase(shellwin::kMain);
    f.windows.heights[w] = 600;
    for (int panel : {40, 60, 80}) {
        f.windows.paneVisible[{w, panel}] = true;
        f.windows.paneHeight[{w, panel}] = 50;
    }
    for (int round = 0; round < 2; ++round)
        for (fw::CommandT c : {9030, 9051, 9071})
            f.Run(c);
    // 600 less three panels of 50 is 450. A second shrink would give 300.
    EXPECT_EQ(f.windows.heights[w], 450);
    for (int panel : {40, 60, 80})
        EXPECT_FALSE((f.windows.paneVisible[{w, panel}]));
}

// A press on a triangle is heard twice with the triangle's new value (the
// framework's broadcast and the triangle's own): the panel follows the
// value, so the window grows or shrinks once and the choice is kept once.
TEST(CommandDispatch, ATrianglesValueHeardTwiceShowsOrHidesItsPanelOnce)
{
    struct Row {
        fw::CommandT command;
        // The triangle's pane number is the last two digits of its command: 6030 has 30, 6051 has
        // 51 and 9471 has 71.
        int window, panel, triangle;
    } const rows[] = {
        {6030, shellwin::kDotGain, 40, 30},      {6051, shellwin::kDotGain, 60, 51},
        {6071, shellwin::kDotGain, 80, 71},      {6430, shellwin::kSelection, 40, 30},
        {6630, shellwin::kToneCurve, 40, 30},    {6651, shellwin::kToneCurve, 60, 51},
        {6671, shellwin::kToneCurve, 80, 71},    {9030, shellwin::kSpectral, 40, 30},
        {9051, shellwin::kSpectral, 60, 51},     {9071, shellwin::kSpectral, 80, 71},
        {9451, shellwin::kLightSource, 60, 51},  {9471, shellwin::kLightSource, 80, 71},
    };
    for (Row const& r : rows) {
        std::string const what = std::to_string(r.command);
        Fixture f;
        // The start is a consistent open state: panel visible, triangle at 1, window at 400. The
        // first press can then be a real change.
        f.windows.paneVisible[{r.window, r.panel}] = true;
        f.windows.paneHeight[{r.window, r.panel}] = 64;
        f.windows.values[{r.window, r.triangle}] = 1;
        f.windows.heights[r.window] = 400;
        auto keeps = [&] {
            // Run does not clear the window log, so this counts since the fixture was made. That
            // is why 1 is expected after the first press and 2 after the second.
            return std::count(f.windows.log.begin(), f.windows.log.end(), Call("KeepPanels", r.window));
        };
        // The triangle turned to `value`, and its message heard twice.
        auto press = [&](int32_t value) {
            // The control already holds the new value when the command arrives, and the command
            // carries the same value.
            f.windows.values[{r.window, r.triangle}] = value;
            for (int heard = 0; heard < 2; ++heard) {
                int32_t sent = value;
                f.Run(r.command, &sent);
            }
        };
        press(0);
        EXPECT_FALSE((f.windows.paneVisible[{r.window, r.panel}])) << what;
        // 400 - 64 = 336. The second message finds the panel as the value asks and does nothing.
        // If it switched the panel over instead, the height would be back at 400.
        EXPECT_EQ(f.windows.heights[r.window], 336) << what;
        // KeepPanels is called once per real change, not once per message.
        EXPECT_EQ(keeps(), 1) << what;
        press(1);
        EXPECT_TRUE((f.windows.paneVisible[{r.window, r.panel}])) << what;
        EXPECT_EQ(f.windows.heights[r.window], 400) << what;
        EXPECT_EQ(keeps(), 2) << what;
        EXPECT_EQ((f.windows.values[{r.window, r.triangle}]), 1) << what;
    }
}

// A spectral or light-source panel cannot open while the main window is
// hidden: its triangle turns back to closed, and nothing is kept.
TEST(CommandDispatch, ATriangleThatCannotOpenItsPanelShowsItClosed)
{
    for (fw::CommandT command : {9030, 9051, 9071, 9451, 9471}) {
        int const window = command < 9400 ? shellwin::kSpectral : shellwin::kLightSource;
        // The command's last two digits give the panel: 30 leads to 40, 51 to 60 and 71 to 80.
        int const panel = command % 100 == 30 ? 40 : command % 100 == 51 ? 60 : 80;
        Fixture f;
        f.windows.visibleWindows.erase(shellwin::kMain);
        f.windows.paneHeight[{window, panel}] = 64;
        f.windows.heights[window] = 100;
        // The triangle already stands at open, as a press leaves it. The 0 expected at the end can
        // therefore only come from the dispatcher setting it back.
        f.windows.values[{window, int(command % 100)}] = 1;
        int32_t open = 1;
        f.Run(command, &open);
        EXPECT_FALSE((f.windows.paneVisible[{window, panel}])) << command;
        EXPECT_EQ(f.windows.heights[window], 100) << command;
        EXPECT_EQ((f.windows.values[{window, int(command % 100)}]), 0) << command;
        // KeepPanels must not be called, since the state of the panels did not change.
        EXPECT_EQ(std::count(f.windows.log.begin(), f.windows.log.end(), Call("KeepPanels", window)), 0) << command;
    }
}

// ---- Command status ------------------------------------------------------------------

// The record as the core builds it: an active session with a page on view
// (admin decides the manager bytes), or an inactive main window (all zero).
SCommandStates States(bool active, bool admin, bool page)
{
    SCommandStates s{};
    std::memset(&s, 0, sizeof s);
    // -1 stands for no orientation. Zero cannot serve for that, because it is the orientation set
    // below for a page on view.
    s.orientation = -1;
    // An inactive main window returns here, before the administrator and page bytes, so those two
    // arguments have no effect on it.
    if (!active)
        return s;
    // These bytes hold for any active session, with or without administrator rights or a page.
    for (int b : {0, 3, 15, 16, 17, 18, 20, 22, 45, 46, 50, 84, 85})
        s.flags[b] = 1;
    if (admin)
        for (int b : {32, 33, 40, 41, 42, 47, 48, 49})
            s.flags[b] = 1;
    if (page) {
        for (int b : {1, 4, 5, 6, 7, 8, 13, 19, 21, 23, 24, 25, 26, 29, 30, 31, 39, 63, 64, 65, 66, 67, 70, 71, 73, 76})
            s.flags[b] = 1;
        // This number does not choose the marked seam item: the test below has the core's seam at
        // 2 and expects the mark on 232.
        s.cylinderSeam = 1;
        s.orientation = 0;
        s.flags[110] = 1; // the hand tool
    }
    return s;
}

TEST(CommandStatus, ByUserAndActivation)
{
    // The inactive case is also an administrator, which proves that the rights count for nothing
    // while the main window is inactive.
    struct Who {
        char const* name;
        bool active, admin;
    } const whos[] = {{"administrator", true, true}, {"operator", true, false}, {"inactive", false, true}};
    std::vector<fw::CommandT> const adminOnly = {5000, 14000, 4000, 29100, 29200, 29500, 211, 212};
    // These stay enabled even when the record is all zero, so their status must not rest on one of
    // its bytes.
    std::vector<fw::CommandT> const always = {9000, 9400, 11293, 113115, 191};
    for (Who const& who : whos) {
        Fixture f;
        SCommandStates s = States(who.active, who.admin, true);
        for (fw::CommandT c : adminOnly) {
            fw::CommandStatus st;
            ASSERT_TRUE(f.dispatch.FindStatus(c, s, st)) << c;
            EXPECT_EQ(st.enabled, who.active && who.admin) << who.name << " " << c;
        }
        fw::CommandStatus log;
        f.dispatch.FindStatus(29600, s, log);
        // The event log needs an active session but no administrator, unlike the managers listed
        // above.
        EXPECT_EQ(log.enabled, who.active) << who.name;
        for (fw::CommandT c : always) {
            fw::CommandStatus st;
            f.dispatch.FindStatus(c, s, st);
            EXPECT_TRUE(st.enabled) << who.name << " " << c;
        }
        // The diamond of the hand tool and the zoom items of bytes 25 and 26.
        fw::CommandStatus hand, zoomIn;
        f.dispatch.FindStatus(241, s, hand);
        EXPECT_EQ(hand.mark, who.active ? fw::kDiamondMark : fw::kNoMark) << who.name;
        // The item takes part in marking even when it has no mark at the moment. usesMark and mark
        // are separate answers.
        EXPECT_TRUE(hand.usesMark);
        f.dispatch.FindStatus(11323, s, zoomIn);
        EXPECT_EQ(zoomIn.enabled, who.active) << who.name;
    }
}

TEST(CommandStatus, WindowStatesAndSeams)
{
    Fixture f;
    SCommandStates s = States(true, true, true);
    // The record is captured by reference, so a byte changed further down is seen by the next call
    // of this helper.
    auto status = [&](fw::CommandT c) {
        fw::CommandStatus st;
        EXPECT_TRUE(f.dispatch.FindStatus(c, s, st)) << c;
        return st;
    };
    // Seams: the page's seam is diamond-marked.
    f.core.seam = 2;
    EXPECT_TRUE(status(231).enabled);
    EXPECT_EQ(status(231).mark, fw::kNoMark);
    EXPECT_EQ(status(232).mark, fw::kDiamondMark);
    // The core still reports seam 2 here. Without a page in the record the items are nevertheless
    // disabled and 232 loses its mark.
    SCommandStates noPage = States(true, true, false);
    for (fw::CommandT c : {231, 232, 233}) {
        fw::CommandStatus st;
        f.dispatch.FindStatus(c, noPage, st);
        EXPECT_FALSE(st.enabled) << c;
        EXPECT_EQ(st.mark, fw::kNoMark) << c;
    }
    // Tool bars from the layout store.
    f.windows.storedToolBars = {0, 4};
    // Command 191 + i belongs to tool bar i, so the store {0, 4} puts check marks on 191 and 195.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(status(191 + i).mark, (i == 0 || i == 4) ? fw::kCheckMark : fw::kNoMark) << i;
    // Panels from pane visibility.
    f.windows.paneVisible[{shellwin::kMain, 100}] = true;
    // The mark follows the visibility of pane 100 in the main window. 113114 goes by another pane
    // and stays unmarked.
    EXPECT_EQ(status(113113).mark, fw::kCheckMark);
    EXPECT_EQ(status(113114).mark, fw::kNoMark);
    // Copy: needs a navigator view that shows.
    EXPECT_FALSE(status(13).enabled);
    f.windows.floatingNavigator = true;
    EXPECT_FALSE(status(13).enabled); // its window is not visible
    f.windows.visibleWindows.insert(shellwin::kNavigator);
    EXPECT_TRUE(status(13).enabled);
    s.flags[100] = 1; // docked, but no docked view
    // The floating view still exists and its window is visible, but with byte 100 set only the
    // docked view counts.
    EXPECT_FALSE(status(13).enabled);
    f.windows.dockedNavigator = true;
    EXPECT_TRUE(status(13).enabled);
    // Close: only with a floating window in front.
    s.flags[2] = 1;
    EXPECT_FALSE(status(11291).enabled);
    // The byte set above is not enough by itself. With 0 in front the item stays disabled, and
    // window 2300 in front enables it.
    f.windows.front = 2300;
    EXPECT_TRUE(status(11291).enabled);
    // A check mark from its checked byte.
    s.flags[87] = 1;
    EXPECT_EQ(status(11312).mark, fw::kCheckMark);
    EXPECT_EQ(status(11311).mark, fw::kNoMark);
    // Numbers the table does not know go to the framework.
    fw::CommandStatus other;
    EXPECT_FALSE(f.dispatch.FindStatus(10, s, other));
}

// ---- Keys ----------------------------------------------------------------------------

fw::KeyEvent KeyOf(int qtKey, Qt::KeyboardModifiers mods = {}, QString const& text = {})
{
    // A real Qt event goes through TranslateKey, so the key tests cover the translation as well as
    // the dispatch.
    QKeyEvent e(QEvent::KeyPress, qtKey, mods, text);
    fw::KeyEvent k;
    fw::TranslateKey(e, &k);
    return k;
}

TEST(ApplicationKeys, Table)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        QString text;
        bool fullScreen;
        bool handled;
        // The argument is the function key's number plus 15 for Shift and 30 for Control: Shift+F3
        // gives 18, Control+F4 gives 34, and both with F15 give 15 + 45 = 60. F16 lies beyond this
        // scheme and is not handled.
        Calls expected;
    } const cases[] = {
        {Qt::Key_F1, {}, {}, false, true, {"GoToSelection(1)"}},
        {Qt::Key_F3, Qt::ShiftModifier, {}, false, true, {"GoToSelection(18)"}},
        {Qt::Key_F4, Qt::ControlModifier, {}, false, true, {"GoToSelection(34)"}},
        {Qt::Key_F15, Qt::ShiftModifier | Qt::ControlModifier, {}, false, true, {"GoToSelection(60)"}},
        {Qt::Key_F16, {}, {}, false, false, {}},
        {Qt::Key_Escape, {}, {}, false, false, {}},
        {Qt::Key_Return, {}, {}, false, true, {"AddDensityToToneCurve()"}},
        {Qt::Key_Enter, {}, {}, false, true, {"AddDensityToToneCurve()"}},
        {Qt::Key_Space, {}, " ", false, true, {"SelectHandTool()"}},
        {Qt::Key_A, {}, "a", false, false, {}},
    };
    for (Case const& c : cases) {
        Fixture f;
        f.windows.fullScreen = c.fullScreen;
        f.core.calls.clear();
        // Escape is not handled in this table because no row is in full screen. The case where it
        // leaves full screen follows after the loop.
        EXPECT_EQ(f.dispatch.HandleKey(KeyOf(c.qtKey, c.mods, c.text)), c.handled) << c.qtKey;
        EXPECT_EQ(f.core.Operations(), c.expected) << c.qtKey;
        // Then the refresh that follows every key.
        f.windows.log.clear();
        f.dispatch.AfterKey();
        // The calls were not cleared since HandleKey, so a count of one also shows that HandleKey
        // made no refresh of its own.
        EXPECT_EQ(f.core.Refreshes(), 1) << c.qtKey;
        EXPECT_EQ(f.windows.log, Calls{"InvalidateMenus()"}) << c.qtKey;
    }

    Fixture f;
    f.windows.fullScreen = true;
    EXPECT_TRUE(f.dispatch.HandleKey(KeyOf(Qt::Key_Escape)));
    EXPECT_FALSE(f.windows.fullScreen);

    // Arrows move slider 61 of the dot-gain window only when it is visible and enabled.
    int const w = shellwin::kDotGain;
    f.windows.values[{w, 61}] = 10;
    f.dispatch.HandleKey(KeyOf(Qt::Key_Left));
    // The dot-gain window is not visible yet, so the arrow has no effect.
    EXPECT_EQ((f.windows.values[{w, 61}]), 10);
    f.windows.visibleWindows.insert(w);
    f.dispatch.HandleKey(KeyOf(Qt::Key_Left));
    EXPECT_EQ((f.windows.values[{w, 61}]), 10); // the slider is hidden
    f.windows.paneVisible[{w, 61}] = true;
    f.dispatch.HandleKey(KeyOf(Qt::Key_Left));
    EXPECT_EQ((f.windows.values[{w, 61}]), 9);
    f.dispatch.HandleKey(KeyOf(Qt::Key_Right));
    f.dispatch.HandleKey(KeyOf(Qt::Key_Right));
    // Each press moves the slider by one: 10 - 1 = 9 after the left arrow, then 9 + 2 = 11 after
    // two right arrows.
    EXPECT_EQ((f.windows.values[{w, 61}]), 11);
    f.windows.paneEnabled[{w, 61}] = false;
    f.dispatch.HandleKey(KeyOf(Qt::Key_Right));
    EXPECT_EQ((f.windows.values[{w, 61}]), 11);
}

// The application's keys reach the top of the chain through an edit field.
class KeyCommander : public fw::Commander {
public:
    // The dispatcher is held by reference and must outlive this object. In the test below the
    // fixture is declared first and so is destroyed last.
    explicit KeyCommander(CCommandDispatch& d) : m_Dispatch(d) {}
    bool HandleKeyPress(fw::KeyEvent const& key) override
    {
        // The answer is kept while AfterKey runs, so the refresh also follows a key that was not
        // handled.
        bool handled = m_Dispatch.HandleKey(key);
        m_Dispatch.AfterKey();
        return handled;
    }

private:
    CCommandDispatch& m_Dispatch;
};

TEST(ApplicationKeys, FunctionKeysPassThroughAnEditField)
{
    Fixture f;
    KeyCommander app(f.dispatch);
    // The field has the commander above it, so a key that the field does not use itself is passed
    // up to it.
    fw::EditText field(fw::MakePaneInfo(116), &app);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F15, Qt::ShiftModifier | Qt::ControlModifier);
    f.core.calls.clear();
    // sendEvent delivers at once, so the results can be checked on the next line, and the event on
    // the stack stays the test's own.
    QApplication::sendEvent(&field, &press);
    EXPECT_EQ(f.core.Operations(), Calls{"GoToSelection(60)"});
    EXPECT_EQ(f.core.Refreshes(), 1);
    // The key was passed on and left no character in the field.
    EXPECT_TRUE(field.GetText().empty());
}

// ---- Menus against dispatch ------------------------------------------------------------

bool Dispatched(fw::CommandT command)
{
    Fixture f;
    // Everything a command may read is present, so that reading does not
    // decide: a popup value of 1, visible panes, texts.
    int32_t value = 1;
    f.core.calls.clear();
    bool handled = f.dispatch.Obey(command, &value);
    fw::CommandStatus st;
    // A command counts as dispatched if one of four things is true: Obey said so, the core was
    // called, a window call was logged, or the table knows its status. The refresh does not count,
    // since unknown numbers cause it too. Range commands return false from Obey, so that result
    // alone would miss them.
    return handled || !f.core.Operations().empty() || !f.windows.log.empty() ||
           f.dispatch.FindStatus(command, SCommandStates{}, st);
}

// The check runs both ways: an item in a menu must do something, and a menu number that does
// something must be found in a menu. A new menu command therefore has to be added in both places.
TEST(ApplicationMenus, EveryItemIsDispatchedAndEveryMenuCommandIsInAMenu)
{
    std::set<fw::CommandT> inMenus;
    for (SMenuEntry const& menu : ApplicationMenus()) {
        EXPECT_NE(menu.menuID, 134) << "installed per session";
        for (SMenuItemEntry const& item : menu.items) {
            // A zero here would mean that an item was entered without a command number.
            EXPECT_NE(item.command, 0) << menu.menuID << " " << item.text;
            inMenus.insert(item.command);
            // Quit is the application object's own.
            if (item.command != 10)
                EXPECT_TRUE(Dispatched(item.command)) << item.command << " " << item.text;
        }
    }
    EXPECT_TRUE(inMenus.count(11293));
    // The menu commands of the table: the framework's numbers, the menu
    // ranges and the managers' windows.
    std::vector<fw::CommandT> candidates;
    for (fw::CommandT n = 1; n < 1000; ++n)
        candidates.push_back(n);
    for (fw::CommandT n = 11000; n < 12000; ++n)
        candidates.push_back(n);
    for (fw::CommandT n = 113000; n < 114000; ++n)
        candidates.push_back(n);
    for (fw::CommandT n : {4000, 5000, 6000, 6400, 6600, 9000, 9400, 12000, 14000, 29100, 29200, 29500, 29600})
        candidates.push_back(n);
    // Numbers in the ranges that nothing answers to are passed over, so gaps in the numbering do
    // no harm.
    for (fw::CommandT n : candidates)
        if (Dispatched(n))
            EXPECT_TRUE(inMenus.count(n)) << n << " is dispatched but in no menu";

    // Installed in a bar, each item carries its number.
    fw::MenuBar bar;
    InstallApplicationMenus(bar);
    int menuID = 0, item = 0;
    ASSERT_TRUE(FindMenuCommand(bar, 11293, &menuID, &item));
    EXPECT_EQ(menuID, 129);
    ASSERT_TRUE(FindMenuCommand(bar, 113211, &menuID, &item));
    // The lookup is checked in reverse: the menu and item found for 113211 must lead back to the
    // same number.
    EXPECT_EQ(bar.FetchMenu(menuID)->GetItemCommand(item), 113211);
    // Menu 128 and item 0 give -8388608, which is -(128 x 65536).
    EXPECT_EQ(fw::MenuBar::CommandOfItem(*bar.FetchMenu(128), 0), -8388608);
}

} // namespace
