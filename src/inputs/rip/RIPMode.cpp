// The hold and lock files lie in the RIP's input folder, which others
// write: each is reached through a folder layer over that folder, so a link
// put where either is expected is never followed.
#include "inputs/rip/RIPMode.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/PlainFiles.h"
#include "inputs/folders/FolderLayer.h"
#include "platform/FileLock.h"
#include "platform/FolderBeneath.h"
#include "platform/Threads.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using transfer_records::CFolderLayer;

namespace {

// Between two attempts on a lock another holds.
constexpr unsigned kRetryPauseMs = 20;
// Turns a lock takes when the file it locked was renamed over meanwhile.
constexpr int kRenamedRetries = 8;
constexpr int kLockMode = kFileRead | kFileWrite | kFileReadWrite;

std::string FolderText(char const* folder)
{
    return folder != nullptr ? folder : "";
}

bool SameFile(struct stat const& a, struct stat const& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Something other than a plain file stands at the RIP's file (a link, never
// followed): the operator hears what and in which folder.
void Refuse(char const* first, std::string const& path, struct stat const& st)
{
    CWarningDialog::DisplayWarning(NotAPlainFileText(first, path, st).c_str());
}

// One attempt at the lock: the file the layer opens is opened again by the
// descriptor's own path (so lock holds the file the layer found) and locked
// without waiting, and kept only while its name still names it (a file
// renamed over the name meanwhile is a new, unlocked one). 0 once held,
// EWOULDBLOCK while another holds it, else the errno value of the step that
// failed.
int TryLock(CFolderLayer const& at, std::string const& path, CFileIO* lock)
{
    for (int attempt = 0; attempt < kRenamedRetries; ++attempt) {
        errno = 0;
        int const fd = at.OpenRegular(path, true);
        if (fd < 0)
            return errno != 0 ? errno : EIO;
        errno = 0;
        bool const opened = lock->Open(CFolderLayer::DescriptorPath(fd).c_str(), kLockMode);
        int const openError = errno;
        close(fd);
        if (!opened)
            return openError != 0 ? openError : EIO;
        int lockError = 0;
        if (!LockOpenFile(lock->GetRefNum(), kFileLockExclusive, &lockError)) {
            lock->Close();
            return lockError != 0 ? lockError : EIO;
        }
        struct stat named, held;
        if (at.Stat(path, &named) && S_ISREG(named.st_mode) && fstat(lock->GetRefNum(), &held) == 0 &&
            SameFile(named, held))
            return 0;
        lock->Close();
    }
    return EWOULDBLOCK;
}

// Why the folder cannot be opened (0 when it can be now).
int FolderOpenError(std::string const& hfs)
{
    std::string posix;
    if (!PlatformHFSToPOSIX(hfs.c_str(), &posix))
        return ENOENT;
    int const fd = PlatformOpenFolder(posix);
    if (fd >= 0) {
        close(fd);
        return 0;
    }
    return errno;
}

// The lock file could not be made or opened for a cause other than another
// holder: the operator hears the cause and the folder, once, and nothing is
// sent to the RIP.
bool CannotLock(int err, std::string const& hfsFolder)
{
    std::string const shown = PathShown(hfsFolder);
    std::string text = TranslateMessage("Could not Lock the RIP.");
    text += '\r';
    if (err == ENOENT || err == ENOTDIR) {
        text += std::string(TranslateMessage("The Page Buffer Folder can't be found:")) + "\r  '" + shown + "'";
    } else if (err == EACCES || err == EPERM || err == EROFS) {
        text += std::string(TranslateMessage("No permission to write in the Folder:")) + "\r  '" + shown + "'";
    } else if (err == ENOSPC || err == EDQUOT) {
        text += std::string(TranslateMessage("The Disk is full:")) + "\r  '" + shown + "'";
    } else {
        text += std::string(TranslateMessage("The Lock File can't be made or opened in the Folder:")) + "\r  '" + shown +
                "'\r  '" + std::strerror(err != 0 ? err : EIO) + "'";
    }
    CWarningDialog::DisplayWarning(text.c_str());
    return false;
}

} // namespace

int CRIPMode::GetRIPMode(char const* folder)
{
    std::string const in = FolderText(folder);
    CFolderLayer const at({in});
    struct stat st;
    return at.Stat(in + kRIPHoldFile, &st) && S_ISREG(st.st_mode) ? kRIPModeHeld : kRIPModeDirect;
}

int CRIPMode::SetRIPMode(char const* folder, int mode)
{
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("This is for Advanced Users only, do you wish to continue?")))
        return 0;
    std::string const in = FolderText(folder);
    std::string const path = in + kRIPHoldFile;
    CFolderLayer const at({in});
    struct stat st;
    bool const there = at.Stat(path, &st);
    if (mode == kRIPModeHeld) {
        if (there && !S_ISREG(st.st_mode)) {
            // The RIP would follow a link there to wherever it leads.
            Refuse("Could not Change the RIP Mode.", path, st);
            return 0;
        }
        if (!there) {
            int const err = at.CreateNew(path);
            // EEXIST: another workstation made it meanwhile.
            if (err != 0 && (err != EEXIST || !at.Stat(path, &st) || !S_ISREG(st.st_mode)))
                return 0;
        }
    } else if (there && !S_ISDIR(st.st_mode) && at.Remove(path) != 0) {
        // The name itself goes (a link too, never what it leads to).
        return 0;
    }
    return mode;
}

bool CRIPMode::LockRIP(char const* folder, CFileIO* lock)
{
    std::string const in = FolderText(folder);
    std::string const path = in + kRIPLockFile;
    std::string question = "Another user of ";
    question += ProgramName();
    question += " is currently using the RIP. Do you want to re-try?";
    CFolderLayer const at({in});
    if (at.RootCount() == 0) {
        // The folder itself cannot be opened (an unmounted share, a folder
        // removed, no permission): nobody holds a lock there.
        int const err = FolderOpenError(in);
        return CannotLock(err, in);
    }
    // Made empty where nothing stands (never through a link); one another
    // workstation made meanwhile is as good.
    at.CreateNew(path);
    unsigned start = GetTicks();
    for (int remade = 0;;) {
        int err = TryLock(at, path, lock);
        if (err == 0)
            return true;
        struct stat st;
        if (NotAPlainFile(at, path, &st)) {
            Refuse("Could not Lock the RIP.", path, st);
            return false;
        }
        // Gone since it was made (another workstation removed it): made
        // again, a few times; a file that cannot be made says why.
        if (err == ENOENT && remade++ < kRenamedRetries) {
            int const made = at.CreateNew(path);
            if (made == 0 || made == EEXIST)
                continue;
            err = made;
        }
        // Only a lock another holds is waited for; anything else is told
        // at once, and the RIP is not asked anything.
        if (err != EWOULDBLOCK)
            return CannotLock(err, in);
        remade = 0;
        if (GetTicks() - start > kRIPLockRetryTicks) {
            if (!CYesNoDialog::DisplayYesNo(TranslateMessage(question.c_str())))
                return false;
            at.CreateNew(path);
            start = GetTicks();
        }
        GiveIdleTime();
        CQVThread::Sleep(kRetryPauseMs);
    }
}
