#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecords.h"

#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

bool Posix(std::string const& hfs, std::string* posix)
{
    if (!PlatformHFSToPOSIX(hfs.c_str(), posix))
        return false;
    while (posix->size() > 1 && posix->back() == '/')
        posix->pop_back();
    return true;
}

bool Stat(std::string const& hfs, struct stat* st)
{
    std::string posix;
    return Posix(hfs, &posix) && lstat(posix.c_str(), st) == 0;
}

// What stands at a path (the name itself, never a link's target): which
// file, its size, its date to the nanosecond. A writer that added bytes or
// rewrote the file shows in the stamp.
struct SStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long seconds = 0;
    long nanoseconds = 0;

    bool SameFile(SStamp const& o) const
    {
        return exists == o.exists && (!exists || (device == o.device && inode == o.inode));
    }
    bool operator==(SStamp const& o) const
    {
        return exists && o.exists && SameFile(o) && size == o.size && seconds == o.seconds &&
               nanoseconds == o.nanoseconds;
    }
};

// The stamp in the form PlatformRemoveUnchanged compares.
struct stat StatOf(SStamp const& stamp)
{
    struct stat st = {};
    st.st_dev = stamp.device;
    st.st_ino = stamp.inode;
    st.st_size = stamp.size;
    st.st_mtim.tv_sec = static_cast<time_t>(stamp.seconds);
    st.st_mtim.tv_nsec = stamp.nanoseconds;
    return st;
}

SStamp StampOf(std::string const& hfs)
{
    SStamp stamp;
    struct stat st;
    if (Stat(hfs, &st)) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.seconds = st.st_mtim.tv_sec;
        stamp.nanoseconds = st.st_mtim.tv_nsec;
    }
    return stamp;
}

bool Remove(std::string const& path)
{
    return DeletePath(path.c_str());
}

using transfer_records::kOwnMark;
using transfer_records::kSpareMark;
using transfer_records::NameOfOurs;

// Tries names of ours beside path until attempt (given the POSIX name, giving
// 0 or an errno value) takes one that was free; its HFS name in *taken.
template <class Attempt>
bool TakeOwnName(std::string const& path, bool keepExtension, std::string* taken, Attempt attempt,
                 char const* mark = kOwnMark)
{
    for (int tries = 0; tries < 100; ++tries) {
        std::string const name = NameOfOurs(path, keepExtension, mark);
        std::string posix;
        if (!Posix(name, &posix))
            return false;
        int const err = attempt(posix);
        if (err == 0) {
            *taken = name;
            return true;
        }
        if (err != EEXIST)
            return false;
    }
    return false;
}

// The planned name when there is one (taken only if free), else a fresh name of ours.
template <class Attempt>
bool TakePlannedName(std::string const& planned, std::string const& path, bool keepExtension, std::string* taken,
                     Attempt attempt)
{
    if (planned.empty())
        return TakeOwnName(path, keepExtension, taken, attempt);
    std::string posix;
    if (!Posix(planned, &posix) || attempt(posix) != 0)
        return false;
    *taken = planned;
    return true;
}

} // namespace

bool RenameToNewName(std::string const& from, std::string const& to)
{
    std::string source, target;
    return Posix(from, &source) && Posix(to, &target) && PlatformRenameNoReplace(source.c_str(), target.c_str()) == 0;
}

bool CopyToNewName(std::string const& from, std::string const& to, CCoreHelperBase* progress)
{
    // A spare: the source stays until the copy has its name.
    std::string temporary;
    if (!CJobTransfer::CreateSpareTemporary(to, false, &temporary))
        return false;
    std::string source = from, copy = temporary;
    if (CopyFileTo(source.data(), copy.data(), progress) && RenameToNewName(temporary, to))
        return true;
    Remove(temporary);
    return false;
}

