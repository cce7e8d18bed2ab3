// The data-set windows' popups as the core's hooks fill them, the selection
// window's update and the paper-colour button. Each works on the window or
// button it is given, so the hooks and their tests share it. Controls are set
// with their broadcasting off: filling a window tells the core nothing.
#pragma once

#include "platform/ui/Types.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;
class CPageBevelButton;
struct SSelectionWindowState;

namespace datasets {

constexpr int kDotGainWindow = 6000;
constexpr int kSpectralWindow = 9000;
constexpr int kLightSourceWindow = 9400;
constexpr int kToneCurveWindow = 6600;
constexpr int kSelectionWindow = 6400;
constexpr int kPaperToolBarWindow = 2400; // tool bar 4 (counted from 0)
constexpr fw::PaneIDT kSetPopup = 10;
constexpr fw::PaneIDT kColorPopup = 41;
constexpr fw::PaneIDT kSelectionPopup = 11;
constexpr fw::PaneIDT kDeleteSetButton = 20;
constexpr fw::PaneIDT kDeleteSelectionButton = 21;
constexpr fw::PaneIDT kSelectionToolToggle = 23;
constexpr fw::PaneIDT kUnitPopup = 80;
constexpr fw::PaneIDT kPaperColorButton = 130;

// A crop set shows "<New...>" after its selections up to this many.
constexpr int kMostSelectionsWithNew = 58;
// The paper-colour menu's limits: names, and characters counted with 4 more
// for each item.
constexpr int kMostPaperColors = 1024;
constexpr int kPaperMenuCharacters = 31744;

// A text for a menu item, popup or title: at most 255 bytes, whole characters.
std::string ItemText(char const* text);

// Popup pane of window: the names as items (shown as they are), the value
// current + 1 (0 for none); nothing is broadcast.
void FillPopup(QWidget* window, fw::PaneIDT popup, std::vector<std::string> const& names, int current);
// Value 0, then index + 1, nothing broadcast.
void SelectItem(QWidget* window, fw::PaneIDT popup, int index);

// Icons of an icon button (normal or, when disabled, the disabled icon;
// pushed) and its enabled state.
void SetIconButton(QWidget* window, fw::PaneIDT id, int normal, int pushed, int disabled, bool enabled);
// A toggle's six graphics (on, on pushed, on disabled, off, off pushed, off
// disabled), its value and enabled state; nothing is broadcast.
void SetToggleButton(QWidget* window, fw::PaneIDT id, int on, int onPushed, int onDisabled, int off, int offPushed,
                     int offDisabled, bool value, bool enabled);

// The unit popup's item for a unit code (items 1 to 5 stand for 0, 1, 3, 2, 4).
int UnitItem(int unitCode);

// The selection window from the core's record (the selections' count and
// current one from its manager's current set).
void UpdateSelectionWindow(QWidget* window, SSelectionWindowState const& state);

// The button's swatch: each component × 65535 + 0.5, truncated.
void ShowPaperColor(CPageBevelButton* button, float red, float green, float blue);
// Names by index until the source answers false.
using NameSource = std::function<bool(int index, char const** name)>;
// The menu's three fixed items kept, the rest replaced by the names within
// the limits; the submenu of item 2 made once.
void FillPaperColorMenu(CPageBevelButton* button, NameSource const& names);
// The submenu of item 2 refilled, its marks cleared.
void FillPaperColorSubsetMenu(CPageBevelButton* button, NameSource const& names);

} // namespace datasets
