#include "foundation/net/NetWait.h"

#include "foundation/Memory.h"
#include "platform/Threads.h"

#include <cerrno>
#include <chrono>
#include <poll.h>

namespace {
// Short enough that the idle work (redraws, other threads) keeps running,
// long enough not to spin.
constexpr int kSliceMs = 10;

NetWaitResult PollSlice(int fd, short events, int milliseconds)
{
    pollfd p{fd, events, 0};
    int n;
    {
        // Other cooperative threads may run while this one sits in the kernel.
        CBatonRelease unlocked;
        n = poll(&p, 1, milliseconds);
    }
    if (n < 0)
        return errno == EINTR ? NetWaitResult::TimedOut : NetWaitResult::Failed;
    return n > 0 ? NetWaitResult::Ready : NetWaitResult::TimedOut;
}
} // namespace

NetWaitResult NetWaitForSocket(int fd, short events, int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // Once the time is up the socket is still looked at, without waiting:
        // what arrived while the idle work ran counts as arrived in time.
        NetWaitResult r = PollSlice(fd, events, left <= 0 ? 0 : int(left < kSliceMs ? left : kSliceMs));
        if (r != NetWaitResult::TimedOut || left <= 0)
            return r;
        GiveIdleTime();
    }
}

void NetPause(int milliseconds)
{
    {
        CBatonRelease unlocked;
        poll(nullptr, 0, milliseconds);
    }
    GiveIdleTime();
}

CTickLimit::CTickLimit(uint32_t limitTicks)
    : fStart(GetTicks())
    , fLimit(limitTicks)
{
}

CTickLimit::CTickLimit(uint32_t start, uint32_t limitTicks)
    : fStart(start)
    , fLimit(limitTicks)
{
}

CTickLimit CTickLimit::Share(uint32_t parts) const
{
    // One reading of the clock for both: the share's end is at or before
    // this limit's whatever the clock does between two readings.
    uint32_t const now = GetTicks();
    uint32_t const used = now - fStart;
    uint32_t const left = used >= fLimit ? 0 : fLimit - used;
    return CTickLimit(now, parts > 1 ? left / parts : left);
}

bool CTickLimit::Expired() const
{
    return GetTicks() - fStart >= fLimit;
}

NetWaitResult CTickLimit::Wait(int fd, short events) const
{
    for (;;) {
        // The limit bounds the waiting, not the reading: a peer's answer that
        // is already there when the limit passes is taken, not reported as
        // none (the idle work between slices may have run past the limit).
        bool const expired = Expired();
        NetWaitResult r = PollSlice(fd, events, expired ? 0 : kSliceMs);
        if (r != NetWaitResult::TimedOut || expired)
            return r;
        GiveIdleTime();
    }
}
