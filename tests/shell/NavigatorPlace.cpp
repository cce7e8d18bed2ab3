// Where the floating navigator first opens on the operator's screen: beside
// the main window by the palettes' rule (inside it below the menu bar and the
// tool strip when the screen has no room on its right), clear of a palette
// already open; a place the operator gave it (a remembered one, a drop)
// stays its place. The places expected are the rule worked out by hand.
//
// The suite needs a screen of 1280 x 800 or 1600 x 1200: CTest runs it on
// both, offscreen and on a virtual X display; on another screen it skips.
#include "database/WindowLayout.h"
#include "shell/AppOnTempHome.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <cstdint>
#include <memory>

namespace {

constexpr fw::CommandT kFloatOrDockNavigator = 32508;
constexpr fw::CommandT kFloatNavigatorAt = 32509;
constexpr fw::CommandT kShowOrHideSeparations = 32523;
constexpr int kGap = 8; // between the main window and a palette
constexpr int kStrip = 40; // the tool strip below the menu bar
constexpr int kNavigatorStep = 24; // one step down and left per window kind: the navigator is kind 1

QSize ScreenSize()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s != nullptr ? s->availableGeometry().size() : QSize();
}

bool KnownScreen()
{
    QSize const s = ScreenSize();
    return s == QSize(1280, 800) || s == QSize(1600, 1200);
}

class NavigatorFirstPlace : public shell_test::AppOnTempHome {
protected:
    NavigatorFirstPlace()
        : AppOnTempHome("navigator-place-home")
    {
    }
    void SetUp() override
    {
        if (!KnownScreen())
            GTEST_SKIP() << "a screen of " << ScreenSize().width() << " x " << ScreenSize().height()
                         << ": the places are worked out for 1280 x 800 and 1600 x 1200";
        AppOnTempHome::SetUp();
        ASSERT_TRUE(ui_test::ShowAndActivate(Main()));
    }

    QWidget* Navigator() const { return ui->mNavigatorWindow; }
    QRect MainFrame() const { return Main()->frameGeometry(); }
    int BarBottom() const
    {
        QMenuBar* bar = ui->MainWindow()->AttachedMenuBar();
        EXPECT_NE(bar, nullptr);
        return bar != nullptr ? bar->mapToGlobal(QPoint(0, bar->height())).y() : 0;
    }
    bool RoomOnTheRight(QSize navigator) const
    {
        return MainFrame().right() + kGap + navigator.width()
            <= QGuiApplication::primaryScreen()->availableGeometry().right();
    }
    void Float()
    {
        ui->ObeyCommand(kFloatOrDockNavigator, nullptr);
        QApplication::processEvents();
        ASSERT_NE(Navigator(), nullptr);
        ASSERT_TRUE(Navigator()->isVisible());
    }
    // Never over the main window's menu bar nor the tool strip below it,
    // whole on the screen.
    void ExpectClearOfTheBar(QRect frame) const
    {
        QRect const bar(MainFrame().topLeft(), QPoint(MainFrame().right(), BarBottom() + kStrip - 1));
        EXPECT_FALSE(frame.intersects(bar));
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
    }
};

TEST_F(NavigatorFirstPlace, AloneItOpensBesideTheMainWindowOrInsideItBelowTheBar)
{
    Float();
    QRect const frame = Navigator()->frameGeometry();
    QPoint expected;
    if (RoomOnTheRight(frame.size()))
        expected = {MainFrame().right() + kGap, BarBottom() + kNavigatorStep};
    else
        expected = {MainFrame().right() - kGap - frame.width() - kNavigatorStep, BarBottom() + kStrip + kNavigatorStep};
    EXPECT_EQ(frame.topLeft(), expected) << "on " << ScreenSize().width() << " x " << ScreenSize().height() << ": at "
                                         << frame.x() << "," << frame.y() << ", not " << expected.x() << ","
                                         << expected.y();
    EXPECT_EQ(RoomOnTheRight(frame.size()), ScreenSize().width() == 1600);
    ExpectClearOfTheBar(frame);
}

TEST_F(NavigatorFirstPlace, BesideAnOpenPaletteItCoversNeitherThePaletteNorTheBar)
{
    ui->ObeyCommand(kShowOrHideSeparations, nullptr);
    QApplication::processEvents();
    ASSERT_NE(ui->mSeparationsWindow, nullptr);
    ASSERT_TRUE(ui->mSeparationsWindow->isVisible());
    QRect const palette = ui->mSeparationsWindow->frameGeometry();
    Float();
    QRect const frame = Navigator()->frameGeometry();
    EXPECT_FALSE(frame.intersects(palette));
    ExpectClearOfTheBar(frame);
    // Its own place lies on the palette: with room on the right the nearest
    // free place there is below the palette; without, the highest free place
    // inside is to the palette's left, level with it.
    QPoint const expected = RoomOnTheRight(frame.size()) ? QPoint(MainFrame().right() + kGap, palette.bottom() + kGap)
                                                         : QPoint(palette.left() - kGap - frame.width(), palette.top());
    EXPECT_EQ(frame.topLeft(), expected) << "on " << ScreenSize().width() << " x " << ScreenSize().height() << ": at "
                                         << frame.x() << "," << frame.y() << ", not " << expected.x() << ","
                                         << expected.y();
}

// Not new: a place the operator gave the navigator is where it opens, the
// first place rule notwithstanding.
TEST_F(NavigatorFirstPlace, ADropPlaceAndARememberedPlaceAreKept)
{
    // Its tab dropped at (420, 333) with nothing remembered: the window
    // floats 16 pixels below the drop, its first show included.
    int16_t at[2] = {333, 420}; // vertical, then horizontal
    ui->ObeyCommand(kFloatNavigatorAt, at);
    QApplication::processEvents();
    ASSERT_NE(Navigator(), nullptr);
    ASSERT_TRUE(Navigator()->isVisible());
    EXPECT_EQ(Navigator()->pos(), QPoint(420, 349));

    // A fresh program with a place remembered from an earlier run, restored
    // with the session's places.
    StartAgain();
    ASSERT_FALSE(HasFatalFailure());
    SWindowPosition pos;
    ASSERT_NE(gWindowLayout, nullptr);
    ASSERT_TRUE(gWindowLayout->GetWindowPosition(1, &pos));
    pos.valid |= kWindowPositionSet;
    pos.left = 310;
    pos.top = 270;
    gWindowLayout->UpdateWindowPosition(1, &pos);
    ui->UIRestoreWindowPositions();
    // (The status record kept from the first program says floating: the
    // hook the toggle calls, directly.)
    ui->UIShowNavigator(false);
    QApplication::processEvents();
    ASSERT_TRUE(Navigator()->isVisible());
    EXPECT_EQ(Navigator()->geometry().topLeft(), QPoint(310, 270));
}

} // namespace
