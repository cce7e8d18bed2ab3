// The main window's activity as the core sees it: a floating palette in
// front keeps it active (the menus and the control box stay enabled while
// the operator works in a palette); a dialog or another window makes it
// inactive.
#include "controls/ColorPanes.h"
#include "controls/HelpButtons.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/FloatingWindow.h"
#include "platform/ui/Graphics.h"
#include "shell/MainWindow.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <cstdio>

#include <algorithm>
#include <vector>

namespace {

TEST(MainWindowActivity, APaletteInFrontKeepsTheMainWindowActive)
{
    ui_test::ResetFramework();
    ui_test::RecordingCommander app("app");
    app.Obey(kCommandMainWindowActivated);
    app.Obey(kCommandMainWindowDeactivated);
    {
        CMainWindow main(fw::PaneInfo{}, &app);
        main.setGeometry(100, 100, 400, 300);
        fw::Window palette;
        palette.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        palette.setGeometry(600, 100, 200, 100);
        fw::Window dialog;
        dialog.setGeometry(600, 300, 300, 200);
        if (!ui_test::ShowAndActivate(&main))
            GTEST_SKIP() << "the platform does not activate windows";
        using C = std::vector<fw::CommandT>;
        C const first{kCommandMainWindowActivated};
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.Obeyed() == first; }, 5000)) << "the commands obeyed";
        // The palette in front: still active.
        ASSERT_TRUE(ui_test::ShowAndActivate(&palette));
        QCoreApplication::processEvents();
        EXPECT_EQ(app.Obeyed(), (C{kCommandMainWindowActivated}));
        // Another window in front: inactive; the palette again: active.
        ASSERT_TRUE(ui_test::ShowAndActivate(&dialog));
        C const away{kCommandMainWindowActivated, kCommandMainWindowDeactivated};
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.Obeyed() == away; }, 5000)) << "the commands obeyed";
        ASSERT_TRUE(ui_test::ShowAndActivate(&palette));
        C const again{kCommandMainWindowActivated, kCommandMainWindowDeactivated, kCommandMainWindowActivated};
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.Obeyed() == again; }, 5000)) << "the commands obeyed";
    }
    ui_test::ResetFramework();
}

// After a dialog closes nothing may be active until the window system hands
// the focus back (without a window manager, not at all); a click on the
// main window's bar then opens a menu at once. The window counts as active
// as the menu opens, or the menu would show every command greyed, and the
// open menu's hold on the focus is no deactivation.
//
// On X11 the window system's word that the hidden dialog's keyboard is gone
// comes in its own time, and the toolkit then waits a moment for another
// window to take it before it counts the program inactive, closing every
// menu open at that moment (the window is then truly inactive, and said so).
// The menu opens after that word, as it does for the operator, whose click
// on the bar comes later than that moment.
TEST(MainWindowActivity, AMenuOpeningOnItsBarWhileNothingIsActiveMakesItActive)
{
    ui_test::ResetFramework();
    ui_test::RecordingCommander app("app");
    app.Obey(kCommandMainWindowActivated);
    app.Obey(kCommandMainWindowDeactivated);
    {
        CMainWindow main(fw::PaneInfo{}, &app);
        main.setGeometry(100, 100, 400, 300);
        fw::Window dialog;
        dialog.setGeometry(600, 300, 300, 200);
        main.show();
        if (!ui_test::ShowAndActivate(&dialog))
            GTEST_SKIP() << "the platform does not activate windows";
        dialog.hide();
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QTest::qWaitFor([] { return QGuiApplication::focusWindow() == nullptr; }, 5000);
        QCoreApplication::processEvents();
        if (QApplication::activeWindow() != nullptr)
            GTEST_SKIP() << "the platform hands the focus to another window by itself";
        std::size_t const before = app.Obeyed().size();
        ASSERT_TRUE(before == 0 || app.Obeyed().back() == kCommandMainWindowDeactivated);

        main.MenuOpening();
        ASSERT_EQ(app.Obeyed().size(), before + 1);
        EXPECT_EQ(app.Obeyed().back(), kCommandMainWindowActivated);
        QMenu menu(&main);
        menu.addAction(QStringLiteral("Item"));
        menu.popup(main.mapToGlobal(QPoint(10, 10)));
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu.isVisible()) << "the menu closed by itself";
        EXPECT_EQ(app.Obeyed().size(), before + 1) << "the open menu counted as a deactivation";
        main.MenuOpening(); // once only
        EXPECT_EQ(app.Obeyed().size(), before + 1);
        menu.hide();
        // Activation granted after the menu: nothing new to say. (Whether
        // the window system reports the closed menu's focus going to no
        // window before the activation depends on when its events come;
        // that is a deactivation, and the activation is then said again.
        // Either way the window is never said active twice in a row.) The
        // toolkit holds a window active while its menu's window has the
        // focus, so the closed menu's focus, told late, would pass for the
        // activation: the window itself is awaited.
        ASSERT_TRUE(ui_test::ShowAndActivate(&main));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }, 5000));
        QCoreApplication::processEvents();
        std::vector<fw::CommandT> const said(app.Obeyed().begin() + long(before), app.Obeyed().end());
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), kCommandMainWindowActivated);
        EXPECT_EQ(said.back(), kCommandMainWindowActivated);
        EXPECT_TRUE(std::adjacent_find(said.begin(), said.end()) == said.end()) << "the same change said twice in a row";
    }
    ui_test::ResetFramework();
}

