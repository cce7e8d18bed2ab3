// The main window's activity as the core sees it: a floating palette in
// front keeps it active (the menus and the control box stay enabled while
// the operator works in a palette); a dialog or another window makes it
// inactive.
#include "shell/MainWindow.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <cstdio>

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

} // namespace
