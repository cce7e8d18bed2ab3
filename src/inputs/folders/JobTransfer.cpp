#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecords.h"

#include "foundation/CoreHelper.h"
#include "foundation/Folders.h"
#include "foundation/Memory.h"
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

using transfer_records::CFolderLayer;

namespace {

SStamp StampOf(CFolderLayer const& at, std::string const& hfs)
{
    SStamp stamp;
    struct stat st;
    if (at.Stat(hfs, &st)) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.seconds = st.st_mtim.tv_sec;
        stamp.nanoseconds = st.st_mtim.tv_nsec;
    }
    return stamp;
}

// A copy's progress for the operator's bar, at most every 15 ticks, with
// idle time for the rest of the program.
std::function<void(long long, long long)> CopyProgress(CCoreHelperBase* helper)
{
    auto deadline = std::make_shared<unsigned>(GetTicks() + 15);
    return [helper, deadline](long long done, long long size) {
        unsigned const now = GetTicks();
        if (static_cast<int>(now - *deadline) <= 0)
            return;
        *deadline = now + 15;
        if (helper != nullptr) {
            long long const percent = size > 0 ? done * 100 / size : 100;
            helper->Progress(false, static_cast<int>(percent > 100 ? 100 : percent), 100);
        }
        GiveIdleTime();
    };
}

// A name of ours beside path that nothing stands at now.
std::string FreeOwnName(CFolderLayer const& at, std::string const& path, bool keepExtension, char const* mark = kOwnMark)
{
    for (int tries = 0; tries < 100; ++tries) {
        std::string const name = NameOfOurs(path, keepExtension, mark);
        struct stat st;
        if (!at.Stat(name, &st))
            return name;
    }
    return "";
}

std::string AsFolder(std::string path)
{
    if (!path.empty() && path.back() != ':')
        path += ':';
    return path;
}

std::string ParentFolder(std::string const& path)
{
    std::string parent, name;
    return SplitLastName(path.c_str(), &parent, &name) ? AsFolder(parent) : "";
}

} // namespace

bool RenameToNewName(CFolderLayer const& at, std::string const& from, std::string const& to)
{
    return at.Rename(from, to, true) == 0;
}

bool CopyToNewName(CFolderLayer const& at, std::string const& from, std::string const& to, CCoreHelperBase* progress,
                   std::string const& spare)
{
    // A spare: the source stays until the copy has its name.
    std::string const temporary = spare.empty() ? FreeOwnName(at, to, false, kSpareMark) : spare;
    if (temporary.empty() || at.Copy(from, temporary, CopyProgress(progress)) != 0)
        return false;
    if (at.Rename(temporary, to, true) == 0)
        return true;
    at.Remove(temporary);
    return false;
}

bool RemoveEmptyFolder(CFolderLayer const& at, std::string const& folder)
{
    return at.RemoveEmptyFolder(folder);
}

CJobTransfer::CJobTransfer(bool keepExtension) : m_Keep(keepExtension) {}

CJobTransfer::~CJobTransfer()
{
    // A record still standing names a job this object could not finish or
    // put back: with its lock gone the next scan takes it over.
    if (m_RecordFd >= 0)
        PlatformClose(m_RecordFd);
}

void CJobTransfer::SetRoot(std::string root)
{
    AddRoots({std::move(root)});
}

void CJobTransfer::AddRoots(std::vector<std::string> const& roots)
{
    bool added = false;
    for (std::string const& root : roots) {
        std::string const folder = AsFolder(root);
        if (folder.empty() || std::find(m_Roots.begin(), m_Roots.end(), folder) != m_Roots.end())
            continue;
        m_Roots.push_back(folder);
        added = true;
    }
    if (added) {
        m_Layer.reset();
        NoteReplaced();
    }
}

void CJobTransfer::SetHome(std::string folder)
{
    m_Home = std::move(folder);
    // The layer is made again only when the home becomes a root of its own.
    std::string const home = AsFolder(m_Home);
    bool held = home.empty();
    for (std::string const& root : m_Roots)
        held = held || home.compare(0, root.size(), root) == 0;
    if (!held)
        m_Layer.reset();
}