bool MoveWholeFile(std::string const& from, std::string const& to, CCoreHelperBase* progress, bool keepArrival)
{
    SStamp const before = StampOf(to);
    std::string source = from, destination = to;
    if (MoveFileTo(source.data(), destination.data(), progress))
        return true;
    SStamp const left = StampOf(from);
    SStamp const arrived = StampOf(to);
    if (!left.exists)
        return arrived.exists && !arrived.SameFile(before); // it went after all
    if (!arrived.exists || arrived.SameFile(before))
        return false; // nothing arrived: the file is where it was
    // A complete copy arrived and the source stayed: one of them goes.
    if (keepArrival && Remove(from))
        return true;
    Remove(to);
    return false;
}

bool LinkOnTheWay(std::string const& root, std::string const& folder, std::string* link)
{
    auto folderPath = [](std::string path) {
        if (!path.empty() && path.back() != ':')
            path += ':';
        return path;
    };
    std::string const top = folderPath(root);
    std::string const target = folderPath(folder);
    auto linked = [&](std::string const& path) {
        struct stat st;
        if (Stat(path, &st) && S_ISLNK(st.st_mode)) {
            if (link != nullptr)
                *link = path;
            return true;
        }
        return false;
    };
    if (top.empty() || target.compare(0, top.size(), top) != 0)
        return linked(target);
    for (size_t at = top.size(); at < target.size();) {
        size_t const colon = target.find(':', at);
        if (colon == std::string::npos)
            break;
        if (linked(target.substr(0, colon + 1)))
            return true;
        at = colon + 1;
    }
    return false;
}

bool RemoveEmptyFolder(std::string const& folder)
{
    std::string path = folder;
    if (path.empty() || path.back() != ':')
        path += ':';
    CFolderIterator items;
    int status = 0;
    if (!items.Open(path.data(), &status, true))
        return false;
    for (;;) {
        char* name = nullptr;
        bool isFile = false, error = false;
        if (!items.NextItem(&name, &isFile, nullptr, &error, &status)) {
            if (error)
                return false;
            break;
        }
        if (!isFile || CompareStrings(name, ".DS_Store") != 0)
            return false;
    }
    return DeleteFolder(path.data());
}

CJobTransfer::CJobTransfer(bool keepExtension) : m_Keep(keepExtension) {}

CJobTransfer::~CJobTransfer()
{
    // A record still standing names a job this object could not finish or
    // put back: with its lock gone the next scan takes it over.
    if (m_RecordFd >= 0)
        PlatformClose(m_RecordFd);
}

namespace {

// A name of ours beside path that nothing stands at now.
std::string FreeOwnName(std::string const& path, bool keepExtension)
{
    for (int tries = 0; tries < 100; ++tries) {
        std::string const name = CJobTransfer::OwnTemporaryName(path, keepExtension);
        struct stat st;
        if (!Stat(name, &st))
            return name;
    }
    return "";
}

} // namespace

bool CJobTransfer::Begin()
{
    if (m_RecordFd >= 0)
        return true;
    std::string home = m_Home;
    if (home.empty() && !m_Files.empty()) {
        std::string name;
        SplitLastName(m_Files.front().source.c_str(), &home, &name);
    }
    if (home.empty())
        return false;
    if (home.back() != ':')
        home += ':';
    std::string text = transfer_records::kRecordMagic;
    for (SFile& file : m_Files) {
        file.plannedTemporary = FreeOwnName(file.destination, m_Keep);
        file.plannedAside = file.replaces ? FreeOwnName(file.destination, m_Keep) : "";
        file.plannedBack = file.copy ? "" : FreeOwnName(file.source, m_Keep);
        if (file.plannedTemporary.empty() || (file.replaces && file.plannedAside.empty()) ||
            (!file.copy && file.plannedBack.empty()))
            return false;
        // Two names of one file picked from one counter never meet, but an
        // aside and the temporary must not be one name.
        text += std::string("F ") + (file.copy ? "1" : "0") + (file.replaces ? "1" : "0") + "\n";
        transfer_records::Field(&text, file.source);
        transfer_records::Field(&text, file.plannedTemporary);
        transfer_records::Field(&text, file.plannedAside);
        transfer_records::Field(&text, file.destination);
        transfer_records::Field(&text, file.plannedBack);
    }
    for (std::string const& folder : m_Made) {
        text += "M\n";
        transfer_records::Field(&text, folder);
    }
    text += "E\n";
    return transfer_records::WriteRecord(text, &m_Record, &m_RecordFd);
}

