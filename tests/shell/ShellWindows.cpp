// The main window on a real window system (also run under Xvfb): activation
// and deactivation reach the application as 32502 and 32501, and full
// screen and back returns the window to its bounds.
#include "database/WindowLayout.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace {

// Compares the name of the Qt platform plugin in use, so that a test that needs a window manager
// can skip itself on the plugin that has none.
bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

TEST(ShellWindows, ActivationAndDeactivationAreSentAsCommands)
{
    ui_test::ResetFramework();
    ui_test::RecordingCommander app("app");
    app.Obey(kCommandMainWindowActivated);
    app.Obey(kCommandMainWindowDeactivated);
    CMainWindow main(fw::PaneInfo{}, &app);
    main.setGeometry(100, 100, 400, 300);
    fw::Window other;
    // Starts at x 600 while the first window ends at 500, so neither window covers the other.
    other.setGeometry(600, 100, 300, 200);
    if (!ui_test::ShowAndActivate(&main))
        GTEST_SKIP() << "the platform does not activate windows";
    // Activating the second window is what deactivates the first; the second of the two expected
    // commands comes from this step.
    ASSERT_TRUE(ui_test::ShowAndActivate(&other));
    // Activation changes arrive as events, so the count is polled while events run; the order is
    // compared only once both commands are in.
    QTRY_COMPARE(app.Obeyed().size(), size_t(2));
    EXPECT_EQ(app.Obeyed(), (std::vector<fw::CommandT>{kCommandMainWindowActivated, kCommandMainWindowDeactivated}));
    ui_test::ResetFramework();
}

TEST(ShellWindows, FullScreenAndBackRestoresTheBounds)
{
    if (Offscreen())
        GTEST_SKIP() << "full screen needs a window system";
    std::filesystem::path const home = std::filesystem::path(::testing::TempDir()) / "shell-windows-home";
    std::filesystem::remove_all(home);
    setenv("QUARRYVIEW_HOME", home.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    ui_test::ResetFramework();
    {
        CQuarryviewUI ui;
        ASSERT_TRUE(ui.Init());
        CMainWindow* w = ui.MainWindow();
        ASSERT_TRUE(ui_test::ShowAndActivate(w));
        w->setGeometry(150, 160, 640, 480);
        // The window system may apply a geometry late. These bounds must hold before full screen
        // starts, since they are what the way back is measured against.
        QTRY_COMPARE(w->geometry(), QRect(150, 160, 640, 480));
        ui.ToggleFullScreen();
        QTRY_VERIFY(w->isFullScreen());
        EXPECT_TRUE(ui.InFullScreen());
        ui.ToggleFullScreen();
        QTRY_VERIFY(!w->isFullScreen());
        QTRY_COMPARE(w->geometry(), QRect(150, 160, 640, 480));
        // The full-screen bounds were never written as the user's.
        SWindowPosition p;
        ASSERT_NE(gWindowLayout, nullptr);
        // The stored record is read as well as the window, because a window can return to its
        // bounds while the saved entry holds the full-screen ones.
        ASSERT_TRUE(gWindowLayout->GetWindowPosition(0, &p));
        EXPECT_EQ(QRect(p.left, p.top, p.width, p.height), QRect(150, 160, 640, 480));
    }
    ui_test::ResetFramework();
}

} // namespace
