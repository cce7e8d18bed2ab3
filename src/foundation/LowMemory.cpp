/*
 * Keeps the process-wide list of listeners and, when memory runs short, asks them in order of
 * registration to free some. A mutex guards the list and its thread id, while a per-thread flag
 * stops a notification from starting another on its own thread.
 */
#include "foundation/LowMemory.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex sListenersLock;
std::vector<CLowMemoryListener*> sListeners;
std::thread::id sListenerThread;
thread_local bool tNotifying = false;

} // namespace

void AddLowMemoryListener(CLowMemoryListener* listener)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(sListenersLock);
    if (std::find(sListeners.begin(), sListeners.end(), listener) != sListeners.end())
        return;
    // Registering into an emptied list fixes the thread anew, so it can change once all listeners
    // are gone.
    if (sListeners.empty())
        sListenerThread = std::this_thread::get_id();
    sListeners.push_back(listener);
}

void RemoveLowMemoryListener(CLowMemoryListener* listener)
{
    std::lock_guard<std::mutex> lock(sListenersLock);
    sListeners.erase(std::remove(sListeners.begin(), sListeners.end(), listener), sListeners.end());
}

int64_t NotifyLowMemory(int64_t request)
{
    // A listener that allocates must not come back here.
    if (tNotifying)
        return 0;
    std::vector<CLowMemoryListener*> listeners;
    {
        std::lock_guard<std::mutex> lock(sListenersLock);
        if (sListeners.empty() || std::this_thread::get_id() != sListenerThread)
            return 0;
        // The calls run on a copy with the lock released, so a listener may add or remove
        // listeners without deadlocking.
        listeners = sListeners;
    }
    tNotifying = true;
    int64_t total = 0;
    for (CLowMemoryListener* listener : listeners) {
        if (total >= request)
            break;
        // Each listener gets the full request, capped to 32 bits, not what is still lacking.
        int32_t word = int32_t(std::min<int64_t>(request, INT32_MAX));
        listener->ListenToMessage(kLowMemoryMessage, &word);
        if (word > 0)
            total += word;
    }
    tNotifying = false;
    return total;
}