bool CJobTransfer::Mark(char const* line)
{
    return transfer_records::AppendToRecord(m_RecordFd, line);
}

void CJobTransfer::EndRecord()
{
    transfer_records::EndRecord(&m_Record, &m_RecordFd);
}

bool CJobTransfer::MoveBack(SFile const& file, std::string const& from)
{
    if (file.plannedBack.empty())
        return MoveWholeFile(from, file.source, nullptr, true);
    std::string source, at;
    if (!Posix(from, &at) || !Posix(file.source, &source))
        return false;
    if (PlatformRenameNoReplace(at.c_str(), source.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Across file systems through a name of ours beside the source, so that
    // the source's name only ever holds a whole file.
    std::string copyFrom = from, back = file.plannedBack;
    if (!CopyFileTo(copyFrom.data(), back.data(), nullptr)) {
        Remove(file.plannedBack);
        return false;
    }
    if (!RenameToNewName(file.plannedBack, file.source)) {
        Remove(file.plannedBack);
        return false;
    }
    if (Remove(from))
        return true;
    Remove(file.source); // the arrival stays where it was: one copy only
    return false;
}

std::string CJobTransfer::TemporaryPath(std::string const& path, bool keepExtension)
{
    // ".tmp" adds at most four bytes; the point a kept extension loses makes room.
    std::vector<char> buffer(path.size() + 8, '\0');
    CopyStringN(buffer.data(), path.c_str(), static_cast<int>(buffer.size()));
    ChangeExtension(buffer.data(), ".tmp", keepExtension);
    return buffer.data();
}

std::string CJobTransfer::OwnTemporaryName(std::string const& path, bool keepExtension)
{
    return NameOfOurs(path, keepExtension, kOwnMark);
}

namespace {

bool CreateNameOfOurs(std::string const& path, bool keepExtension, std::string* made, char const* mark)
{
    std::string tried;
    bool const ok = TakeOwnName(
        path, keepExtension, made,
        [&](std::string const& posix) {
            tried = posix;
            return PlatformCreateFile(posix);
        },
        mark);
    // A create that failed late (at its close) may have left the name made:
    // it is ours alone, so it goes.
    if (!ok && !tried.empty())
        PlatformUnlink(tried.c_str());
    return ok;
}

} // namespace

bool CJobTransfer::CreateOwnTemporary(std::string const& path, bool keepExtension, std::string* made)
{
    return CreateNameOfOurs(path, keepExtension, made, kOwnMark);
}

bool CJobTransfer::CreateSpareTemporary(std::string const& path, bool keepExtension, std::string* made)
{
    return CreateNameOfOurs(path, keepExtension, made, kSpareMark);
}

std::string CJobTransfer::SubFolderOf(char const* fileName)
{
    std::string name = fileName != nullptr ? fileName : "";
    size_t const colon = name.find(':');
    if (colon == std::string::npos || colon == 0)
        return "";
    return name.substr(0, colon + 1);
}

std::string CJobTransfer::WithoutSubFolder(char const* fileName)
{
    std::string name = fileName != nullptr ? fileName : "";
    size_t const colon = name.find(':');
    if (colon == std::string::npos || colon == 0)
        return name;
    return name.substr(colon + 1);
}

void CJobTransfer::Add(int page, int sep, std::string source, std::string destination, bool copy)
{
    SFile file;
    file.page = page;
    file.sep = sep;
    file.source = std::move(source);
    file.destination = std::move(destination);
    file.copy = copy;
    file.replaces = FileExists(file.destination.c_str());
    m_Files.push_back(std::move(file));
}

int CJobTransfer::SameDestination(size_t i) const
{
    SFile const& file = m_Files[i];
    for (size_t k = 0; k < m_Files.size(); ++k)
        if (k != i && m_Files[k].destination == file.destination)
            return static_cast<int>(k);
    return -1;
}

void CJobTransfer::NeedFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != ':')
        folder += ':';
    for (std::string const& needed : m_Needed)
        if (needed == folder)
            return;
    m_Needed.push_back(std::move(folder));
}

