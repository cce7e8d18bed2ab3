// Listeners that free memory when an allocation is about to fail.
//
// AllocateMemory, before it gives up, tells the listeners once about the
// request and tries again when they freed anything. Only the thread that
// registered the first listener (the main thread: the listeners free caches
// that belong to it) calls them; an allocation on another thread, and one
// made while the listeners run, fails as it would without them.
#pragma once

#include <cstdint>

// The message the listeners receive: the parameter points to a 32-bit signed
// word holding the bytes requested, into which the listener writes the bytes
// it freed.
constexpr long kLowMemoryMessage = 801;

class CLowMemoryListener {
public:
    virtual ~CLowMemoryListener() = default;
    virtual void ListenToMessage(long message, void* parameter) = 0;
};

// Appends a listener (nothing when it is already listed). The first listener
// fixes the thread the listeners are called on.
void AddLowMemoryListener(CLowMemoryListener* listener);
// Removes the listener; nothing when it is not listed.
void RemoveLowMemoryListener(CLowMemoryListener* listener);

// Asks the listeners in order until the bytes they freed reach the request;
// returns the total freed (0 on another thread, or while listeners run).
int64_t NotifyLowMemory(int64_t request);
