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
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/NotesRecord.h"
#include "inputs/folders/OperationCommit.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/LockedFiles.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using transfer_records::CFolderLayer;

// Between two tries at notes another workstation holds.
constexpr unsigned kNotesRetryPauseMs = 20;
// Turns a lock takes when the file it locked was renamed over meanwhile.
constexpr int kRenamedRetries = 8;
constexpr int kNotesMode = kFileRead | kFileWrite | kFileReadWrite;

bool SameFile(struct stat const& a, struct stat const& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the notes path still names the file open in file (not a link, not
// another file renamed over it since).
bool NamesOpenFile(CFolderLayer const& at, std::string const& path, CFileIO* file)
{
    struct stat named, opened;
    return file->FileIsOpen() && at.Stat(path, &named) && S_ISREG(named.st_mode) &&
           fstat(file->GetRefNum(), &opened) == 0 && SameFile(named, opened);
}

// The lock: an open-file-description write lock on the whole file, held
// until the file is closed (by whoever owns it, or by the kernel when the
// holder dies). The file is reached through the folder layer and file opens
// it again by the descriptor's own path, so what it holds is the file the
// layer found. Taken only on the file the path still names: an edit that
// ended meanwhile has renamed a new file over it. 0, or the errno value of
// the open (EWOULDBLOCK: another holds it).
int LockNotesFile(CFolderLayer const& at, std::string const& path, int mode, CFileIO* file)
{
    for (int attempt = 0; attempt < kRenamedRetries; ++attempt) {
        int const fd = at.OpenRegular(path, true);
        if (fd < 0)
            return errno != 0 ? errno : EIO;
        bool const opened = file->Open(CFolderLayer::DescriptorPath(fd).c_str(), mode & ~kFileTruncate);
        int const error = errno;
        close(fd);
        if (!opened)
            return error != 0 ? error : EIO;
        if (!LockOpenedFile(file))
            return EWOULDBLOCK;
        if (NamesOpenFile(at, path, file))
            return 0;
        file->Close();
    }
    return EWOULDBLOCK;
}

// The folder on the way to path that is a link (path itself excluded: a
// notes file that is a link is a stranger's, never written through); "".
std::string LinkedFolder(CFolderLayer const& at, std::string const& path)
{
    std::string const link = at.LinkOnTheWay(path);
    return link == path ? std::string() : link;
}

bool Denied(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

bool DiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// A notes file made where none stands (O_EXCL, never over one: whoever made
// that one may be about to lock it), its folder first when it is missing (a
// hold or approved folder not made yet). 0 or the errno value; *fd holds the
// file made.
int MakeNotesFile(CFolderLayer const& at, CNotesRecord& record, std::string const& path, int* fd)
{
    int err = record.Make(at, fd, O_RDWR);
    if (err == ENOENT) {
        std::string folder, name;
        if (!SplitLastName(path.c_str(), &folder, &name) || folder.empty())
            return err;
        err = at.MakeFolders(folder);
        if (err == 0)
            err = record.Make(at, fd, O_RDWR);
    }
    return err;
}

// Why the notes at path cannot be had, however long the caller waits: the
// disk of their folder is full, the folder or the file is closed to this
// user, a folder on the way is a link, or no record of the file can be
// written. Empty when nothing stands in the way but another holder.
struct SNotesProblem {
    char const* first = nullptr;
    std::string second;
    std::string where;
    bool bare = false; // second is the whole reason (a record's refusal): no path follows
};

std::string FolderOfPath(std::string const& path)
{
    std::string folder, name;
    return SplitLastName(path.c_str(), &folder, &name) ? folder : path;
}

SNotesProblem NotesCannotBeMade(CFolderLayer const& at, std::string const& path, int error, bool diskFull)
{
    SNotesProblem problem;
    if (error == EEXIST)
        return problem; // another workstation made them meanwhile
    std::string const link = LinkedFolder(at, path);
    if (!link.empty())
        problem = {"Could not Create the Job Notes.", "Folder is a symbolic link:", link};
    else if (diskFull || DiskFull(error))
        problem = {"Could not Create the Job Notes.", "The Disk is full:", FolderOfPath(path)};
    else if (Denied(error))
        problem = {"Could not Create the Job Notes.", "No permission to write in the Folder:", FolderOfPath(path)};
    return problem;
}

SNotesProblem NotesCannotBeOpened(CFolderLayer const& at, std::string const& path, int error)
{
    SNotesProblem problem;
    std::string const link = LinkedFolder(at, path);
    if (!link.empty())
        problem = {"Could not Open the Job Notes.", "Folder is a symbolic link:", link};
    else if (Denied(error))
        problem = {"Could not Open the Job Notes.", "No permission to write the File:", path};
    return problem;
}

// A record that could not be written: nothing was made, and the operator
// hears why (the folder of records named), or the file's folder when the
// reason is not known.
SNotesProblem RecordRefused(std::string const& path)
{
    std::string const why = transfer_records::RecordRefusal();
    if (why.empty())
        return {"Could not Create the Job Notes.", "Could not Create File:", path};
    SNotesProblem problem{"Could not Create the Job Notes.", why, ""};
    problem.bare = true;
    return problem;
}

bool Show(CJobManager const& jobs, SNotesProblem const& problem)
{
    if (problem.bare) {
        std::string const text = TranslateMessage(problem.first) + std::string("\r") + problem.second;
        CWarningDialog::DisplayWarning(text.c_str());
        return false;
    }
    return jobs.ShowFolderError(problem.first, problem.second.c_str(), problem.where.c_str(), nullptr, false);
}

// Why nothing is to be written into the job's notes under first: a record
// that holds the job, or its files gone from its folder (the job decided
// on or moved elsewhere); "" when the job stands there.
std::string NotesRefusal(CJobManager const& jobs, CRIPJob const* job, char const* first)
{
    std::string const words = jobs.JobWaits(job);
    if (!words.empty())
        return TranslateMessage(first) + std::string("\r") + words;
    if (jobs.JobGoneFromFolder(job))
        return jobs.JobGoneElsewhereText(job, first);
    return "";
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
    CFolderLayer at(SharedFolderPaths());
    return at.Remove(path) == 0;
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

bool CJobManager::OpenJobNotes(CRIPJob const* job, CFileIO* file, bool* created, char const* act,
                               bool* waited) const
{
    *created = false;
    if (waited != nullptr)
        *waited = false;
    // A lock whose record cannot be written is said under the act that did
    // not happen (the notes' own heading only when the notes are the act):
    // the operator asked for no notes.
    auto refuse = [&](SNotesProblem problem) {
        if (act != nullptr)
            problem.first = act;
        return Show(*this, problem);
    };
    std::string path;
    if (!GetJobNotesPath(job, &path))
        return true;
    std::string question = "Another user of ";
    question += ProgramName();
    question += " is currently using the Job Notes. Do you want to re-try?";
    // The workstation that held the notes removes a file it made only to
    // lock the job, or takes it along with the job: the file is made again
    // at every try where none stands, so that the lock is taken the moment
    // it is free and the caller sees at once what became of the job. Each
    // file made has its record first: a crash at any moment leaves none
    // that the next recovery does not remove.
    std::unique_ptr<CNotesRecord> record;
    struct stat made {};
    unsigned start = GetTicks();
    for (;;) {
        CFolderLayer at(SharedFolderPaths());
        // A full disk, a closed or linked folder or a record that cannot be
        // written is said at once: waiting cannot mend it, and it is no
        // other user's doing.
        SNotesProblem problem;
        struct stat there;
        if (!at.Stat(path, &there)) {
            auto attempt = std::make_unique<CNotesRecord>();
            if (!attempt->Write(path))
                return refuse(RecordRefused(path));
            int fd = -1;
            unsigned const full = PlatformDiskFullCount();
            int const error = MakeNotesFile(at, *attempt, path, &fd);
            if (error == 0) {
                bool const known = fstat(fd, &made) == 0;
                PlatformClose(fd);
                if (known) {
                    // The file made before is gone (its job decided elsewhere).
                    if (record != nullptr)
                        record->End();
                    record = std::move(attempt);
                }
            } else {
                // The name was taken meanwhile (the job's own notes), or nothing was made.
                attempt->End();
                problem = NotesCannotBeMade(at, path, error, PlatformDiskFullCount() != full);
            }
        }
        int error = 0;
        if (problem.first == nullptr && (error = LockNotesFile(at, path, kNotesMode, file)) == 0) {
            struct stat held {};
            *created = record != nullptr && fstat(file->GetRefNum(), &held) == 0 && SameFile(held, made);
            // Made only to lock the job: its record stands while it is held.
            if (*created)
                record->Hold();
            else if (record != nullptr)
                record->End(); // the file made is no longer the one at the name
            return true;
        }
        if (problem.first == nullptr)
            problem = NotesCannotBeOpened(at, path, error);
        if (problem.first != nullptr)
            return Show(*this, problem);
        // Another holds the job: whatever it does with it meanwhile, the
        // caller finds done once the lock is its own.
        if (waited != nullptr)
            *waited = true;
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
    return DropJobNotesAt(path, file);
}

bool CJobManager::DropJobNotesAt(std::string const& path, CFileIO* file) const
{
    bool gone = true, durable = true;
    if (file != nullptr) {
        // Removed while it is held and its record stands; the record goes
        // only once the removal is on disk, else it stays for the next
        // recovery (which removes the file should it still stand).
        CFolderLayer at(SharedFolderPaths());
        if (NamesOpenFile(at, path, file)) {
            std::string folder, name;
            gone = at.Remove(path) == 0;
            durable = gone && SplitLastName(path.c_str(), &folder, &name) && at.SyncFolder(folder) == 0;
        }
    }
    if (!durable && file->FileIsOpen()) {
        CNotesRecord::LockOnlyNotesLeft(file->GetRefNum());
        file->Close();
    }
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
    CFolderLayer at(SharedFolderPaths());
    // A file made here holds the text at once; until it does, its record
    // lets a recovery remove it should this process die in between.
    CNotesRecord record;
    struct stat there;
    if (!at.Stat(path, &there) && record.Write(path)) {
        int fd = -1;
        if (MakeNotesFile(at, record, path, &fd) == 0) {
            PlatformClose(fd);
        } else {
            record.End();
        }
    }
    CFileIO local;
    if (file == nullptr) {
        // Not under the caller's lock: take it for the append, so that two
        // workstations never write at the same end of the file.
        if (LockNotesFile(at, path, kNotesMode, &local) != 0)
            return false;
        file = &local;
        // Nothing is added to the notes of a job that left (decided on
        // elsewhere since the caller's act) or that a record holds, and a
        // file made here for it goes again while it is held.
        if (!NotesRefusal(*this, job, "").empty()) {
            std::string folder, name;
            bool const removed = record.Standing() && NamesOpenFile(at, path, &local) && at.Remove(path) == 0;
            local.Close();
            // Its record goes once the removal is on disk, else it stays
            // for the next recovery.
            if (removed && SplitLastName(path.c_str(), &folder, &name) && at.SyncFolder(folder) == 0)
                record.End();
            return false;
        }
    }
    long long const size = file->GetSize();
    // Notes stored as the operator typed them may end without a line end:
    // the line appended starts a line of its own all the same, never glued
    // to the end of the last one.
    char last = '\r';
    if (size < 0 || (size > 0 && (!file->SetPosition(size - 1) || file->Read(&last, 1) != 1)) ||
        !file->SetPosition(size))
        return false;
    bool ok = last == '\r' || last == '\n' || file->Write("\r", 1) == 1;
    unsigned const length = static_cast<unsigned>(StringLength(text));
    ok = file->Write(text, length) == static_cast<int>(length) && ok;
    ok = file->Write("\r", 1) == 1 && ok;
    // On disk before anyone counts on it: a size that reached the disk
    // without the bytes would leave the notes ending in NUL bytes.
    ok = ok && PlatformSync(file->GetRefNum()) == 0;
    if (file == &local)
        ok = local.Close() && ok;
    // A file made here keeps its record until its name is on disk too.
    std::string folder, name;
    if (ok && record.Standing() && SplitLastName(path.c_str(), &folder, &name) && at.SyncFolder(folder) == 0)
        record.End();
    return ok;
}

namespace {

constexpr char kNotesNotSaved[] = "Could not Save the Job Notes.";
// Not errno values: the notes path no longer names the file the edit holds
// (another workstation moved or replaced it), or the commit's record could
// not be marked begun.
constexpr int kNotesElsewhere = -1;
constexpr int kNotesRecordCut = -2;

// Why an edit of the notes at path was not saved, from the errno value of
// the call that failed (full: the disk filled meanwhile): the record's
// refusal, or the notes' folder for a full disk or a closed folder, else
// the notes themselves.
SNotesProblem NotesNotSaved(CFolderLayer const& at, std::string const& path, int error, bool full)
{
    if (error == kNotesRecordCut) {
        // Written, the record could not be marked begun: its disk filled meanwhile.
        if (full)
            return {kNotesNotSaved, "The Disk is full:", PlatformDataRoot()};
        return {kNotesNotSaved, "Could not write in the Folder of Records:",
                transfer_records::RecordsFolder()};
    }
    std::string const link = LinkedFolder(at, path);
    if (!link.empty())
        return {kNotesNotSaved, "Folder is a symbolic link:", link};
    if (error == kNotesElsewhere)
        return {kNotesNotSaved, "The Job Notes were moved or replaced by another Workstation:", path};
    if (full || DiskFull(error))
        return {kNotesNotSaved, "The Disk is full:", FolderOfPath(path)};
    if (Denied(error))
        return {kNotesNotSaved, "No permission to write in the Folder:", FolderOfPath(path)};
    return {kNotesNotSaved, "Could not Create File:", path};
}

// No record of the save could be written: nothing was made.
SNotesProblem SaveRefused(std::string const& path)
{
    std::string const why = transfer_records::RecordRefusal();
    if (why.empty())
        return {kNotesNotSaved, "Could not Create File:", path};
    SNotesProblem problem{kNotesNotSaved, why, ""};
    problem.bare = true;
    return problem;
}

} // namespace

bool CJobManager::SaveJobNotes(CRIPJob const* job, char const* text, size_t length, CFileIO* file) const
{
    std::string path;
    if (text == nullptr || file == nullptr || !GetJobNotesPath(job, &path))
        return Show(*this, {kNotesNotSaved, "Could not Create File:", path});
    CFolderLayer at(SharedFolderPaths());
    struct stat old;
    if (!NamesOpenFile(at, path, file) || fstat(file->GetRefNum(), &old) != 0)
        return Show(*this, NotesNotSaved(at, path, kNotesElsewhere, false));
    // Saved only beside the job as it stands: not while a record holds it,
    // nor once its files have left the folder of its notes.
    if (std::string const refusal = NotesRefusal(*this, job, kNotesNotSaved); !refusal.empty()) {
        CWarningDialog::DisplayWarning(refusal.c_str());
        return false;
    }
    // The text goes to a spare of ours beside the notes, synced, locked as
    // the lock takers lock, and renamed over them: the notes are never cut,
    // and whoever waits gets the new file's lock once both are closed. The
    // spare is named in a commit's record before it is made: a save cut
    // short before the rename leaves the old notes and no spare; after it
    // began, the next scan puts the new text in place.
    std::string const spare = transfer_records::NameOfOurs(path, false, transfer_records::kSpareMark);
    COperationCommit commit(FolderOfPath(path), SharedFolderPaths());
    COperationCommit::SStep step;
    step.job = job->JobName();
    step.temporary = spare;
    step.destination = path;
    step.source = path;
    commit.Add(step);
    if (!commit.Begin())
        return Show(*this, SaveRefused(path));
    unsigned const full = PlatformDiskFullCount();
    int fd = -1;
    if (int const error = at.CreateNew(spare, &fd, O_RDWR); error != 0) {
        commit.End();
        return Show(*this, NotesNotSaved(at, path, error, PlatformDiskFullCount() != full));
    }
    // The replacement keeps the notes' permissions, so other workstations
    // can still open it.
    fchmod(fd, old.st_mode & 07777);
    int error = 0;
    for (size_t done = 0; error == 0 && done < length;) {
        ssize_t const n = PlatformWrite(fd, text + done, length - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else
            error = n < 0 && errno != 0 ? errno : EIO;
    }
    if (error == 0 && PlatformSync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0 && !LockOpenFile(fd, kFileLockExclusive, &error))
        error = error != 0 ? error : EWOULDBLOCK;
    // The new text and its name are made durable before the mark: what
    // fails there is the notes' own folder's doing, not the record's.
    int unsynced = 0;
    if (error == 0 && !commit.Go(&unsynced))
        error = unsynced != 0 ? unsynced : kNotesRecordCut;
    if (error == 0)
        error = at.Rename(spare, path, false);
    if (error != 0) {
        PlatformClose(fd);
        at.Remove(spare);
        commit.End();
        return Show(*this, NotesNotSaved(at, path, error, PlatformDiskFullCount() != full));
    }
    commit.End();
    file->Close();
    PlatformClose(fd);
    return true;
}
