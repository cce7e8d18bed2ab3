// Drag and drop at the receiving end, with synthesized events: this process's
// drags with acceptable items are received, foreign or unacceptable ones are
// refused, the area hears enter, inside and leave in order, and a picture
// travels as PNG that other programs can read.
#include "platform/ui/DragAndDrop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a drop area with Qt drag events sent straight to the widget, so no real mouse drag takes
// part. Item packs bytes under a flavour, MakeDragMimeData turns items into mime data, and
// DragOver delivers it as enter, moves and drop. RowArea accepts only kRows and records its
// callbacks in log and received, which the tests compare; kSeps serves as the flavour it refuses.
// The picture test needs no widget and reads the mime data back with ReadDragMimeData.
constexpr fw::FlavorType kRows = fw::FourCharCode("pagl");
constexpr fw::FlavorType kSeps = fw::FourCharCode("sepl");

// Accepts page-list rows dropped in its upper half.
class RowArea : public QWidget, public fw::DropArea {
public:
    // QWidget is the first base, so it is already built when DropArea receives this. The height of
    // 100 puts the area's lower border at y 50.
    RowArea() : fw::DropArea(this) { resize(100, 100); }
    std::vector<std::string> log;
    std::vector<std::vector<uint8_t>> received;
    // Rows 0 to 49 are inside. The rect() test also keeps out points beyond the widget, such as a
    // negative y, which the first comparison alone would let in.
    bool PointInDropArea(QPoint p) const override { return p.y() < 50 && rect().contains(p); }
    bool ItemIsAcceptable(fw::DragItem const& item) const override { return item.HasFlavor(kRows); }
    void EnterDropArea(bool) override { log.push_back("enter"); }
    void InsideDropArea(QPoint p) override { log.push_back("inside " + std::to_string(p.y())); }
    void LeaveDropArea() override { log.push_back("leave"); }
    // Dereferencing FlavorData needs an item that has kRows, the condition ItemIsAcceptable sets.
    void ReceiveDragItem(fw::DragItem const& item, QPoint) override { received.push_back(*item.FlavorData(kRows)); }
};

fw::DragItem Item(fw::FlavorType type, std::vector<uint8_t> const& bytes)
{
    fw::DragItem i;
    i.AddFlavor(type, bytes.data(), int(bytes.size()));
    return i;
}

