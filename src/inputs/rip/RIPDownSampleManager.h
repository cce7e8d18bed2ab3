// The reduction levels of RIP page buffers: the source is read through the
// PGB reader, the levels live under "QVPGB", and a level is not checked
// against the source's date (header edits in place date a page anew without
// changing its raster; its size is checked all the same).
#pragma once

#include "inputs/cache/DownSampleManager.h"

class CRIPDownSampleManager : public CDownSampleManager {
public:
    explicit CRIPDownSampleManager(CDiskGarbageCollectorBase* diskCache) : CDownSampleManager(diskCache) {}
    // Lets the disk cache purge the levels this manager showed.
    ~CRIPDownSampleManager() override;

    CPageBuffer* NewPageBuffer() override;
    char const* ConnectionName() override;
    bool CheckCacheDate() override { return false; }
};
