/*
 * Supplies the objects a RAS folder input works with: the connection makes the access and job
 * managers, the job manager makes page buffers, scan managers and the down-sample manager, and
 * both header edits pass straight on to the functions of RASHeaderEdits.h.
 */
#include "inputs/ras/RASConnection.h"

#include "inputs/FolderDownSampleManager.h"
#include "inputs/ras/RASHeaderEdits.h"
#include "inputs/ras/RASPageBuffer.h"

// The non-throwing new gives null when memory runs out, so whoever asks for an object here has to
// test it.
CConnection* CRASConnection::create() const { return new (std::nothrow) CRASConnection; }
CConnection* CRASConnection::clone() const { return new (std::nothrow) CRASConnection(*this); }

bool CRASConnection::ValidData() const { return KindCode() == kRASKindCode && CSTDConnection::ValidData(); }

CAccessManager* CRASConnection::NewAccessManager(CDataBaseBase* db)
{
    return NewFolderAccessManager<CRASAccessManager>(db);
}

CJobManager* CRASConnection::NewJobManager(CDiskGarbageCollectorBase* diskCache)
{
    return new (std::nothrow) CRASJobManager(diskCache);
}

// The connection plays no part: the descriptor alone leads the edit to its file.
bool CRASJobManager::ChangePageNumber(CConnection*, int fd, int pageNumber)
{
    return RASChangePageNumber(fd, pageNumber);
}

bool CRASJobManager::ChangeJobColorName(CConnection*, int fd, char const* jobName, char const* colorName)
{
    return RASChangeJobColorName(fd, jobName, colorName);
}

CDownSampleManager* CRASJobManager::NewDownSampleManager()
{
    return new (std::nothrow) CRASDownSampleManager(DiskCache());
}

CPageBuffer* CRASJobManager::NewPageBuffer() { return new (std::nothrow) CRASPageBuffer; }

std::vector<std::unique_ptr<CScanManager>> CRASJobManager::NewScanManagers(int count)
{
    return NewFolderScanManagers<CRASScanManager>(count);
}

CPageBuffer* CRASScanManager::NewPageBuffer() { return new (std::nothrow) CRASPageBuffer; }
