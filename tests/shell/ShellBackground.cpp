// The background task as the application runs it: the scan's thread gets
// the baton from the event pump while the main loop goes on handling its
// events, and warnings raised on it show at the next idle call, in order,
// once each.
#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "platform/Threads.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::atomic<int> gSteps{0};
std::atomic<bool> gFinished{false};

// A slow scan: many small steps, each giving the baton back, and two
// warnings on the way.
void SlowScan(SScanTask*)
{
    for (int i = 0; i < 200; ++i) {
        ++gSteps;
        if (i == 50)
            CWarningDialog::DisplayWarning("first scan warning");
        if (i == 150)
            CWarningDialog::DisplayWarning("second scan warning");
        CQVThread::Sleep(1);
        CQVThread::Yield();
    }
    gFinished = true;
}

TEST(ShellBackground, ASlowScanRunsBesideTheLoopAndItsWarningsWaitForTheIdle)
{
    fs::path const scratch = fs::path(::testing::TempDir()) / "shell-background";
    fs::remove_all(scratch);
    setenv("QUARRYVIEW_HOME", (scratch / "home").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    ui_test::ResetFramework();
    ClearDeferredWarnings();
    {
        CQuarryviewUI ui;
        ASSERT_TRUE(ui.Init());
        std::vector<std::string> shown;
        fw::ModalDialogHandler::SetTestDriver([&](fw::Window* dialog, int) -> fw::MessageT {
            shown.push_back(fw::GetPane<fw::StaticText>(dialog, 1)->GetText());
            return fw::msg_OK;
        });

        SScanTask task;
        task.routine = SlowScan;
        int timerPasses = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++timerPasses; });
        timer.start(5);

        ui.UIStartBackgroundTask(&task);
        EXPECT_NE(gBackgroundThread, nullptr);
        EXPECT_EQ(ui.SleepTime(), 0);
        QElapsedTimer t;
        t.start();
        int stepsSeenByLoop = -1;
        while (!gFinished.load() && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (stepsSeenByLoop < 0 && timerPasses > 3)
                stepsSeenByLoop = gSteps.load();
        }
        ASSERT_TRUE(gFinished.load());
        // The loop ran its timer while the scan was under way.
        EXPECT_GT(timerPasses, 3);
        EXPECT_LT(stepsSeenByLoop, 200);
        // Nothing was shown on the scan's thread or by the loop's own passes.
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(DeferredWarningPending());

        ui.UIEndBackgroundTask();
        EXPECT_EQ(gBackgroundThread, nullptr);
        EXPECT_EQ(ui.SleepTime(), 6);

        ui.SpendTime();
        ui.SpendTime();
        EXPECT_EQ(shown, (std::vector<std::string>{"first scan warning", "second scan warning"}));
        fw::ModalDialogHandler::SetTestDriver(nullptr);
    }
    ui_test::ResetFramework();
}

} // namespace
