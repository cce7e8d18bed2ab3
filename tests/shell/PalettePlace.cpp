// A palette reopened while others are open: with no place of the operator's
// it goes by the palettes' rule judged against the palettes open at that
// show, never over one of them while the screen has room, nor over the main
// window's menu bar; a place the operator gave it stays its place.
//
// The suite needs a screen of 1280 x 800 or 1600 x 1200: CTest runs it on
// both, offscreen and on a virtual X display; on another screen it skips.
#include "database/WindowLayout.h"
#include "shell/AppOnTempHome.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "views/FloatingWindows.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <string>
#include <vector>

namespace {

constexpr fw::CommandT kShowOrHideNavigator = 32508; // floats it, docks it
constexpr fw::CommandT kShowOrHideSeparations = 32523;
constexpr fw::CommandT kShowOrHideMagnifier = 32517;
constexpr fw::CommandT kShowOrHideDotGain = 32516;
constexpr fw::CommandT kShowOrHideSelection = 6400;
constexpr fw::CommandT kMeasurementTools = 243; // Tools > Measurement Tools
constexpr fw::CommandT kShowOrHideLightSource = 9400;
constexpr int kStrip = 40; // the tool strip below the menu bar

QSize ScreenSize()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s != nullptr ? s->availableGeometry().size() : QSize();
}

std::string Text(QRect r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

class PaletteReopened : public shell_test::AppOnTempHome {
protected:
    PaletteReopened() : AppOnTempHome("palette-place-home") {}
    void SetUp() override
    {
        QSize const s = ScreenSize();
        if (s != QSize(1280, 800) && s != QSize(1600, 1200))
            GTEST_SKIP() << "a screen of " << s.width() << " x " << s.height()
                         << ": the suite is meant for 1280 x 800 and 1600 x 1200";
        AppOnTempHome::SetUp();
        ASSERT_TRUE(ui_test::ShowAndActivate(Main()));
    }

    QWidget* Window(fw::CommandT toggle) const
    {
        switch (toggle) {
        case kShowOrHideNavigator: return ui->mNavigatorWindow;
        case kShowOrHideSeparations: return ui->mSeparationsWindow;
        case kShowOrHideMagnifier: return ui->mMagnifierWindow;
        case kShowOrHideDotGain: return ui->mDotGainWindow;
        case kShowOrHideSelection: return ui->mSelectionWindow;
        case kMeasurementTools: return ui->mToolsWindow;
        case kShowOrHideLightSource: return ui->mLightSourceWindow;
        }
        return nullptr;
    }
    // The window's menu command, as the operator gives it; the window's
    // visibility afterwards.
    bool Toggle(fw::CommandT toggle)
    {
        ui->ObeyCommand(toggle, nullptr);
        QApplication::processEvents();
        QWidget* w = Window(toggle);
        return w != nullptr && w->isVisible();
    }
    QRect Bar() const
    {
        QRect const main = Main()->frameGeometry();
        QMenuBar* bar = ui->MainWindow()->AttachedMenuBar();
        int const bottom = bar != nullptr ? bar->mapToGlobal(QPoint(0, bar->height())).y() : main.top();
        return QRect(main.topLeft(), QPoint(main.right(), bottom + kStrip - 1));
    }
};

// Each row: palettes opened and closed once (their first places taken while
// nothing else was open), then the others opened, then the first reopened.
TEST_F(PaletteReopened, ApartFromEveryPaletteOpenAtThatShow)
{
    struct SCase {
        char const* what;
        fw::CommandT reopened;
        std::vector<fw::CommandT> open;
    };
    std::vector<SCase> const cases = {
        {"Separations beside the Magnifier", kShowOrHideSeparations, {kShowOrHideMagnifier}},
        {"Separations beside the Magnifier and Dot Gain", kShowOrHideSeparations,
         {kShowOrHideMagnifier, kShowOrHideDotGain}},
        {"Selection beside Dot Gain and Separations", kShowOrHideSelection, {kShowOrHideDotGain, kShowOrHideSeparations}},
        {"the floating navigator beside Separations and the Magnifier", kShowOrHideNavigator,
         {kShowOrHideSeparations, kShowOrHideMagnifier}},
    };
    QRect const screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(ScreenSize().width()) + " x " +
                     std::to_string(ScreenSize().height()));
        // Opened and closed alone: every one has been shown before.
        for (fw::CommandT t : c.open) {
            ASSERT_TRUE(Toggle(t));
            ASSERT_FALSE(Toggle(t));
        }
        ASSERT_TRUE(Toggle(c.reopened));
        ASSERT_FALSE(Toggle(c.reopened));
        for (fw::CommandT t : c.open)
            ASSERT_TRUE(Toggle(t));
        ASSERT_TRUE(Toggle(c.reopened));
        QRect const frame = Window(c.reopened)->frameGeometry();
        for (fw::CommandT t : c.open) {
            QRect const other = Window(t)->frameGeometry();
            EXPECT_FALSE(frame.intersects(other)) << Text(frame) << " over " << Text(other);
        }
        EXPECT_FALSE(frame.intersects(Bar())) << Text(frame) << " over the menu bar " << Text(Bar());
        EXPECT_TRUE(screen.contains(frame)) << Text(frame);
        // All closed for the next case.
        for (fw::CommandT t : c.open)
            ASSERT_FALSE(Toggle(t));
        ASSERT_FALSE(Toggle(c.reopened));
    }
}

