// The reduction levels of the LEN, PDI and RAS kinds: the source read
// through the kind's page buffer, the levels under the kind's folder name,
// and a level kept only while it has its source's date (these files are
// replaced, not edited, when they change; a RAS header edit dates the page
// anew and so rebuilds its levels). PDI keeps the separation's extension in
// the level file's name, so the separations of one page do not share levels.
#pragma once

#include "inputs/ConnectionKinds.h"
#include "inputs/cache/DownSampleManager.h"
#include "inputs/len/LENPageBuffer.h"
#include "inputs/pdi/PDIPageBuffer.h"
#include "inputs/ras/RASPageBuffer.h"

#include <new>

template <class Page>
class TFileDownSampleManager : public CDownSampleManager {
public:
    TFileDownSampleManager(CDiskGarbageCollectorBase* diskCache, char const* name, bool keepExtension)
        : CDownSampleManager(diskCache), m_Name(name), m_KeepExtension(keepExtension)
    {
    }
    // Lets the disk cache purge the levels this manager showed.
    ~TFileDownSampleManager() override { ReleaseCacheFiles(); }

    bool ExtensionMakesUnique() override { return m_KeepExtension; }
    CPageBuffer* NewPageBuffer() override { return new (std::nothrow) Page; }
    char const* ConnectionName() override { return m_Name; }
    bool CheckCacheDate() override { return true; }

private:
    char const* m_Name;
    bool m_KeepExtension;
};

class CLENDownSampleManager : public TFileDownSampleManager<CLENPageBuffer> {
public:
    explicit CLENDownSampleManager(CDiskGarbageCollectorBase* diskCache)
        : TFileDownSampleManager(diskCache, kLENConnectionName, false)
    {
    }
};
class CPDIDownSampleManager : public TFileDownSampleManager<CPDIPageBuffer> {
public:
    explicit CPDIDownSampleManager(CDiskGarbageCollectorBase* diskCache)
        : TFileDownSampleManager(diskCache, kPDIConnectionName, true)
    {
    }
};
class CRASDownSampleManager : public TFileDownSampleManager<CRASPageBuffer> {
public:
    explicit CRASDownSampleManager(CDiskGarbageCollectorBase* diskCache)
        : TFileDownSampleManager(diskCache, kRASConnectionName, false)
    {
    }
};
