// The main window's activity as the core sees it: a floating palette in
// front keeps it active (the menus and the control box stay enabled while
// the operator works in a palette); a dialog or another window makes it
// inactive.
#include "shell/MainWindow.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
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
        QTRY_COMPARE(app.Obeyed(), (C{kCommandMainWindowActivated}));
        // The palette in front: still active.
        ASSERT_TRUE(ui_test::ShowAndActivate(&palette));
        QCoreApplication::processEvents();
        EXPECT_EQ(app.Obeyed(), (C{kCommandMainWindowActivated}));
        // Another window in front: inactive; the palette again: active.
        ASSERT_TRUE(ui_test::ShowAndActivate(&dialog));
        QTRY_COMPARE(app.Obeyed(), (C{kCommandMainWindowActivated, kCommandMainWindowDeactivated}));
        ASSERT_TRUE(ui_test::ShowAndActivate(&palette));
        QTRY_COMPARE(app.Obeyed(),
                     (C{kCommandMainWindowActivated, kCommandMainWindowDeactivated, kCommandMainWindowActivated}));
    }
    ui_test::ResetFramework();
}

// After a dialog closes nothing may be active until the window system hands
// the focus back (without a window manager, not at all); a click on the
// main window's bar then opens a menu at once. The window counts as active
// as the menu opens, or the menu would show every command greyed, and the
// open menu's hold on the focus is no deactivation.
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
        QCoreApplication::processEvents();
        if (QApplication::activeWindow() != nullptr)
            GTEST_SKIP() << "the platform hands the focus to another window by itself";
        using C = std::vector<fw::CommandT>;
        std::size_t const before = app.Obeyed().size();
        ASSERT_TRUE(before == 0 || app.Obeyed().back() == kCommandMainWindowDeactivated);

        main.MenuOpening();
        ASSERT_EQ(app.Obeyed().size(), before + 1);
        EXPECT_EQ(app.Obeyed().back(), kCommandMainWindowActivated);
        QMenu menu(&main);
        menu.addAction(QStringLiteral("Item"));
        menu.popup(main.mapToGlobal(QPoint(10, 10)));
        QCoreApplication::processEvents();
        EXPECT_EQ(app.Obeyed().size(), before + 1) << "the open menu counted as a deactivation";
        main.MenuOpening(); // once only
        EXPECT_EQ(app.Obeyed().size(), before + 1);
        menu.hide();
        // Activation granted after the menu: nothing new to say.
        ASSERT_TRUE(ui_test::ShowAndActivate(&main));
        QCoreApplication::processEvents();
        EXPECT_EQ(app.Obeyed().back(), kCommandMainWindowActivated);
        EXPECT_EQ(std::count(app.Obeyed().begin() + long(before), app.Obeyed().end(), kCommandMainWindowActivated), 1);
    }
    ui_test::ResetFramework();
}

} // namespace
