// Job notes: the notes file of a job, which is also the job's lock between
// workstations that share its folder.
#include "inputs/JobManager.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Folders.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/NotesRecord.h"
#include "inputs/LockedFiles.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Between two tries at notes another workstation holds.
constexpr unsigned kNotesRetryPauseMs = 20;

[[maybe_unused]] bool NotesFileThere(std::string const& path)
{
    return FileExists(path.c_str());
}

// The lock: an open-file-description write lock on the whole file, held
// until the file is closed (by whoever owns it, or by the kernel when the
// holder dies). Taken only on the file the path still names: an edit that
// ended meanwhile has renamed a new file over it.
bool LockNotesFile(std::string const& path, int mode, CFileIO* file)
{
    return TryLockFile(path, mode, file);
}

// A notes file made where none stands (never over one: whoever made that
// one may be about to lock it). The file made, by device and inode, so that
// the caller knows later whether the file it locked is its own; false when
// this call made none.
bool MakeNotesFile(std::string const& path, dev_t* device, ino_t* inode)
{
    std::string posix;
    if (!PlatformHFSToPOSIX(path.c_str(), &posix))
        return false;
    int fd = PlatformOpenCreate(posix.c_str(), O_RDWR | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT) {
        // Its folder first (a hold or approved folder not made yet).
        std::string folder, name;
        if (!SplitLastName(path.c_str(), &folder, &name) || folder.empty())
            return false;
        CreateFolder(folder.data());
        fd = PlatformOpenCreate(posix.c_str(), O_RDWR | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        return false;
    struct stat made {};
    bool const known = fstat(fd, &made) == 0;
    PlatformClose(fd);
    PlatformShareWithGroup(posix, false);
    if (!known)
        return false;
    *device = made.st_dev;
    *inode = made.st_ino;
    return true;
}

// Why the notes at path cannot be had, however long the caller waits: the
// disk of their folder is full, or the folder or the file is closed to this
// user. Empty when nothing stands in the way but another holder.
struct SNotesProblem {
    char const* first = nullptr;
    char const* second = nullptr;
    std::string where;
};

bool Denied(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

SNotesProblem NotesCannotBeMade(std::string const& path, int error, bool diskFull)
{
    SNotesProblem problem;
    if (NotesFileThere(path))
        return problem; // another workstation made them meanwhile
    std::string folder, name;
    if (!SplitLastName(path.c_str(), &folder, &name))
        folder = path;
    if (diskFull || error == ENOSPC || error == EDQUOT)
        problem = {"Could not Create the Job Notes.", "The Disk is full:", folder};
    else if (Denied(error))
        problem = {"Could not Create the Job Notes.", "No permission to write in the Folder:", folder};
    return problem;
}

SNotesProblem NotesCannotBeOpened(std::string const& path)
{
    SNotesProblem problem;
    std::string posix;
    if (!PlatformHFSToPOSIX(path.c_str(), &posix) || access(posix.c_str(), R_OK | W_OK) == 0 || !Denied(errno))
        return problem;
    problem = {"Could not Open the Job Notes.", "No permission to write the File:", path};
    return problem;
}

} // namespace

bool CJobManager::HasJobNotes(CRIPJob const* job) const
{
    if (job == nullptr || job->JobNumber() < 0)
        return false;
    if (job->JobNumber() == 0 && job->JobName()[0] == 0)
        return false;
    int const location = job->Location();
    return location == kScanPathHold || location == kScanPathInput || location == kScanPathApproved ||
           location == kScanPathRejected;
}

bool CJobManager::GetJobNotesPath(CRIPJob const* job, std::string* path) const
{
    if (!HasJobNotes(job))
        return false;
    std::string folder;
    if (!GetJobFolder(job, &folder))
        return false;
    std::string name;
    if (job->JobNumber() > 0) {
        char hex[16];
        FormatHex(hex, static_cast<unsigned>(job->JobNumber()));
        name = hex;
    } else {
        // Other workstations build the same name: a second colon stays, and
        // names a sub-folder.
        name = job->JobName();
        size_t const colon = name.find(':');
        if (colon != std::string::npos)
            name[colon] = '_';
    }
    *path = folder + name + ".txt";
    return true;
}

bool CJobManager::DeleteJobNotes(CRIPJob const* job) const
{
    std::string path;
    if (!GetJobNotesPath(job, &path))
        return true;
    return DeletePath(path.c_str());
}

bool CJobManager::OpenJobNotes(CRIPJob const* job, CFileIO* file) const
{
    bool created = false;
    bool const opened = OpenJobNotes(job, file, &created);
    // A caller that does not ask keeps the file it made.
    if (created)
        CNotesRecord::LockOnlyNotesReleased(file->GetRefNum());
    return opened;
}

bool CJobManager::OpenJobNotes(CRIPJob const* job, CFileIO* file, bool* created) const
{
    *created = false;
    std::string path;
    if (!GetJobNotesPath(job, &path))
        return true;
    std::string question = "Another user of ";
    question += ProgramName();
    question += " is currently using the Job Notes. Do you want to re-try?";
    // The workstation that held the notes removes a file it made only to
    // lock the job, or takes it along with the job: the file is made again
    // at every try where none stands, so that the lock is taken the moment
    // it is free and the caller sees at once what became of the job.
    bool made = false;
    dev_t device = 0;
    ino_t inode = 0;
    unsigned start = GetTicks();
    for (;;) {
        // A full disk or a closed folder is said at once: waiting cannot
        // mend it, and it is no other user's doing.
        SNotesProblem problem;
        if (!NotesFileThere(path)) {
            dev_t d = 0;
            ino_t i = 0;
            unsigned const full = PlatformDiskFullCount();
            if (MakeNotesFile(path, &d, &i)) {
                made = true;
                device = d;
                inode = i;
            } else {
                int const error = errno;
                problem = NotesCannotBeMade(path, error, PlatformDiskFullCount() != full);
            }
        }
        if (problem.first == nullptr && TryLockFile(path, kFileRead | kFileWrite | kFileReadWrite, file)) {
            struct stat held {};
            *created = made && fstat(file->GetRefNum(), &held) == 0 && held.st_dev == device &&
                       held.st_ino == inode;
            // Made only to lock the job: a crash before it goes leaves a
            // record by which the next recovery removes it.
            if (*created)
                CNotesRecord::LockOnlyNotesHeld(path, file->GetRefNum());
            return true;
        }
        if (problem.first == nullptr)
            problem = NotesCannotBeOpened(path);
        if (problem.first != nullptr) {
            ShowFolderError(problem.first, problem.second, problem.where.c_str(), nullptr, false);
            return false;
        }
        if (GetTicks() - start > kJobNotesRetryTicks) {
            if (!CYesNoDialog::DisplayYesNo(TranslateMessage(question.c_str())))
                return false;
            start = GetTicks();
        }
        GiveIdleTime();
        CQVThread::Sleep(kNotesRetryPauseMs);
    }
}

bool CJobManager::DropJobNotes(CRIPJob const* job, CFileIO* file) const
{
    std::string path;
    if (!GetJobNotesPath(job, &path)) {
        CloseJobNotes(file);
        return true;
    }
    bool gone = true;
    if (file != nullptr && PathNamesOpenFile(path, file))
        gone = DeletePath(path.c_str());
    CloseJobNotes(file);
    return gone;
}

void CJobManager::CloseJobNotes(CFileIO* file) const
{
    if (file != nullptr && file->FileIsOpen()) {
        CNotesRecord::LockOnlyNotesReleased(file->GetRefNum());
        file->Close();
    }
}

bool CJobManager::AppendJobNotes(CRIPJob const* job, char const* text, CFileIO* file) const
{
    std::string path;
    if (text == nullptr || !GetJobNotesPath(job, &path))
        return false;
    CreateFileIfMissing(path);
    CFileIO local;
    if (file == nullptr) {
        // Not under the caller's lock: take it for the append, so that two
        // workstations never write at the same end of the file.
        if (!LockNotesFile(path, kFileWrite, &local))
            return false;
        file = &local;
    }
    long long const size = file->GetSize();
    if (size < 0 || !file->SetPosition(size))
        return false;
    unsigned const length = static_cast<unsigned>(StringLength(text));
    bool ok = file->Write(text, length) == static_cast<int>(length);
    ok = file->Write("\r", 1) == 1 && ok;
    if (file == &local)
        ok = local.Close() && ok;
    return ok;
}

bool CJobManager::SaveJobNotes(CRIPJob const* job, char const* text, size_t length, CFileIO* file) const
{
    std::string path;
    if (text == nullptr || !GetJobNotesPath(job, &path))
        return false;
    return ReplaceLockedFile(path, text, length, file);
}

bool CJobManager::MoveNotesFile(std::string const& from, std::string const& to) const
{
    if (!NotesFileThere(from))
        return true;
    if (!NotesFileThere(to)) {
        std::string source = from, destination = to;
        return MoveFileTo(source.data(), destination.data(), nullptr);
    }
    // Notes of an earlier job of the same name lie there: they keep their
    // text, and these follow it. Both files are held while they change.
    CFileIO source, target;
    if (!LockNotesFile(from, kFileRead | kFileWrite | kFileReadWrite, &source))
        return false;
    if (!LockNotesFile(to, kFileRead | kFileWrite | kFileReadWrite, &target))
        return false;
    long long const size = source.GetSize();
    long long const end = target.GetSize();
    if (size < 0 || end < 0 || !target.SetPosition(end))
        return false;
    std::vector<char> bytes(CFileIO::kChunkSize);
    bool ok = source.SetPosition(0);
    for (long long done = 0; ok && done < size;) {
        unsigned const want = static_cast<unsigned>(std::min<long long>(size - done, CFileIO::kChunkSize));
        int const got = source.Read(bytes.data(), want);
        ok = got > 0 && target.Write(bytes.data(), static_cast<unsigned>(got)) == got;
        done += got > 0 ? got : 0;
    }
    // The appended text counts once the old notes file is gone; otherwise
    // the target goes back to its own text.
    ok = ok && DeletePath(from.c_str());
    if (!ok) {
        target.SetPosition(end);
        target.TruncateAtPosition();
    }
    ok = target.Close() && ok;
    return ok;
}
