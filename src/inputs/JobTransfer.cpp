#include "inputs/JobTransfer.h"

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

// "<name>~qv<pid>-<n>.tmp" (mark "~qv") or a spare's "~qvs" name beside
// path, from its ".tmp" name; the counter is the process's own.
std::string NameOfOurs(std::string const& path, bool keepExtension, char const* mark)
{
    static std::atomic<unsigned> counter{0};
    std::string name = CJobTransfer::TemporaryPath(path, keepExtension);
    std::string const tail = ".tmp";
    if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        name.resize(name.size() - tail.size());
    // The host and the boot tell another workstation's (or an earlier
    // boot's) names from this one's: a pid alone says nothing across them.
    return name + mark + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(counter.fetch_add(1)) +
           "-" + PlatformHostTag() + "-" + PlatformBootTag() + tail;
}

constexpr char kOwnMark[] = "~qv";
constexpr char kSpareMark[] = "~qvs";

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

constexpr char kRecordPrefix[] = ".qvtransfer";
constexpr char kRecordMagic[] = "QVTRANSFER 1\n";

void Field(std::string* out, std::string const& value)
{
    *out += std::to_string(value.size()) + ":" + value + "\n";
}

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

bool LockRecord(int fd)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether the descriptor is still the file the path names (a record another
// process finished and removed is nobody's to act on).
bool StillNamed(int fd, std::string const& posix)
{
    struct stat byFd, byName;
    return fstat(fd, &byFd) == 0 && byFd.st_nlink > 0 && lstat(posix.c_str(), &byName) == 0 &&
           byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino;
}

void SyncParent(std::string const& posix)
{
    size_t const slash = posix.rfind('/');
    std::string const folder = slash == std::string::npos || slash == 0 ? "/" : posix.substr(0, slash);
    int const fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        PlatformSync(fd);
        close(fd);
    }
}

// Writes an intent record of ours into the folder home and syncs it, its
// folder too; on success *record names it and *fd holds it, locked.
bool WriteRecord(std::string const& home, std::string const& text, std::string* record, int* fd)
{
    // ".qvtransfer~qv<pid>-<n>.tmp": the stem's own extension gives way to ".tmp".
    std::string const name = FreeOwnName(home + kRecordPrefix + ".record", false);
    std::string posix;
    if (name.empty() || !Posix(name, &posix))
        return false;
    int const out = PlatformOpenCreate(posix.c_str(), O_RDWR | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return false;
    auto fail = [&]() {
        PlatformUnlink(posix.c_str());
        PlatformClose(out);
        return false;
    };
    // Locked before it says anything, and still ours once locked: a
    // recovery that found it empty in between took it away.
    if (!LockRecord(out) || !StillNamed(out, posix))
        return PlatformClose(out), false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = PlatformWrite(out, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail();
        done += static_cast<size_t>(n);
    }
    if (PlatformSync(out) != 0)
        return fail();
    SyncParent(posix);
    *record = name;
    *fd = out;
    return true;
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
    std::string text = kRecordMagic;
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
        Field(&text, file.source);
        Field(&text, file.plannedTemporary);
        Field(&text, file.plannedAside);
        Field(&text, file.destination);
        Field(&text, file.plannedBack);
    }
    for (std::string const& folder : m_Made) {
        text += "M\n";
        Field(&text, folder);
    }
    text += "E\n";
    return WriteRecord(home, text, &m_Record, &m_RecordFd);
}

bool CJobTransfer::Mark(char const* line)
{
    if (m_RecordFd < 0)
        return false;
    size_t const size = std::strlen(line);
    return PlatformWrite(m_RecordFd, line, size) == static_cast<ssize_t>(size) && PlatformSync(m_RecordFd) == 0;
}

