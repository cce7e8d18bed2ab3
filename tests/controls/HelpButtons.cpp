// The help buttons' own behaviour: the toggle button's direct flip, its
// graphics, the bevel button's unchanged value and menu choices, the hot
// frame of the paper-colour style buttons and the icon button's cursor.
#include "controls/HelpButtons.h"
#include "platform/ui/View.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPainter>

namespace {

using ui_test::RecordingListener;
using Heard = RecordingListener::SHeard;

QImage Solid(QColor c, int size = 32)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

// Opaque only in the middle: the corners are transparent.
QImage Centre(QColor c, int size = 32)
{
    // At the default size of 32 the filled square covers 8 to 23 both ways. The tests rely on
    // this: (16, 16) is on the icon, while (2, 2) and (3, 3) are transparent.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(size / 4, size / 4, size / 2, size / 2, c);
    return image;
}

// A single pixel is enough to tell which graphic is showing, as each has its own colour. For a
// 32-pixel button this is (16, 16), also inside the square drawn by Centre().
QColor CentreOf(QWidget* w)
{
    return ui_test::Grab(w).pixelColor(w->width() / 2, w->height() / 2);
}

class HelpButtons : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 120);
        // The toggle button's five graphics, one colour each.
        fw::RegisterGraphic(fw::kGraphicColorIcon, 501, Solid(Qt::red));     // on
        fw::RegisterGraphic(fw::kGraphicColorIcon, 502, Solid(Qt::green));   // on, pressed
        fw::RegisterGraphic(fw::kGraphicColorIcon, 503, Solid(Qt::blue));    // off
        fw::RegisterGraphic(fw::kGraphicColorIcon, 504, Solid(Qt::yellow));  // off, pressed
        fw::RegisterGraphic(fw::kGraphicColorIcon, 505, Solid(Qt::magenta)); // transition
    }

    fw::View window;
    RecordingListener listener;
};

TEST_F(HelpButtons, AToggleClickFlipsAndBroadcastsOnceWithoutTheTransition)
{
    // The five IDs follow the order in which SetUp registers them: on, on pressed, off, off
    // pressed, transition. With value 0 the button starts with 503, blue.
    auto* toggle = new CHelpToggleButton(fw::MakePaneInfo(1), 4120, fw::kGraphicIcon, {501, 502, 503, 504, 505}, 0,
                                         &window);
    toggle->setGeometry(10, 10, 32, 32);
    toggle->AddListener(&listener);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    EXPECT_EQ(CentreOf(toggle), QColor(Qt::blue));

    ui_test::Press(toggle, QPoint(16, 16));
    // The press shows the pressed graphic of the old state, yellow for off. The value flips only
    // with the release, and then red for on appears.
    EXPECT_EQ(CentreOf(toggle), QColor(Qt::yellow));
    ui_test::Release(toggle, QPoint(16, 16));
    EXPECT_EQ(toggle->GetValue(), 1);
    EXPECT_EQ(CentreOf(toggle), QColor(Qt::red));
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{4120, 1}}));

    ui_test::Click(toggle, QPoint(16, 16));
    EXPECT_EQ(toggle->GetValue(), 0);
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{4120, 1}, {4120, 0}}));

    // Released outside: nothing changes, the unpressed graphic is back.
    ui_test::Press(toggle, QPoint(16, 16));
    ui_test::MoveHeld(toggle, QPoint(100, 16));
    // x = 100 is outside the button, which ends at 41 in the window. The release there must cancel
    // the press: same value, no third message.
    ui_test::Release(toggle, QPoint(100, 16));
    EXPECT_EQ(toggle->GetValue(), 0);
    EXPECT_EQ(CentreOf(toggle), QColor(Qt::blue));
    EXPECT_EQ(listener.Heard().size(), 2u);
}

