// Colour panes as drawn (grabbed pixels), and the swatch's tag and colour.
#include "controls/ColorPanes.h"
#include "platform/ui/View.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using ui_test::RecordingListener;

// Every pixel of the image: black on the outer ring, the colour inside.
void ExpectFramedColour(QImage const& image, QColor inside, char const* what)
{
    // Width and height are read once and also decide what counts as the ring. In an image 2 pixels
    // wide every x is 0 or w - 1, so the whole image is expected black and the colour passed in is
    // not looked for at all.
    int w = image.width(), h = image.height();
    // Mismatches are counted and checked once at the end, so a badly drawn pane gives one failure
    // with its size and not one per pixel.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            QColor expected = edge ? QColor(Qt::black) : inside;
            // rgb() compares 8 bits a channel and leaves alpha out of it. A 16-bit colour such as
            // 0x1000, 0x8000, 0xF000 is therefore matched as 0x10, 0x80, 0xF0.
            if (image.pixelColor(x, y).rgb() != expected.rgb())
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << what << " " << w << "x" << h;
}

TEST(ColorPanes, APaneNeverGivenAColourShowsRedInsideBlack)
{
    fw::View window;
    window.resize(200, 100);
    auto* pane = new CColorPane(fw::MakePaneInfo(1), &window);
    pane->setGeometry(10, 10, 30, 20);
    auto* thin = new CColorPane(fw::MakePaneInfo(2), &window);
    thin->setGeometry(50, 10, 2, 20);
    auto* flat = new CColorPane(fw::MakePaneInfo(3), &window);
    flat->setGeometry(60, 10, 20, 2);
    auto* view = new CColorView(fw::MakePaneInfo(4), &window);
    view->setGeometry(100, 10, 60, 60);
    auto* inner = new CColorPane(fw::MakePaneInfo(5), view);
    inner->setGeometry(20, 20, 20, 20);
    // The window must be up before the grabs. An ASSERT ends the test here, so a window that fails
    // to show is not reported as a row of wrong colours.
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    EXPECT_EQ(pane->GetClassID(), fw::FourCharCode("COLP"));
    EXPECT_EQ(view->GetClassID(), fw::FourCharCode("COLV"));
    ExpectFramedColour(ui_test::Grab(pane), Qt::red, "default pane");
    ExpectFramedColour(ui_test::Grab(thin), Qt::red, "2 pixels wide: only its frame");
    ExpectFramedColour(ui_test::Grab(flat), Qt::red, "2 pixels high: only its frame");

    pane->SetColor({0x1000, 0x8000, 0xF000});
    ExpectFramedColour(ui_test::Grab(pane), QColor::fromRgba64(0x1000, 0x8000, 0xF000), "coloured pane");
    // The pixels can confirm just the upper 8 bits of each channel; the getter has to give back
    // all 16.
    EXPECT_EQ(pane->GetColor(), (fw::RGBColor{0x1000, 0x8000, 0xF000}));

    // The view's sub-panes are drawn over its colour.
    view->SetColor({0, 0xFFFF, 0});
    // The inner pane covers 20 to 39 both ways inside the 60 by 60 view. So (5, 5) is the view's
    // own green, (0, 30) its frame, (30, 30) the inner pane's default red, and (20, 30) the inner
    // pane's left frame column.
    QImage drawn = ui_test::Grab(view);
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(drawn.pixelColor(0, 30), QColor(Qt::black));
    EXPECT_EQ(drawn.pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(20, 30), QColor(Qt::black));
}

TEST(ColorPanes, TheSwatchsTagIsDownBeforeThePickerOpens)
{
    ui_test::RecordingHelpTags tags;
    ui_test::FakeColorPicker picker;
    fw::View window;
    window.resize(200, 100);
    auto* swatch = new CGAColorSwatchControl(fw::MakePaneInfo(128), 5020, {0, 0, 0}, "Max Ink Limit Color", &window);
    swatch->setGeometry(10, 10, 40, 24);
    RecordingListener listener;
    swatch->AddListener(&listener);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    // Both start at values that fail the checks below, so a callback that is not run cannot pass
    // for a tag that was taken down.
    bool shownWhilePicking = true;
    int hidesWhilePicking = -1;
    // The tag's state has to be sampled inside the callback: once the click returns, it no longer
    // tells whether the tag went down before or after the picker opened.
    picker.WhilePicking([&] {
        shownWhilePicking = swatch->IsHelpTagShown();
        hidesWhilePicking = tags.HideCount();
    });
    ui_test::Hover(swatch, QPoint(20, 12));
    // The tag must really be up before the click, or finding it down later would prove nothing.
    ASSERT_TRUE(swatch->IsHelpTagShown());
    EXPECT_EQ(tags.Shown().back().text, "Max Ink Limit Color");

    // The answer is queued before the click, as the checks straight after the click already expect
    // the chosen colour in the swatch.
    picker.QueueChoice({0xFFFF, 0x8000, 0});
    ui_test::Click(swatch, QPoint(20, 12));
    EXPECT_FALSE(shownWhilePicking);
    EXPECT_GE(hidesWhilePicking, 1);
    ASSERT_EQ(picker.Initials().size(), 1u);
    EXPECT_EQ(picker.Initials()[0], (fw::RGBColor{0, 0, 0}));
    EXPECT_EQ(swatch->GetSwatchColor(), (fw::RGBColor{0xFFFF, 0x8000, 0}));
    ASSERT_EQ(listener.Heard().size(), 1u);
    EXPECT_EQ(listener.Heard()[0].message, 5020);

    // Cancelled, or the same colour again: no broadcast.
    picker.QueueCancel();
    ui_test::Click(swatch, QPoint(20, 12));
    // This is the colour the swatch already holds from the first choice, so accepting it changes
    // nothing and the listener's count stays at 1.
    picker.QueueChoice({0xFFFF, 0x8000, 0});
    ui_test::Click(swatch, QPoint(20, 12));
    EXPECT_EQ(listener.Heard().size(), 1u);
    // Released outside: no picker.
    ui_test::Press(swatch, QPoint(20, 12));
    ui_test::MoveHeld(swatch, QPoint(150, 12));
    ui_test::Release(swatch, QPoint(150, 12));
    // The three openings are the first choice, the cancel and the repeated colour. The press that
    // was dragged to x = 150, beyond the 40-pixel swatch, must not add a fourth.
    EXPECT_EQ(picker.Initials().size(), 3u);
}

} // namespace
