/*
 * Supplies the LEN input's own classes to the shared folder code: the connection makes the access
 * and job managers, and the job manager makes the page buffers, down-sample manager and scan
 * managers.
 */
#include "inputs/len/LENConnection.h"

#include "inputs/FolderDownSampleManager.h"
#include "inputs/len/LENPageBuffer.h"

// With nothrow, a failed allocation of the object gives null instead of an exception, so callers
// of these factories must test the result.
CConnection* CLENConnection::create() const { return new (std::nothrow) CLENConnection; }
CConnection* CLENConnection::clone() const { return new (std::nothrow) CLENConnection(*this); }

CAccessManager* CLENConnection::NewAccessManager(CDataBaseBase* db)
{
    return NewFolderAccessManager<CLENAccessManager>(db);
}

CJobManager* CLENConnection::NewJobManager(CDiskGarbageCollectorBase* diskCache)
{
    return new (std::nothrow) CLENJobManager(diskCache);
}

CDownSampleManager* CLENJobManager::NewDownSampleManager()
{
    return new (std::nothrow) CLENDownSampleManager(DiskCache());
}

CPageBuffer* CLENJobManager::NewPageBuffer() { return new (std::nothrow) CLENPageBuffer; }

std::vector<std::unique_ptr<CScanManager>> CLENJobManager::NewScanManagers(int count)
{
    return NewFolderScanManagers<CLENScanManager>(count);
}

CPageBuffer* CLENScanManager::NewPageBuffer() { return new (std::nothrow) CLENPageBuffer; }

void CLENConnectionManager::ConfigureSampleConnection()
{
    CLENConnection sample;
    // The 2 counts from zero, which makes it the third flag.
    ConfigureFolderSample(*this, 2, "LEN", "Sample LENs", sample);
}
