/*
 * Moves the navigator between its floating window and the dock. Dragging the window's caption
 * sends an item that CDockInfo accepts, and dragging the navigator's tab sends one that CDockTabs
 * accepts. The views don't dock or float anything themselves: they send commands to their super
 * commander, and do nothing when they have none. The floating window also saves its bounds in the
 * window layout and chooses its place when shown, unless FloatAt has already given it one.
 */
#include "views/DockViews.h"

#include "database/WindowLayout.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "views/FloatingWindows.h"
#include "views/NavgView.h"

#include <QShowEvent>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// Limits a coordinate to 16 bits instead of letting it wrap: 40000 becomes 32767, not a negative
// number.
int16_t ClampToWord(int v)
{
    return int16_t(std::clamp(v, int(INT16_MIN), int(INT16_MAX)));
}

// The bounds of a window kind, as the operator left them, into the window
// layout.
void SaveWindowBounds(int kind, QRect const& bounds, bool withSize)
{
    SWindowPosition pos;
    // The stored record is read first and then changed, so fields not set here keep their values;
    // without a layout or a record nothing is saved.
    if (gWindowLayout == nullptr || !gWindowLayout->GetWindowPosition(unsigned(kind), &pos))
        return;
    // Flags are added with |=, so a size marked as set earlier stays marked when only the position
    // is saved.
    pos.valid |= kWindowPositionSet;
    pos.left = bounds.left();
    pos.top = bounds.top();
    if (withSize) {
        pos.valid |= kWindowSizeSet;
        pos.width = bounds.width();
        pos.height = bounds.height();
    }
    gWindowLayout->UpdateWindowPosition(kind, &pos);
}

} // namespace

// ---- CFNavWindow --------------------------------------------------------------------

CFNavWindow::CFNavWindow(fw::PaneInfo const& info, fw::Commander* super)
    : fw::FloatingWindow(fw::WithClassID(info, class_ID), super)
{
}

// The close box only sends the toggle command, the same one a double click on the caption sends;
// the window isn't closed here.
void CFNavWindow::AttemptClose()
{
    if (GetSuperCommander() != nullptr)
        ProcessCommand(kCommandToggleNavigator);
}

void CFNavWindow::CaptionDoubleClicked(fw::MouseDown const&)
{
    if (GetSuperCommander() != nullptr)
        ProcessCommand(kCommandToggleNavigator);
}

void CFNavWindow::CaptionDragStarted(fw::MouseDown const& md)
{
    fw::DragItem item;
    // The flavour has no data: its presence alone tells CDockInfo what is being dropped.
    item.AddFlavor(kFlavorNavigatorToDock, nullptr, 0, true, true);
    QRect const outline = rect();
    AddItemOutline(item, outline, md.port);
    activateWindow();
    StartDockDrag(this, {item}, outline, md.port);
}

void CFNavWindow::BoundsChangedByOperator(QRect const& bounds)
{
    SaveWindowBounds(kNavigatorWindowKind, bounds, true);
}

void CFNavWindow::setVisible(bool visible)
{
    // A window floated at a drop shows there at once.
    if (m_Dropped || !HoldUntilMainWindowShows(this, kNavigatorWindowKind, visible))
        fw::FloatingWindow::setVisible(visible);
}

void CFNavWindow::closeEvent(QCloseEvent* e)
{
    CloseAsTheCloseBox(this, e);
}

// Call it before the window is shown: setVisible and showEvent both read the flag, the first to
// skip waiting for the main window, the second to leave the position alone.
void CFNavWindow::FloatAt(QPoint topLeft)
{
    m_Dropped = true;
    move(topLeft);
}

void CFNavWindow::showEvent(QShowEvent* e)
{
    // Before the window is mapped: it appears in its place at once, worked
    // out against the palettes open at this show.
    if (!m_Dropped && !e->spontaneous())
        PlaceBesideMainWindow(this, kNavigatorWindowKind);
    fw::FloatingWindow::showEvent(e);
}

// ---- CDockTabs ----------------------------------------------------------------------

CDockTabs::CDockTabs(fw::PaneInfo const& info, fw::MessageT valueMessage, std::vector<std::string> const& titles,
                     int32_t value, fw::Commander* super, QWidget* parent)
    : fw::TabsControl(fw::WithClassID(info, class_ID), valueMessage, titles, value, parent),
      fw::Commander(super),
      CWindowWideDropArea(this)
{
}

// Counts tabs from 1: index 0 becomes 1, and -1, no tab there, becomes 0.
int CDockTabs::TabAt(QPoint local) const
{
    return tabAt(local) + 1;
}

