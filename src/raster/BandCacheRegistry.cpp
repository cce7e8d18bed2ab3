#include "raster/BandCacheRegistry.h"

#include "foundation/Memory.h"
#include "raster/BandCache.h"

#include <new>

namespace {

SBandCacheNode* gBandCaches = nullptr;

// The caches may hold this much while this much stays free.
constexpr int64_t kKeepFree = 64ll * 1024 * 1024;
// A normal visit stops once it has freed more than this.
constexpr int64_t kVisitLimit = 8ll * 1024 * 1024 - 1;

// What the caches hold against what they could hold while kKeepFree stays free.
struct SMemoryPicture {
    int64_t decoded = 0;
    int64_t held = 0;
    int64_t room = 0;
    int64_t quarter3 = 0;

    void Measure()
    {
        int64_t raw = BandCacheSize(true, false);
        decoded = BandCacheSize(false, true);
        held = raw + decoded;
        room = held + GetFreeMemoryBudget() - kKeepFree;
        quarter3 = (room >> 1) + (room >> 2);
    }
    bool Comfortable() const { return held < room && decoded < quarter3; }
};

// Frees the entry's decoded block, or else its stored bytes; nothing for a
// protected entry.
bool FreeCacheEntry(SBandCacheNode* node, int index)
{
    SBandCache* cache = node->Cache;
    SBandCacheEntry const& e = cache->Entries[index];
    bool isProtected = node->ProtectTick == 0 ||
                       (e.LastUse != 0 && TickDifference(e.LastUse, node->ProtectTick) >= 0);
    if (isProtected)
        return false;
    if (cache->FreeDecoded(index))
        return true;
    return cache->FreeRaw(index);
}

bool PurgeBandCache(SBandCacheNode* node, bool decodedOnly, bool force)
{
    SBandCache* cache = node->Cache;
    if (cache->RawBytes + cache->DecodedBytes == 0)
        return false;

    SMemoryPicture mem;
    mem.Measure();
    if (!force && mem.Comfortable())
        return false;

    int64_t start = mem.held;
    int idle = node->IdleLimit;
    int limit = force ? kBandCacheIdleMax : idle;
    unsigned oldest = node->OldestUse;
    unsigned now = GetTicks();
    bool freed = false;

    // The last scan saw nothing older than `oldest`: until that has been idle
    // long enough there is nothing to find.
    if (oldest == 0 || TickDifference(now, oldest) >= limit) {
        oldest = 0;
        bool idleForEver = false;
        for (int i = 0; i < cache->EntryCount; ++i) {
            SBandCacheEntry const& e = cache->Entries[i];
            if (!e.Holds())
                continue;
            if (e.LastUse == 0)
                idleForEver = true;
            else if (oldest == 0 || TickDifference(e.LastUse, oldest) < 0)
                oldest = e.LastUse;
            if (e.LastUse != 0 && TickDifference(now, e.LastUse) < limit)
                continue;
            bool tried = force || !decodedOnly || (mem.decoded >= mem.quarter3 && e.DecodedSize != 0);
            if (!tried || !FreeCacheEntry(node, i))
                continue;
            freed = true;
            mem.Measure();
            if (!force && (start - mem.held > kVisitLimit || mem.Comfortable()))
                break;
        }
        if (idleForEver)
            oldest = 0;
    }

    if (freed) {
        idle = idle + kBandCacheIdleStep > kBandCacheIdleMax ? kBandCacheIdleMax : idle + kBandCacheIdleStep;
        oldest = 0;
    } else {
        idle = idle - kBandCacheIdleStep < 0 ? 0 : idle - kBandCacheIdleStep;
    }
    node->IdleLimit = idle;
    node->OldestUse = oldest;
    return freed;
}

SBandCacheNode* FindNode(void const* cache)
{
    for (SBandCacheNode* n = gBandCaches; n != nullptr; n = n->Next)
        if (n->Cache == cache)
            return n;
    return nullptr;
}

} // namespace

bool RegisterBandCache(void* cache)
{
    auto* node = new (std::nothrow) SBandCacheNode;
    if (node == nullptr)
        return false;
    node->Cache = static_cast<SBandCache*>(cache);
    SBandCacheNode** link = &gBandCaches;
    while (*link != nullptr)
        link = &(*link)->Next;
    *link = node;
    return true;
}

void UnregisterBandCache(void const* cache)
{
    for (SBandCacheNode** link = &gBandCaches; *link != nullptr; link = &(*link)->Next) {
        if ((*link)->Cache == cache) {
            SBandCacheNode* gone = *link;
            *link = gone->Next;
            delete gone;
            return;
        }
    }
}

void SetBandCacheProtection(void const* cache, unsigned tick)
{
    if (SBandCacheNode* node = FindNode(cache))
        node->ProtectTick = tick;
}

int64_t BandCacheSize(bool raw, bool decoded)
{
    int64_t sum = 0;
    for (SBandCacheNode* n = gBandCaches; n != nullptr; n = n->Next) {
        if (raw)
            sum += n->Cache->RawBytes;
        if (decoded)
            sum += n->Cache->DecodedBytes;
    }
    return sum;
}

namespace {
thread_local bool tReclaimAllowed = true;
} // namespace

void AllowReclaimOnThisThread(bool allowed) { tReclaimAllowed = allowed; }

bool ReclaimMemory(int64_t size)
{
    if (!tReclaimAllowed)
        return false;
    bool more = BandCacheSize(true, true) >= size;
    bool freed = false;
    // Whatever has been idle for a minute goes, however much memory is free.
    for (SBandCacheNode* n = gBandCaches; n != nullptr; n = n->Next)
        freed |= PurgeBandCache(n, false, true);
    if (!more)
        return freed;
    // Decoded blocks while decoded data fills three quarters of the room, then
    // decoded blocks and stored bytes of idle entries.
    for (SBandCacheNode* n = gBandCaches; n != nullptr; n = n->Next)
        freed |= PurgeBandCache(n, true, false);
    for (SBandCacheNode* n = gBandCaches; n != nullptr; n = n->Next)
        freed |= PurgeBandCache(n, false, false);
    return freed;
}

SBandCacheNode const* FindBandCacheNode(void const* cache) { return FindNode(cache); }
