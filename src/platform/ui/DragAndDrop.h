// Drag and drop between the program's own panes.
//
// A drag carries items, each with flavours: a four-character type and the
// bytes of that flavour. The flavours travel as private MIME types
// "application/x-quarryview-<type>" (the bytes of every item, counted), a
// picture ('PICT', PNG bytes) as "image/png" so that other programs can
// take it. Row numbers and window references mean something only inside the
// running program, so every drag also carries a token drawn at random once
// per process, and a drop area refuses anything without it: a drag from
// another program, or from another instance of this one, is never received.
//
// A drop area is a widget that says where in it a drop may land and which
// items it takes; it hears the drag enter, move inside and leave, in that
// order, and receives each item of an accepted drop.
#pragma once

#include "platform/ui/Types.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

class QEvent;
class QMimeData;
class QWidget;

namespace fw {

using FlavorType = uint32_t;

constexpr FlavorType kFlavorPicture = FourCharCode("PICT");

struct DragFlavor {
    FlavorType type = 0;
    std::vector<uint8_t> data;
    bool senderOnly = false; // meaningful only to the pane that started the drag
    bool notSaved = false;   // never written to a clipping or the clipboard
};

class DragItem {
public:
    void AddFlavor(FlavorType type, void const* data, int size, bool senderOnly = false, bool notSaved = false);
    bool HasFlavor(FlavorType type) const { return Find(type) != nullptr; }
    // The flavour's bytes, null when the item has none of that type.
    std::vector<uint8_t> const* FlavorData(FlavorType type) const;
    std::vector<DragFlavor> const& Flavors() const { return m_Flavors; }

private:
    DragFlavor const* Find(FlavorType type) const;
    std::vector<DragFlavor> m_Flavors;
};

// The MIME type of a flavour.
std::string MimeTypeOfFlavor(FlavorType type);
// The items with this process's token (the caller owns the result).
QMimeData* MakeDragMimeData(std::vector<DragItem> const& items);
// The items a MIME payload holds; fromThisProcess tells whether it carries
// this process's token. Flavours of types not given in wanted are skipped
// (all of them when wanted is empty).
std::vector<DragItem> ReadDragMimeData(QMimeData const* mime, bool* fromThisProcess,
                                       std::vector<FlavorType> const& wanted = {});

// True once the pointer has moved far enough from the press for a drag.
bool DragThresholdPassed(QPoint pressGlobal, QPoint nowGlobal);

// Runs a drag of the items from the source widget (modal until the drop),
// showing the outline (in the source's coordinates) under the pointer held
// at hotSpot. Returns the action the drop took (Qt::IgnoreAction when none).
int StartDrag(QWidget* source, std::vector<DragItem> const& items, QRect const& outline, QPoint hotSpot);

class DropArea {
public:
    // The widget accepts drops from now on; the area hears its drag events.
    explicit DropArea(QWidget* widget);
    virtual ~DropArea();
    DropArea(DropArea const&) = delete;
    DropArea& operator=(DropArea const&) = delete;

    QWidget* DropWidget() const { return m_Widget; }

    virtual bool PointInDropArea(QPoint local) const;
    virtual bool ItemIsAcceptable(DragItem const& item) const = 0;
    virtual void EnterDropArea(bool /*acceptable*/) {}
    virtual void InsideDropArea(QPoint /*local*/) {}
    virtual void LeaveDropArea() {}
    virtual void ReceiveDragItem(DragItem const& item, QPoint local) = 0;

    // Handles a drag event sent to the widget; true when it was one.
    bool HandleDragEvent(QEvent* e);

private:
    bool Acceptable(QMimeData const* mime) const;

    QWidget* m_Widget;
    class Hook;
    QPointer<QObject> m_Hook; // a child of the widget: may go first
    bool m_Inside = false;
    bool m_Acceptable = false;
};

} // namespace fw
