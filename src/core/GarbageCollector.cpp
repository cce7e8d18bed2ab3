/*
 * A periodical step and a low-memory message both lead to one purge of a fixed size.
 */
#include "core/GarbageCollector.h"

#include "foundation/Memory.h"
#include "raster/BandCacheRegistry.h"

#include <algorithm>
#include <climits>

QVGarbageCollector::QVGarbageCollector()
{
    AddLowMemoryListener(this);
}

QVGarbageCollector::~QVGarbageCollector()
{
    RemoveLowMemoryListener(this);
}

void QVGarbageCollector::SpendTime()
{
    unsigned const now = GetTicks();
    // The unsigned difference stays right when the tick count wraps past zero.
    if (now - m_LastPurge <= kPurgeInterval)
        return;
    m_LastPurge = now;
    ReclaimMemory(kPurgeSize);
}

void QVGarbageCollector::ListenToMessage(long message, void* parameter)
{
    if (message != kLowMemoryMessage || parameter == nullptr)
        return;
    int64_t const before = BandCacheSize(true, true);
    ReclaimMemory(kPurgeSize);
    int64_t const after = BandCacheSize(true, true);
    // A cache that grew meanwhile gives a negative difference, which is reported as 0.
    int64_t const freed = std::clamp<int64_t>(before - after, 0, INT32_MAX);
    *static_cast<int32_t*>(parameter) = int32_t(freed);
}
