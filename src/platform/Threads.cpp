/*
 * Lets one participating thread run at a time by means of a held flag, a queue of thread ids and a
 * condition variable, all under one mutex. Taking the baton queues the caller and sleeps until the
 * flag is clear and its own id is in front; giving it clears the flag and wakes the sleepers.
 * Thread-local marks record whether the thread holds the baton and how many hold scopes are open,
 * so those questions need no lock.
 */
#include "platform/Threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

std::atomic<bool> gInMainThread{false};

namespace {

struct SBaton {
    std::mutex lock;
    std::condition_variable turn;
    bool held = false;
    std::deque<std::thread::id> waiting; // first come, first served
};

SBaton& Baton()
{
    // Built on first use, so it is ready when sMainThreadInit asks for it during static
    // initialisation.
    static SBaton baton;
    return baton;
}

// Has to stay above sMainThreadInit, whose constructor assigns it: objects in one file are
// initialised in order of definition.
std::thread::id sMainThread;
thread_local bool tHoldsBaton = false;
thread_local CQVThread* tCurrent = nullptr;
thread_local int tHoldDepth = 0;

// Called with the baton's lock held.
void TakeLocked(SBaton& b, std::unique_lock<std::mutex>& lock)
{
    std::thread::id me = std::this_thread::get_id();
    b.waiting.push_back(me);
    // Both conditions are needed: a free baton alone would let a late arrival overtake the queue.
    b.turn.wait(lock, [&] { return !b.held && b.waiting.front() == me; });
    b.waiting.pop_front();
    b.held = true;
    tHoldsBaton = true;
    if (me == sMainThread)
        CQVThread::SetMainThreadFlag(true);
}

void GiveLocked(SBaton& b)
{
    if (std::this_thread::get_id() == sMainThread)
        CQVThread::SetMainThreadFlag(false);
    b.held = false;
    tHoldsBaton = false;
}

void TakeBaton()
{
    SBaton& b = Baton();
    std::unique_lock<std::mutex> lock(b.lock);
    TakeLocked(b, lock);
}

void GiveBaton()
{
    SBaton& b = Baton();
    {
        std::lock_guard<std::mutex> lock(b.lock);
        GiveLocked(b);
    }
    // Waking a single thread might pick one that is not in front; it would go back to sleep and
    // the front one would never hear of it.
    b.turn.notify_all();
}

// The main thread holds the baton from the start: static initialisation runs on it.
struct SMainThreadInit {
    SMainThreadInit()
    {
        sMainThread = std::this_thread::get_id();
        SBaton& b = Baton();
        std::lock_guard<std::mutex> lock(b.lock);
        b.held = true;
        tHoldsBaton = true;
        CQVThread::SetMainThreadFlag(true);
    }
} sMainThreadInit;

} // namespace

// Remembers whether this scope really gave the baton away. A nested scope finds it gone already
// and does nothing, so only the outermost one takes it back.
CBatonRelease::CBatonRelease() : m_Released(tHoldsBaton)
{
    if (m_Released)
        GiveBaton();
}

CBatonRelease::~CBatonRelease()
{
    if (m_Released)
        TakeBaton();
}

CBatonHold::CBatonHold()
{
    ++tHoldDepth;
}

CBatonHold::~CBatonHold()
{
    --tHoldDepth;
}

CQVThread::CQVThread(std::function<void()> body) : m_Body(std::move(body)) {}

// The base destructor runs after a subclass's members are gone, so a subclass whose Run uses them
// must call Join in its own destructor.
CQVThread::~CQVThread()
{
    Join();
}

bool CQVThread::Start()
{
    if (m_Started.exchange(true))
        return false;
    // Set before the thread exists; set afterwards, it could overwrite the false that a quickly
    // finished body leaves behind.
    m_Running = true;
    try {
        m_Thread = std::thread(&CQVThread::Entry, this);
    } catch (std::system_error const&) {
        m_Running = false;
        // Cleared so that a later Start can try again.
        m_Started = false;
        return false;
    }
    return true;
}

bool CQVThread::Join()
{
    if (!m_Thread.joinable())
        return true;
    if (m_Thread.get_id() == std::this_thread::get_id())
        return false; // a thread cannot wait for itself
    // The thread being joined needs the baton to finish, so waiting with it in hand would
    // deadlock.
    CBatonRelease release;
    m_Thread.join();
    return true;
}

void CQVThread::Run()
{
    if (m_Body)
        m_Body();
}

void CQVThread::Entry()
{
    tCurrent = this;
    TakeBaton();
    try {
        Run();
    } catch (...) {
        // Nothing may escape a thread; the failure is the body's to report.
    }
    // Marked done while still holding the baton, so whoever polls sees the
    // flag as soon as it runs again.
    m_Done = true;
    m_Running = false;
    GiveBaton();
    tCurrent = nullptr;
}

void CQVThread::Yield()
{
    if (!tHoldsBaton || tHoldDepth > 0)
        return;
    SBaton& b = Baton();
    std::unique_lock<std::mutex> lock(b.lock);
    if (b.waiting.empty())
        return;
    // The lock stays held from giving to queueing, so no waiter can run in between. With B and C
    // waiting, a yield by A leaves the queue B, C, A.
    GiveLocked(b);
    b.turn.notify_all();
    TakeLocked(b, lock);
}

void CQVThread::Sleep(unsigned milliseconds)
{
    CBatonRelease release;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool CQVThread::InMainThread()
{
    return std::this_thread::get_id() == sMainThread;
}

CQVThread* CQVThread::Current()
{
    return tCurrent;
}

bool CQVThread::HoldsBaton()
{
    return tHoldsBaton;
}

int CQVThread::WaitingForBaton()
{
    SBaton& b = Baton();
    std::lock_guard<std::mutex> lock(b.lock);
    return int(b.waiting.size());
}

void CQVThread::SetMainThreadFlag(bool inMainThread)
{
    gInMainThread = inMainThread;
}
