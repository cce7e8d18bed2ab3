// Captions one line high and captions of several lines, of both caption
// classes (the framework's and the program's own, which draws itself): a
// text too wide for a one-line caption is drawn on that line, shortened with
// an ellipsis where the caption chooses, and shows whole in the caption's help
// tag while the pointer rests on it; a text that fits is drawn whole, with no
// tag; a caption of several lines wraps its words and draws them all. The ink
// is measured as the alert's text test does: what the pane draws against the
// same line drawn with room round it.
#include "controls/TextFields.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/View.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

QString const kEllipsis = QString(QChar(0x2026));

// The darkness of a picture against white paper, summed (full black: 1 a
// pixel); rows: the darkness of each pixel row.
double Ink(QImage const& image, std::vector<double>* rows = nullptr)
{
    double sum = 0;
    if (rows != nullptr)
        rows->assign(size_t(image.height()), 0.0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            double const d = (255 - qGray(image.pixel(x, y))) / 255.0;
            sum += d;
            if (rows != nullptr)
                (*rows)[size_t(y)] += d;
        }
    return sum;
}

double InkOfOneLine(QFont const& font, QString const& text)
{
    QFontMetrics const metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 4 * metrics.height(), 3 * metrics.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(2 * metrics.height(), metrics.height() + metrics.ascent()), text);
    painter.end();
    return Ink(image);
}

// The pane drawn on white paper.
QImage Drawn(QWidget* pane)
{
    QImage image(pane->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    pane->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The runs of inked pixel rows: the lines drawn.
int Lines(std::vector<double> const& rows)
{
    int lines = 0;
    bool in = false;
    for (double r : rows) {
        bool const inked = r > 0.5;
        lines += inked && !in;
        in = inked;
    }
    return lines;
}

struct SClass {
    char const* what;
    std::function<fw::StaticText*(QWidget*)> make;
};

std::vector<SClass> Classes()
{
    return {
        {"framework caption", [](QWidget* p) { return new fw::StaticText(fw::MakePaneInfo(7), {}, 0, p); }},
        {"program's caption", [](QWidget* p) { return new CStaticText(fw::MakePaneInfo(7), {}, 0, p); }},
    };
}

// The names of two stocks of one spot ink, as Ghostscript's tiffsep1 names
// their plates.
std::string const kLong = "job_1(PANTONE 2195 C)";

class CaptionLines : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 200);
        ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    }
    // The tags shown with the pointer over the caption, then the hides once
    // it has left.
    std::vector<std::string> Hovered(fw::StaticText* pane, int* hides)
    {
        QRect const screen = window.screen()->geometry();
        ui_test::Hover(&window, window.mapFromGlobal(screen.bottomRight() - QPoint(2, 2)));
        size_t const before = tags.Shown().size();
        ui_test::Hover(pane, pane->rect().center());
        ui_test::Hover(pane, pane->rect().center() + QPoint(1, 0));
        std::vector<std::string> shown;
        for (size_t i = before; i < tags.Shown().size(); ++i)
            shown.push_back(tags.Shown()[i].text);
        int const hidden = tags.HideCount();
        ui_test::Hover(&window, QPoint(390, 190));
        *hides = tags.HideCount() - hidden;
        return shown;
    }

    ui_test::RecordingHelpTags tags;
    fw::View window;
};

