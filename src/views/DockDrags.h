// What the dock and the tool bars share about their drags: the flavours, the
// outline that travels with an item, references to the dragged window or bar,
// the one place where their drags start, and drop areas that cover a whole
// window; and how their windows take the window system's close.
//
// Qt's drop event knows only the pointer, while the drop rules of the strip
// and the dock tabs need the dragged item's rectangle (its centre, its
// top-left corner). So every drag started here carries its outline, relative
// to the pointer, as a flavour of its own; the receiver moves it to the drop
// point.
#pragma once

#include "platform/ui/DragAndDrop.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

class QCloseEvent;
class QWidget;

namespace fw {
class FloatingWindow;
}

// The floating navigator window dragged onto its dock.
constexpr fw::FlavorType kFlavorNavigatorToDock = fw::FourCharCode("vand");
// The navigator tab dragged out of the dock.
constexpr fw::FlavorType kFlavorNavigatorFromDock = fw::FourCharCode("vanu");
// A docked tool bar dragged by its grip.
constexpr fw::FlavorType kFlavorDockedBar = fw::FourCharCode("ubar");
// A floating tool bar window dragged by its caption.
constexpr fw::FlavorType kFlavorFloatingBar = fw::FourCharCode("dbar");
// The item's outline relative to the pointer: left, top, width, height
// (32-bit big-endian each).
constexpr fw::FlavorType kFlavorItemOutline = fw::FourCharCode("qvol");

// Adds the outline (in the source's coordinates) with the pointer at hotSpot.
void AddItemOutline(fw::DragItem& item, QRect const& outline, QPoint hotSpot);
// The item's rectangle when the pointer is at dropPoint, in dropPoint's
// coordinates; an empty rectangle at the drop point when the item carries no
// outline (or a broken one).
QRect ItemBoundsAt(fw::DragItem const& item, QPoint dropPoint);

// A 4-byte reference to a live widget of this process, for a drag's payload:
// the widget's serial, never its address, so that a stale or forged payload
// finds nothing. Serials are handed out once per widget.
uint32_t DragReferenceOf(QWidget* widget);
// The widget of a reference taken by DragReferenceOf, null once it is gone.
QWidget* WidgetOfDragReference(uint32_t reference);
// The reference as the flavour's four bytes (big-endian), and back; 0 when
// the bytes are not four.
void AddReferenceFlavor(fw::DragItem& item, fw::FlavorType type, QWidget* widget);
QWidget* WidgetOfReferenceFlavor(fw::DragItem const& item, fw::FlavorType type);

// Every drag of the dock and the tool bars starts here (fw::StartDrag unless
// a test put a recorder in its place; null puts it back).
using DockDragStarter =
    std::function<int(QWidget* source, std::vector<fw::DragItem> const& items, QRect const& outline, QPoint hotSpot)>;
void SetDockDragStarter(DockDragStarter starter);
int StartDockDrag(QWidget* source, std::vector<fw::DragItem> const& items, QRect const& outline, QPoint hotSpot);

// A drop area of a pane that takes drops anywhere over its window (the
// strip and the dock tabs): besides the pane itself, the window passes it
// every drag that no pane under the pointer takes. Several such panes may
// share a window; a drag goes to the first visible one that accepts it.
class CWindowWideDropArea : public fw::DropArea {
public:
    explicit CWindowWideDropArea(QWidget* pane);
    ~CWindowWideDropArea() override;

    // Joins the drops of the pane's present window (the pane's constructor
    // does it when it has a parent; showing the pane does it again, since a
    // pane may be built before it has a window).
    void JoinWindowDrops();

    bool PointInDropArea(QPoint /*local*/) const override { return true; }

private:
    QPointer<QObject> m_Router; // the window's, where the pane joined
};

// The window system's close (of a frame's close box) is the window's own
// close box: the window decides, and stays. The program's own close (at
// quit) goes through.
void CloseAsTheCloseBox(fw::FloatingWindow* window, QCloseEvent* e);
