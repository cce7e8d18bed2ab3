// The global list of band caches and the memory reclaimer.
//
// Every page buffer registers its band cache (SBandCache) when it first keeps
// a band, and unregisters it before it frees anything. ReclaimMemory frees
// idle entries across all registered caches when memory runs short: the
// garbage collector calls it in idle time and on low memory, band access
// before decoding, rendering before rendering and bitmap allocation before
// allocating. Everything runs on the thread that holds the baton.
//
// Each cache has an idle limit that adapts on every visit: up by 6 ticks when
// the visit freed something, down by 6 when it found nothing idle long enough
// (between 0 and 3600 ticks, starting at 600). Entries used at or after the
// cache's protection tick (the band just delivered and anything used as
// recently) are never freed.
#pragma once

#include <cstdint>

struct SBandCache;

// One registered cache. Exposed read-only for diagnostics and tests.
struct SBandCacheNode {
    unsigned ProtectTick = 0; // entries used at or after it stay; 0: nothing delivered yet, all stay
    int IdleLimit = 600;      // ticks an entry must have been idle for a normal visit to free it
    unsigned OldestUse = 0;   // earliest use seen by the last scan that freed nothing; 0 unknown
    SBandCache* Cache = nullptr;
    SBandCacheNode* Next = nullptr;
};

constexpr int kBandCacheIdleStart = 600;
constexpr int kBandCacheIdleMax = 3600; // also the idle time of a forced visit
constexpr int kBandCacheIdleStep = 6;

// Appends the cache (an SBandCache) to the list; false when the node cannot
// be allocated (the cache then works but is never reclaimed).
bool RegisterBandCache(void* cache);
// Removes the cache's first node; nothing when it is not registered.
void UnregisterBandCache(void const* cache);
// Sets the protection tick of the cache's first node; nothing when it is not registered.
void SetBandCacheProtection(void const* cache, unsigned tick);
// Stored bytes (raw), decoded bytes (decoded) or both, summed over every registered cache.
int64_t BandCacheSize(bool raw, bool decoded);
// Frees idle entries of every registered cache for a caller that wants `size`
// bytes; true when anything was freed.
bool ReclaimMemory(int64_t size);
// A thread that is not the one holding the baton marks itself (false):
// ReclaimMemory then frees nothing on it, since the list is that thread's.
void AllowReclaimOnThisThread(bool allowed);

// The node of a registered cache, or null.
SBandCacheNode const* FindBandCacheNode(void const* cache);
