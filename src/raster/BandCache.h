// The band cache of one page buffer: one entry per band-table entry, holding
// the band's stored bytes and its decoded band while memory allows.
//
// The page buffer fills and reads the cache (band access); the memory
// reclaimer (BandCacheRegistry.h) frees idle entries of every registered
// cache from outside. Blocks come from AllocateMemory and go back through
// FreeMemory, so what a cache holds counts against the memory budget.
//
// Ticks: LastUse is a GetTicks value; 0 means "idle for ever" (a hidden
// separation's entries), so every tick comparison is made on differences and
// a live stamp is never 0 (see BandCacheStamp).
#pragma once

#include <cstdint>

struct SBandCacheEntry {
    unsigned LastUse = 0;   // tick of the last request; 0 at creation and when hidden
    int RawSize = 0;        // stored bytes held; 0 none
    void* RawData = nullptr; // exactly RawSize bytes
    int DecodedSize = 0;    // decoded band held; 0 none
    void* DecodedData = nullptr; // DecodedSize + 256 bytes, or the stored block itself

    bool Holds() const { return RawSize != 0 || DecodedSize != 0; }
};

struct SBandCache {
    int64_t RawBytes = 0;     // sum of RawSize over the entries
    int64_t DecodedBytes = 0; // sum of DecodedSize
    int EntryCount = 0;
    SBandCacheEntry* Entries = nullptr;

    SBandCache() = default;
    ~SBandCache() { Release(); }
    SBandCache(SBandCache const&) = delete;
    SBandCache& operator=(SBandCache const&) = delete;

    // Allocates the table of `count` empty entries (from the counted
    // allocator). False when it cannot, or when a table exists already.
    bool Allocate(int count);
    // Frees every entry's blocks (last entry first) and the table.
    void Release();

    // Frees the entry's decoded block (true when it held one).
    bool FreeDecoded(int index);
    // Frees the entry's stored bytes (true when it held some).
    bool FreeRaw(int index);
};

// The tick to stamp an entry with: the clock, but never 0.
inline unsigned BandCacheStamp(unsigned now) { return now != 0 ? now : 1; }

// Ticks from `earlier` to `later`, negative when `later` comes first; right
// across the wrap of the 32-bit clock.
inline int32_t TickDifference(unsigned later, unsigned earlier) { return int32_t(later - earlier); }
