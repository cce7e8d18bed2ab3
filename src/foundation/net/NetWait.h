// Waiting on a socket without stopping the program: the wait is cut into short
// poll slices with the application's idle time between them.
#pragma once

#include <cstdint>

enum class NetWaitResult {
    Ready, // the socket has one of the events asked for (or an error/hang-up to read)
    TimedOut,
    Failed // poll itself failed; errno says why
};

// Waits up to `milliseconds` of real time for `events` (POLLIN/POLLOUT) on fd;
// events already there when the time is up still count (Ready).
NetWaitResult NetWaitForSocket(int fd, short events, int milliseconds);

// Sleeps for `milliseconds` of real time, letting the other threads and the
// idle work run meanwhile.
void NetPause(int milliseconds);

// A wait bounded in ticks of 1/60 s, counted from construction on the
// program's tick clock (which tests may replace).
class CTickLimit {
public:
    explicit CTickLimit(uint32_t limitTicks);
    bool Expired() const;
    // Waits for events on fd in slices until they arrive or the limit passes;
    // events already there when it has passed still count (Ready).
    NetWaitResult Wait(int fd, short events) const;
    // One of `parts` equal shares of the time this limit has left, counted
    // from now: a limit that never passes after this one (the last of them,
    // a share of 1, ends with it exactly).
    CTickLimit Share(uint32_t parts) const;

private:
    CTickLimit(uint32_t start, uint32_t limitTicks);
    uint32_t fStart;
    uint32_t fLimit;
};
