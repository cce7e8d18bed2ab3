// The main window's input area, job popup, page lists and the buttons
// beside them, as the core's hooks change them. Every pane is found by its
// ID under the main window (or the separations window) when a hook runs; a
// missing pane or one of another class throws fw::Error (err_NilPointer),
// which ends the event's handling. No hook calls back into the core.
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>

class CHeldAccessBase;
class CIconPageListTable;
class CJobManager;
class CListPageListTable;
class CMultiConnectionManager;
class CRIPJob;
class CSepsView;
class CThumbnailManager;
class QMenu;
class QWidget;
struct SPageListClick;
namespace fw {
class Listener;
}

class CPageListHooks {
public:
    // Panes of the main window these hooks use.
    enum : int {
        kInputGroup = 311,
        kInputPopup = 312,
        kJobPopup = 314,
        kOutputButton = 3112,
        kSortButton = 319,
        kMultiSelectButton = 335,
        kPageList = 321,
        kThumbnails = 328,
        kPageMenu = 326,
        kSeparationsPageList = 12, // in the separations window
    };
    // Text traits of the input group's title: no RIP mode, held, direct, inactive.
    enum : int { kTitlePlain = 130, kTitleHeld = 131, kTitleDirect = 132, kTitleInactive = 133 };

    struct SWindows {
        std::function<QWidget*()> main;
        std::function<QWidget*()> separations; // null while it was never made
    };
    // Pops a menu up at a global point with no item chosen; the item
    // chosen (1 for the first), 0 for none. Tests replace it.
    using MenuChooser = std::function<int(QMenu& menu, QPoint global)>;

    explicit CPageListHooks(SWindows windows, MenuChooser chooser = {});

    void SelectInput(int index);
    void SelectJob(int index);
    void UpdateInputList(CMultiConnectionManager* inputs, int current);
    void SetInputItemStyle(int index, bool valid);
    void SetInputTitle(char const* text, int ripMode, bool inactive);
    void UpdateInputButtonMenu(bool show, char const* inputFolder, char const* outputFolder, CHeldAccessBase* access);
    void EnableInputButtons(bool a, bool b, bool c, bool d);
    void UpdateJobList(CJobManager* jobs, int selected, int fontNumber, bool alertNew, bool alertOld);
    void MarkJob(int index, bool on);
    void SetJobItemStyle(int index, CRIPJob const* job, bool alertNew, bool alertOld);
    void SetJobIcon(int index, unsigned location, int state);
    void UpdatePageList(CJobManager* jobs, CThumbnailManager* thumbnails);
    void RefreshPageList(bool resync);
    void EnableJobButtons(char const* flags);
    // The page contextual menu of the list that sent the click; the chosen
    // item becomes popup 326's value, which it broadcasts to the listener.
    // Every list is redrawn afterwards, whatever was chosen.
    void PopUpPageMenu(SPageListClick const* click, fw::Listener* application);

    // The job popup's item icon for a job's location and state (menu item
    // icon numbers; 0: none) and its item style (style bits).
    static int JobIconNumber(unsigned location, int state);
    static int16_t JobItemStyle(CRIPJob const* job, bool alertNew, bool alertOld);
    // The colour icon resource of a menu item icon number.
    static int IconResourceOf(int iconNumber) { return 256 + iconNumber; }

    CListPageListTable* SeparationsPageList() const; // null without the window
    CSepsView* SeparationsView() const;

private:
    QWidget* Main() const;
    void ShowItemIcon(class CPopupButton* popup, int item, int iconNumber);

    SWindows m_Windows;
    MenuChooser m_Chooser;
};