// Sends enter, a move to each point, and a drop at the last one; true when
// the drop was accepted.
bool DragOver(QWidget* w, QMimeData* mime, std::vector<QPoint> const& path)
{
    // The path needs at least one point, since front and back are read without a check. The events
    // do not own mime; the caller keeps it alive until the drop is done.
    QDragEnterEvent enter(path.front(), Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(w, &enter);
    for (std::size_t i = 1; i < path.size(); ++i) {
        QDragMoveEvent move(path[i], Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
    }
    // Sent whatever became of the enter and the moves. Qt creates a drop event as not accepted, so
    // a true result means that a handler accepted it.
    QDropEvent drop(path.back(), Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}

TEST(DragAndDrop, OurTokenAndAnAcceptedFlavourAreReceivedInOrder)
{
    RowArea area;
    std::unique_ptr<QMimeData> mime(fw::MakeDragMimeData({Item(kRows, {0, 0, 0, 1, 0xFF}), Item(kRows, {7})}));
    EXPECT_TRUE(DragOver(&area, mime.get(), {QPoint(5, 10), QPoint(5, 30)}));
    // The enter event at y 10 gives both "enter" and "inside 10". The move and the drop share y 30
    // but yield one "inside 30", and the drop closes with "leave".
    EXPECT_EQ(area.log, (std::vector<std::string>{"enter", "inside 10", "inside 30", "leave"}));
    ASSERT_EQ(area.received.size(), 2u);
    EXPECT_EQ(area.received[0], (std::vector<uint8_t>{0, 0, 0, 1, 0xFF}));
    EXPECT_EQ(area.received[1], (std::vector<uint8_t>{7}));
}

TEST(DragAndDrop, LeavingTheAreaAndComingBackIsHeardAsSuch)
{
    RowArea area;
    std::unique_ptr<QMimeData> mime(fw::MakeDragMimeData({Item(kRows, {1})}));
    QDragEnterEvent enter(QPoint(5, 80), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&area, &enter);
    EXPECT_TRUE(enter.isAccepted()); // the drag may still reach the area
    // Crosses the border at y 50 each time: 40 gives enter and inside, 60 gives leave, 20 gives
    // enter and inside again. The starting point at y 80 logs nothing.
    for (QPoint p : {QPoint(5, 40), QPoint(5, 60), QPoint(5, 20)}) {
        QDragMoveEvent move(p, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&area, &move);
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(&area, &leave);
    EXPECT_EQ(area.log, (std::vector<std::string>{"enter", "inside 40", "leave", "enter", "inside 20", "leave"}));
    EXPECT_TRUE(area.received.empty());
}

TEST(DragAndDrop, ForeignTokensAndOtherFlavoursAreRefused)
{
    struct Case {
        char const* name;
        // A factory rather than a ready object, so each case builds its mime data when its turn
        // comes and the loop's unique_ptr owns it.
        std::function<QMimeData*()> make;
    };
    std::vector<Case> cases = {
        {"no token",
         [] {
             QMimeData* m = fw::MakeDragMimeData({Item(kRows, {1})});
             // The rows themselves are acceptable, so the missing token is the only ground for
             // refusal.
             m->removeFormat("application/x-quarryview-token");
             return m;
         }},
        {"another process's token",
         [] {
             QMimeData* m = fw::MakeDragMimeData({Item(kRows, {1})});
             m->setData("application/x-quarryview-token", QByteArray(16, 'x'));
             return m;
         }},
        {"another flavour", [] { return fw::MakeDragMimeData({Item(kSeps, {1})}); }},
        {"one item of another flavour", [] { return fw::MakeDragMimeData({Item(kRows, {1}), Item(kSeps, {2})}); }},
        {"broken payload",
         [] {
             QMimeData* m = fw::MakeDragMimeData({Item(kRows, {1})});
             // The token stays valid and only the row bytes are replaced. The length 9 is passed
             // because the literal begins with zero bytes, where a QByteArray without a length
             // would end.
             m->setData("application/x-quarryview-pagl", QByteArray("\0\0\0\x05\x01\xff\xff\xff\xff", 9));
             return m;
         }},
        {"plain text", [] {
             auto* m = new QMimeData;
             m->setText("pagl");
             return m;
         }},
    };
    for (auto const& k : cases) {
        RowArea area;
        std::unique_ptr<QMimeData> mime(k.make());
        EXPECT_FALSE(DragOver(&area, mime.get(), {QPoint(5, 10), QPoint(6, 12)})) << k.name;
        EXPECT_TRUE(area.received.empty()) << k.name;
        // Both points lie inside the area, yet a refused drag must not even be heard as an enter.
        EXPECT_TRUE(area.log.empty()) << k.name;
    }
}

TEST(DragAndDrop, PicturesTravelAsPng)
{
    // The six pixels all differ, for example (80, 100, 7) at x 2, y 1, so a flipped or shifted
    // picture would not compare equal.
    QImage img(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.setPixel(x, y, qRgb(40 * x, 100 * y, 7));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "PNG"));
    fw::DragItem item;
    item.AddFlavor(fw::kFlavorPicture, png.constData(), int(png.size()));
    item.AddFlavor(kRows, "r", 1, true, true);
    std::unique_ptr<QMimeData> mime(fw::MakeDragMimeData({item}));
    EXPECT_EQ(fw::MimeTypeOfFlavor(fw::kFlavorPicture), "image/png");
    // Another program reads the image from the standard type.
    QImage back = QImage::fromData(mime->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB32);
    // QImage equality also compares the pixel format, hence the conversion to RGB32 above.
    EXPECT_EQ(back, img);
    bool ours = false;
    std::vector<fw::DragItem> items = fw::ReadDragMimeData(mime.get(), &ours);
    EXPECT_TRUE(ours);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_NE(items[0].FlavorData(fw::kFlavorPicture), nullptr);
    auto const& bytes = *items[0].FlavorData(fw::kFlavorPicture);
    // The receiver gets the sender's PNG bytes unchanged, not a fresh encoding of the same
    // picture.
    EXPECT_EQ(QByteArray(reinterpret_cast<char const*>(bytes.data()), qsizetype(bytes.size())), png);
    EXPECT_EQ(*items[0].FlavorData(kRows), (std::vector<uint8_t>{'r'}));
    // Only what the caller wants.
    items = fw::ReadDragMimeData(mime.get(), &ours, {kRows});
    // Filtering by flavour keeps the item and drops only its picture.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].HasFlavor(fw::kFlavorPicture));
}

TEST(DragAndDrop, TheDragStartsPastTheSystemDistance)
{
    int d = QApplication::startDragDistance();
    // The limit is inclusive and works in either direction: with a distance of 10, 9 pixels to the
    // right do not start a drag, while 10 upwards do.
    EXPECT_FALSE(fw::DragThresholdPassed(QPoint(10, 10), QPoint(10 + d - 1, 10)));
    EXPECT_TRUE(fw::DragThresholdPassed(QPoint(10, 10), QPoint(10, 10 - d)));
}

} // namespace