TEST_F(HelpButtons, TheToggleButtonsGraphics)
{
    auto* toggle = new CHelpToggleButton(fw::MakePaneInfo(1), 0, fw::kGraphicIcon, {501, 502, 503, 504, 505}, 0,
                                         &window);
    toggle->setGeometry(10, 10, 32, 32);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    toggle->SetGraphics(501, 502, 503, 504, 0);
    // A transition ID of 0 is read back as kNoGraphic.
    EXPECT_EQ(toggle->GetGraphics(), (fw::ToggleGraphics{501, 502, 503, 504, fw::kNoGraphic}));

    // Graphic 0 draws nothing; an "ICON" without a colour icon is drawn as the
    // framework draws its one-bit icon.
    fw::RegisterGraphic(fw::kGraphicIcon, 600, Solid(Qt::black));
    toggle->SetGraphics(501, 502, 0, 504, 0);
    // A point of the window away from the button, for comparison: if the button draws nothing, its
    // centre has this colour too.
    QColor background = ui_test::Grab(&window).pixelColor(100, 100);
    EXPECT_EQ(CentreOf(toggle), background);
    toggle->SetGraphics(501, 502, 600, 504, 0);
    EXPECT_EQ(CentreOf(toggle), QColor(Qt::black));
    fw::RegisterGraphic(fw::kGraphicColorIcon, 600, Solid(Qt::cyan)); // a colour icon wins
    // The button still holds ID 600; only what is registered under that ID has changed, so a
    // redraw is enough to pick up the colour icon.
    toggle->Refresh();
    EXPECT_EQ(CentreOf(toggle), QColor(Qt::cyan));
    EXPECT_EQ(toggle->GetClassID(), fw::FourCharCode("HTBU"));
}

// Fills the caller's pointer with a new menu of four items. The caller owns it; the returned
// pointer is just a view of it. A pointer emptied by std::move can be passed in again for the next
// button.
fw::Menu* FourItems(std::unique_ptr<fw::Menu>& menu)
{
    menu = std::make_unique<fw::Menu>();
    for (char const* item : {"One", "Two", "Three", "Four"})
        menu->AppendItem(item);
    return menu.get();
}

// Opens the button's menu with a click and picks an item, counted from 1. The click returns with
// the menu still open, so the action can be chosen afterwards. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void Choose(fw::BevelButton* button, int item)
{
    ui_test::Click(button, QPoint(10, 10));
    QMenu* menu = button->GetMenu()->GetQMenu();
    ASSERT_TRUE(menu->isVisible());
    ui_test::ChooseMenuAction(menu, button->GetMenu()->ActionOfItem(item));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(HelpButtons, ABevelMenuStartingAtItemOneReportsChoices)
{
    std::unique_ptr<fw::Menu> menu;
    FourItems(menu);
    // The 1 passed as the starting item is what puts the button in menu choice mode; the other
    // button starts at 2 and stays out of it. No item counts as current until the first choice.
    auto* choices = new CHelpBevelButton(fw::MakePaneInfo(1), 1319, fw::BevelBehavior::Push, "Sort", std::move(menu),
                                         1, &window);
    choices->setGeometry(10, 10, 60, 40);
    FourItems(menu);
    auto* plain = new CHelpBevelButton(fw::MakePaneInfo(2), 1320, fw::BevelBehavior::Push, "Plain", std::move(menu),
                                       2, &window);
    plain->setGeometry(100, 10, 60, 40);
    choices->AddListener(&listener);
    plain->AddListener(&listener);
    EXPECT_TRUE(choices->IsMenuChoiceMode());
    EXPECT_EQ(choices->GetCurrentMenuItem(), 0);
    EXPECT_FALSE(plain->IsMenuChoiceMode());
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    Choose(choices, 3);
    Choose(choices, 3);
    Choose(choices, 2);
    // Choosing the item that is already current reports 0: item 3 gives 3, then 0, and item 2 is a
    // new choice again and gives 2.
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1319, 3}, {1319, 0}, {1319, 2}}));
    EXPECT_EQ(choices->GetCurrentMenuItem(), 2);

    // Cleared so that the second button's messages can be compared on their own.
    listener.Clear();
    Choose(plain, 3);
    Choose(plain, 3); // the framework reports the item itself
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1320, 3}, {1320, 3}}));
}

TEST_F(HelpButtons, AClickNeverChangesABevelButtonsValue)
{
    // Toggle behaviour is the hard case, since such a button would normally flip with a click. The
    // value and Qt's checked state are both tested, as they have to agree.
    auto* bevel = new CHelpBevelButton(fw::MakePaneInfo(1), 4114, fw::BevelBehavior::Toggle, "Rulers", nullptr, 0,
                                       &window);
    bevel->setGeometry(10, 10, 60, 40);
    bevel->AddListener(&listener);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Click(bevel, QPoint(20, 20));
    EXPECT_EQ(bevel->GetValue(), 0);
    EXPECT_FALSE(bevel->isChecked());
    bevel->SetValue(1); // nor by code
    EXPECT_EQ(bevel->GetValue(), 0);
    EXPECT_TRUE(listener.Heard().empty());
    // Only the framework's own operation changes it.
    bevel->fw::BevelButton::SetValue(1);
    // The qualified call goes past the class's own SetValue, which ignores the new value. The
    // click that follows shows that a button at 1 is not flipped back either.
    EXPECT_EQ(bevel->GetValue(), 1);
    EXPECT_TRUE(bevel->isChecked());
    ui_test::Click(bevel, QPoint(20, 20));
    EXPECT_EQ(bevel->GetValue(), 1);
    EXPECT_TRUE(bevel->isChecked());
}