bool CJobTransfer::LinkedFolder(std::string* link) const
{
    if (m_Root.empty())
        return false;
    for (std::string const& folder : m_Needed)
        if (LinkOnTheWay(m_Root, folder, link))
            return true;
    for (SFile const& file : m_Files) {
        std::string parent, name;
        if (SplitLastName(file.destination.c_str(), &parent, &name) && LinkOnTheWay(m_Root, parent, link))
            return true;
    }
    return false;
}

bool CJobTransfer::MakeFolders(std::string* failed, bool* linked)
{
    if (linked != nullptr)
        *linked = false;
    std::string link;
    if (LinkedFolder(&link)) {
        if (failed != nullptr)
            *failed = link;
        if (linked != nullptr)
            *linked = true;
        return false;
    }
    for (std::string const& folder : m_Needed) {
        std::string path = folder;
        if (FolderExists(path.data()))
            continue;
        // Every missing parent is made too; remember them, innermost last.
        std::vector<std::string> missing;
        for (std::string up = folder;;) {
            std::string probe = up;
            if (FolderExists(probe.data()))
                break;
            missing.push_back(up);
            std::string parent, name;
            if (!SplitLastName(up.c_str(), &parent, &name))
                break;
            up = parent;
        }
        bool const made = CreateFolder(path.data());
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::string probe = *it;
            if (FolderExists(probe.data()))
                m_Made.push_back(*it);
        }
        if (!made) {
            if (failed != nullptr)
                *failed = folder;
            return false;
        }
    }
    return true;
}

bool CJobTransfer::SetAside(SFile& file)
{
    if (!FileExists(file.destination.c_str()))
        return true; // gone meanwhile: nothing to keep
    std::string destination;
    if (!Posix(file.destination, &destination))
        return false;
    return TakePlannedName(file.plannedAside, file.destination, m_Keep, &file.aside, [&](std::string const& posix) {
        return PlatformRenameNoReplace(destination.c_str(), posix.c_str()) == 0 ? 0 : errno;
    });
}

bool CJobTransfer::PutBackAside(SFile& file)
{
    if (file.aside.empty())
        return true;
    if (!RenameToNewName(file.aside, file.destination))
        return false;
    file.aside.clear();
    return true;
}

