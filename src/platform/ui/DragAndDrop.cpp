/*
 * Carries drag items between widgets of one running process by way of Qt's drag machinery.
 * StartDrag packs the items and the process token into MIME data and blocks until the drop. On the
 * receiving side a hook object filters the widget's events into HandleDragEvent, which unpacks the
 * same data. The enter event decides whether the items are acceptable, later moves reuse that
 * answer and track whether the pointer is inside, and the drop checks everything again before it
 * delivers. Writer and reader must agree byte for byte on the payload layout.
 */
#include "platform/ui/DragAndDrop.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

#include <algorithm>

namespace fw {

namespace {

QString const kTokenType = QStringLiteral("application/x-quarryview-token");

// Drawn on the first call and kept until the process ends, so writer and reader compare the same
// 16 bytes.
QByteArray const& ProcessToken()
{
    static QByteArray const token = [] {
        QByteArray t(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(t.data()), 4);
        return t;
    }();
    return token;
}

void PutU32(QByteArray& out, uint32_t v)
{
    char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

// Moves at past the number only on success; with fewer than four bytes left, at and v both keep
// their values. Bytes 00 00 01 02 read as 258.
bool GetU32(QByteArray const& in, qsizetype& at, uint32_t* v)
{
    if (in.size() - at < 4)
        return false;
    auto const* p = reinterpret_cast<uint8_t const*>(in.constData() + at);
    *v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    at += 4;
    return true;
}

bool IsPrivate(FlavorType type)
{
    return type != kFlavorPicture;
}

} // namespace

// A type occurs at most once in an item: adding it again drops the old flavour and puts the new
// one at the end. Null data or a size of zero gives a flavour with no bytes, which still differs
// from a missing one.
void DragItem::AddFlavor(FlavorType type, void const* data, int size, bool senderOnly, bool notSaved)
{
    DragFlavor f;
    f.type = type;
    if (data != nullptr && size > 0)
        f.data.assign(static_cast<uint8_t const*>(data), static_cast<uint8_t const*>(data) + size);
    f.senderOnly = senderOnly;
    f.notSaved = notSaved;
    m_Flavors.erase(std::remove_if(m_Flavors.begin(), m_Flavors.end(), [type](auto const& x) { return x.type == type; }),
                    m_Flavors.end());
    m_Flavors.push_back(std::move(f));
}

DragFlavor const* DragItem::Find(FlavorType type) const
{
    for (auto const& f : m_Flavors)
        if (f.type == type)
            return &f;
    return nullptr;
}

std::vector<uint8_t> const* DragItem::FlavorData(FlavorType type) const
{
    DragFlavor const* f = Find(type);
    return f != nullptr ? &f->data : nullptr;
}

std::string MimeTypeOfFlavor(FlavorType type)
{
    if (type == kFlavorPicture)
        return "image/png";
    std::string code = FourCharText(type);
    for (char& c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
    return "application/x-quarryview-" + code;
}

// A private flavour's payload: the item count, then for each item a presence
// byte and, when present, the length and the bytes (big-endian counts). A
// picture is the first item's PNG bytes as they stand.
QMimeData* MakeDragMimeData(std::vector<DragItem> const& items)
{
    auto* mime = new QMimeData;
    mime->setData(kTokenType, ProcessToken());
    std::vector<FlavorType> types;
    for (auto const& item : items)
        for (auto const& f : item.Flavors())
            if (std::find(types.begin(), types.end(), f.type) == types.end())
                types.push_back(f.type);
    for (FlavorType type : types) {
        QString mt = QString::fromStdString(MimeTypeOfFlavor(type));
        if (!IsPrivate(type)) {
            for (auto const& item : items)
                if (auto const* d = item.FlavorData(type)) {
                    mime->setData(mt, QByteArray(reinterpret_cast<char const*>(d->data()), qsizetype(d->size())));
                    break;
                }
            continue;
        }
        // With two items, of which only the first has this type with 3 bytes, the payload is 00 00
        // 00 02, then 01, 00 00 00 03 and the bytes, then 00: 13 bytes in all. The last zero keeps
        // the second item's place, since the reader matches items by index.
        QByteArray payload;
        PutU32(payload, uint32_t(items.size()));
        for (auto const& item : items) {
            auto const* d = item.FlavorData(type);
            payload.append(char(d != nullptr ? 1 : 0));
            if (d == nullptr)
                continue;
            PutU32(payload, uint32_t(d->size()));
            payload.append(reinterpret_cast<char const*>(d->data()), qsizetype(d->size()));
        }
        mime->setData(mt, payload);
    }
    return mime;
}

// Each private format holds one flavour for all items, so the list is rebuilt format by format and
// joined by item index. Items come back even when the token is missing or different, so the caller
// has to look at fromThisProcess. A null mime gives an empty list and false.
std::vector<DragItem> ReadDragMimeData(QMimeData const* mime, bool* fromThisProcess, std::vector<FlavorType> const& wanted)
{
    std::vector<DragItem> items;
    bool ours = mime != nullptr && mime->hasFormat(kTokenType) && mime->data(kTokenType) == ProcessToken();
    if (fromThisProcess != nullptr)
        *fromThisProcess = ours;
    if (mime == nullptr)
        return items;
    // The types named by the payload's MIME types.
    QString const prefix = QStringLiteral("application/x-quarryview-");
    for (QString const& format : mime->formats()) {
        FlavorType type = 0;
        if (format == QLatin1String("image/png")) {
            type = kFlavorPicture;
        } else if (format.startsWith(prefix) && format.size() == prefix.size() + 4) {
            // The length test keeps out the token's own format, which shares the prefix but has
            // five characters after it, and guarantees the four bytes indexed here.
            QByteArray code = format.mid(prefix.size()).toLatin1();
            type = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
                   uint32_t(uint8_t(code[3]));
        } else {
            continue;
        }
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), type) == wanted.end())
            continue;
        QByteArray payload = mime->data(format);
        if (type == kFlavorPicture) {
            if (items.empty())
                items.emplace_back();
            items[0].AddFlavor(type, payload.constData(), int(payload.size()));
            continue;
        }
        qsizetype at = 0;
        uint32_t count = 0;
        // A count the payload cannot hold is a broken payload: nothing of it.
        if (!GetU32(payload, at, &count) || count > uint32_t(payload.size()))
            continue;
        // Parsed into a side list first, so that a payload found broken halfway adds nothing to
        // items.
        std::vector<std::pair<bool, std::vector<uint8_t>>> parts;
        bool broken = false;
        for (uint32_t i = 0; i < count && !broken; ++i) {
            if (at >= payload.size()) {
                broken = true;
                break;
            }
            bool present = payload[at++] != 0;
            std::vector<uint8_t> bytes;
            uint32_t n = 0;
            if (present) {
                // GetU32 runs first and moves at past the length, so n is held against the bytes
                // that are left: with 10 left, a length of 11 breaks the payload before the copy.
                if (!GetU32(payload, at, &n) || n > uint32_t(payload.size() - at)) {
                    broken = true;
                    break;
                }
                bytes.assign(payload.constData() + at, payload.constData() + at + n);
                at += n;
            }
            parts.emplace_back(present, std::move(bytes));
        }
        if (broken)
            continue;
        if (items.size() < parts.size())
            items.resize(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (parts[i].first)
                items[i].AddFlavor(type, parts[i].second.data(), int(parts[i].second.size()));
    }
    return items;
}

bool DragThresholdPassed(QPoint pressGlobal, QPoint nowGlobal)
{
    // Horizontal and vertical travel are added: 6 across and 5 down count as 11.
    return (nowGlobal - pressGlobal).manhattanLength() >= QApplication::startDragDistance();
}

int StartDrag(QWidget* source, std::vector<DragItem> const& items, QRect const& outline, QPoint hotSpot)
{
    // Qt deletes the QDrag once the drag is over, and the QDrag owns its MIME data, so neither is
    // deleted here.
    auto* drag = new QDrag(source);
    drag->setMimeData(MakeDragMimeData(items));
    if (outline.isValid() && !outline.isEmpty()) {
        QPixmap pixmap(outline.size());
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // A one-pixel pen draws one pixel beyond the rectangle's size: for a 100 by 20 outline, 99
        // by 19 keeps the right and bottom edges inside the pixmap.
        p.drawRect(QRect(QPoint(0, 0), outline.size() - QSize(1, 1)));
        p.end();
        drag->setPixmap(pixmap);
        // Qt wants the hot spot relative to the pixmap: an outline at (10, 40) and a pointer at
        // (25, 46) give (15, 6).
        drag->setHotSpot(hotSpot - outline.topLeft());
    }
    return int(drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction));
}

