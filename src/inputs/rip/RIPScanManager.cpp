/*
 * Recognises RIP page-buffer files by name, creates their reader and passes setup naming on.
 */
#include "inputs/rip/RIPScanManager.h"

#include "foundation/Strings.h"
#include "inputs/rip/RIPHeaderEdits.h"
#include "inputs/rip/RIPPageBuffer.h"

#include <new>

bool CRIPScanManager::AcceptFileName(char const* name, char const*)
{
    int n = name != nullptr ? StringLength(name) : 0;
    // The length test runs first, keeping name + n - 4 inside the name.
    return n >= 5 && CompareStrings(name + n - 4, ".PGB", true) == 0;
}

CPageBuffer* CRIPScanManager::NewPageBuffer()
{
    return new (std::nothrow) CRIPPageBuffer;
}

bool CRIPScanManager::SetPageSetup(int fd, char const* setupName)
{
    return CRIPHeaderEdits::SetPageSetup(fd, setupName);
}