bool CJobTransfer::Transfer(size_t i, CCoreHelperBase* progress, Step_Type* failed, bool* stranded)
{
    SFile& file = m_Files[i];
    m_FailedErrno = 0;
    // The error is taken where the step failed, before any clean-up.
    int error = 0;
    auto fail = [&](Step_Type step) {
        if (failed != nullptr)
            *failed = step;
        m_FailedErrno = step == kStepUnstable ? 0 : error;
        return false;
    };
    if (failed != nullptr)
        *failed = kStepNone;
    if (stranded != nullptr)
        *stranded = false;
    file.temporary.clear();
    file.aside.clear();
    if (m_Stable && !m_Stable(file.source))
        return fail(kStepUnstable);

    // To a name of ours beside the destination.
    SStamp const before = StampOf(file.source);
    std::string source;
    if (!Posix(file.source, &source))
        return fail(kStepTemporary);
    bool copied = file.copy;
    if (!file.copy) {
        int renameError = 0;
        bool const renamed = TakePlannedName(file.plannedTemporary, file.destination, m_Keep, &file.temporary,
                                             [&](std::string const& posix) {
            renameError = PlatformRenameNoReplace(source.c_str(), posix.c_str()) == 0 ? 0 : errno;
            return renameError == EXDEV ? EIO : renameError;
        });
        if (!renamed) {
            file.temporary.clear();
            error = renameError;
            if (renameError != EXDEV)
                return fail(kStepTemporary);
            copied = true; // another file system: copy, then the source goes
        }
    }
    if (copied) {
        bool made = false;
        if (file.plannedTemporary.empty()) {
            made = CreateOwnTemporary(file.destination, m_Keep, &file.temporary);
            error = made ? 0 : errno;
        } else {
            std::string posix;
            int const err = Posix(file.plannedTemporary, &posix) ? PlatformCreateFile(posix) : EINVAL;
            made = err == 0;
            error = err;
            if (made)
                file.temporary = file.plannedTemporary;
            else if (!posix.empty() && err != EEXIST)
                PlatformUnlink(posix.c_str()); // a create that failed at its close
        }
        if (!made)
            return fail(kStepTemporary);
        std::string from = file.source, to = file.temporary;
        if (!CopyFileTo(from.data(), to.data(), progress)) {
            error = errno;
            Remove(file.temporary);
            file.temporary.clear();
            return fail(kStepTemporary);
        }
        // A writer that went on meanwhile: its page is not taken half-written.
        if (!(StampOf(file.source) == before) || (m_Stable && !m_Stable(file.source))) {
            Remove(file.temporary);
            file.temporary.clear();
            return fail(kStepUnstable);
        }
        // The source goes only if it is still what was copied at the moment
        // it goes (set aside first, so a writer's last bytes are not lost).
        if (!file.copy) {
            struct stat copied;
            std::string temporary;
            int err = EIO;
            if (Posix(file.temporary, &temporary) && lstat(temporary.c_str(), &copied) == 0)
                err = PlatformRemoveUnchanged(source, StatOf(before), static_cast<long long>(copied.st_size));
            if (err != 0) {
                error = err;
                Remove(file.temporary);
                file.temporary.clear();
                return fail(err == EBUSY ? kStepUnstable : kStepTemporary);
            }
        }
    }
    file.place = kAtTemporary;

    // To the final name: an older file the operator agreed to replace waits
    // aside; anything else standing there (arrived meanwhile) stops the job.
    if ((!file.replaces || SetAside(file)) && RenameToNewName(file.temporary, file.destination)) {
        file.place = kAtDestination;
        return true;
    }
    error = errno;
    bool const asideBack = PutBackAside(file);
    bool const back = file.copy ? Remove(file.temporary) : MoveBack(file, file.temporary);
    if (back || file.copy)
        file.place = kAtSource; // a copy's source never moved
    if (stranded != nullptr && (!asideBack || (!back && !file.copy)))
        *stranded = true;
    return fail(kStepRename);
}

bool CJobTransfer::Undo(std::string* stranded)
{
    // Whoever finishes this after a crash puts the job back too.
    Mark("R\n");
    bool whole = true;
    auto stays = [&](std::string const& path) {
        if (whole && stranded != nullptr)
            *stranded = path;
        whole = false;
    };
    for (size_t k = m_Files.size(); k-- > 0;) {
        SFile& file = m_Files[k];
        if (file.place != kAtSource) {
            std::string const& at = file.place == kAtDestination ? file.destination : file.temporary;
            bool const back = file.copy ? Remove(at) : MoveBack(file, at);
            if (!back) {
                stays(at);
                continue; // the older file cannot have its name back while this one holds it
            }
            file.place = kAtSource;
        }
        if (!PutBackAside(file))
            stays(file.aside);
    }
    for (size_t k = m_Made.size(); k-- > 0;)
        RemoveEmptyFolder(m_Made[k]);
    // A file that stays leaves the record for the next scan to put back.
    if (whole)
        EndRecord();
    return whole;
}

bool CJobTransfer::Commit()
{
    // Until the record says the job has arrived, an older file aside is what
    // tells a recovery that its new one did: it stays.
    bool asides = false;
    for (SFile const& file : m_Files)
        asides = asides || !file.aside.empty();
    if (asides && !Mark("C\n") && !Mark("C\n"))
        return false; // the next scan completes it
    bool whole = true;
    for (SFile& file : m_Files) {
        if (file.aside.empty())
            continue;
        if (Remove(file.aside))
            file.aside.clear();
        else
            whole = false;
    }
    if (whole)
        EndRecord();
    return whole;
}
