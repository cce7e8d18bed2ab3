// The shipped row icons (resources/graphics/cicn, from
// tools/make_row_icons.py): each is there at 16 x 12 with a real mask, and
// a swatch fills exactly that mask with the ink.
#include "views/PageListDrawing.h"
#include "views/PageListRows.h"

#include "inputs/RIPJob.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/GraphicsFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include "qv_test_paths.h"

namespace {

constexpr int kIcons[] = {11000, 11001, 11002, 11003, 11004, 12000, 12001, 13000, 13001, 13002};

TEST(RowIcons, EveryIconIsShippedWithAMask)
{
    fw::RegisterGraphicsFolder(QV_SOURCE_DIR "/resources/graphics");
    for (int id : kIcons) {
        QImage const icon = fw::FindGraphic(fw::kGraphicColorIcon, id);
        ASSERT_FALSE(icon.isNull()) << id;
        EXPECT_EQ(icon.size(), QSize(16, 12)) << id;
        int opaque = 0, clear = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
            {
                int const a = qAlpha(icon.pixel(x, y));
                opaque += a == 255;
                clear += a == 0;
            }
        EXPECT_GT(opaque, 10) << id;
        EXPECT_GT(clear, 4) << id;
    }
}

TEST(RowIcons, TheSwatchFillsTheMaskWithTheInk)
{
    fw::RegisterGraphicsFolder(QV_SOURCE_DIR "/resources/graphics");
    QImage const icon = fw::FindGraphic(fw::kGraphicColorIcon, 11002);
    ASSERT_FALSE(icon.isNull());
    CRIPSep sep;
    sep.SetColor(255, 255, 0); // light: black background
    QImage canvas(40, 30, QImage::Format_RGB32);
    canvas.fill(Qt::gray);
    QPainter p(&canvas);
    DrawSwatch(p, QRect(10, 10, 16, 12), &sep, 11002, true);
    p.end();
    // Columns 0 and 15 carry the frame; its rows lie above and below the icon.
    for (int y = 0; y < 12; ++y)
        for (int x = 1; x < 15; ++x) {
            int const a = qAlpha(icon.pixel(x, y));
            if (a != 0 && a != 255)
                continue;
            QRgb const want = a == 255 ? qRgb(255, 255, 0) : qRgb(0, 0, 0);
            EXPECT_EQ(canvas.pixel(10 + x, 10 + y) & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(canvas.pixel(15, 9) & 0xFFFFFF, 0u);  // the frame's top
    EXPECT_EQ(canvas.pixel(15, 22) & 0xFFFFFF, 0u); // and bottom
}

} // namespace