transfer_records::CFolderLayer const& CJobTransfer::Folders()
{
    if (m_Layer == nullptr) {
        std::vector<std::string> roots = m_Roots;
        // The home is a root of its own only when none given holds it (the
        // operator's folder then, as the roots are).
        std::string home = m_Home.empty() && !m_Files.empty() ? ParentFolder(m_Files.front().source) : AsFolder(m_Home);
        bool held = home.empty();
        for (std::string const& root : m_Roots)
            held = held || home.compare(0, root.size(), root) == 0;
        if (!held)
            roots.push_back(home);
        m_Layer = std::make_unique<transfer_records::CFolderLayer>(roots);
    }
    return *m_Layer;
}

void CJobTransfer::NoteReplaced()
{
    if (m_RecordFd >= 0)
        return; // planned and written: the record says what each file replaces
    for (SFile& file : m_Files) {
        struct stat st;
        file.replaces = Folders().Stat(file.destination, &st);
    }
}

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
    CFolderLayer const& at = Folders();
    std::string text = transfer_records::kRecordMagic;
    for (SFile& file : m_Files) {
        file.plannedTemporary = FreeOwnName(at, file.destination, m_Keep);
        file.plannedAside = file.replaces ? FreeOwnName(at, file.destination, m_Keep) : "";
        file.plannedBack = file.copy ? "" : FreeOwnName(at, file.source, m_Keep);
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
    CFolderLayer const& at = Folders();
    int const err = at.Rename(from, file.source, true);
    if (err == 0)
        return true;
    if (err != EXDEV)
        return false;
    // Across file systems the source's name only ever holds a whole file:
    // an unnamed copy takes it once complete, or where the file system has
    // no unnamed files, a copy under the back name beside it (in the record).
    int const whole = at.CopyWhole(from, file.source);
    if (whole == EOPNOTSUPP) {
        if (file.plannedBack.empty() || at.Copy(from, file.plannedBack) != 0)
            return false; // nothing new left behind
        if (at.Rename(file.plannedBack, file.source, true) != 0) {
            at.Remove(file.plannedBack);
            return false;
        }
    } else if (whole != 0) {
        return false;
    }
    if (at.Remove(from) == 0)
        return true;
    at.Remove(file.source); // the arrival stays where it was: one copy only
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
    m_Files.push_back(std::move(file));
    struct stat st;
    m_Files.back().replaces = Folders().Stat(m_Files.back().destination, &st);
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
    folder = AsFolder(std::move(folder));
    for (std::string const& needed : m_Needed)
        if (needed == folder)
            return;
    m_Needed.push_back(std::move(folder));
}

bool CJobTransfer::LinkedFolder(std::string* link)
{
    CFolderLayer const& at = Folders();
    auto linked = [&](std::string const& folder) {
        std::string const found = folder.empty() ? "" : at.LinkOnTheWay(folder);
        if (!found.empty() && link != nullptr)
            *link = found;
        return !found.empty();
    };
    for (std::string const& folder : m_Needed)
        if (linked(folder))
            return true;
    for (SFile const& file : m_Files)
        if (linked(ParentFolder(file.source)) || linked(ParentFolder(file.destination)))
            return true;
    return false;
}

std::string CJobTransfer::FolderToName(std::string const& path)
{
    return Folders().FolderOf(path);
}

bool CJobTransfer::MakeFolders(std::string* failed, bool* linked)
{
    if (linked != nullptr)
        *linked = false;
    CFolderLayer const& at = Folders();
    for (std::string const& folder : m_Needed) {
        // Every missing parent is made too, each level opened with no link
        // followed; those made are remembered, outermost first.
        std::vector<std::string> made;
        int const err = at.MakeFolders(folder, &made);
        for (std::string const& one : made)
            m_Made.push_back(AsFolder(one));
        if (err != 0) {
            std::string const link = at.LinkOnTheWay(folder);
            if (failed != nullptr)
                *failed = link.empty() ? folder : link;
            if (linked != nullptr)
                *linked = !link.empty();
            errno = err;
            return false;
        }
    }
    return true;
}

