/*
 * Tests for CQVThread, whose threads take turns holding one baton. The test thread holds it too,
 * so a started thread queues and runs its body only once the test thread lets go, as it does in
 * Join. Several tests fix the running order this way: start a thread, wait in WaitForQueue until
 * it is in line, then start the next. The rest cover threads outside the scheme, the main-thread
 * flag, and starting, joining, destroying and throwing.
 */
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits (keeping the baton) until `count` threads queue for it, so that the
// order in which they get it is known.
void WaitForQueue(int count)
{
    // The deadline turns a thread that never queues into a failed check instead of a hang. The
    // ASSERT below leaves only this helper; the calling test goes on.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (CQVThread::WaitingForBaton() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(CQVThread::WaitingForBaton(), count);
}

TEST(Baton, ThreadsInterleaveOnlyAtYields)
{
    std::vector<std::string> log; // no lock: only the baton holder touches it
    auto worker = [&log](char const* name) {
        return [&log, name] {
            for (int round = 0; round < 3; ++round) {
                log.push_back(std::string(name) + std::to_string(round) + "a");
                std::this_thread::sleep_for(1ms); // keeps the baton
                log.push_back(std::string(name) + std::to_string(round) + "b");
                CQVThread::Yield();
            }
        };
    };
    CQVThread a(worker("A"));
    CQVThread b(worker("B"));
    ASSERT_TRUE(a.Start());
    WaitForQueue(1);
    ASSERT_TRUE(b.Start());
    WaitForQueue(2);
    ASSERT_TRUE(a.Join());
    ASSERT_TRUE(b.Join());
    // Yield puts the caller behind those already waiting, hence A0, B0, A1 and so on. An "a" is
    // directly followed by its own "b" because the plain sleep between them keeps the baton.
    EXPECT_EQ(log,
        (std::vector<std::string>{"A0a", "A0b", "B0a", "B0b", "A1a", "A1b", "B1a", "B1b", "A2a",
            "A2b", "B2a", "B2b"}));
}

TEST(Baton, UnguardedReadModifyWriteLosesNothing)
{
    long counter = 0; // deliberately racy code: only the baton makes it right
    auto bump = [&counter] {
        for (int i = 0; i < 200; ++i) {
            long seen = counter;
            // Sleeping between the read and the write gives other threads time to slip in; an
            // update lost there would leave the total below 4 * 200 = 800.
            if (i % 50 == 0)
                std::this_thread::sleep_for(200us);
            counter = seen + 1;
            if (i % 7 == 0)
                CQVThread::Yield();
        }
    };
    std::vector<std::unique_ptr<CQVThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<CQVThread>(bump));
        ASSERT_TRUE(threads.back()->Start());
    }
    for (auto& thread : threads)
        ASSERT_TRUE(thread->Join());
    EXPECT_EQ(counter, 800);
}

TEST(Baton, ReleaseGuardLetsAnotherThreadRunWhileOneBlocks)
{
    // Atomic because the blocker polls it without the baton while the signaller sets it.
    std::atomic<bool> signalled{false};
    bool sawSignal = false;
    std::vector<std::string> log;
    CQVThread blocker([&] {
        log.push_back("blocking");
        {
            CBatonRelease release; // as around poll() or read()
            auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!signalled && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            // Read before the guard ends, to show that the signaller ran while this thread was
            // still blocking. The end of the guard then waits for the baton, so the log is touched
            // only with it in hand.
            sawSignal = signalled;
        }
        log.push_back("unblocked");
    });
    CQVThread signaller([&] {
        log.push_back("signalling");
        signalled = true;
    });
    ASSERT_TRUE(blocker.Start());
    WaitForQueue(1);
    ASSERT_TRUE(signaller.Start());
    WaitForQueue(2);
    ASSERT_TRUE(blocker.Join());
    ASSERT_TRUE(signaller.Join());
    EXPECT_TRUE(sawSignal);
    EXPECT_EQ(log, (std::vector<std::string>{"blocking", "signalling", "unblocked"}));
}

TEST(Baton, SleepReleasesTheBaton)
{
    std::vector<std::string> log;
    CQVThread sleeper([&] {
        log.push_back("sleep");
        // Unlike std::this_thread::sleep_for, this gives the baton away, so the queued thread logs
        // first.
        CQVThread::Sleep(30);
        log.push_back("woke");
    });
    CQVThread other([&] { log.push_back("other"); });
    ASSERT_TRUE(sleeper.Start());
    WaitForQueue(1);
    ASSERT_TRUE(other.Start());
    WaitForQueue(2);
    sleeper.Join();
    other.Join();
    EXPECT_EQ(log, (std::vector<std::string>{"sleep", "other", "woke"}));
}