// A palette the operator moved keeps his place when it is shown again, over
// another palette or not; alone again, a palette placed by the program comes
// back where it first opened.
TEST_F(PaletteReopened, TheOperatorsPlaceIsKeptAndTheProgramsComesBack)
{
    ASSERT_TRUE(Toggle(kShowOrHideMagnifier));
    QRect const first = Window(kShowOrHideMagnifier)->frameGeometry();
    ASSERT_TRUE(Toggle(kShowOrHideSeparations));
    ASSERT_FALSE(Toggle(kShowOrHideMagnifier));
    ASSERT_FALSE(Toggle(kShowOrHideSeparations));
    ASSERT_TRUE(Toggle(kShowOrHideMagnifier));
    EXPECT_EQ(Window(kShowOrHideMagnifier)->frameGeometry(), first);

    // The operator drags Separations onto the Magnifier's place (his drag
    // ends in the window's report of a move of his).
    ASSERT_TRUE(Toggle(kShowOrHideSeparations));
    auto* seps = dynamic_cast<CFloatingPalette*>(Window(kShowOrHideSeparations));
    ASSERT_NE(seps, nullptr);
    seps->move(seps->pos() + (first.topLeft() - seps->frameGeometry().topLeft()));
    QApplication::processEvents();
    seps->BoundsChangedByOperator(seps->geometry());
    QPoint const moved = seps->pos();
    SWindowPosition pos;
    ASSERT_NE(gWindowLayout, nullptr);
    ASSERT_TRUE(gWindowLayout->GetWindowPosition(8, &pos));
    ASSERT_TRUE(pos.valid & kWindowPositionSet) << "the operator's move is remembered";
    ASSERT_FALSE(Toggle(kShowOrHideSeparations));
    ASSERT_TRUE(Toggle(kShowOrHideSeparations));
    EXPECT_EQ(seps->pos(), moved);
}

// A palette that fits nowhere free at its largest still shows clear of the
// palettes open then, as it is: on 1280 x 800, Light Source (its panels
// closed) after Navigator, Magnifier, Separations, Measurement Tools, Dot
// Gain and Selection.
TEST_F(PaletteReopened, WhereItFitsOnlyAsItIsItShowsClearOfTheOthers)
{
    if (ScreenSize() != QSize(1280, 800))
        GTEST_SKIP() << "the stack fills a screen of 1280 x 800";
    std::vector<fw::CommandT> const open = {kShowOrHideNavigator, kShowOrHideMagnifier, kShowOrHideSeparations,
                                            kMeasurementTools,    kShowOrHideDotGain,   kShowOrHideSelection};
    for (fw::CommandT t : open)
        ASSERT_TRUE(Toggle(t)) << t;
    auto* light = dynamic_cast<CFloatingPalette*>(Window(kShowOrHideLightSource));
    ASSERT_NE(light, nullptr);
    // With no session there is no light-source set for the core to show:
    // the palette shows as its view hook shows it.
    if (!Toggle(kShowOrHideLightSource)) {
        light->show();
        QApplication::processEvents();
    }
    ASSERT_TRUE(light->isVisible());
    QRect const frame = light->frameGeometry();
    ASSERT_LT(frame.height(), light->LargestFrameSize().height()) << "its panels open: not the case looked at";
    for (fw::CommandT t : open) {
        QRect const other = Window(t)->frameGeometry();
        EXPECT_FALSE(frame.intersects(other)) << Text(frame) << " over " << Text(other) << " (" << t << ")";
    }
    EXPECT_FALSE(frame.intersects(Bar())) << Text(frame) << " over the menu bar " << Text(Bar());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame)) << Text(frame);
}

} // namespace