// ---- DropArea ---------------------------------------------------------------------

class DropArea::Hook : public QObject {
public:
    Hook(QWidget* widget, DropArea* area) : QObject(widget), m_Area(area) { widget->installEventFilter(this); }
    DropArea* m_Area;

protected:
    // Returning true keeps the event from the widget's own handlers; false, also given once the
    // area is gone, lets it through.
    bool eventFilter(QObject*, QEvent* e) override { return m_Area != nullptr && m_Area->HandleDragEvent(e); }
};

DropArea::DropArea(QWidget* widget) : m_Widget(widget), m_Hook(new Hook(widget, this))
{
    widget->setAcceptDrops(true);
}

// When the widget outlives the area, its hook stays installed; clearing the back pointer stops it
// from calling a destroyed area.
DropArea::~DropArea()
{
    // The hook is the widget's child and may go with it first.
    if (auto* hook = static_cast<Hook*>(m_Hook.data()))
        hook->m_Area = nullptr;
}

bool DropArea::PointInDropArea(QPoint local) const
{
    return m_Widget->rect().contains(local);
}

bool DropArea::Acceptable(QMimeData const* mime) const
{
    bool ours = false;
    std::vector<DragItem> items = ReadDragMimeData(mime, &ours);
    // all_of is true for an empty list, hence the separate test for no items. One refused item
    // refuses the whole drag.
    if (!ours || items.empty())
        return false;
    return std::all_of(items.begin(), items.end(), [this](DragItem const& i) { return ItemIsAcceptable(i); });
}

