/*
 * Turns a failed lock into a closed file, so callers never continue unlocked.
 */
#include "inputs/LockedFiles.h"

#include "foundation/FileIO.h"
#include "platform/FileLock.h"

bool LockOpenedFile(CFileIO* file)
{
    if (LockOpenFile(file->GetRefNum(), kFileLockExclusive, nullptr))
        return true;
    file->Close();
    return false;
}
