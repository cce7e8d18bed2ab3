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

bool ReplaceLockedFile(std::string const& path, void const* data, size_t size, CFileIO* held)
{
    std::string posix;
    if (held == nullptr || !PathNamesOpenFile(path, held) || !PlatformHFSToPOSIX(path.c_str(), &posix))
        return false;
    struct stat old;
    if (fstat(held->GetRefNum(), &old) != 0)
        return false;
    size_t const slash = posix.rfind('/');
    std::string const folder = slash == std::string::npos ? std::string(".") : posix.substr(0, slash);
    std::string temporary = folder + "/." + posix.substr(slash + 1) + ".XXXXXX";
    int const fd = PlatformMakeTemporary(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The replacement keeps the notes' permissions, so other workstations
    // can still open it.
    fchmod(fd, old.st_mode & 07777);
    bool ok = true;
    auto const* bytes = static_cast<char const*>(data);
    for (size_t done = 0; ok && done < size;) {
        ssize_t const n = PlatformWrite(fd, bytes + done, size - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && PlatformSync(fd) == 0;
    ok = ok && LockOpenFile(fd, kFileLockExclusive, nullptr);
    ok = ok && PlatformRename(temporary.c_str(), posix.c_str()) == 0;
    if (!ok) {
        PlatformClose(fd);
        PlatformUnlink(temporary.c_str());
        return false;
    }
    // The rename is what counts; the folder's sync only hurries it to disk.
    int const dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        PlatformSync(dir);
        close(dir);
    }
    held->Close();
    PlatformClose(fd);
    return true;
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
