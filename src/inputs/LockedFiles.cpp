#include "inputs/LockedFiles.h"

#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "platform/FileLock.h"
#include "platform/Threads.h"
#include "platform/Volumes.h"

#include "platform/FileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Between two attempts on a file another holds.
constexpr unsigned kRetryPauseMs = 20;
// Turns TryLockFile takes when the file it locked was renamed over meanwhile.
constexpr int kRenamedRetries = 8;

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

bool PathNamesOpenFile(std::string const& path, CFileIO* file)
{
    std::string posix;
    struct stat named, opened;
    return file->FileIsOpen() && PlatformHFSToPOSIX(path.c_str(), &posix) && lstat(posix.c_str(), &named) == 0 &&
           S_ISREG(named.st_mode) && fstat(file->GetRefNum(), &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

bool TryLockFile(std::string const& path, int mode, CFileIO* file)
{
    // Each renaming over the path is one more turn; a workstation that keeps
    // replacing it faster than this is answered as holding it.
    for (int attempt = 0; attempt < kRenamedRetries; ++attempt) {
        if (!OpenFileInPlace(path, mode, file) || !LockOpenedFile(file))
            return false;
        if (PathNamesOpenFile(path, file))
            return true;
        file->Close();
    }
    return false;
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
