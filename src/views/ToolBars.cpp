/*
 * Moves each tool bar between a docked copy in the strip and a floating window, and keeps the
 * stored record in step. A press on a bar's grip or a drag of a window's caption starts a drag;
 * the strip receives both kinds and slides, floats or docks the bar by where the dragged outline's
 * centre lands. The fw::Pane calls change only the screen, while Show, Hide and MoveBarBy also
 * save, so the choice between them decides what is remembered. Bar and window reach each other
 * through SetWindow and SetView and reach the record through their index, so all of these must be
 * set before RestoreState.
 */
#include "views/ToolBars.h"

#include "controls/Separators.h"
#include "database/WindowLayout.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Nothing the program does meanwhile is saved.
class CDetachedStore {
public:
    // ReadBarRecord and WriteBarRecord both give up on a null gWindowLayout, so taking the pointer
    // away silences every save in the scope.
    CDetachedStore() : m_Store(gWindowLayout) { gWindowLayout = nullptr; }
    // Runs on each way out of the scope, an early return or an exception included, so the store
    // cannot stay detached.
    ~CDetachedStore() { gWindowLayout = m_Store; }
    CDetachedStore(CDetachedStore const&) = delete;
    CDetachedStore& operator=(CDetachedStore const&) = delete;

private:
    CWindowLayout* m_Store;
};

// The point lies on a screen, edges included.
bool OnSomeScreen(QPoint p)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        QRect const g = screen->geometry();
        // Left plus width is one more than QRect::right(), so a screen at 0 that is 1920 wide
        // accepts x from 0 to 1920.
        if (p.x() >= g.left() && p.x() <= g.left() + g.width() && p.y() >= g.top() && p.y() <= g.top() + g.height())
            return true;
    }
    return false;
}

// The grip of a docked bar: a separator line.
bool IsGrip(QWidget* w)
{
    if (dynamic_cast<CSeparatorDrag*>(w) != nullptr)
        return true;
    auto* frame = qobject_cast<QFrame*>(w);
    return frame != nullptr && (frame->frameShape() == QFrame::VLine || frame->frameShape() == QFrame::HLine);
}

// Also fails for an index that was not set (-1); the test precedes the cast, which would turn -1
// into a huge unsigned number.
bool ReadBarRecord(int32_t index, SToolBarPosition* pos)
{
    return gWindowLayout != nullptr && index >= 0 && gWindowLayout->GetToolBarPosition(unsigned(index), pos);
}

// Without a store or an index the change is dropped silently; callers need not test first.
void WriteBarRecord(int32_t index, SToolBarPosition const& pos)
{
    if (gWindowLayout != nullptr && index >= 0)
        gWindowLayout->UpdateToolBarPosition(index, &pos);
}

} // namespace

// ---- CToolBar, CDragToolBar ---------------------------------------------------------

CToolBar::CToolBar(fw::PaneInfo const& info, QWidget* parent) : fw::View(fw::WithClassID(info, class_ID), parent) {}

