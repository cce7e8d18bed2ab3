/*
 * Carries the dock's drags from start to drop. A sender packs the outline and widget references
 * into flavours as big-endian words, and the receiver checks their length before unpacking them.
 * References are serial numbers looked up in a table of guarded pointers. For drops anywhere in a
 * window, one router per window keeps the list of joined panes and passes an item to the first
 * visible one that accepts it.
 */
#include "views/DockDrags.h"

#include "platform/ui/FloatingWindow.h"

#include <QCloseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// Highest byte first whatever the machine's order; a negative number travels as its two's
// complement, so -30 becomes FF FF FF E2.
void PutU32(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

uint32_t GetU32(uint8_t const* in)
{
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

// Serials of the widgets that were dragged; a widget keeps its serial.
struct SReferences {
    // A QPointer turns null when its widget is destroyed, so an old serial can't lead to a dead
    // widget.
    std::map<uint32_t, QPointer<QWidget>> widgets;
    // Starts at 1, which leaves 0 to mean no widget.
    uint32_t next = 1;
};

SReferences& References()
{
    static SReferences refs;
    return refs;
}

DockDragStarter& Starter()
{
    static DockDragStarter starter;
    return starter;
}

char const* const kSerialProperty = "qvDragReference";

} // namespace

void AddItemOutline(fw::DragItem& item, QRect const& outline, QPoint hotSpot)
{
    uint8_t bytes[16];
    // Relative to the pointer: an outline at left 100 grabbed at x 130 stores -30.
    PutU32(bytes, uint32_t(outline.left() - hotSpot.x()));
    PutU32(bytes + 4, uint32_t(outline.top() - hotSpot.y()));
    PutU32(bytes + 8, uint32_t(outline.width()));
    PutU32(bytes + 12, uint32_t(outline.height()));
    item.AddFlavor(kFlavorItemOutline, bytes, int(sizeof bytes), true, true);
}

QRect ItemBoundsAt(fw::DragItem const& item, QPoint dropPoint)
{
    auto const* d = item.FlavorData(kFlavorItemOutline);
    if (d == nullptr || d->size() != 16)
        return QRect(dropPoint, QSize(0, 0));
    // The cast through int32_t brings the sign back for outlines that start left of or above the
    // pointer.
    int dx = int32_t(GetU32(d->data()));
    int dy = int32_t(GetU32(d->data() + 4));
    int w = int32_t(GetU32(d->data() + 8));
    int h = int32_t(GetU32(d->data() + 12));
    // A size no window could have is a broken outline.
    if (w < 0 || h < 0 || w > 1 << 20 || h > 1 << 20 || std::abs(dx) > 1 << 20 || std::abs(dy) > 1 << 20)
        return QRect(dropPoint, QSize(0, 0));
    // With the stored -30, a drop at x 500 puts the left edge at 470.
    return QRect(dropPoint.x() + dx, dropPoint.y() + dy, w, h);
}

uint32_t DragReferenceOf(QWidget* widget)
{
    if (widget == nullptr)
        return 0;
    // The serial is kept on the widget itself, so a second drag returns the same number without
    // touching the table.
    QVariant known = widget->property(kSerialProperty);
    if (known.isValid())
        return known.toUInt();
    SReferences& refs = References();
    // Forget the widgets that are gone, so the table stays as small as the
    // set of live dragged widgets.
    for (auto it = refs.widgets.begin(); it != refs.widgets.end();)
        it = it->second.isNull() ? refs.widgets.erase(it) : std::next(it);
    uint32_t serial = refs.next++;
    refs.widgets[serial] = widget;
    widget->setProperty(kSerialProperty, serial);
    return serial;
}

QWidget* WidgetOfDragReference(uint32_t reference)
{
    auto const& widgets = References().widgets;
    // Looked up with find, since operator[] would add an entry for each unknown reference.
    auto it = widgets.find(reference);
    return it != widgets.end() ? it->second.data() : nullptr;
}

void AddReferenceFlavor(fw::DragItem& item, fw::FlavorType type, QWidget* widget)
{
    uint8_t bytes[4];
    // A null widget is written as 0, which WidgetOfReferenceFlavor turns back into null.
    PutU32(bytes, DragReferenceOf(widget));
    item.AddFlavor(type, bytes, int(sizeof bytes), true, true);
}

QWidget* WidgetOfReferenceFlavor(fw::DragItem const& item, fw::FlavorType type)
{
    auto const* d = item.FlavorData(type);
    if (d == nullptr || d->size() != 4)
        return nullptr;
    return WidgetOfDragReference(GetU32(d->data()));
}

void SetDockDragStarter(DockDragStarter starter)
{
    Starter() = std::move(starter);
}

int StartDockDrag(QWidget* source, std::vector<fw::DragItem> const& items, QRect const& outline, QPoint hotSpot)
{
    // An empty function tests false, so setting a null starter restores the normal drag.
    if (Starter())
        return Starter()(source, items, outline, hotSpot);
    return fw::StartDrag(source, items, outline, hotSpot);
}

void CloseAsTheCloseBox(fw::FloatingWindow* window, QCloseEvent* e)
{
    // Spontaneous events come from the window system; a close() called by the program isn't one
    // and is accepted at once.
    if (!e->spontaneous()) {
        e->accept();
        return;
    }
    // Ignoring the event keeps Qt from closing the window; what happens next is left to
    // AttemptClose.
    e->ignore();
    window->AttemptClose();
}

// ---- Window-wide drops ------------------------------------------------------------

// The drop area of a window that hands drags on to its window-wide panes.
class CWindowDropRouter : public QObject, public fw::DropArea {
public:
    explicit CWindowDropRouter(QWidget* window) : QObject(window), fw::DropArea(window) {}

    void Add(QWidget* pane, CWindowWideDropArea* area)
    {
        // Removing first keeps an area from being listed twice when its pane joins again. It also
        // moves the area to the end, and the order of the list decides who is asked first.
        Remove(area);
        m_Members.push_back({pane, area});
    }
    void Remove(CWindowWideDropArea* area)
    {
        m_Members.erase(std::remove_if(m_Members.begin(), m_Members.end(),
                                       [area](SMember const& m) { return m.area == area; }),
                        m_Members.end());
    }

    bool PointInDropArea(QPoint /*local*/) const override
    {
        // The point doesn't matter: one visible pane is enough to make the whole window a drop
        // area.
        return std::any_of(m_Members.begin(), m_Members.end(), [](SMember const& m) { return Live(m); });
    }
    bool ItemIsAcceptable(fw::DragItem const& item) const override { return Taker(item) != nullptr; }
    void ReceiveDragItem(fw::DragItem const& item, QPoint local) override
    {
        if (SMember const* m = Taker(item))
            m->area->ReceiveDragItem(item, m->pane->mapFrom(DropWidget(), local));
    }

private:
    // The pane is guarded but the area is a plain pointer, which stays valid because the area's
    // destructor takes it off the list.
    struct SMember {
        QPointer<QWidget> pane;
        CWindowWideDropArea* area;
    };
    static bool Live(SMember const& m) { return !m.pane.isNull() && m.pane->isVisible(); }
    SMember const* Taker(fw::DragItem const& item) const
    {
        for (SMember const& m : m_Members)
            if (Live(m) && m.area->ItemIsAcceptable(item))
                return &m;
        return nullptr;
    }

    std::vector<SMember> m_Members;
};

CWindowWideDropArea::CWindowWideDropArea(QWidget* pane) : fw::DropArea(pane)
{
    if (pane->parentWidget() != nullptr)
        JoinWindowDrops();
}

CWindowWideDropArea::~CWindowWideDropArea()
{
    // The router is a child of the window and may be deleted before the area; the guarded pointer
    // is then null and there is nothing to leave.
    if (auto* router = static_cast<CWindowDropRouter*>(m_Router.data()))
        router->Remove(this);
}

// May be called repeatedly. A pane that is itself the top-level window doesn't join, and a pane
// that has moved to another window leaves its former router before it enters the new one.
void CWindowWideDropArea::JoinWindowDrops()
{
    QWidget* pane = DropWidget();
    QWidget* window = pane->window();
    if (window == nullptr || window == pane)
        return;
    // (findChild would take any child: the router has no meta-object of its own.)
    CWindowDropRouter* router = nullptr;
    // Reuses the router another pane has already made, so that panes of one window share a single
    // list.
    for (QObject* child : window->children())
        if ((router = dynamic_cast<CWindowDropRouter*>(child)) != nullptr)
            break;
    if (router == nullptr)
        router = new CWindowDropRouter(window);
    if (m_Router != router)
        if (auto* old = static_cast<CWindowDropRouter*>(m_Router.data()))
            old->Remove(this);
    router->Add(pane, this);
    m_Router = router;
}
