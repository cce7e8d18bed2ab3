// The operator's press on a window of the program that is not the active
// one (a palette had the keyboard, or nothing had since a window that had it
// closed: without a window manager nobody hands it on) belongs to that
// window, whole. Before the press reaches its control the window asks the
// window system for the keyboard, which comes a moment later, and the hooks
// are told at once (with the press's window), so that what the program
// keeps only while a window is active (controls enabled with it) already
// stands when the press arrives: a control greyed in the inactive window
// would otherwise swallow the click that activates it. Menus and other
// pop-ups are left to themselves.
#pragma once

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace fw {

// A chooser of the toolkit's own (a file or folder dialog) has closed: the
// window that asked for it gets the keyboard back (else the home window),
// as the framework's dialogs hand it back; without a window manager nobody
// else would, and nothing would be active.
void HandKeyboardBack(QWidget* asker);

// Watches the application's presses from now on (the first window does it).
void InstallPressActivation();
// A hook lives as long as its owner.
void AddPressActivationHook(QObject* owner, std::function<void(QWidget* window)> hook);
// The window a press asked the keyboard for, until the window system
// answers (null then).
QWidget* WindowAskedByPress();

// Whether the program's window counts as the one the operator works in, by
// the window the toolkit holds active: the window itself or a floating
// palette of the program (palettes act on the window under them) is; no
// window, a dialog or another window is not. Nothing is said while a menu
// holds the keyboard, open or closed with its focus told late (a menu opens
// from the window and hands the keyboard back): no change either way.
std::optional<bool> WindowWorkedIn(QWidget const* window);

} // namespace fw