void CDockTabs::ClickSelf(fw::MouseDown const& md)
{
    int const tab = TabAt(md.local);
    // The usual click handling applies unless the press is on the navigator's tab and its view
    // still exists.
    if (tab == 0 || tab != m_NavigatorTab || m_NavigatorView.isNull()) {
        fw::TabsControl::ClickSelf(md);
        return;
    }
    // Only a press that moves drags; one released in place chooses the tab.
    fw::MouseDown press = md;
    press.event = nullptr; // gone once the press has been handled
    // Shared, because the tracking function runs again for each mouse step and must remember that
    // the drag has begun.
    auto started = std::make_shared<bool>(false);
    TrackMouse([this, press, started, tab](fw::MouseTrack const& t) {
        if (*started)
            return;
        if (!t.buttonUp && fw::DragThresholdPassed(press.global, t.global)) {
            *started = true;
            // The flag is set before this call, so tracking steps that arrive during or after the
            // drag neither start another nor choose the tab.
            StartNavigatorDrag(press);
        } else if (t.buttonUp) {
            SetValue(tab);
        }
    });
}

void CDockTabs::SetNavigatorView(CNavgView* view)
{
    m_NavigatorView = view;
}

CNavgView* CDockTabs::GetNavigatorView() const
{
    return static_cast<CNavgView*>(m_NavigatorView.data());
}

// The navigator's own drag, its outline riding along with the item.
void CDockTabs::StartNavigatorDrag(fw::MouseDown const& md)
{
    CNavgView* navigator = GetNavigatorView();
    CNavgDrag drag(md, navigator, navigator->parentWidget());
    std::vector<fw::DragItem> items = drag.Items();
    // The outline comes in global coordinates and is moved into those of the tabs, to match
    // md.local: with the tabs at global x 300, a left edge at 350 becomes 50.
    QRect const outline = drag.Outline().translated(-mapToGlobal(QPoint(0, 0)));
    if (!items.empty())
        AddItemOutline(items.front(), outline, md.local);
    StartDockDrag(this, items, outline, md.local);
}

bool CDockTabs::ItemIsAcceptable(fw::DragItem const& item) const
{
    return item.HasFlavor(kFlavorNavigatorFromDock);
}

void CDockTabs::ReceiveDragItem(fw::DragItem const& item, QPoint local)
{
    if (!item.HasFlavor(kFlavorNavigatorFromDock) || GetSuperCommander() == nullptr)
        return;
    // The window's corner goes where the dragged outline's corner was, not to the pointer; an item
    // without an outline gives the drop point itself.
    QPoint const corner = mapToGlobal(ItemBoundsAt(item, local).topLeft());
    // Vertical first, then horizontal; the command's receiver must read them in that order.
    int16_t point[2] = {ClampToWord(corner.y()), ClampToWord(corner.x())};
    ProcessCommand(kCommandFloatNavigatorAt, point);
}

void CDockTabs::showEvent(QShowEvent* e)
{
    fw::TabsControl::showEvent(e);
    // Joined again at each show, because the pane may have had no window when it was built or may
    // have changed windows since.
    JoinWindowDrops();
}

// ---- CDockInfo ----------------------------------------------------------------------

CDockInfo::CDockInfo(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : fw::View(fw::WithClassID(info, class_ID), parent), fw::Commander(super), fw::DropArea(this)
{
}

bool CDockInfo::PointInDropArea(QPoint local) const
{
    // The far edges count as inside: at width 100, x 100 is still accepted.
    return local.x() >= 0 && local.y() >= 0 && local.x() <= width() && local.y() <= height();
}

bool CDockInfo::ItemIsAcceptable(fw::DragItem const& item) const
{
    return item.HasFlavor(kFlavorNavigatorToDock);
}

void CDockInfo::ReceiveDragItem(fw::DragItem const& item, QPoint)
{
    // A toggle, not a plain "dock": it relies on the navigator floating when the drop comes.
    if (item.HasFlavor(kFlavorNavigatorToDock) && GetSuperCommander() != nullptr)
        ProcessCommand(kCommandToggleNavigator);
}

// ---- Registration -------------------------------------------------------------------

void RegisterDockClasses()
{
    using P = fw::PaneInfo const&;
    using W = QWidget*;
    // The layout's values are read inside the creators, when a pane is built, not at registration.
    // The window's creator ignores the parent widget it is given.
    fw::RegisterPaneClass(CFNavWindow::class_ID,
                          [](P i, W) -> QWidget* { return new CFNavWindow(i, fw::LayoutSuperCommander()); });
    fw::RegisterPaneClass(CDockTabs::class_ID, [](P i, W p) -> QWidget* {
        // Without a "value" entry the first tab is chosen, as tabs count from 1.
        return new CDockTabs(i, fw::LayoutValueMessage(), fw::LayoutStringList("items"), fw::LayoutInt("value", 1),
                             fw::LayoutSuperCommander(), p);
    });
    fw::RegisterPaneClass(CDockInfo::class_ID,
                          [](P i, W p) -> QWidget* { return new CDockInfo(i, fw::LayoutSuperCommander(), p); });
}
