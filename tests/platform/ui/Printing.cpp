// Printing: a rectangle painted at 300 dpi into the PDF printer is where it
// belongs when Ghostscript renders the PDF back; resolutions are listed,
// bounded, set, validated and read back; the fake's script reaches the caller
// unchanged.
#include "platform/ui/PrintSystem.h"
#include "uisupport/ServiceFakes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Checks printing by real output, by settings and through a fake. The first test needs Ghostscript
// and is skipped without it: format and resolution are set and validated, a rectangle is painted,
// the document is ended, and the page is rendered back and compared pixel by pixel. The second
// shows that the PDF printer may accept a resolution and still fail validation. The third scripts
// a fake and reads it back through ThePrintSystem.
TEST(Printing, RectanglePaintedAt300DpiIsInPlaceWhenThePdfIsRenderedBack)
{
#ifndef QV_GHOSTSCRIPT
    GTEST_SKIP() << "Ghostscript not found";
#else
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString pdf = dir.filePath("page.pdf");
    fw::PdfPrintSystem printer(pdf.toStdString());
    // With no margins the printable area is the whole page, so painted coordinates count from the
    // corner of the paper.
    printer.SetPageFormat(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    ASSERT_TRUE(printer.SetResolution({300, 300}));
    ASSERT_TRUE(printer.Validate());
    // A4 at 300 dpi: 210 mm and 297 mm are 2480.3 and 3507.9 pixels.
    QRect area = printer.PrintableArea();
    EXPECT_EQ(area.topLeft(), QPoint(0, 0));
    EXPECT_NEAR(area.width(), 2480, 1);
    EXPECT_NEAR(area.height(), 3508, 1);
    QPainter* p = printer.BeginDocument();
    ASSERT_NE(p, nullptr);
    p->fillRect(QRect(300, 600, 300, 150), Qt::black); // 1 in, 2 in; 1 in x 0.5 in
    // The document is ended before Ghostscript runs, because the PDF has to be complete when it is
    // read.
    ASSERT_TRUE(printer.EndDocument());

    // Rendered at 100 dpi the rectangle covers x 100..199, y 200..249.
    QString png = dir.filePath("page.png");
    int rc = QProcess::execute(QV_GHOSTSCRIPT, {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pnggray", "-r100",
                                                "-o", png, pdf});
    ASSERT_EQ(rc, 0);
    QImage img(png);
    ASSERT_FALSE(img.isNull());
    // 210 mm at 100 dpi is 826.8 pixels, hence 827 give or take one.
    EXPECT_NEAR(img.width(), 827, 1);
    auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    // The scan reaches about ten pixels beyond the rectangle on each side, so a shifted or
    // enlarged one is noticed too.
    for (int y = 190; y < 260; ++y)
        for (int x = 90; x < 210; ++x) {
            // Pixels on either side of each edge, such as x 99, 100, 199 and 200, are neither
            // inside nor outside. Rounding from 300 to 100 dpi may move the border by one.
            bool inside = x >= 101 && x <= 198 && y >= 201 && y <= 248;
            bool outside = x < 99 || x > 200 || y < 199 || y > 250;
            if (inside)
                ASSERT_TRUE(dark(x, y)) << x << "," << y;
            if (outside)
                ASSERT_FALSE(dark(x, y)) << x << "," << y;
        }
#endif
}

TEST(Printing, PdfPrinterListsBoundsSetsAndValidatesSquareResolutions)
{
    QTemporaryDir dir;
    fw::PdfPrintSystem printer(dir.filePath("x.pdf").toStdString());
    std::vector<fw::PrinterResolution> list;
    ASSERT_TRUE(printer.GetResolutions(&list));
    fw::PrinterResolution lo;
    fw::PrinterResolution hi;
    ASSERT_TRUE(printer.GetMinSquareResolution(&lo));
    ASSERT_TRUE(printer.GetMaxSquareResolution(&hi));
    EXPECT_EQ(lo, (fw::PrinterResolution{72, 72}));
    EXPECT_EQ(hi, (fw::PrinterResolution{1200, 1200}));
    fw::PrinterResolution back;
    ASSERT_TRUE(printer.SetResolution({600, 600}));
    EXPECT_TRUE(printer.Validate());
    ASSERT_TRUE(printer.GetResolution(&back));
    EXPECT_EQ(back, (fw::PrinterResolution{600, 600}));
    EXPECT_FALSE(printer.SetResolution({600, 300})); // not square
    // Equal in both directions, yet turned down because it is not a whole number.
    EXPECT_FALSE(printer.SetResolution({300.5, 300.5}));
    ASSERT_TRUE(printer.SetResolution({301, 301})); // taken, but not one the printer lists
    EXPECT_FALSE(printer.Validate());
    printer.SetPages(1, 9999);
    printer.SetCopies(1);
    EXPECT_EQ(printer.FirstPage(), 1);
    EXPECT_EQ(printer.LastPage(), 9999);
    EXPECT_EQ(printer.Copies(), 1);
}

TEST(Printing, FakeScriptReachesTheCallerUnchanged)
{
    ui_test::FakePrintSystem fake;
    fake.resolutions = {{360, 720}, {1440, 1440}, {300, 300}, {720, 720}};
    // Differs on purpose from the 720 set below, so the test can tell a value read back from the
    // value that was set.
    fake.readBack = fw::PrinterResolution{719.5, 720};
    fake.printAccepted = false;
    fake.printable = QRect(12, 18, 2376, 3264);
    fw::PrintSystem& ps = fw::ThePrintSystem();
    // Constructing the fake is enough to make the accessor answer with it.
    ASSERT_EQ(&ps, &fake);
    std::vector<fw::PrinterResolution> list;
    ASSERT_TRUE(ps.GetResolutions(&list));
    EXPECT_EQ(list, fake.resolutions);
    fw::PrinterResolution r;
    ASSERT_TRUE(ps.GetMinSquareResolution(&r));
    EXPECT_EQ(r, (fw::PrinterResolution{300, 300})); // {360, 720} is not square
    ASSERT_TRUE(ps.GetMaxSquareResolution(&r));
    EXPECT_EQ(r, (fw::PrinterResolution{1440, 1440}));
    ASSERT_TRUE(ps.SetResolution({720, 720}));
    ASSERT_TRUE(ps.GetResolution(&r));
    EXPECT_EQ(r, (fw::PrinterResolution{719.5, 720}));
    EXPECT_FALSE(ps.RunPrintDialog());
    EXPECT_EQ(ps.PrintableArea(), QRect(12, 18, 2376, 3264));
    // With the list failing, the smallest resolution fails as well, although square entries are
    // still there. The flag is lowered again so that the last failure has its own cause.
    fake.listFails = true;
    EXPECT_FALSE(ps.GetMinSquareResolution(&r));
    fake.listFails = false;
    fake.resolutions = {{360, 720}};
    EXPECT_FALSE(ps.GetMaxSquareResolution(&r)); // no square entry at all
}

} // namespace
