/*
 * Pairs each roam manager class with its two concrete classes: a page buffer built without
 * arguments and a down-sample manager that is handed the caller's cache collector. Both are
 * allocated with std::nothrow, so when memory runs out the caller gets a null pointer instead of a
 * std::bad_alloc from new, and has to test for it. Each call makes a new object and keeps no
 * pointer to it here, so releasing it is up to the calling side.
 */
#include "viewmodel/RoamManagers.h"

#include "inputs/FolderDownSampleManager.h"
#include "inputs/len/LENPageBuffer.h"
#include "inputs/pdi/PDIPageBuffer.h"
#include "inputs/ras/RASPageBuffer.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "inputs/tiff/TIFFDownSampleManager.h"
#include "inputs/tiff/TIFFPageBuffer.h"

#include <new>

CPageBuffer* CRIPRoamManager::NewPageBuffer() { return new (std::nothrow) CRIPPageBuffer; }
CDownSampleManager* CRIPRoamManager::NewDownSampleManager(CDiskGarbageCollectorBase* cache)
{
    return new (std::nothrow) CRIPDownSampleManager(cache);
}

CPageBuffer* CTIFFRoamManager::NewPageBuffer() { return new (std::nothrow) CTIFFPageBuffer; }
CDownSampleManager* CTIFFRoamManager::NewDownSampleManager(CDiskGarbageCollectorBase* cache)
{
    return new (std::nothrow) CTIFFDownSampleManager(cache);
}

CPageBuffer* CLENRoamManager::NewPageBuffer() { return new (std::nothrow) CLENPageBuffer; }
CDownSampleManager* CLENRoamManager::NewDownSampleManager(CDiskGarbageCollectorBase* cache)
{
    return new (std::nothrow) CLENDownSampleManager(cache);
}

CPageBuffer* CPDIRoamManager::NewPageBuffer() { return new (std::nothrow) CPDIPageBuffer; }
CDownSampleManager* CPDIRoamManager::NewDownSampleManager(CDiskGarbageCollectorBase* cache)
{
    return new (std::nothrow) CPDIDownSampleManager(cache);
}

CPageBuffer* CRASRoamManager::NewPageBuffer() { return new (std::nothrow) CRASPageBuffer; }
CDownSampleManager* CRASRoamManager::NewDownSampleManager(CDiskGarbageCollectorBase* cache)
{
    return new (std::nothrow) CRASDownSampleManager(cache);
}
