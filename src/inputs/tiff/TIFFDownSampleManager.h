// CTIFFDownSampleManager: the reduction levels of TIFF separations. The
// source is read through CTIFFPageBuffer, the levels live under "QVTIFF",
// and a level older than its TIFF file is not current (a file replaced in the
// folder may keep its size).
#pragma once

#include "inputs/cache/DownSampleManager.h"

class CTIFFDownSampleManager : public CDownSampleManager {
public:
    explicit CTIFFDownSampleManager(CDiskGarbageCollectorBase* diskCache) : CDownSampleManager(diskCache) {}
    // Lets the disk cache purge the levels this manager showed.
    ~CTIFFDownSampleManager() override;

    CPageBuffer* NewPageBuffer() override;
    char const* ConnectionName() override;
    bool CheckCacheDate() override { return true; }
};
