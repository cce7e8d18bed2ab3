// What the control box's routines share with their tests: the item roles of
// the zoom popups, the limits of the separation colour popup and the menu
// that pops up.
#pragma once

#include "platform/ui/Types.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
namespace fw {
class Menu;
class PopupMenu;
} // namespace fw

namespace controlbox {

// Item data of the zoom popups: the menu item icon number (0 none, 3 still
// being computed, 4 waiting) and the style bits (2 italic).
constexpr int kItemIconRole = 0x0101; // Qt::UserRole + 1
constexpr int kItemStyleRole = 0x0102;
constexpr int16_t kItalicStyle = 2;
constexpr int kComputingIcon = 3;
constexpr int kWaitingIcon = 4;
int ItemIconNumber(fw::PopupMenu const* popup, int item);
int16_t ItemStyle(fw::PopupMenu const* popup, int item);

// The separation colour popup: six fixed items, then library colours while
// no more than 1024 names are added and the texts, each counted with 4
// more, stay within 31744 characters.
constexpr int kFixedColorItems = 6;
constexpr size_t kItemOverhead = 4;
constexpr int kMaxColorNames = 1024;
constexpr size_t kMaxColorMenuText = 31744;
// The items of the popup: the fixed ones, then as many names as the limits allow.
std::vector<std::string> SeparationColorItems(std::vector<std::string> const& fixed,
                                              std::function<bool(char**, int)> const& colorName);
// Pops the popup's items up at a global point; the chosen item (0: none).
// Tests replace it.
std::function<int(fw::PopupMenu* popup, QPoint global)>& MenuChooser();

// The paper-colour button's swatch style: the orientation code plus this.
constexpr int kSwatchStyleBase = 610;
// The menu installed at session start.
constexpr int kToolBarMenuID = 134;
std::unique_ptr<fw::Menu> MakeToolBarMenu();

// Whether a docked bar keeps the place the program gives it (the operator
// never moved it).
bool UsesDefaultPlacement(QWidget* dockedBar);

} // namespace controlbox