CDragToolBar::CDragToolBar(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : CToolBar(fw::WithClassID(info, class_ID), parent), fw::Commander(super)
{
}

void CDragToolBar::SetWindow(CFBarWindow* window)
{
    m_Window = window;
}

CFBarWindow* CDragToolBar::GetWindow() const
{
    // The cast relies on SetWindow being the only place that fills m_Window. The QPointer becomes
    // null when the window is destroyed, so callers must test the result.
    return static_cast<CFBarWindow*>(m_Window.data());
}

CDropToolBar* CDragToolBar::GetDropToolBar() const
{
    return dynamic_cast<CDropToolBar*>(parentWidget());
}

bool CDragToolBar::UsesDefaultPlacement() const
{
    SToolBarPosition pos;
    if (!ReadBarRecord(m_Index, &pos))
        return true;
    return !(pos.valid && !pos.defaultPlace);
}

// The move happens even when there is no record to update. The record is read, changed and written
// back whole, so the floating and hidden marks and the window's position survive.
void CDragToolBar::MoveBarBy(int dh, int dv, bool refresh)
{
    MoveBy(dh, dv, refresh);
    SToolBarPosition pos;
    if (!ReadBarRecord(m_Index, &pos))
        return;
    pos.defaultPlace = false;
    pos.dockPosition = Frame().left();
    WriteBarRecord(m_Index, pos);
}

void CDragToolBar::ClickSelf(fw::MouseDown const& md)
{
    // childAt gives the innermost widget, so the loop climbs to the bar's direct child, which is
    // what IsGrip can judge.
    QWidget* under = childAt(md.local);
    while (under != nullptr && under->parentWidget() != this)
        under = under->parentWidget();
    CDropToolBar* strip = GetDropToolBar();
    bool grip = under != nullptr && IsGrip(under);
    if (under == nullptr) {
        // A bar without a separator line is gripped by its margin before the
        // first control.
        auto const subs = GetSubPanes();
        // With the first control at 6, a press in the bare area at x = 5 grips the bar and one at
        // x = 6 does not. One separator line anywhere in the bar rules the margin out.
        grip = std::none_of(subs.begin(), subs.end(), [&](fw::Pane* p) {
            return IsGrip(p->Widget()) || p->Frame().left() <= md.local.x();
        });
    }
    if (strip == nullptr || !grip) {
        CToolBar::ClickSelf(md);
        return;
    }
    fw::MouseDown press = md;
    // The tracking callback keeps this copy and needs only its points, so the pointer to the event
    // is cleared.
    press.event = nullptr;
    // The callback cannot change its own captures, so the flag is held through a pointer; it
    // limits one press to one drag.
    auto started = std::make_shared<bool>(false);
    TrackMouse([this, strip, press, started](fw::MouseTrack const& t) {
        if (*started || t.buttonUp || !fw::DragThresholdPassed(press.global, t.global))
            return;
        *started = true;
        fw::DragItem item;
        AddReferenceFlavor(item, kFlavorDockedBar, this);
        QRect const outline = Frame();
        // Frame() is in the strip's coordinates, so the press point is brought into the same ones.
        QPoint const hotSpot = mapToParent(press.local);
        AddItemOutline(item, outline, hotSpot);
        strip->setFocus(Qt::OtherFocusReason);
        StartDockDrag(strip, {item}, outline, hotSpot);
    });
}

// ---- CDropToolBar -------------------------------------------------------------------

CDropToolBar::CDropToolBar(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : fw::View(fw::WithClassID(info, class_ID), parent), fw::Commander(super), CWindowWideDropArea(this)
{
}

namespace {

// A move made by the strip counts as the operator's for a docked bar.
void MoveAlongStrip(fw::Pane* pane, int dh)
{
    // A bar that is already in place must not go through MoveBarBy, which would mark it as placed
    // by the operator.
    if (dh == 0)
        return;
    if (auto* bar = dynamic_cast<CDragToolBar*>(pane))
        bar->MoveBarBy(dh, 0, true);
    else
        pane->MoveBy(dh, 0, true);
}

} // namespace

// Both passes look for the next pane by its present frame, since earlier moves and the operator
// can change the order. In a strip 300 wide, a bar 100 wide at 250 ends at 349 and moves left by
// 51 to 199; a bar at 0 to 99 then stays.
void CDropToolBar::ArrangeButtons()
{
    std::vector<fw::Pane*> panes;
    // isHidden tells the pane's own state, so bars count even while the window around them is not
    // yet on screen.
    for (fw::Pane* sub : GetSubPanes())
        if (!sub->Widget()->isHidden())
            panes.push_back(sub);
    size_t const n = panes.size();

    std::vector<bool> placed(n, false);
    int limit = width() - 2;
    for (size_t round = 0; round < n; ++round) {
        size_t pick = n;
        // On equal left edges this pass takes the later pane as the right one, and the second pass
        // takes the earlier one as the left one, so both passes agree on the order.
        for (size_t i = 0; i < n; ++i)
            if (!placed[i] && (pick == n || panes[i]->Frame().left() >= panes[pick]->Frame().left()))
                pick = i;
        placed[pick] = true;
        QRect const f = panes[pick]->Frame();
        int const right = f.left() + f.width() - 1;
        if (right > limit)
            MoveAlongStrip(panes[pick], limit - right);
        // Read again after the move: the next bar may end on this very pixel, which is the shared
        // border.
        limit = panes[pick]->Frame().left();
    }

    placed.assign(n, false);
    // Starting at -1 lets the first bar stand at -1 and pushes back what the first pass moved
    // further left. Two bars 200 wide in a strip 300 wide come here at -100 and 99 and end at -1
    // and 198.
    int previousRight = -1;
    for (size_t round = 0; round < n; ++round) {
        size_t pick = n;
        for (size_t i = 0; i < n; ++i)
            if (!placed[i] && (pick == n || panes[i]->Frame().left() < panes[pick]->Frame().left()))
                pick = i;
        placed[pick] = true;
        QRect const f = panes[pick]->Frame();
        if (f.left() < previousRight)
            MoveAlongStrip(panes[pick], previousRight - f.left());
        QRect const now = panes[pick]->Frame();
        previousRight = now.left() + now.width() - 1;
    }
}

bool CDropToolBar::ItemIsAcceptable(fw::DragItem const& item) const
{
    return item.HasFlavor(kFlavorDockedBar) || item.HasFlavor(kFlavorFloatingBar);
}

void CDropToolBar::ReceiveDragItem(fw::DragItem const& item, QPoint local)
{
    QRect const bounds = ItemBoundsAt(item, local);
    // The outline's centre decides, not the pointer, so the place where the bar was gripped has no
    // influence.
    QPoint const centre(bounds.left() + bounds.width() / 2, bounds.top() + bounds.height() / 2);
    bool const inside = rect().contains(centre);
    if (item.HasFlavor(kFlavorDockedBar)) {
        auto* bar = dynamic_cast<CDragToolBar*>(WidgetOfReferenceFlavor(item, kFlavorDockedBar));
        // A bar from another strip is ignored, since the positions used below are in this strip's
        // coordinates.
        if (bar == nullptr || bar->GetDropToolBar() != this)
            return;
        if (inside) {
            MoveBarAlong(bar, bounds.left());
            ArrangeButtons();
        } else {
            FloatBar(bar, mapToGlobal(bounds.topLeft()));
        }
    } else if (item.HasFlavor(kFlavorFloatingBar) && inside) {
        auto* window = dynamic_cast<CFBarWindow*>(WidgetOfReferenceFlavor(item, kFlavorFloatingBar));
        if (window != nullptr)
            DockBar(window, bounds.left());
    }
}

void CDropToolBar::MoveBarAlong(CDragToolBar* bar, int left)
{
    bar->MoveBarBy(left - bar->Frame().left(), 0, true);
    // A left of -5 is first applied and then corrected by 4 to -1; the second save replaces the
    // first.
    if (bar->Frame().left() < -1)
        bar->MoveBarBy(-1 - bar->Frame().left(), 0, true);
}

void CDropToolBar::FloatBar(CDragToolBar* bar, QPoint globalTopLeft)
{
    CFBarWindow* window = bar->GetWindow();
    if (window == nullptr)
        return;
    // The bounds come before Show, because Show stores the window's position and has to find the
    // drop point there.
    window->SetBoundsByProgram(QRect(globalTopLeft, window->size()));
    window->Show();
    window->raise();
    bar->fw::Pane::Hide();
    ProcessCommand(kCommandRefreshToolBars);
}

void CDropToolBar::DockBar(CFBarWindow* window, int left)
{
    CDragToolBar* bar = window->GetView();
    if (bar == nullptr || bar->GetDropToolBar() != this)
        return;
    // Hide clears the floating mark and MoveBarAlong then stores the new left. Each reads the
    // record afresh, so neither undoes the other's change. The bar is shown before ArrangeButtons,
    // which skips hidden panes.
    window->Hide();
    bar->fw::Pane::Show();
    MoveBarAlong(bar, left);
    ArrangeButtons();
    ProcessCommand(kCommandRefreshToolBars);
}

void CDropToolBar::showEvent(QShowEvent* e)
{
    fw::View::showEvent(e);
    JoinWindowDrops();
}

// ---- CFBarWindow --------------------------------------------------------------------

CFBarWindow::CFBarWindow(fw::PaneInfo const& info, fw::Commander* super)
    : fw::FloatingWindow(fw::WithClassID(info, class_ID), super)
{
}

void CFBarWindow::SetView(CDragToolBar* view)
{
    m_View = view;
}

CDragToolBar* CFBarWindow::GetView() const
{
    return static_cast<CDragToolBar*>(m_View.data());
}

bool CFBarWindow::ReadRecord(SToolBarPosition* pos) const
{
    return ReadBarRecord(m_Index, pos);
}

void CFBarWindow::WriteRecord(SToolBarPosition const& pos) const
{
    WriteBarRecord(m_Index, pos);
}

void CFBarWindow::RestoreState()
{
    CDragToolBar* bar = GetView();
    SToolBarPosition pos;
    // Without a record the bar starts docked and nothing is written.
    if (!ReadRecord(&pos)) {
        fw::Pane::Hide();
        if (bar != nullptr)
            bar->fw::Pane::Show();
        return;
    }
    if (pos.valid) {
        // Show would otherwise store the window's present place. When the recorded point is off
        // every screen the window is not moved there, yet the record keeps the point for a later
        // start with that screen.
        CDetachedStore detached;
        QPoint const floatingAt(pos.left, pos.top);
        if (OnSomeScreen(floatingAt))
            SetBoundsByProgram(QRect(floatingAt, size()));
        // The docked left is applied to a floating or hidden bar as well, because a caption
        // double-click docks the bar at its present left.
        if (bar != nullptr)
            bar->MoveBy(pos.dockPosition - bar->Frame().left(), 0, false);
        // Hidden is tested before floating, as a window closed by its close box carries both
        // marks.
        if (pos.hidden) {
            fw::Pane::Hide();
            if (bar != nullptr)
                bar->fw::Pane::Hide();
        } else if (pos.floating) {
            Show();
            raise();
            if (bar != nullptr)
                bar->fw::Pane::Hide();
        } else {
            fw::Pane::Hide();
            if (bar != nullptr)
                bar->fw::Pane::Show();
        }
        return;
    }
    // A record that is not yet valid is filled from the places the layout gave the window and the
    // bar.
    SToolBarPosition first;
    first.defaultPlace = true;
    first.left = this->pos().x();
    first.top = this->pos().y();
    first.dockPosition = bar != nullptr ? bar->Frame().left() : 0;
    first.floating = false;
    first.hidden = false;
    WriteRecord(first);
    fw::Pane::Hide();
    if (bar != nullptr)
        bar->fw::Pane::Show();
}

void CFBarWindow::ToggleVisibility()
{
    CDragToolBar* bar = GetView();
    bool hidden = false;
    bool floating = false;
    SToolBarPosition pos;
    if (ReadRecord(&pos)) {
        // Only the hidden mark flips; the floating mark stays and decides below which of the two
        // copies comes back.
        pos.hidden = !pos.hidden;
        WriteRecord(pos);
        hidden = pos.hidden;
        floating = pos.floating;
    } else {
        // Without a record the bar's present state decides, so that the
        // command still shows and hides it.
        hidden = isVisible() || (bar != nullptr && !bar->isHidden());
    }
    if (hidden) {
        fw::Pane::Hide();
        if (bar != nullptr)
            bar->fw::Pane::Hide();
    } else if (floating) {
        fw::Pane::Show();
        raise();
    } else if (bar != nullptr) {
        bar->fw::Pane::Show();
        // Other bars may have moved into this place while it was hidden, since ArrangeButtons
        // passes over hidden panes.
        if (CDropToolBar* strip = bar->GetDropToolBar())
            strip->ArrangeButtons();
    }
}

// Showing marks the bar floating where the window now is (a bar floated by a
// drop is kept at the drop point).
void CFBarWindow::Show()
{
    fw::Pane::Show();
    SToolBarPosition pos;
    if (!ReadRecord(&pos))
        return;
    pos.floating = true;
    pos.left = this->pos().x();
    pos.top = this->pos().y();
    WriteRecord(pos);
}

void CFBarWindow::Hide()
{
    fw::Pane::Hide();
    SToolBarPosition pos;
    if (!ReadRecord(&pos))
        return;
    pos.floating = false;
    WriteRecord(pos);
}

void CFBarWindow::AttemptClose()
{
    fw::Pane::Hide();
    SToolBarPosition pos;
    if (!ReadRecord(&pos))
        return;
    pos.hidden = true;
    WriteRecord(pos);
}

void CFBarWindow::CaptionDoubleClicked(fw::MouseDown const&)
{
    CDragToolBar* bar = GetView();
    if (bar == nullptr)
        return;
    if (CDropToolBar* strip = bar->GetDropToolBar())
        strip->DockBar(this, bar->Frame().left());
}

void CFBarWindow::CaptionDragStarted(fw::MouseDown const& md)
{
    fw::DragItem item;
    AddReferenceFlavor(item, kFlavorFloatingBar, this);
    QRect const outline = rect();
    AddItemOutline(item, outline, md.port);
    activateWindow();
    StartDockDrag(this, {item}, outline, md.port);
}

void CFBarWindow::BoundsChangedByOperator(QRect const& bounds)
{
    SToolBarPosition pos;
    if (!ReadRecord(&pos))
        return;
    // The size is not stored; RestoreState and FloatBar take it from the window itself.
    pos.left = bounds.left();
    pos.top = bounds.top();
    WriteRecord(pos);
}

void CFBarWindow::closeEvent(QCloseEvent* e)
{
    CloseAsTheCloseBox(this, e);
}

// ---- Registration -------------------------------------------------------------------

void RegisterToolBarClasses()
{
    using P = fw::PaneInfo const&;
    using W = QWidget*;
    fw::RegisterPaneClass(CToolBar::class_ID, [](P i, W p) -> QWidget* { return new CToolBar(i, p); });
    fw::RegisterPaneClass(CDragToolBar::class_ID,
                          [](P i, W p) -> QWidget* { return new CDragToolBar(i, fw::LayoutSuperCommander(), p); });
    fw::RegisterPaneClass(CDropToolBar::class_ID,
                          [](P i, W p) -> QWidget* { return new CDropToolBar(i, fw::LayoutSuperCommander(), p); });
    // The parent is left unused, because the floating window is created without one.
    fw::RegisterPaneClass(CFBarWindow::class_ID,
                          [](P i, W) -> QWidget* { return new CFBarWindow(i, fw::LayoutSuperCommander()); });
}
