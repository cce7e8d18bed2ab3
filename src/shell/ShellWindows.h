// Command work on the program's real windows: windows by resource ID (the
// main window and those registered by the code that makes them), panes by
// pane ID. A window that was never made is not visible; a missing pane
// throws fw::Error (err_NilPointer).
#pragma once

#include "shell/CommandDispatch.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class CShellWindowsOfApp : public CShellWindowCalls {
public:
    // What the application object answers (unset: nothing, false, null).
    struct SApp {
        std::function<QWidget*()> mainWindow;
        std::function<void()> showAboutBox, invalidateMenus, toggleFullScreen;
        std::function<bool()> busyCursorOn, inFullScreen;
    };
    // Without an application (tests) the main window is registered like any other.
    explicit CShellWindowsOfApp(SApp app = {}) : m_App(std::move(app)) {}

    // Makes a window known by its resource ID (tool bar windows 2000 + 100 x
    // index, the floating windows by their layout numbers); null forgets it.
    void RegisterWindow(int id, QWidget* window);
    QWidget* WindowOf(int id) const;

    // Window work whose windows later code makes; unset: nothing happens.
    std::function<void(int index)> toggleToolBar;
    std::function<void(int window)> closeToolBar;
    std::function<bool(bool docked)> navigatorViewExists;
    std::function<void(bool docked)> copyNavigator;
    std::function<void(int command)> print;
    std::function<void()> pageSetup; // unset: the print system's own dialog
    std::function<void()> arrangeDropToolBar;
    std::function<void(SPageListClick const*)> separationRowMenu, pageRowMenu;
    std::function<void(fw::CommandT, void*)> selectionWindowMessage;
    std::function<int()> colorManagerRowKind;

    bool ControlKeyDown() override;
    bool ShiftKeyDown() override;
    bool WindowVisible(int window) override;
    int FrontWindow() override;
    void ResizeWindowBy(int window, int dh) override;
    void KeepPanels(int window) override;
    int WindowHeight(int window) override;
    void MoveWindowTo(int window, QPoint topLeft) override;
    void ToggleToolBarVisibility(int index) override;
    void CloseToolBarWindow(int window) override;
    bool PaneVisible(int window, int pane) override;
    bool PaneEnabled(int window, int pane) override;
    void ShowPane(int window, int pane, bool show) override;
    int PaneHeight(int window, int pane) override;
    void SetBottomBound(int window, int pane, bool bound) override;
    void RefreshPane(int window, int pane) override;
    int32_t ControlValue(int window, int pane) override;
    int32_t ControlMaxValue(int window, int pane) override;
    void SetControlValue(int window, int pane, int32_t value) override;
    std::string MenuItemText(int window, int pane, int item) override;
    std::string FieldText(int window, int pane) override;
    void SetFieldText(int window, int pane, std::string const& text) override;
    int FieldSender(int pane) override;
    void SetSwatchColor(int window, int pane, fw::RGBColor color) override;
    bool SubmenuItemState(int window, int pane, int item) override;
    fw::RGBColor ButtonColor(int window, int pane) override;
    void SetSubmenuMarks(int window, int pane, int value) override;
    bool PickColor(std::string const& prompt, fw::RGBColor initial, fw::RGBColor* chosen) override;
    bool NavigatorViewExists(bool docked) override;
    void CopyNavigator(bool docked) override;
    void PageSetup() override;
    void Print(int command) override;
    void ShowAboutBox() override;
    void ShowDeferredWarnings() override;
    void InvalidateMenus() override;
    void StepBusyCursor() override;
    bool BusyCursorOn() override;
    void ToggleFullScreen() override;
    bool InFullScreen() override;
    bool RoamViewSize(int* width, int* height) override;
    void ArrangeDropToolBar() override;
    void ShowSeparationRowMenu(SPageListClick const* click) override;
    void ShowPageRowMenu(SPageListClick const* click) override;
    void SelectionWindowMessage(fw::CommandT command, void* param) override;
    int ColorManagerRowKind() override;
    bool ToolBarShownInStore(int index) override;
    int SystemVersion() override;

private:
    QWidget* Window(int id) const; // throws when never made
    template <class T> T* PaneOf(int window, int pane) const;

    SApp m_App;
    std::map<int, QPointer<QWidget>> m_Windows;
};
