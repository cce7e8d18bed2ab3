// Cursors: the shipped colour cursors load with their hot spots, a missing
// one makes the cursor object fail, and panes show theirs through the
// service.
#include "platform/ui/Cursors.h"
#include "uisupport/UiFakes.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

namespace {

// Checks cursors at two levels: MakeQCursor, which turns a CursorSpec into a QCursor, and the
// fw::Cursor object, whose ShowOver reaches a widget through the cursor service. The first two
// tests look at colour and theme specs directly. The third sets up a recording fake and reads back
// what was shown, while the last has no fake in scope and reads the cursor off a real QWidget.
TEST(Cursors, EveryShippedColourCursorLoadsWithItsHotSpotInside)
{
    for (int id = fw::kFirstColorCursor; id <= fw::kLastColorCursor; ++id) {
        EXPECT_TRUE(fw::Cursors().HasColorCursor(id)) << id;
        bool ok = false;
        QCursor c = fw::MakeQCursor({fw::CursorSpec::Kind::Color, id}, &ok);
        ASSERT_TRUE(ok) << id;
        QPixmap p = c.pixmap();
        EXPECT_EQ(p.size(), QSize(16, 16)) << id;
        EXPECT_TRUE(QRect(0, 0, 16, 16).contains(c.hotSpot())) << id;
        // Something is drawn, and not all of the square.
        QImage img = p.toImage().convertToFormat(QImage::Format_ARGB32);
        // Each comparison adds 0 or 1, so a pixel of alpha 254 does not count. Of the 256 pixels,
        // 11 to 255 must be opaque.
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(img.pixel(x, y)) == 255;
        EXPECT_GT(opaque, 10) << id;
        EXPECT_LT(opaque, 256) << id;
    }
    EXPECT_FALSE(fw::Cursors().HasColorCursor(127));
    // Starts true so that the check below proves MakeQCursor cleared it; the loop starts it false
    // for the same reason.
    bool ok = true;
    EXPECT_EQ(fw::MakeQCursor({fw::CursorSpec::Kind::Color, 500}, &ok).shape(), Qt::ArrowCursor);
    EXPECT_FALSE(ok);
}

TEST(Cursors, ThemeCursorsAreQtShapes)
{
    struct Case {
        int kind;
        Qt::CursorShape shape;
    } const cases[] = {
        {fw::kThemeArrowCursor, Qt::ArrowCursor},         {fw::kThemeCopyArrowCursor, Qt::DragCopyCursor},
        {fw::kThemeIBeamCursor, Qt::IBeamCursor},         {fw::kThemeCrossCursor, Qt::CrossCursor},
        {fw::kThemeWatchCursor, Qt::WaitCursor},          {fw::kThemeClosedHandCursor, Qt::ClosedHandCursor},
        {fw::kThemeOpenHandCursor, Qt::OpenHandCursor},   {fw::kThemePointingHandCursor, Qt::PointingHandCursor},
    };
    for (Case const& c : cases)
        EXPECT_EQ(fw::MakeQCursor({fw::CursorSpec::Kind::Theme, c.kind}).shape(), c.shape) << c.kind;
    // No contextual-menu arrow in Qt: the colour cursor drawn for it.
    EXPECT_EQ(fw::MakeQCursor({fw::CursorSpec::Kind::Theme, fw::kThemeContextualMenuArrowCursor}).shape(),
              Qt::BitmapCursor);
}

TEST(Cursors, AMissingColourCursorFailsTheCursorObject)
{
    ui_test::RecordingCursors cursors;
    // Must come before Color(133), because the error is thrown when the cursor object is made, not
    // when it is shown.
    cursors.SetMissing(133);
    try {
        fw::Cursor::Color(133);
        FAIL() << "no error";
    } catch (fw::Error const& e) {
        EXPECT_EQ(e.Code(), fw::err_NilPointer);
    }
    QWidget w;
    fw::Cursor::Color(134).ShowOver(&w);
    fw::Cursor::Theme(fw::kThemeCrossCursor).ShowOver(&w);
    // The failed 133 left no record, so only the two cursors shown here count. ASSERT stops the
    // test before the indexing below could run past the end.
    ASSERT_EQ(cursors.Shown().size(), 2u);
    EXPECT_EQ(cursors.Shown()[0].over, &w);
    EXPECT_EQ(cursors.Shown()[0].cursor, (fw::CursorSpec{fw::CursorSpec::Kind::Color, 134}));
    EXPECT_EQ(cursors.Shown()[1].cursor, (fw::CursorSpec{fw::CursorSpec::Kind::Theme, fw::kThemeCrossCursor}));
}

TEST(Cursors, TheRealServiceSetsTheWidgetsCursor)
{
    QWidget w;
    fw::Cursor::Color(141).ShowOver(&w);
    EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(w.cursor().hotSpot(), QPoint(7, 7));
    fw::Cursor::Theme(fw::kThemeOpenHandCursor).ShowOver(&w);
    EXPECT_EQ(w.cursor().shape(), Qt::OpenHandCursor);
}

} // namespace
