// The alert's text pane drawn for real (offscreen): a folder's name with no
// blank in it, wider than the alert, is broken inside the name and every
// character of it drawn within the alert.
#include "platform/ui/DialogBox.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "shell/AlertDialogs.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <string>

namespace {

// The coverage of what was drawn on a transparent image, summed.
double Ink(QImage const& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum / 255;
}

// A transparent image of the size given.
QImage Blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The ink of a text drawn in the font on one line with room all around.
double InkOfOneLine(QFont const& font, QString const& text)
{
    QFontMetrics const metrics(font);
    QImage image = Blank(QSize(metrics.horizontalAdvance(text) + 4 * metrics.height(), 3 * metrics.height()));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(2 * metrics.height(), metrics.height() + metrics.ascent()), text);
    painter.end();
    return Ink(image);
}

TEST(AlertText, AFolderNameWiderThanTheAlertIsDrawnWholeWithinIt)
{
    ui_test::ResetFramework();
    CQuarryviewUI::RegisterClasses();
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += char('A' + i % 26);
    std::string const first = "The Backup Folder does not exist.";
    std::string const second = "  /srv/" + name + "/";
    bool seen = false;
    fw::ModalDialogHandler::SetTestDriver([&](fw::Window* dialog, int) -> fw::MessageT {
        seen = true;
        // As the dialog loop shows it: the panes take their places.
        dialog->show();
        auto* pane = fw::GetPane<fw::StaticText>(dialog, 1);
        auto* ok = fw::GetPane<QWidget>(dialog, 2);
        // The text pane lies within the alert, above its button.
        EXPECT_TRUE(dialog->rect().contains(pane->geometry()));
        EXPECT_LE(pane->geometry().bottom(), ok->geometry().top());
        QFontMetrics const metrics(pane->font());
        EXPECT_GT(metrics.horizontalAdvance(QString::fromStdString(name)), pane->width())
            << "the name must be wider than the alert for the case to mean anything";
        // Whatever the pane draws past its edges is lost: what it draws
        // inside holds the ink of both lines drawn whole.
        QImage shown = Blank(pane->size());
        pane->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        double const whole = InkOfOneLine(pane->font(), QString::fromStdString(first)) +
                             InkOfOneLine(pane->font(), QString::fromStdString(second));
        double const drawn = Ink(shown);
        EXPECT_NEAR(drawn / whole, 1.0, 0.1) << "drawn " << drawn << " of " << whole;
        return fw::msg_OK;
    });
    EXPECT_FALSE(gQVWarningDialog.DisplayWarning((first + "\r" + second).c_str()));
    fw::ModalDialogHandler::SetTestDriver(nullptr);
    EXPECT_TRUE(seen);
    ui_test::ResetFramework();
}

} // namespace
