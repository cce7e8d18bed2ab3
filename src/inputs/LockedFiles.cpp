#include "inputs/LockedFiles.h"

#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "platform/FileLock.h"
#include "platform/Threads.h"
#include "platform/Volumes.h"

#include <sys/stat.h>

namespace {

// Between two attempts on a file another holds.
constexpr unsigned kRetryPauseMs = 20;

} // namespace

void CreateFileIfMissing(std::string const& path)
{
    if (FileExists(path.c_str()))
        return;
    std::string posix;
    if (!PlatformHFSToPOSIX(path.c_str(), &posix))
        return;
    std::string copy = path;
    CreateEmptyFile(copy.data());
}

bool OpenFileInPlace(std::string const& path, int mode, CFileIO* file)
{
    if (!file->Open(path.c_str(), mode & ~kFileTruncate))
        return false;
    std::string posix;
    struct stat named, opened;
    if (PlatformHFSToPOSIX(path.c_str(), &posix) && lstat(posix.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        fstat(file->GetRefNum(), &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        return true;
    file->Close();
    return false;
}

bool LockOpenedFile(CFileIO* file)
{
    if (LockOpenFile(file->GetRefNum(), kFileLockExclusive, nullptr))
        return true;
    file->Close();
    return false;
}

bool TryLockFile(std::string const& path, int mode, CFileIO* file)
{
    return OpenFileInPlace(path, mode, file) && LockOpenedFile(file);
}

bool WaitForLockedFile(std::string const& path, CFileIO* file, std::string const& question, unsigned retryTicks)
{
    CreateFileIfMissing(path);
    unsigned start = GetTicks();
    for (;;) {
        if (TryLockFile(path, kFileRead | kFileWrite | kFileReadWrite, file))
            return true;
        if (GetTicks() - start > retryTicks) {
            if (!CYesNoDialog::DisplayYesNo(TranslateMessage(question.c_str())))
                return false;
            CreateFileIfMissing(path);
            start = GetTicks();
        }
        GiveIdleTime();
        CQVThread::Sleep(kRetryPauseMs);
    }
}
