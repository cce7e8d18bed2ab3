// The one background thread of the application: the shell's
// UIStartBackgroundTask and UIEndBackgroundTask run the core's scan task
// through it. The thread is cooperative (it runs only while it holds the
// baton and the scan yields between files), and gBackgroundThread names it
// from its start until it has been joined, so the core can wait for it.
#pragma once

#include "platform/Threads.h"

#include <memory>

struct SScanTask;

class CBackgroundTask {
public:
    CBackgroundTask() = default;
    // Joins a thread still running.
    ~CBackgroundTask();
    CBackgroundTask(CBackgroundTask const&) = delete;
    CBackgroundTask& operator=(CBackgroundTask const&) = delete;

    // Ends a previous task, then runs task->routine(task) on a new thread and
    // sets gBackgroundThread. False (nothing started, gBackgroundThread null)
    // when the task has no routine or no thread can be made.
    bool Start(SScanTask* task);
    // Waits for the thread with the baton released, clears gBackgroundThread
    // and deletes the thread; nothing when none runs.
    void End();
    // True from Start until End.
    bool Active() const { return m_Thread != nullptr; }

private:
    std::unique_ptr<CQVThread> m_Thread;
};
