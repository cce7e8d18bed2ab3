/*
 * Creates a band cache's entry table and frees the blocks its entries hold. FreeDecoded and
 * FreeRaw need a table and a valid index, which they do not check. Release calls both for each
 * entry before it drops the table.
 */
#include "raster/BandCache.h"

#include "foundation/Memory.h"

#include <new>

bool SBandCache::Allocate(int count)
{
    if (Entries != nullptr || count <= 0)
        return false;
    uint64_t bytes = uint64_t(count) * sizeof(SBandCacheEntry);
    // AllocateMemory is given a 32-bit count: 134,217,728 entries of 32 bytes would be cut to 0.
    if (bytes >= 0xFFFFFFFFull)
        return false;
    void* block = AllocateMemory(unsigned(bytes));
    if (block == nullptr)
        return false;
    auto* entries = static_cast<SBandCacheEntry*>(block);
    for (int i = 0; i < count; ++i)
        new (&entries[i]) SBandCacheEntry;
    Entries = entries;
    EntryCount = count;
    return true;
}

void SBandCache::Release()
{
    if (Entries != nullptr) {
        for (int i = EntryCount - 1; i >= 0; --i) {
            FreeDecoded(i);
            FreeRaw(i);
        }
        FreeMemory(Entries);
    }
    Entries = nullptr;
    EntryCount = 0;
    RawBytes = 0;
    DecodedBytes = 0;
}

bool SBandCache::FreeDecoded(int index)
{
    SBandCacheEntry& e = Entries[index];
    if (e.DecodedSize == 0)
        return false;
    // Subtracted before the size is cleared; the reclaimer reads these totals again after each
    // entry it frees.
    DecodedBytes -= e.DecodedSize;
    e.DecodedSize = 0;
    FreeMemory(e.DecodedData);
    e.DecodedData = nullptr;
    return true;
}

bool SBandCache::FreeRaw(int index)
{
    SBandCacheEntry& e = Entries[index];
    if (e.RawSize == 0)
        return false;
    RawBytes -= e.RawSize;
    e.RawSize = 0;
    FreeMemory(e.RawData);
    e.RawData = nullptr;
    return true;
}
