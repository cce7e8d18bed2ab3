/*
 * Supplies the PDI input's own objects to the folder input code: the connection makes its access
 * and job managers, and the job manager makes the scan managers, page buffers and down-sample
 * manager. The scan manager decides by extension which files are separations. Objects made here
 * with nothrow new come back as null when memory runs out, so callers must check for it.
 */
#include "inputs/pdi/PDIConnection.h"

#include "inputs/FolderDownSampleManager.h"
#include "inputs/pdi/PDIPageBuffer.h"

#include <cctype>
#include <cstring>

CConnection* CPDIConnection::create() const { return new (std::nothrow) CPDIConnection; }
CConnection* CPDIConnection::clone() const { return new (std::nothrow) CPDIConnection(*this); }

CAccessManager* CPDIConnection::NewAccessManager(CDataBaseBase* db)
{
    return NewFolderAccessManager<CPDIAccessManager>(db);
}

CJobManager* CPDIConnection::NewJobManager(CDiskGarbageCollectorBase* diskCache)
{
    return new (std::nothrow) CPDIJobManager(diskCache);
}

CDownSampleManager* CPDIJobManager::NewDownSampleManager()
{
    return new (std::nothrow) CPDIDownSampleManager(DiskCache());
}

CPageBuffer* CPDIJobManager::NewPageBuffer() { return new (std::nothrow) CPDIPageBuffer; }

std::vector<std::unique_ptr<CScanManager>> CPDIJobManager::NewScanManagers(int count)
{
    return NewFolderScanManagers<CPDIScanManager>(count);
}

bool CPDIScanManager::AcceptFileName(char const* name, char const* /*extension*/)
{
    static char const* const kSeparations[] = {"cyn", "mag", "yel", "blk", "uuu", "vvv", "xxx", "zzz"};
    if (name == nullptr)
        return false;
    size_t const n = std::strlen(name);
    // At least four characters are needed for name[n - 4] to lie inside the name.
    if (n < 4 || name[n - 4] != '.')
        return false;
    char ext[4];
    // Lower case first, so that "PAGE.S07" passes like "page.s07"; the unsigned char cast is
    // needed because tolower is undefined for most negative values.
    for (int i = 0; i < 3; ++i)
        ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n - 3 + size_t(i)])));
    ext[3] = 0;
    for (char const* separation : kSeparations)
        if (std::strcmp(ext, separation) == 0)
            return true;
    // A numbered spot separation, 00 to 99.
    return ext[0] == 's' && std::isdigit(static_cast<unsigned char>(ext[1])) &&
           std::isdigit(static_cast<unsigned char>(ext[2]));
}

CPageBuffer* CPDIScanManager::NewPageBuffer() { return new (std::nothrow) CPDIPageBuffer; }

void CPDIConnectionManager::ConfigureSampleConnection()
{
    CPDIConnection sample;
    ConfigureFolderSample(*this, 3, "PDI", "Sample PDIs", sample);
}