bool DropArea::HandleDragEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::DragEnter: {
        auto* de = static_cast<QDragEnterEvent*>(e);
        m_Acceptable = Acceptable(de->mimeData());
        QPoint at = de->position().toPoint();
        m_Inside = false;
        if (m_Acceptable && PointInDropArea(at)) {
            m_Inside = true;
            EnterDropArea(true);
            InsideDropArea(at);
        }
        // Accepted whenever the drag could land somewhere in the widget, so
        // that the moves keep coming.
        if (m_Acceptable)
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto* de = static_cast<QDragMoveEvent*>(e);
        QPoint at = de->position().toPoint();
        bool in = m_Acceptable && PointInDropArea(at);
        // Enter and leave are reported only when the pointer crosses the boundary, so they come in
        // pairs, while InsideDropArea is called for each move inside.
        if (in && !m_Inside)
            EnterDropArea(true);
        else if (!in && m_Inside)
            LeaveDropArea();
        m_Inside = in;
        if (in) {
            InsideDropArea(at);
            de->acceptProposedAction();
        } else {
            de->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        if (m_Inside)
            LeaveDropArea();
        m_Inside = false;
        return true;
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(e);
        QPoint at = de->position().toPoint();
        bool wasInside = m_Inside;
        // The area hears the leave before ReceiveDragItem, even on a good drop, so LeaveDropArea
        // must not discard state that receiving needs.
        if (m_Inside)
            LeaveDropArea();
        m_Inside = false;
        bool ours = false;
        std::vector<DragItem> items = ReadDragMimeData(de->mimeData(), &ours);
        // All items are checked before the first is delivered, so one unacceptable item keeps the
        // whole drop from being received.
        if (!wasInside || !ours || items.empty() || !PointInDropArea(at) ||
            !std::all_of(items.begin(), items.end(), [this](DragItem const& i) { return ItemIsAcceptable(i); })) {
            de->ignore();
            return true;
        }
        for (auto const& item : items)
            ReceiveDragItem(item, at);
        de->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

} // namespace fw
