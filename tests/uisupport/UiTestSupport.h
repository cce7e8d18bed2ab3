// Helpers of the user interface's tests: a listener and a commander that
// record what reaches them, mouse and key input through QTest, showing and
// activating windows, and pictures of widgets.
#pragma once

#include "platform/ui/Broadcaster.h"
#include "platform/ui/Commander.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QWidget;

namespace ui_test {

// The Fusion style and DejaVu Sans 9: the same sizes and pixels on every
// machine and platform plugin.
void UseStandardLook();
// No target, no top commander, the real platform services and beep.
void ResetFramework();

// Records every message it hears, with the 32-bit value its parameter points
// at (controls send a pointer to their value), or nothing for a null one.
class RecordingListener : public fw::Listener {
public:
    struct SHeard {
        fw::MessageT message;
        std::optional<int32_t> value;
        friend bool operator==(SHeard const&, SHeard const&) = default;
    };
    void ListenToMessage(fw::MessageT message, void* param) override;
    std::vector<SHeard> const& Heard() const { return m_Heard; }
    void Clear() { m_Heard.clear(); }

private:
    std::vector<SHeard> m_Heard;
};

// A commander that obeys the commands it is told to (and records them),
// answers their status as told, and hands everything else on. The name tells
// commanders apart in a shared log.
class RecordingCommander : public fw::Commander {
public:
    explicit RecordingCommander(std::string name, fw::Commander* super = nullptr, std::vector<std::string>* log = nullptr);

    void Obey(fw::CommandT command, bool enabled = true);
    void HandleKey(uint32_t charCode);

    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;

    std::vector<fw::CommandT> const& Obeyed() const { return m_Obeyed; }
    std::vector<uint32_t> const& Keys() const { return m_Keys; }
    int BeTargetCount() const { return m_Be; }
    int DontBeTargetCount() const { return m_DontBe; }

protected:
    void BeTarget() override;
    void DontBeTarget() override;

private:
    std::string m_Name;
    std::vector<std::string>* m_Log;
    std::map<fw::CommandT, bool> m_Commands;
    std::vector<uint32_t> m_KeysHandled;
    std::vector<fw::CommandT> m_Obeyed;
    std::vector<uint32_t> m_Keys;
    int m_Be = 0;
    int m_DontBe = 0;
};

// Shows a top-level widget and makes its window the active one; false when
// the platform did not activate it.
bool ShowAndActivate(QWidget* window);

// Mouse input as the user gives it (QTest): a click, a double click, and the
// three parts of a drag. Points are local to the widget.
void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers = {});
void DoubleClick(QWidget* w, QPoint at);
void Press(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers = {});
void MoveHeld(QWidget* w, QPoint to);
void Release(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers = {});
// The pointer moves over the widget with no button down (enter and move
// events follow as on screen); HoverAway moves it off every window.
void Hover(QWidget* w, QPoint at);
void HoverAway();

// Keys typed at the widget that has the focus in w's window.
void TypeKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
void TypeText(QWidget* w, QString const& text);

// Runs the action on the first modal dialog that shows (a test's stand-in
// for the user of a dialog that runs its own event loop). Any modal dialog
// still up after the time limit is rejected, so a dialog the action did not
// close fails the test instead of hanging it.
void WhenModalShows(std::function<void(QWidget* dialog)> action, int limitMilliseconds = 5000);

// Chooses a row of a combo box's open list, or an item of an open menu
// (hovered, then clicked, as the user does), and lets the events that follow
// run.
void ChooseComboItem(QComboBox* combo, int row);
void ChooseMenuAction(QMenu* menu, QAction* action);

// The widget as drawn.
QImage Grab(QWidget* w);
bool GrabPng(QWidget* w, std::string const& path);
// True when every pixel has the same colour (or there are none).
bool IsBlank(QImage const& image);

} // namespace ui_test