TEST_F(CaptionLines, ALongTextOnOneLineIsShortenedWhereTheCaptionChoosesAndTaggedWhole)
{
    for (SClass const& c : Classes())
        for (Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideLeft}) {
            SCOPED_TRACE(std::string(c.what) + (mode == Qt::ElideLeft ? ", its start giving way" : ", its end"));
            std::unique_ptr<fw::StaticText> pane(c.make(&window));
            pane->setGeometry(10, 10, 100, 16);
            pane->show();
            if (mode != Qt::ElideRight)
                pane->SetElideMode(mode);
            pane->SetText(kLong);
            QString const whole = QString::fromStdString(kLong);
            QFontMetrics const metrics(pane->font());
            ASSERT_GT(metrics.horizontalAdvance(whole), pane->width());
            ASSERT_TRUE(pane->IsOneLine());
            EXPECT_EQ(pane->GetText(), kLong) << "the caption keeps its whole text";
            QString const shown = pane->ShownText();
            EXPECT_LE(metrics.horizontalAdvance(shown), pane->width());
            if (mode == Qt::ElideLeft) {
                ASSERT_TRUE(shown.startsWith(kEllipsis)) << shown.toStdString();
                EXPECT_TRUE(whole.endsWith(shown.mid(1))) << shown.toStdString();
            } else {
                ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
                EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
            }
            // That line drawn whole, and nothing else.
            std::vector<double> rows;
            double const drawn = Ink(Drawn(pane.get()), &rows);
            EXPECT_NEAR(drawn / InkOfOneLine(pane->font(), shown), 1.0, 0.12);
            EXPECT_EQ(Lines(rows), 1);
            // The whole text in the help tag while the pointer rests on it.
            EXPECT_EQ(pane->WholeTextTag(), whole);
            int hides = 0;
            EXPECT_EQ(Hovered(pane.get(), &hides), std::vector<std::string>{kLong});
            EXPECT_EQ(hides, 1) << "leaving the caption takes its tag down";
        }
}

TEST_F(CaptionLines, ATextThatFitsItsLineIsDrawnWholeWithoutATag)
{
    for (SClass const& c : Classes()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<fw::StaticText> pane(c.make(&window));
        pane->setGeometry(10, 10, 100, 16);
        pane->show();
        pane->SetElideMode(Qt::ElideLeft);
        pane->SetText("Cyan");
        EXPECT_EQ(pane->ShownText(), QStringLiteral("Cyan"));
        EXPECT_TRUE(pane->WholeTextTag().isEmpty());
        EXPECT_NEAR(Ink(Drawn(pane.get())) / InkOfOneLine(pane->font(), QStringLiteral("Cyan")), 1.0, 0.12);
        int hides = 0;
        EXPECT_TRUE(Hovered(pane.get(), &hides).empty());
        // A caption with a tool tip of its own leaves the tip to it.
        pane->SetText(kLong);
        pane->setToolTip(QStringLiteral("its own"));
        EXPECT_TRUE(Hovered(pane.get(), &hides).empty());
    }
}

TEST_F(CaptionLines, LineBreaksInAOneLineCaptionBecomeBlanks)
{
    for (SClass const& c : Classes()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<fw::StaticText> pane(c.make(&window));
        pane->setGeometry(10, 10, 200, 16);
        pane->show();
        pane->SetText("Job\nPage 1");
        EXPECT_EQ(pane->ShownText(), QStringLiteral("Job Page 1"));
        std::vector<double> rows;
        Ink(Drawn(pane.get()), &rows);
        EXPECT_EQ(Lines(rows), 1);
    }
}

TEST_F(CaptionLines, ACaptionOfSeveralLinesWrapsItsWords)
{
    std::string const text = "The Backup Folder does not exist: " + kLong + " was kept where it was.";
    for (SClass const& c : Classes()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<fw::StaticText> pane(c.make(&window));
        pane->show();
        pane->SetText(text);
        int const line = QFontMetrics(pane->font()).height();
        pane->setGeometry(10, 10, 160, 4 * line);
        EXPECT_FALSE(pane->IsOneLine());
        EXPECT_EQ(pane->ShownText().toStdString(), text);
        EXPECT_TRUE(pane->WholeTextTag().isEmpty());
        std::vector<double> rows;
        double const drawn = Ink(Drawn(pane.get()), &rows);
        // Every word drawn, on more than one line.
        EXPECT_NEAR(drawn / InkOfOneLine(pane->font(), QString::fromStdString(text)), 1.0, 0.12);
        EXPECT_GE(Lines(rows), 2);
        // Two lines' room is still a caption of several lines.
        pane->setGeometry(10, 10, 160, 2 * line);
        EXPECT_FALSE(pane->IsOneLine());
    }
}

} // namespace
