// The threads that reduce levels besides the program's thread.
//
// CLevelWorkers runs the top-level levels of one ladder slice side by side,
// one task a thread, and returns when all are done: the slice stays one step
// of the main thread's build.
//
// CFirstLevelPool makes the pieces of the levels made first (see
// FirstLevelPieces.h). Its threads start when a level is begun, take the
// pieces of every level being made in turn (so that every page's picture
// grows at once), and end when no piece is left; the program's thread only
// opens the readers, waits and finishes the files. They touch nothing of a
// manager but its level's job, never warn (a failed piece fails its level,
// whose build reads the source again on the program's thread and tells what
// it finds) and never take the baton.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <unistd.h>
#include <thread>
#include <vector>

struct SFirstLevel;

// Runs the tasks of one step on threads kept for the build: task 0 on the
// caller's thread, task i > 0 on worker i. Workers only reduce and write
// their own levels; they never take the baton, warn or allocate counted
// memory beyond their levels' files.
class CLevelWorkers {
public:
    explicit CLevelWorkers(int count);
    ~CLevelWorkers();
    int Count() const { return int(m_Threads.size()) + 1; }

    // True when every task returned true.
    bool Run(std::function<bool(int)> const& task);

private:
    void Work(int index);

    std::vector<std::thread> m_Threads;
    std::mutex m_Lock;
    std::condition_variable m_Start, m_Done;
    std::function<bool(int)> const* m_Task = nullptr;
    uint64_t m_Generation = 0;
    int m_Pending = 0;
    bool m_Failed = false;
    bool m_Stopping = false;
};

class CFirstLevelPool {
public:
    static CFirstLevelPool& Get();
    ~CFirstLevelPool();

    void Add(SFirstLevel* job);
    // The job taken out; returns once no thread holds a piece of it.
    void Remove(SFirstLevel* job);
    // Waits for the jobs as CDownSampleManager::RunFirstLevels says.
    void Wait(std::vector<SFirstLevel*> const& jobs, int ticks);
    // Pieces are not taken while paused (for the tests).
    void Pause(bool paused);
    // A job's counts, read together.
    void Counts(SFirstLevel const* job, int* done, bool* failed);

private:
    struct SWorker {
        std::thread thread;
        bool exited = false; // under the lock
    };

    void Work(SWorker* self);

    std::mutex m_Lock;
    std::condition_variable m_Work, m_Progress;
    std::vector<SFirstLevel*> m_Jobs;
    std::vector<std::unique_ptr<SWorker>> m_Workers;
    int m_Running = 0;
    unsigned m_Turn = 0;
    bool m_Stopping = false;
    bool m_Paused = false;
    pid_t m_Pid = getpid();
};