void CJobTransfer::EndRecord()
{
    if (m_RecordFd < 0)
        return;
    std::string posix;
    // Removed while still locked: nobody takes it over half-way.
    if (Posix(m_Record, &posix) && PlatformUnlink(posix.c_str()) == 0)
        m_Record.clear();
    PlatformClose(m_RecordFd);
    m_RecordFd = -1;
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

// ---- Recovery of transfers cut short ------------------------------------------------------

namespace {

struct SRecordFile {
    bool copy = false;
    bool replaces = false;
    std::string source, temporary, aside, destination, back;
};

// A step of a page operation's commit (COperationCommit::SStep).
struct SRecordStep {
    bool drop = false, copy = false, follows = false, rewrite = false;
    std::string job, temporary, destination, source, jobName, colorName, separations;
};

struct SRecord {
    std::vector<SRecordFile> files;
    std::vector<SRecordStep> steps; // a page operation's: completed, never undone
    std::vector<std::string> made;
    bool whole = false; // the list ended: a record cut short while written moved nothing
    char marker = 0;    // 'C' the job arrived, 'R' it goes back, 0 neither said
    // A page operation's steps a recovery gave up ("G <index>" lines after
    // the list), written before their results went: a recovery cut short in
    // its turn never takes a stranger's file for such a result.
    std::set<size_t> givenUp;
};

bool ReadField(std::string const& text, size_t* at, std::string* value)
{
    size_t const colon = text.find(':', *at);
    if (colon == std::string::npos || colon == *at || colon - *at > 9)
        return false;
    size_t length = 0;
    for (size_t i = *at; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        length = length * 10 + size_t(text[i] - '0');
    }
    if (colon + 1 + length >= text.size() || text[colon + 1 + length] != '\n')
        return false;
    *value = text.substr(colon + 1, length);
    *at = colon + 2 + length;
    return true;
}

bool ParseRecord(std::string const& text, SRecord* record)
{
    size_t const magic = std::strlen(kRecordMagic);
    if (text.compare(0, magic, kRecordMagic) != 0)
        return false;
    size_t at = magic;
    while (at < text.size() && !record->whole) {
        if (text.compare(at, 2, "E\n") == 0) {
            record->whole = true;
            at += 2;
        } else if (text.compare(at, 2, "M\n") == 0) {
            at += 2;
            std::string folder;
            if (!ReadField(text, &at, &folder))
                return false;
            record->made.push_back(folder);
        } else if (text.compare(at, 2, "F ") == 0 && at + 5 <= text.size() && text[at + 4] == '\n') {
            SRecordFile file;
            file.copy = text[at + 2] == '1';
            file.replaces = text[at + 3] == '1';
            at += 5;
            if (!ReadField(text, &at, &file.source) || !ReadField(text, &at, &file.temporary) ||
                !ReadField(text, &at, &file.aside) || !ReadField(text, &at, &file.destination) ||
                !ReadField(text, &at, &file.back))
                return false;
            record->files.push_back(std::move(file));
        } else if (text.compare(at, 2, "P ") == 0 && at + 7 <= text.size() && text[at + 6] == '\n') {
            SRecordStep step;
            step.drop = text[at + 2] == '1';
            step.copy = text[at + 3] == '1';
            step.follows = text[at + 4] == '1';
            step.rewrite = text[at + 5] == '1';
            at += 7;
            if (!ReadField(text, &at, &step.job) || !ReadField(text, &at, &step.temporary) ||
                !ReadField(text, &at, &step.destination) || !ReadField(text, &at, &step.source) ||
                !ReadField(text, &at, &step.jobName) || !ReadField(text, &at, &step.colorName) ||
                !ReadField(text, &at, &step.separations))
                return false;
            record->steps.push_back(std::move(step));
        } else {
            return false;
        }
    }
    // The first whole line after the list says which way the job went.
    if (record->whole && at + 2 <= text.size() && text[at + 1] == '\n' && (text[at] == 'C' || text[at] == 'R'))
        record->marker = text[at];
    // Steps given up, each on a whole line of its own.
    for (size_t line = at; record->whole && line < text.size();) {
        size_t const end = text.find('\n', line);
        if (end == std::string::npos)
            break;
        if (text.compare(line, 2, "G ") == 0 && end > line + 2 && end - line <= 12) {
            std::string const digits = text.substr(line + 2, end - line - 2);
            if (digits.find_first_not_of("0123456789") == std::string::npos)
                record->givenUp.insert(static_cast<size_t>(std::strtoul(digits.c_str(), nullptr, 10)));
        }
        line = end + 1;
    }
    return true;
}

bool Exists(std::string const& hfs)
{
    struct stat st;
    return Stat(hfs, &st);
}

bool ReadWhole(std::string const& posix, std::string* bytes)
{
    int const fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bytes->clear();
    char buffer[65536];
    for (;;) {
        ssize_t const n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        bytes->append(buffer, size_t(n));
    }
}

bool SameBytes(std::string const& a, std::string const& b)
{
    std::string pa, pb, ba, bb;
    struct stat sa, sb;
    if (!Posix(a, &pa) || !Posix(b, &pb) || lstat(pa.c_str(), &sa) != 0 || lstat(pb.c_str(), &sb) != 0 ||
        !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    return ReadWhole(pa, &ba) && ReadWhole(pb, &bb) && ba == bb;
}

bool EmptyFile(std::string const& hfs)
{
    struct stat st;
    return Stat(hfs, &st) && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Copies that a dead transfer's copy left beside one of its names
// (".<name>.qvcopy-..."): the name is the transfer's own, so are they.
void RemoveCopiesBeside(std::string const& hfs)
{
    std::string posix;
    if (hfs.empty() || !Posix(hfs, &posix))
        return;
    size_t const slash = posix.rfind('/');
    if (slash == std::string::npos)
        return;
    std::string const folder = posix.substr(0, slash);
    std::string const prefix = "." + posix.substr(slash + 1).substr(0, 180) + ".qvcopy-";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            found.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    for (std::string const& path : found)
        PlatformUnlink(path.c_str());
}

bool Unlink(std::string const& hfs)
{
    std::string posix;
    return Posix(hfs, &posix) && PlatformUnlink(posix.c_str()) == 0;
}

// A file at from (a temporary or destination of the record) back to its source.
bool MoveBackRecorded(SRecordFile const& file, std::string const& from)
{
    std::string source, at;
    if (!Posix(from, &at) || !Posix(file.source, &source))
        return false;
    if (PlatformRenameNoReplace(at.c_str(), source.c_str()) == 0)
        return true;
    if (errno != EXDEV || file.back.empty())
        return false;
    std::string copyFrom = from, back = file.back;
    if (!CopyFileTo(copyFrom.data(), back.data(), nullptr) || !RenameToNewName(file.back, file.source)) {
        Unlink(file.back);
        return false;
    }
    // The source's name holds a whole copy now: the other one goes (a
    // recovery after a crash here finds both and removes this one then).
    Unlink(from);
    return true;
}

std::string LastNameOf(std::string const& hfs)
{
    std::string parent, name;
    return SplitLastName(hfs.c_str(), &parent, &name) ? name : hfs;
}

std::string FolderOf(std::string const& hfs)
{
    std::string parent, name;
    return SplitLastName(hfs.c_str(), &parent, &name) ? parent : "";
}

// The parts of a name of ours beside a file: "<stem>~qv<pid>-<n>-<host>-<boot>.tmp"
// (a spare's "~qvs"), or the older "<stem>~qv<pid>-<n>.tmp" that carried the
// pid only (tagged false).
struct SOurName {
    std::string stem;
    bool spare = false;
    long pid = 0;
    bool tagged = false;
    std::string host, boot;
};

bool IsHexTag(std::string const& text)
{
    return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool OurNameParts(std::string const& name, SOurName* parts)
{
    static std::string const tail = ".tmp";
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    size_t const mark = name.rfind(kOwnMark);
    if (mark == std::string::npos || mark == 0)
        return false;
    SOurName found;
    size_t at = mark + 3;
    if (at < name.size() && name[at] == 's') {
        found.spare = true;
        ++at;
    }
    std::string const middle = name.substr(at, name.size() - tail.size() - at);
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
        size_t const dash = middle.find('-', from);
        fields.push_back(middle.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
        if (dash == std::string::npos)
            break;
        from = dash + 1;
    }
    if (fields.size() != 2 && fields.size() != 4)
        return false;
    for (size_t i = 0; i < 2; ++i)
        if (fields[i].empty() || fields[i].size() > 10 || fields[i].find_first_not_of("0123456789") != std::string::npos)
            return false;
    if (fields.size() == 4) {
        if (!IsHexTag(fields[2]) || !IsHexTag(fields[3]))
            return false;
        found.tagged = true;
        found.host = fields[2];
        found.boot = fields[3];
    }
    found.stem = name.substr(0, mark);
    found.pid = std::strtol(fields[0].c_str(), nullptr, 10);
    if (found.pid <= 0)
        return false;
    *parts = std::move(found);
    return true;
}

// A file set aside to be compared before its removal goes back under its
// name, or goes when that name holds the same bytes (*putBack tells which).
// Only a plain file was ever set aside: anything else under such a name is
// a stranger's and stays, as does one whose name another file holds now.
bool PutAsideBack(std::string const& aside, std::string const& original, bool* putBack = nullptr)
{
    struct stat st;
    if (lstat(aside.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    bool const renamed = PlatformRenameNoReplace(aside.c_str(), original.c_str()) == 0;
    if (putBack != nullptr)
        *putBack = renamed;
    if (renamed)
        return true;
    std::string a, b;
    return errno == EEXIST && ReadWhole(aside, &a) && ReadWhole(original, &b) && a == b &&
           PlatformUnlink(aside.c_str()) == 0;
}

// A source the record's writer had set aside to compare it with its copy
// (".<name>.qvaside-..." with the writer's pid, host and boot) goes back
// under its name; when that name holds the same bytes it is a second copy
// and goes. False when one stays.
bool RestoreAsidesOf(std::string const& source, SOurName const& owner)
{
    std::string posix;
    if (!owner.tagged || source.empty() || !Posix(source, &posix))
        return true;
    size_t const slash = posix.rfind('/');
    if (slash == std::string::npos)
        return true;
    std::string const folder = posix.substr(0, slash);
    std::string const leaf = posix.substr(slash + 1).substr(0, 180);
    std::string const prefix = "." + leaf + ".qvaside-";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return true;
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        SHiddenName hidden;
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 &&
            PlatformHiddenNameParts(entry->d_name, &hidden) && hidden.aside && hidden.name == leaf &&
            hidden.pid == owner.pid && hidden.host == owner.host && hidden.boot == owner.boot)
            found.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
    bool whole = true;
    for (std::string const& aside : found)
        if (!PutAsideBack(aside, posix))
            whole = false;
    return whole;
}

// Finishes or undoes one recorded transfer; false with *problem when a file
// could not be put in its place (the record then stays for a later try).
bool RecoverRecord(SRecord const& record, SOurName const& owner, int fd, std::string* line, std::string* problem)
{
    auto reached = [](SRecordFile const& f) {
        return (f.copy || !Exists(f.source)) && !Exists(f.temporary) && Exists(f.destination) &&
               (!f.replaces || Exists(f.aside));
    };
    bool complete = record.marker == 'C';
    if (record.marker == 0) {
        complete = !record.files.empty();
        for (SRecordFile const& file : record.files)
            complete = complete && reached(file);
    }
    // The way chosen is written down before anything moves: a recovery cut
    // short in its turn is finished the same way, whatever it had done.
    if (record.marker == 0) {
        char const* mark = complete ? "C\n" : "R\n";
        if (lseek(fd, 0, SEEK_END) < 0 || PlatformWrite(fd, mark, 2) != 2 || PlatformSync(fd) != 0) {
            *problem = "the record";
            return false;
        }
    }
    for (SRecordFile const& file : record.files) {
        RemoveCopiesBeside(file.temporary);
        RemoveCopiesBeside(file.back);
    }
    bool ok = true;
    auto fails = [&](std::string const& what) {
        if (ok)
            *problem = what;
        ok = false;
    };
    if (complete) {
        for (SRecordFile const& file : record.files) {
            if (!file.aside.empty() && Exists(file.aside) && !Unlink(file.aside))
                fails(file.aside);
            if (!file.back.empty() && Exists(file.back))
                Unlink(file.back);
        }
    } else {
        for (size_t k = record.files.size(); k-- > 0;) {
            SRecordFile const& file = record.files[k];
            if (!file.back.empty() && Exists(file.back))
                Unlink(file.back); // a copy back cut short: the file is still where it came from
            if (!file.copy && !RestoreAsidesOf(file.source, owner))
                fails(file.source);
            bool const atSource = Exists(file.source);
            if (atSource || file.copy) {
                // A copy's temporary is ours alone. A move's is the page
                // itself unless the file at the source holds the same bytes
                // (another file took the source's name after the crash):
                // then both stay, as the live path leaves them.
                if (Exists(file.temporary)) {
                    bool const spare = file.copy || EmptyFile(file.temporary) || SameBytes(file.temporary, file.source);
                    if (!spare || !Unlink(file.temporary))
                        fails(file.temporary);
                }
                if (Exists(file.destination) && (!file.replaces || Exists(file.aside)) &&
                    SameBytes(file.destination, file.source) && !Unlink(file.destination))
                    fails(file.destination);
            } else {
                std::string const from = Exists(file.temporary)     ? file.temporary
                                         : Exists(file.destination) ? file.destination
                                                                    : "";
                if (from.empty() || !MoveBackRecorded(file, from)) {
                    fails(from.empty() ? file.source : from);
                    continue; // the older file cannot have its name while this one holds it
                }
            }
            if (!file.aside.empty() && Exists(file.aside) && !RenameToNewName(file.aside, file.destination))
                fails(file.aside);
        }
        for (size_t k = record.made.size(); k-- > 0;)
            RemoveEmptyFolder(record.made[k]);
    }
    std::string const first = record.files.empty() ? "" : LastNameOf(record.files.front().source);
    std::string const count = std::to_string(record.files.size());
    if (complete)
        *line = "A job cut short was completed: " + count + " file(s) from '" + first + "' in '" +
                FolderOf(record.files.front().destination) + "'";
    else
        *line = "A job cut short was put back whole: " + count + " file(s) from '" + first + "' in '" +
                FolderOf(record.files.empty() ? "" : record.files.front().source) + "'";
    return ok;
}


// Completes a page operation's commit: every step is taken again where it
// was not, in the recorded order, each one so that taking it twice does what
// taking it once does (a recovery cut short in its turn is finished by the
// next). A result whose temporary and destination are both gone, or whose
// new name another file took, is given up: its source stays (a source goes
// only once its result is in place). False with *problem when a step could
// not be taken (the record then stays for a later try).
// When the item at hfs last changed (its inode's change time, which no
// writer can set back); false when nothing stands there.
bool ChangedAt(std::string const& hfs, struct timespec* at)
{
    struct stat st;
    if (!Stat(hfs, &st))
        return false;
    *at = st.st_ctim;
    return true;
}

bool Later(struct timespec const& a, struct timespec const& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

bool RecoverOperation(SRecord const& record, int fd, CJobTransfer::SHeaderEdits const& edits,
                      std::vector<std::string>* lines, std::string* problem)
{
    bool ok = true;
    auto fails = [&](std::string const& what) {
        if (ok)
            *problem = what;
        ok = false;
    };
    // A result given up is written down before its temporary goes.
    auto giveUp = [&](size_t index) {
        std::string const line = "G " + std::to_string(index) + "\n";
        return lseek(fd, 0, SEEK_END) >= 0 &&
               PlatformWrite(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
               PlatformSync(fd) == 0;
    };
    std::vector<std::pair<std::string, int>> jobs; // the results that arrived, per job, in order
    std::vector<std::string> given;
    std::set<std::string> givenNames; // names another file holds: no header edit goes there
    bool lastArrived = true;
    for (size_t index = 0; index < record.steps.size(); ++index) {
        SRecordStep const& step = record.steps[index];
        bool const inPlace = step.destination == step.source;
        bool arrived = false;
        // When the result was complete: a source that changed after it is
        // another writer's work, neither replaced nor removed.
        struct timespec resultAt = {};
        bool const timed = !step.temporary.empty() &&
                           (ChangedAt(step.temporary, &resultAt) || (!inPlace && ChangedAt(step.destination, &resultAt)));
        struct timespec sourceAt = {};
        bool const sourceChanged = timed && ChangedAt(step.source, &sourceAt) && Later(sourceAt, resultAt);
        if (!step.temporary.empty() && record.givenUp.count(index) != 0) {
            if (Exists(step.temporary) && !Unlink(step.temporary))
                fails(step.temporary);
            given.push_back(step.destination);
            givenNames.insert(step.destination);
            lastArrived = false;
            continue;
        }
        if (!step.temporary.empty()) {
            std::string from, to;
            if (Exists(step.temporary)) {
                if (!Posix(step.temporary, &from) || !Posix(step.destination, &to)) {
                    fails(step.temporary);
                } else if (inPlace && sourceChanged) {
                    // Changed after the crash (another workstation): it stays.
                    if (!giveUp(index) || !Unlink(step.temporary))
                        fails(step.temporary);
                    given.push_back(step.destination);
                    givenNames.insert(step.destination);
                } else if ((inPlace ? PlatformRename(from.c_str(), to.c_str())
                                    : PlatformRenameNoReplace(from.c_str(), to.c_str())) == 0) {
                    arrived = true;
                } else if (!inPlace && errno == EEXIST) {
                    // Another file took the new name: this result gives way.
                    if (!giveUp(index) || !Unlink(step.temporary))
                        fails(step.temporary);
                    given.push_back(step.destination);
                    givenNames.insert(step.destination);
                } else {
                    fails(step.temporary);
                }
            } else if (Exists(step.destination)) {
                arrived = true;
            } else {
                given.push_back(step.destination);
                givenNames.insert(step.destination);
            }
            lastArrived = arrived;
        } else if (step.copy) {
            if (Exists(step.destination))
                arrived = true;
            else if (!Exists(step.source))
                given.push_back(step.destination);
            else if (CopyToNewName(step.source, step.destination, nullptr))
                arrived = true;
            else
                fails(step.destination);
        } else if (!step.destination.empty() && !inPlace) {
            // A rename: done when only the new name stands.
            bool const atSource = Exists(step.source), atDestination = Exists(step.destination);
            if (atSource && !atDestination) {
                arrived = RenameToNewName(step.source, step.destination);
                if (!arrived)
                    fails(step.source);
            } else if (!atSource && atDestination) {
                arrived = true;
            } else {
                given.push_back(step.destination);
            }
        } else {
            // In place, or a merge's later source: nothing to move.
            arrived = step.destination.empty() || Exists(step.destination);
        }
        if (step.follows)
            arrived = arrived && lastArrived;
        if (!arrived)
            continue;
        if (step.rewrite && (!edits.jobAndColor || !edits.jobAndColor(step.destination, step.jobName, step.colorName)))
            fails(step.destination);
        // A name a result was given up for holds another file now.
        if (!step.separations.empty() && givenNames.count(step.destination) == 0 &&
            (!edits.separations ||
             !edits.separations(step.destination, static_cast<int>(std::strtol(step.separations.c_str(), nullptr, 10)))))
            fails(step.destination);
        // A source changed after its result was made is newer work: it stays.
        if (step.drop && !inPlace && !sourceChanged && Exists(step.source) && !Unlink(step.source))
            fails(step.source);
        if (step.separations.empty() && (!step.temporary.empty() || !step.destination.empty())) {
            auto it = std::find_if(jobs.begin(), jobs.end(), [&](auto const& j) { return j.first == step.job; });
            if (it == jobs.end())
                jobs.push_back({step.job, 1});
            else
                ++it->second;
        }
    }
    if (!ok)
        return false;
    std::string const folder = record.steps.empty() ? "" : FolderOf(record.steps.front().source);
    for (auto const& [job, count] : jobs)
        lines->push_back("A page operation cut short was completed: " + std::to_string(count) + " result(s) of job '" +
                         job + "' in '" + folder + "'");
    for (std::string const& name : given)
        lines->push_back("A page operation cut short could not put '" + name + "' in place; its source stays");
    return true;
}

bool ProcessGone(long pid)
{
    return pid > 0 && pid != static_cast<long>(getpid()) && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Whether the process that wrote a name of ours is gone. A name with its
// host and boot says so itself; an older one carries only a pid, which is
// believed only on a file system no other machine writes.
bool WriterGone(long pid, std::string const& host, std::string const& boot, std::string const& posix)
{
    if (!host.empty())
        return PlatformWriterGone(pid, host, boot);
    return PlatformLocalFileSystem(posix) && ProcessGone(pid);
}

// Files of a folder tree (POSIX), links never followed, each folder once.
void Walk(std::string const& posix, int depth, std::set<std::pair<dev_t, ino_t>>* seen,
          std::vector<std::string>* files)
{
    struct stat st;
    if (depth > 4 || lstat(posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !seen->insert({st.st_dev, st.st_ino}).second)
        return;
    DIR* dir = opendir(posix.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> folders;
    while (dirent* entry = readdir(dir)) {
        std::string const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string const path = posix + "/" + name;
        struct stat item;
        if (lstat(path.c_str(), &item) != 0)
            continue;
        if (S_ISDIR(item.st_mode))
            folders.push_back(path);
        else if (S_ISREG(item.st_mode))
            files->push_back(path);
    }
    closedir(dir);
    for (std::string const& folder : folders)
        Walk(folder, depth + 1, seen, files);
}

// Where a path lies once ".." and symbolic links are resolved (an item that
// is not there: its folder resolved, its own name as given); "" when that
// cannot be told.
std::string Resolved(std::string const& posix)
{
    // Up to the nearest item that is there; what lies below it cannot be a
    // link, only names, none of them "." or "..".
    std::string rest;
    for (std::string at = posix;;) {
        while (at.size() > 1 && at.back() == '/')
            at.pop_back();
        char buffer[PATH_MAX];
        if (realpath(at.c_str(), buffer) != nullptr) {
            std::string const base = buffer;
            return (base == "/" ? "" : base) + rest;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return "";
        size_t const slash = at.rfind('/');
        if (slash == std::string::npos)
            return "";
        std::string const name = at.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return "";
        rest = "/" + name + rest;
        if (slash == 0)
            return rest;
        at = at.substr(0, slash);
    }
}

// Every value of a record's "<length>:<value>" lines, whether or not the
// record as a whole can be read.
std::vector<std::string> FieldsOf(std::string const& text)
{
    std::vector<std::string> values;
    for (size_t at = 0; at < text.size();) {
        size_t probe = at;
        std::string value;
        if (ReadField(text, &probe, &value)) {
            values.push_back(std::move(value));
            at = probe;
            continue;
        }
        size_t const line = text.find('\n', at);
        if (line == std::string::npos)
            break;
        at = line + 1;
    }
    return values;
}

// The POSIX paths a record names: none of them is swept while it stands.
void ProtectNames(std::string const& text, std::set<std::string>* named)
{
    for (std::string const& value : FieldsOf(text)) {
        std::string posix;
        if (!value.empty() && Posix(value, &posix))
            named->insert(posix);
    }
}

bool ReadRecordText(int fd, std::string* text)
{
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t const n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text->append(buffer, size_t(n));
        at += n;
    }
}

// The first path a record names that recovery may not touch: outside the
// folders it was found under (after ".." and links are resolved), or, for a
// name of ours, not of the form its writer gives them (its pid, host and
// boot, beside the file it stands for). "" when every path may be touched.
std::string RefusedPath(SRecord const& record, SOurName const& owner, std::vector<std::string> const& roots)
{
    auto inside = [&](std::string const& hfs, bool rootItself) {
        std::string posix;
        if (hfs.empty() || !Posix(hfs, &posix))
            return false;
        std::string const at = Resolved(posix);
        if (at.empty())
            return false;
        for (std::string const& root : roots) {
            if (at == root)
                return rootItself;
            if (at.size() > root.size() && at.compare(0, root.size(), root) == 0 &&
                (root == "/" || at[root.size()] == '/'))
                return true;
        }
        return false;
    };
    auto ours = [&](std::string const& hfs, bool spare, std::string const& beside) {
        std::string folder, leaf;
        SOurName name;
        return SplitLastName(hfs.c_str(), &folder, &leaf) && OurNameParts(leaf, &name) && name.spare == spare &&
               name.pid == owner.pid && name.tagged == owner.tagged && name.host == owner.host &&
               name.boot == owner.boot && folder == FolderOf(beside) && inside(hfs, false);
    };
    for (SRecordFile const& file : record.files) {
        for (std::string const* path : {&file.source, &file.destination})
            if (!inside(*path, false))
                return *path;
        if (!ours(file.temporary, false, file.destination))
            return file.temporary;
        if (!file.aside.empty() && !ours(file.aside, false, file.destination))
            return file.aside;
        if (!file.back.empty() && !ours(file.back, false, file.source))
            return file.back;
    }
    for (SRecordStep const& step : record.steps) {
        if (!inside(step.source, false))
            return step.source;
        if (!step.destination.empty() && !inside(step.destination, false))
            return step.destination;
        if (!step.temporary.empty() && !ours(step.temporary, true, step.source))
            return step.temporary;
    }
    for (std::string const& folder : record.made)
        if (!inside(folder, true))
            return folder;
    return "";
}

std::mutex gReportedLock;
std::set<std::string> gReported;
std::function<void(std::string const&)> gRecoveryLog;

bool FirstReport(std::string const& key)
{
    std::lock_guard<std::mutex> hold(gReportedLock);
    return gReported.insert(key).second;
}

} // namespace

void CJobTransfer::SetRecoveryLog(std::function<void(std::string const&)> log)
{
    std::lock_guard<std::mutex> hold(gReportedLock);
    gRecoveryLog = std::move(log);
}

void CJobTransfer::LogRecovery(std::string const& line)
{
    std::function<void(std::string const&)> log;
    {
        std::lock_guard<std::mutex> hold(gReportedLock);
        log = gRecoveryLog;
    }
    if (log)
        log(line);
}

void CJobTransfer::RecoverCutShort(std::vector<std::string> const& folders,
                                   std::function<std::string(std::string const&)> const& standsFor,
                                   std::vector<std::string>* done, SHeaderEdits const& edits)
{
    auto say = [&](std::string const& line) {
        if (done != nullptr)
            done->push_back(line);
        LogRecovery(line);
    };
    // A record left alone is said once, here and on standard error.
    auto leftAlone = [&](std::string const& posix, std::string const& why) {
        if (!FirstReport("record:" + posix))
            return;
        std::string const line = "A record of a job cut short was left alone: '" + posix + "' " + why;
        say(line);
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    std::vector<std::string> roots;
    for (std::string const& folder : folders) {
        std::string posix;
        if (!folder.empty() && Posix(folder, &posix) && !(posix = Resolved(posix)).empty())
            roots.push_back(posix);
    }
    auto list = [&]() {
        std::set<std::pair<dev_t, ino_t>> seen;
        std::vector<std::string> files;
        for (std::string const& folder : folders) {
            std::string posix;
            if (!folder.empty() && Posix(folder, &posix))
                Walk(posix, 0, &seen, &files);
        }
        return files;
    };
    auto isRecord = [](std::string const& name) {
        return name.compare(0, std::strlen(kRecordPrefix), kRecordPrefix) == 0;
    };
    auto nameOf = [](std::string const& posix) { return posix.substr(posix.rfind('/') + 1); };

    // The records first: names they give are theirs, live or not.
    std::set<std::string> named;
    for (std::string const& posix : list()) {
        if (!isRecord(nameOf(posix)))
            continue;
        int const fd = PlatformOpenExisting(posix.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        bool const orphan = LockRecord(fd);
        std::string text;
        bool const read = ReadRecordText(fd, &text);
        if (!read || !orphan || !StillNamed(fd, posix)) {
            // Its owner lives (or another process just finished it).
            ProtectNames(text, &named);
            PlatformClose(fd);
            continue;
        }
        SRecord record;
        bool const parsed = ParseRecord(text, &record);
        SOurName owner;
        bool const ourName = OurNameParts(nameOf(posix), &owner) && !owner.spare && owner.stem == kRecordPrefix;
        size_t const magic = std::strlen(kRecordMagic);
        bool const ourVersion = text.size() >= magic ? text.compare(0, magic, kRecordMagic) == 0
                                                     : std::string(kRecordMagic).compare(0, text.size(), text) == 0;
        bool const ended = (parsed && record.whole) || text.find("\nE\n") != std::string::npos;
        if (ourName && (text.empty() || (ourVersion && !ended))) {
            // Cut short while being written: nothing had moved yet.
            PlatformUnlink(posix.c_str());
            PlatformClose(fd);
            continue;
        }
        std::string refused;
        if (!parsed || !record.whole)
            leftAlone(posix, "cannot be read by this version of Quarryview");
        else if (!ourName)
            leftAlone(posix, "does not bear a name Quarryview gives its records");
        else if (!(refused = RefusedPath(record, owner, roots)).empty())
            leftAlone(posix, "names '" + refused + "', which is not one of its job's files or names");
        if (!parsed || !record.whole || !ourName || !refused.empty()) {
            ProtectNames(text, &named);
            PlatformClose(fd);
            continue;
        }
        std::string line, problem;
        std::vector<std::string> lines;
        bool ok = true;
        if (!record.steps.empty()) {
            ok = RecoverOperation(record, fd, edits, &lines, &problem);
        } else {
            ok = RecoverRecord(record, owner, fd, &line, &problem);
            if (!line.empty())
                lines.push_back(line);
        }
        if (ok) {
            PlatformUnlink(posix.c_str());
            for (std::string const& said : lines)
                say(said);
        } else {
            ProtectNames(text, &named);
            if (FirstReport(posix))
                say("A job cut short could not be put back whole; a file stays at '" + problem + "'");
        }
        PlatformClose(fd);
    }

    // Then the names of ours whose process is gone and that no record names.
    struct SCandidate {
        std::string posix;
        bool hidden = false;
        SHiddenName hiddenName;
        SOurName ours;
    };
    std::vector<SCandidate> candidates;
    for (std::string const& posix : list()) {
        std::string const name = nameOf(posix);
        if (isRecord(name))
            continue;
        SCandidate candidate;
        candidate.posix = posix;
        if (PlatformHiddenNameParts(name, &candidate.hiddenName)) {
            SHiddenName const& hidden = candidate.hiddenName;
            candidate.hidden = true;
            if (WriterGone(hidden.pid, hidden.host, hidden.boot, posix))
                candidates.push_back(std::move(candidate));
            continue;
        }
        if (OurNameParts(name, &candidate.ours) &&
            WriterGone(candidate.ours.pid, candidate.ours.host, candidate.ours.boot, posix))
            candidates.push_back(std::move(candidate));
    }
    // A record its writer made before it died names its own files: the
    // records are read again now that those deaths were seen, so that one
    // made between the two listings still protects what it names.
    if (!candidates.empty()) {
        for (std::string const& posix : list()) {
            if (!isRecord(nameOf(posix)))
                continue;
            int const fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                continue;
            std::string text;
            ReadRecordText(fd, &text);
            close(fd);
            ProtectNames(text, &named);
        }
    }
    for (SCandidate const& candidate : candidates) {
        std::string const& posix = candidate.posix;
        if (named.count(posix))
            continue;
        std::string const folder = posix.substr(0, posix.rfind('/') + 1);
        if (candidate.hidden && !candidate.hiddenName.aside) {
            // A copy's own temporary: whatever it holds still lies at the
            // copy's source.
            PlatformUnlink(posix.c_str());
            continue;
        }
        if (candidate.hidden) {
            // A file set aside to be compared before its removal: back to
            // its name, or gone when that name holds the same bytes.
            // (A name kept only in part cannot be given back.)
            std::string const original = folder + candidate.hiddenName.name;
            bool putBack = false;
            if (candidate.hiddenName.name.size() < 180 && PutAsideBack(posix, original, &putBack)) {
                std::string hfs;
                if (putBack)
                    say("A page left aside was put back: '" +
                        (PlatformPOSIXToHFS(original, false, &hfs) ? hfs : original) + "'");
                continue;
            }
            if (FirstReport(posix))
                say("A file left under a temporary name stays: '" + posix + "'");
            continue;
        }
        // A spare of a process that is gone and that no record names: a
        // result whose commit never began (a commit's record is written
        // before its first result moves and names them all, and it goes
        // only once none is left), or a copy or header rewrite whose source
        // still stands. Nothing in it is a page's only copy: it goes.
        if (candidate.ours.spare) {
            PlatformUnlink(posix.c_str());
            continue;
        }
        struct stat st;
        if (lstat(posix.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_size == 0) {
            PlatformUnlink(posix.c_str());
            continue;
        }
        std::string hfsFolder;
        std::string target;
        if (standsFor && PlatformPOSIXToHFS(folder, true, &hfsFolder)) {
            std::string const original = standsFor(hfsFolder + candidate.ours.stem);
            std::string path;
            if (!original.empty() && Posix(original, &path) && PlatformRenameNoReplace(posix.c_str(), path.c_str()) == 0) {
                say("A page left under a temporary name was put back: '" + original + "'");
                continue;
            }
            target = original;
        }
        if (FirstReport(posix))
            say("A file left under a temporary name stays: '" + posix + "'" +
                (target.empty() ? std::string() : " (its name '" + target + "' is taken)"));
    }
}

// ---- The commit of a page operation ---------------------------------------------------------

COperationCommit::~COperationCommit()
{
    // A record still standing names a commit this object did not see end:
    // with its lock gone the next scan completes it.
    if (m_Fd >= 0)
        PlatformClose(m_Fd);
}

bool COperationCommit::Begin()
{
    if (m_Fd >= 0)
        return true;
    std::string home = m_Home;
    if (home.empty())
        return false;
    if (home.back() != ':')
        home += ':';
    std::string text = kRecordMagic;
    for (SStep const& step : m_Steps) {
        text += std::string("P ") + (step.dropSource ? "1" : "0") + (step.copy ? "1" : "0") +
                (step.follows ? "1" : "0") + (step.rewrite ? "1" : "0") + "\n";
        Field(&text, step.job);
        Field(&text, step.temporary);
        Field(&text, step.destination);
        Field(&text, step.source);
        Field(&text, step.jobName);
        Field(&text, step.colorName);
        Field(&text, step.separations >= 0 ? std::to_string(step.separations) : std::string());
    }
    text += "E\n";
    return WriteRecord(home, text, &m_Record, &m_Fd);
}

void COperationCommit::End()
{
    if (m_Fd < 0)
        return;
    std::string posix;
    // Removed while still locked: nobody takes it over half-way.
    if (Posix(m_Record, &posix) && PlatformUnlink(posix.c_str()) == 0)
        m_Record.clear();
    PlatformClose(m_Fd);
    m_Fd = -1;
}
