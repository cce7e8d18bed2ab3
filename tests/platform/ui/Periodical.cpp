// Periodic tasks: repeaters run at every pass, idlers only when no modal
// dialog runs; tasks may stop or destroy one another during a pass.
#include "foundation/CoreHelper.h"
#include "platform/ui/Periodical.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

class Task : public fw::Periodical {
public:
    int runs = 0;
    std::function<void()> action;
    void SpendTime() override
    {
        ++runs;
        if (action)
            action();
    }
};

TEST(Periodical, RepeatersRunEveryPassAndIdlersWaitForAModalDialogToClose)
{
    Task repeater, idler;
    repeater.StartRepeating();
    idler.StartIdling();

    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    for (int i = 0; i < 3; ++i) {
        fw::Periodical::DevoteTimeToRepeaters();
        fw::Periodical::DevoteTimeToIdlers();
    }
    EXPECT_EQ(repeater.runs, 3);
    EXPECT_EQ(idler.runs, 0);

    dialog.hide();
    fw::Periodical::DevoteTimeToIdlers();
    EXPECT_EQ(idler.runs, 1);

    // The program's own modal flag holds the idlers back as well.
    gModal = true;
    fw::Periodical::DevoteTimeToIdlers();
    EXPECT_EQ(idler.runs, 1);
    gModal = false;
}

// Runs the event loop as the program does, waiting for events when there are
// none (which is when idlers get their turn).
void RunEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(Periodical, TheEventLoopMakesThePassesWhileTasksAreRegistered)
{
    Task repeater, idler;
    repeater.StartRepeating();
    idler.StartIdling();
    RunEventLoop(200);
    EXPECT_GT(repeater.runs, 2);
    EXPECT_GT(idler.runs, 0);

    repeater.StopRepeating();
    idler.StopIdling();
    int r = repeater.runs, i = idler.runs;
    RunEventLoop(100);
    EXPECT_EQ(repeater.runs, r);
    EXPECT_EQ(idler.runs, i);
}

TEST(Periodical, TasksStoppedOrDestroyedDuringAPassDoNotRun)
{
    Task first, stopped;
    auto destroyed = std::make_unique<Task>();
    first.StartRepeating();
    stopped.StartRepeating();
    destroyed->StartRepeating();
    first.action = [&] {
        stopped.StopRepeating();
        destroyed.reset();
    };
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(stopped.runs, 0);
    EXPECT_FALSE(stopped.IsRepeating());

    // Starting twice registers once.
    first.action = nullptr;
    first.StartRepeating();
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_EQ(first.runs, 2);
}

} // namespace
