// Command dispatch: the one table from command and message numbers to what
// they do, the command status the menus ask for, and the application's keys.
//
// The dispatcher knows the core only through CShellCoreCalls and the windows
// only through CShellWindowCalls (windows by resource ID, panes by pane ID),
// so that the whole table runs against recording fakes in the tests and
// against the real windows in the program. Views, lists and dialogs add their
// numbers to the table in CommandDispatch.cpp, nowhere else.
#pragma once

#include "core/CommandStates.h"
#include "platform/ui/Commander.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Types.h"
#include "shell/ShellCoreCalls.h"

#include <QPoint>

#include <string>

struct SPageListClick;

// The windows commands address, by resource ID. Tool bar window i (0 to 5)
// is 2000 + 100 x i.
namespace shellwin {
constexpr int kMain = 1000;
constexpr int kToolBar0 = 2000;
constexpr int ToolBar(int index) { return kToolBar0 + 100 * index; }
constexpr int kDotGain = 6000;
constexpr int kDuplex = 6300;
constexpr int kSelection = 6400;
constexpr int kToneCurve = 6600;
constexpr int kSpectral = 9000;
constexpr int kLightSource = 9400;
constexpr int kTools = 18000;
constexpr int kNavigator = 32508;
constexpr int kMagnifier = 32517;
constexpr int kSeparations = 32523;
} // namespace shellwin

// What command work needs of the windows and of the platform. A missing
// window or pane throws fw::Error (the command ends there, nothing is shown).
class CShellWindowCalls {
public:
    virtual ~CShellWindowCalls() = default;

    // The modifier keys of the event being handled.
    virtual bool ControlKeyDown() = 0;
    virtual bool ShiftKeyDown() = 0;

    virtual bool WindowVisible(int window) = 0; // false for a window that was never made
    virtual int FrontWindow() = 0;              // 0 when none of the known windows is in front
    // Grows or shrinks the window by dh at the bottom, its panes following
    // their bottom bindings; its place kept.
    virtual void ResizeWindowBy(int window, int dh) = 0;
    // The panels the operator left shown in a palette, remembered for the
    // next start.
    virtual void KeepPanels(int window) = 0;
    virtual int WindowHeight(int window) = 0;
    virtual void MoveWindowTo(int window, QPoint topLeft) = 0;
    virtual void ToggleToolBarVisibility(int index) = 0;
    virtual void CloseToolBarWindow(int window) = 0;

    virtual bool PaneVisible(int window, int pane) = 0;
    virtual bool PaneEnabled(int window, int pane) = 0;
    virtual void ShowPane(int window, int pane, bool show) = 0;
    virtual int PaneHeight(int window, int pane) = 0;
    // Whether the pane moves with the window's bottom edge.
    virtual void SetBottomBound(int window, int pane, bool bound) = 0;
    virtual void RefreshPane(int window, int pane) = 0;

    virtual int32_t ControlValue(int window, int pane) = 0;
    virtual int32_t ControlMaxValue(int window, int pane) = 0;
    virtual void SetControlValue(int window, int pane, int32_t value) = 0; // broadcasts
    virtual std::string MenuItemText(int window, int pane, int item) = 0;

    virtual std::string FieldText(int window, int pane) = 0;
    virtual void SetFieldText(int window, int pane, std::string const& text) = 0;
    // The window of the field with that pane ID that sent the message (the
    // target's window), the main window when it cannot be told.
    virtual int FieldSender(int pane) = 0;

    virtual void SetSwatchColor(int window, int pane, fw::RGBColor color) = 0;
    // The paper colour button (a CPageBevelButton).
    virtual bool SubmenuItemState(int window, int pane, int item) = 0;
    virtual fw::RGBColor ButtonColor(int window, int pane) = 0;
    virtual void SetSubmenuMarks(int window, int pane, int value) = 0;
    virtual bool PickColor(std::string const& prompt, fw::RGBColor initial, fw::RGBColor* chosen) = 0;

    // The navigator's picture to the clipboard (docked view when docked).
    virtual bool NavigatorViewExists(bool docked) = 0;
    virtual void CopyNavigator(bool docked) = 0;
    virtual void PageSetup() = 0;
    virtual void Print(int command) = 0; // 9, 17 or 11295

    virtual void ShowAboutBox() = 0;
    virtual void ShowDeferredWarnings() = 0;
    virtual void InvalidateMenus() = 0;
    virtual void StepBusyCursor() = 0;
    virtual bool BusyCursorOn() = 0;
    virtual void ToggleFullScreen() = 0;
    virtual bool InFullScreen() = 0;
    virtual bool RoamViewSize(int* width, int* height) = 0;
    virtual void ArrangeDropToolBar() = 0;
    // The click record of the list that asked (SPageListClick; null: none).
    virtual void ShowSeparationRowMenu(SPageListClick const* click) = 0;
    virtual void ShowPageRowMenu(SPageListClick const* click) = 0;
    // The selection window's own handling of its field and unit messages.
    virtual void SelectionWindowMessage(fw::CommandT command, void* param) = 0;
    // The kind (1 or 2) the colour manager dialog was opened with for a row.
    virtual int ColorManagerRowKind() = 0;
    // The window layout store: whether tool bar index is stored and shown.
    virtual bool ToolBarShownInStore(int index) = 0;
    virtual int SystemVersion() = 0;
};

// The row the page and separation menus act on (the application's fields).
struct SContextRow {
    int32_t& job;
    int32_t& page;
    int32_t& separation;
};

class CCommandDispatch {
public:
    CCommandDispatch(CShellCoreCalls& core, CShellWindowCalls& windows, SContextRow row)
        : m_Core(core), m_Windows(windows), m_Row(row)
    {
    }

    // Obeys a command: true when the table handled it and the framework needs
    // not see it; false for the framework's own handling (numbers not in the
    // table, and the range commands after their action). The control-box
    // refresh follows every command but 32527, also those passed on.
    bool Obey(fw::CommandT command, void* param);

    // The status of a command from the command-state record; false for
    // commands the table does not know (the framework answers those).
    bool FindStatus(fw::CommandT command, SCommandStates const& states, fw::CommandStatus& status);

    // The application's keys; false for keys the framework handles (the
    // caller hands those on, then calls AfterKey).
    bool HandleKey(fw::KeyEvent const& key);
    // What follows every key: the menus marked for refresh, 32514 obeyed.
    void AfterKey();

    // Panel disclosure of the dot-gain, selection, tone-curve, spectral and
    // light-source windows (commands 6030 ... 9471): the panel is shown when
    // the triangle's value (param) is 1 and hidden when it is 0, the window
    // growing or shrinking by the panel's height; without a value it
    // toggles. False for other commands.
    bool DisclosePanel(fw::CommandT command, void* param);

private:
    bool ObeyTable(fw::CommandT command, void* param, bool* passOn);
    bool ObeyRange(fw::CommandT command);
    void EditField(fw::CommandT command);
    void PaperColor();
    void SwatchColor(fw::CommandT command, void* param);
    void OutputJob();
    void SeparationColorMenu(int item);
    void CloseFrontWindow();

    CShellCoreCalls& m_Core;
    CShellWindowCalls& m_Windows;
    SContextRow m_Row;
};

// The system's number format for the grid size field: one decimal.
std::string FormatDecimal1(double value);
// A field's text as a decimal number; false when it is not one.
bool ParseDecimal(std::string const& text, double* value);
