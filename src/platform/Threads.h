// Cooperative threads on top of real threads.
//
// Every thread that takes part runs only while it holds one process-wide
// baton. The baton changes hands only where the running thread yields, sleeps,
// waits for another thread or blocks in the system inside a CBatonRelease
// scope, so model code sees the same world as under a cooperative thread
// package and needs no locks of its own. Handover is first come, first served:
// a yield with nobody waiting returns at once, otherwise the yielding thread
// queues behind everyone already waiting.
//
// The process's main thread holds the baton from static initialisation on.
// Threads started through CQVThread take it before their body runs and give
// it back when the body returns. Threads that never took the baton (plain
// std::threads of a library) may call every function here: yields and
// releases are then no-ops for them.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

// True while the main thread holds the baton; kept by CQVThread::SetMainThreadFlag
// at every handover into or out of the main thread.
extern std::atomic<bool> gInMainThread;

// Releases the baton for the lifetime of the scope and takes it back at the
// end, so another thread runs while this one blocks in a system call (poll,
// read, a join). Nothing is touched while the scope is open that another
// cooperative thread might change. A no-op for a thread without the baton;
// scopes nest.
class CBatonRelease {
public:
    CBatonRelease();
    ~CBatonRelease();
    CBatonRelease(CBatonRelease const&) = delete;
    CBatonRelease& operator=(CBatonRelease const&) = delete;

private:
    bool m_Released;
};

// Keeps the baton with the calling thread for the lifetime of the scope:
// yields return at once, so a step that must not interleave with the other
// threads (a change to shared data and the save that follows it) runs whole
// even though the calls it makes offer to yield. Blocking releases
// (CBatonRelease, Join, Sleep) still hand the baton on. Scopes nest.
class CBatonHold {
public:
    CBatonHold();
    ~CBatonHold();
    CBatonHold(CBatonHold const&) = delete;
    CBatonHold& operator=(CBatonHold const&) = delete;
};

class CQVThread {
public:
    // A thread that runs body when started; a subclass may override Run instead.
    explicit CQVThread(std::function<void()> body = {});
    // Joins a started thread (the baton is released while waiting); a thread
    // is never killed.
    virtual ~CQVThread();
    CQVThread(CQVThread const&) = delete;
    CQVThread& operator=(CQVThread const&) = delete;

    // Starts the thread; it runs as soon as it gets the baton. False when the
    // system cannot create a thread or the object was started before.
    bool Start();
    // Waits, with the baton released, until the thread's body has returned.
    // True at once for a thread never started.
    bool Join();
    // True from Start until the body has returned.
    bool IsRunning() const { return m_Running.load(); }
    // True once the body has returned.
    bool IsDone() const { return m_Done.load(); }

    // Hands the baton to the next waiting thread, if any, and takes it back
    // after everyone queued before has had a turn; nothing inside a CBatonHold.
    static void Yield();
    // Sleeps the given number of milliseconds with the baton released.
    static void Sleep(unsigned milliseconds);
    // True on the process's main thread (the one that ran static initialisation).
    static bool InMainThread();
    // The CQVThread object of the calling thread; null on the main thread and
    // on threads not started through this class.
    static CQVThread* Current();
    // True when the calling thread holds the baton.
    static bool HoldsBaton();
    // How many threads wait for the baton (for tests and diagnostics).
    static int WaitingForBaton();

    // Called at every handover into (true) or out of (false) the main thread.
    static void SetMainThreadFlag(bool inMainThread);

protected:
    // The thread's work; the default runs the body given to the constructor.
    virtual void Run();

private:
    void Entry();

    std::function<void()> m_Body;
    std::thread m_Thread;
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_Done{false};
};
