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
#include "inputs/LockedFiles.h"
#include "platform/FileLock.h"
#include "platform/Threads.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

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
    std::string path;
    if (!GetJobNotesPath(job, &path))
        return true;
    std::string question = "Another user of ";
    question += ProgramName();
    question += " is currently using the Job Notes. Do you want to re-try?";
    return WaitForLockedFile(path, file, question, kJobNotesRetryTicks);
}

void CJobManager::CloseJobNotes(CFileIO* file) const
{
    if (file != nullptr && file->FileIsOpen())
        file->Close();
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