TEST_F(HelpButtons, APaperColourStyleButtonIsHitOnTransparentPixelsToo)
{
    fw::RegisterGraphic(fw::kGraphicColorIcon, 612, Centre(Qt::darkGreen));
    fw::RegisterGraphic(fw::kGraphicColorIcon, 700, Centre(Qt::darkGreen));
    // Paper and tool are of the same class and their pictures look the same; only the graphic ID
    // differs. The third button has the ID of paper but the plain class. So it takes both, this
    // class and an ID like 612, to be hit on a transparent pixel.
    auto* paper = new CHelpCicnButton(fw::MakePaneInfo(1), 1130, 612, 612, &window);
    paper->setGeometry(10, 10, 32, 32);
    auto* tool = new CHelpCicnButton(fw::MakePaneInfo(2), 1131, 700, 700, &window);
    tool->setGeometry(60, 10, 32, 32);
    auto* cicn = new CCicnButton(fw::MakePaneInfo(3), 1132, 612, 612, &window);
    cicn->setGeometry(110, 10, 32, 32);
    // The casts give the list one common type, without which the loop over two different classes
    // would not compile.
    for (fw::Control* c : {static_cast<fw::Control*>(paper), static_cast<fw::Control*>(tool),
                           static_cast<fw::Control*>(cicn)})
        c->AddListener(&listener);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    ui_test::Click(paper, QPoint(2, 2)); // a transparent corner
    ui_test::Click(tool, QPoint(2, 2));
    ui_test::Click(cicn, QPoint(2, 2)); // the plain icon button: only its icon
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1130, 0}}));
    // The centre is opaque, so the two buttons that ignored the corner answer here. This shows
    // that they were working and had missed the first click because of where it fell.
    ui_test::Click(tool, QPoint(16, 16));
    ui_test::Click(cicn, QPoint(16, 16));
    EXPECT_EQ(listener.Heard(), (std::vector<Heard>{{1130, 0}, {1131, 0}, {1132, 0}}));
}

TEST_F(HelpButtons, TheIconButtonShowsTheCopyArrowOverItsIcon)
{
    ui_test::RecordingCursors cursors;
    fw::RegisterGraphic(fw::kGraphicColorIcon, 700, Centre(Qt::darkGreen));
    auto* cicn = new CCicnButton(fw::MakePaneInfo(3), 1132, 700, 700, &window);
    cicn->setGeometry(10, 10, 32, 32);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Hover(cicn, QPoint(16, 16));
    ASSERT_FALSE(cursors.Shown().empty());
    EXPECT_EQ(cursors.Shown().back().cursor, (fw::CursorSpec{fw::CursorSpec::Kind::Theme, fw::kThemeCopyArrowCursor}));
    // Still inside the button but on a transparent pixel, so the plain arrow returns. It is the
    // button that sets it, as the check on over shows.
    ui_test::Hover(cicn, QPoint(3, 3));
    EXPECT_EQ(cursors.Shown().back().cursor, (fw::CursorSpec{fw::CursorSpec::Kind::Theme, fw::kThemeArrowCursor}));
    EXPECT_EQ(cursors.Shown().back().over, cicn);
}

TEST_F(HelpButtons, AClickTakesTheTagDown)
{
    ui_test::RecordingHelpTags tags;
    fw::RegisterGraphic(fw::kGraphicColorIcon, 4110, Solid(Qt::gray));
    auto* bevel = new CHelpBevelButton(fw::MakePaneInfo(1), 0, fw::BevelBehavior::Push, {}, nullptr, 0, &window);
    bevel->setGeometry(10, 10, 40, 40);
    bevel->SetContentGraphic(fw::kGraphicColorIcon, 4110);
    auto* cicn = new CHelpCicnButton(fw::MakePaneInfo(2), 0, 4110, 4110, &window);
    cicn->setGeometry(60, 10, 32, 32);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Hover(bevel, QPoint(20, 20));
    // Asserted before the click for both buttons, so that the tag being down afterwards can be put
    // down to the click.
    ASSERT_TRUE(bevel->IsHelpTagShown());
    ui_test::Click(bevel, QPoint(20, 20));
    EXPECT_FALSE(bevel->IsHelpTagShown());
    ui_test::Hover(cicn, QPoint(16, 16));
    ASSERT_TRUE(cicn->IsHelpTagShown());
    ui_test::Click(cicn, QPoint(16, 16));
    EXPECT_FALSE(cicn->IsHelpTagShown());
}

} // namespace