TEST(Baton, YieldWithNobodyWaitingKeepsTheBaton)
{
    EXPECT_TRUE(CQVThread::HoldsBaton());
    CQVThread::Yield();
    EXPECT_TRUE(CQVThread::HoldsBaton());
    {
        CBatonRelease release;
        EXPECT_FALSE(CQVThread::HoldsBaton());
        {
            CBatonRelease nested; // nothing to release twice
            EXPECT_FALSE(CQVThread::HoldsBaton());
        }
        // The inner guard released nothing, so its end must not take the baton back early.
        EXPECT_FALSE(CQVThread::HoldsBaton());
    }
    EXPECT_TRUE(CQVThread::HoldsBaton());
}

TEST(Baton, PlainThreadsMayCallEverythingWithoutTakingPart)
{
    bool held = true;
    std::thread plain([&] {
        CQVThread::Yield();
        { CBatonRelease release; }
        held = CQVThread::HoldsBaton();
    });
    {
        // With the baton free, a plain thread that wrongly took it would show up in held instead
        // of blocking the join.
        CBatonRelease release;
        plain.join();
    }
    EXPECT_FALSE(held);
}

TEST(ThreadIdentity, MainThreadFlagFollowsTheBaton)
{
    EXPECT_TRUE(CQVThread::InMainThread());
    EXPECT_TRUE(gInMainThread);
    EXPECT_EQ(CQVThread::Current(), nullptr);
    bool inMain = true, flag = true, holds = false;
    CQVThread* current = nullptr;
    CQVThread thread([&] {
        inMain = CQVThread::InMainThread();
        flag = gInMainThread;
        holds = CQVThread::HoldsBaton();
        current = CQVThread::Current();
    });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Join());
    EXPECT_FALSE(inMain);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(holds);
    EXPECT_EQ(current, &thread);
    EXPECT_TRUE(gInMainThread);
}

// Supplies the body by overriding Run instead of passing a callable. Join such a thread before it
// is destroyed: the base destructor's wait comes only after the derived part, with runs, is gone.
class CCountingThread : public CQVThread {
public:
    int runs = 0;

protected:
    void Run() override { ++runs; }
};

TEST(ThreadLifecycle, StartsOnceJoinsAndReportsDone)
{
    CCountingThread thread;
    EXPECT_TRUE(thread.Join()); // never started
    EXPECT_FALSE(thread.IsDone());
    ASSERT_TRUE(thread.Start());
    // Refused although the body has not run yet: it still waits for the baton this thread holds.
    EXPECT_FALSE(thread.Start());
    EXPECT_TRUE(thread.Join());
    EXPECT_TRUE(thread.IsDone());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.runs, 1);
}

TEST(ThreadLifecycle, DestructorWaitsForTheBody)
{
    bool finished = false;
    {
        // The body cannot begin until the destructor gives up the baton, and finished is set only
        // after a further sleep, so the destructor has to wait for the end of the body.
        CQVThread thread([&] {
            CQVThread::Sleep(20);
            finished = true;
        });
        ASSERT_TRUE(thread.Start());
    }
    EXPECT_TRUE(finished);
}

TEST(ThreadLifecycle, ThreadCannotJoinItself)
{
    bool joined = true;
    CQVThread* self = nullptr;
    CQVThread thread([&] { joined = self->Join(); });
    // Set before Start, so the body finds a valid pointer. Its Join must return false at once, as
    // a thread waiting for itself would never end.
    self = &thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Join());
    EXPECT_FALSE(joined);
}

TEST(ThreadLifecycle, EscapingExceptionStillHandsTheBatonBack)
{
    // An exception that left the thread's outermost function would end the process, so it has to
    // be caught inside. The thread still counts as done, and a second one shows that the baton is
    // free again.
    CQVThread thrower([] { throw std::runtime_error("body failed"); });
    ASSERT_TRUE(thrower.Start());
    ASSERT_TRUE(thrower.Join());
    EXPECT_TRUE(thrower.IsDone());
    bool ran = false;
    CQVThread after([&] { ran = true; });
    ASSERT_TRUE(after.Start());
    ASSERT_TRUE(after.Join());
    EXPECT_TRUE(ran);
}

} // namespace
