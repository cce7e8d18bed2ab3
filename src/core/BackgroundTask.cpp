/*
 * Keeps at most one scan thread, joining the previous one before a new start and holding the
 * global thread pointer in step with the owned object.
 */
#include "core/BackgroundTask.h"

#include "core/Quarryview.h"
#include "foundation/CoreHelper.h"

#include <new>

CBackgroundTask::~CBackgroundTask()
{
    End();
}

bool CBackgroundTask::Start(SScanTask* task)
{
    End();
    if (task == nullptr || task->routine == nullptr)
        return false;
    // The thread captures only the pointer, so the task must stay alive until End has joined.
    std::unique_ptr<CQVThread> thread(new (std::nothrow) CQVThread([task] { task->routine(task); }));
    if (!thread)
        return false;
    // Named before it can run, so a wait on the main thread never misses it.
    gBackgroundThread = thread.get();
    if (!thread->Start()) {
        // Cleared before the local owner deletes the thread on return, so the global never
        // dangles.
        gBackgroundThread = nullptr;
        return false;
    }
    m_Thread = std::move(thread);
    return true;
}

void CBackgroundTask::End()
{
    if (!m_Thread)
        return;
    m_Thread->Join();
    if (gBackgroundThread == m_Thread.get())
        gBackgroundThread = nullptr;
    m_Thread.reset();
}