// The core as the controls see it: the control box's controls are enabled
// only while the main window is active (or a palette in front of it).
class CActivityCore : public fw::Commander {
public:
    std::vector<QWidget*> controls;
    std::vector<fw::CommandT> obeyed;

    bool ObeyCommand(fw::CommandT command, void*) override
    {
        if (command != kCommandMainWindowActivated && command != kCommandMainWindowDeactivated)
            return false;
        obeyed.push_back(command);
        for (QWidget* c : controls)
            c->setEnabled(command == kCommandMainWindowActivated);
        return true;
    }
};

// The ink-limit swatch and Zoom In of the tool strip, and a button of a
// palette: each takes the one click the operator gives it, whichever way the
// main window lost the keyboard: a palette that had it closed (it hands the
// keyboard back), or a window that does not hand it back closed (nothing is
// active; the click itself makes its window active, and the control enabled
// only in the active window takes that very press).
TEST(MainWindowActivity, EachControlTakesTheFirstClickAfterTheKeyboardWentToAnotherWindowAndItClosed)
{
    ui_test::ResetFramework();
    ui_test::FakeColorPicker picker;
    CActivityCore core;
    {
        CMainWindow main(fw::PaneInfo{}, &core);
        main.setGeometry(100, 100, 400, 300);
        fw::SetHomeWindow(&main);
        auto* swatch = new CGAColorSwatchControl(fw::MakePaneInfo(128), 5020, {0, 0, 0}, "Max Ink Limit Color", &main);
        swatch->setGeometry(10, 10, 40, 24);
        // (An icon of the test's own: the button answers on its opaque pixels.)
        QImage icon(24, 24, QImage::Format_ARGB32);
        icon.fill(Qt::black);
        fw::RegisterGraphic(fw::kGraphicColorIcon, 31110, icon);
        auto* zoomIn = new CHelpCicnButton(fw::MakePaneInfo(110), 1110, 31110, 31110, &main);
        zoomIn->setGeometry(60, 10, 24, 24);
        fw::FloatingWindow tools(fw::PaneInfo{}, &core);
        tools.setGeometry(600, 100, 200, 120);
        auto* toolButton
            = new CHelpBevelButton(fw::MakePaneInfo(12), 4112, fw::BevelBehavior::Push, {}, nullptr, 0, &tools);
        toolButton->setGeometry(20, 40, 32, 32);
        core.controls = {swatch, zoomIn, toolButton};
        // Separations: a palette that takes the keyboard as it opens.
        fw::FloatingWindow separations(fw::PaneInfo{}, &core);
        separations.setGeometry(600, 300, 200, 150);
        // A window that leaves the keyboard to nobody as it closes.
        fw::Window other;
        other.setGeometry(600, 500, 200, 100);
        ui_test::RecordingListener heard;
        zoomIn->AddListener(&heard);
        toolButton->AddListener(&heard);

        if (!ui_test::ShowAndActivate(&main))
            GTEST_SKIP() << "the platform does not activate windows";
        tools.show();
        struct SControl {
            QWidget* control;
            char const* name;
        } const controls[]
            = {{swatch, "the ink-limit swatch"}, {zoomIn, "Zoom In"}, {toolButton, "the palette's button"}};
        for (bool byPalette : {true, false}) {
            for (SControl const& c : controls) {
                SCOPED_TRACE(std::string(c.name) + (byPalette ? ", after Separations" : ", after another window"));
                ASSERT_TRUE(ui_test::ShowAndActivate(&main));
                QWidget* away = byPalette ? static_cast<QWidget*>(&separations) : &other;
                ASSERT_TRUE(ui_test::ShowAndActivate(away));
                away->hide();
                QCoreApplication::processEvents();
                if (byPalette) {
                    // The keyboard is the main window's again.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }, 5000))
                        << "the keyboard back in the main window";
                } else if (QApplication::activeWindow() != nullptr) {
                    GTEST_SKIP() << "the platform hands the focus to another window by itself";
                } else {
                    ASSERT_TRUE(
                        QTest::qWaitFor([&] { return core.obeyed.back() == kCommandMainWindowDeactivated; }, 5000));
                    ASSERT_FALSE(c.control->isEnabled());
                }
                std::size_t const picked = picker.Initials().size(), broadcasts = heard.Heard().size();
                ui_test::Click(c.control, c.control->rect().center());
                if (c.control == swatch) {
                    EXPECT_EQ(picker.Initials().size(), picked + 1) << "the picker did not open";
                } else {
                    EXPECT_EQ(heard.Heard().size(), broadcasts + 1) << "the button did not answer";
                }
                EXPECT_TRUE(c.control->isEnabled());
                EXPECT_EQ(core.obeyed.back(), kCommandMainWindowActivated);
                EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == c.control->window(); }, 5000))
                    << "the click makes its window the active one";
            }
        }
    }
    fw::SetHomeWindow(nullptr);
    ui_test::ResetFramework();
}

} // namespace