bool CJobTransfer::SetAside(SFile& file)
{
    CFolderLayer const& at = Folders();
    struct stat st;
    if (!at.Stat(file.destination, &st) && at.LinkOnTheWay(file.destination).empty())
        return true; // gone meanwhile: nothing to keep
    if (file.plannedAside.empty())
        return false; // no name of ours without the record's
    if (at.Rename(file.destination, file.plannedAside, true) != 0)
        return false;
    file.aside = file.plannedAside;
    return true;
}

bool CJobTransfer::PutBackAside(SFile& file)
{
    if (file.aside.empty())
        return true;
    if (Folders().Rename(file.aside, file.destination, true) != 0)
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
    // No name of ours is made before the record that names it.
    if (m_RecordFd < 0 && !Begin()) {
        error = errno;
        return fail(kStepTemporary);
    }
    if (m_Stable && !m_Stable(file.source))
        return fail(kStepUnstable);
    CFolderLayer const& at = Folders();

    // To the record's name of ours beside the destination.
    SStamp const before = StampOf(at, file.source);
    bool copied = file.copy;
    if (!file.copy) {
        error = at.Rename(file.source, file.plannedTemporary, true);
        if (error == 0)
            file.temporary = file.plannedTemporary;
        else if (error == EXDEV && before.exists)
            copied = true; // another file system: copy, then the source goes
        else
            return fail(kStepTemporary);
    }
    if (copied) {
        error = at.Copy(file.source, file.plannedTemporary, CopyProgress(progress));
        if (error != 0)
            return fail(kStepTemporary); // the copy left nothing behind
        file.temporary = file.plannedTemporary;
        // A writer that went on meanwhile: its page is not taken half-written.
        if (!(StampOf(at, file.source) == before) || (m_Stable && !m_Stable(file.source))) {
            at.Remove(file.temporary);
            file.temporary.clear();
            return fail(kStepUnstable);
        }
        // The source goes only if it is still what was copied at the moment
        // it goes: set aside first under the record's back name, so that a
        // writer's last bytes are not lost.
        if (!file.copy) {
            struct stat made;
            int err = EIO;
            if (at.Stat(file.temporary, &made))
                err = at.RemoveUnchanged(file.source, file.plannedBack, StatOf(before),
                                         static_cast<long long>(made.st_size));
            if (err != 0) {
                error = err;
                at.Remove(file.temporary);
                file.temporary.clear();
                return fail(err == EBUSY ? kStepUnstable : kStepTemporary);
            }
        }
    }
    file.place = kAtTemporary;

    // To the final name: an older file the operator agreed to replace waits
    // aside; anything else standing there (arrived meanwhile) stops the job.
    if (!file.replaces || SetAside(file)) {
        error = at.Rename(file.temporary, file.destination, true);
        if (error == 0) {
            file.place = kAtDestination;
            return true;
        }
    } else {
        error = errno;
    }
    bool const asideBack = PutBackAside(file);
    bool const back = file.copy ? at.Remove(file.temporary) == 0 : MoveBack(file, file.temporary);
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
    CFolderLayer const& at = Folders();
    bool whole = true;
    auto stays = [&](std::string const& path) {
        if (whole && stranded != nullptr)
            *stranded = path;
        whole = false;
    };
    for (size_t k = m_Files.size(); k-- > 0;) {
        SFile& file = m_Files[k];
        if (file.place != kAtSource) {
            std::string const& where = file.place == kAtDestination ? file.destination : file.temporary;
            bool const back = file.copy ? at.Remove(where) == 0 : MoveBack(file, where);
            if (!back) {
                stays(where);
                continue; // the older file cannot have its name back while this one holds it
            }
            file.place = kAtSource;
        }
        if (!PutBackAside(file))
            stays(file.aside);
    }
    for (size_t k = m_Made.size(); k-- > 0;)
        at.RemoveEmptyFolder(m_Made[k]);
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
    CFolderLayer const& at = Folders();
    bool whole = true;
    for (SFile& file : m_Files) {
        if (file.aside.empty())
            continue;
        if (at.Remove(file.aside) == 0)
            file.aside.clear();
        else
            whole = false;
    }
    if (whole)
        EndRecord();
    return whole;
}
