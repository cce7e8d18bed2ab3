#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecords.h"

#include "foundation/CoreHelper.h"
#include "foundation/Folders.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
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

using transfer_records::kOwnMark;
using transfer_records::kSpareMark;
using transfer_records::NameOfOurs;

} // namespace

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

namespace {

// Operators' notes are far below this; a larger file is nobody's notes.
constexpr size_t kNotesLimit = size_t(64) << 20;

// At most limit bytes of fd from offset.
bool ReadFrom(int fd, off_t offset, size_t limit, std::string* bytes)
{
    bytes->clear();
    char buffer[65536];
    while (bytes->size() < limit) {
        size_t const want = std::min(sizeof buffer, limit - bytes->size());
        ssize_t const n = pread(fd, buffer, want, offset + static_cast<off_t>(bytes->size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        bytes->append(buffer, size_t(n));
    }
    return true;
}

} // namespace

bool TakeBackAddedNotes(CFolderLayer const& at, std::string const& destination, long long length,
                        std::string const& added)
{
    int const fd = at.OpenRegular(destination, true);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && length >= 0;
    if (ok && st.st_size > length) {
        // What follows the notes' own text is ours only while it is the
        // start of the notes that were added.
        // (A tail longer than the added notes is not theirs: one byte more
        // than they hold tells it.)
        int const from = at.OpenRegular(added, false);
        struct stat addedSt;
        std::string tail, text;
        ok = from >= 0 && fstat(from, &addedSt) == 0 &&
             ReadFrom(fd, static_cast<off_t>(length),
                      std::min(kNotesLimit, static_cast<size_t>(addedSt.st_size) + 1), &tail) &&
             ReadFrom(from, 0, tail.size(), &text) && tail == text;
        if (from >= 0)
            close(from);
        ok = ok && PlatformTruncate(fd, static_cast<off_t>(length)) == 0 && PlatformSync(fd) == 0;
    }
    PlatformClose(fd);
    return ok;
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
        file.replaces = !file.reserved && Folders().Stat(file.destination, &st);
    }
}

void CJobTransfer::Touch(std::string const& path)
{
    std::string const folder = ParentFolder(path);
    if (!folder.empty() && std::find(m_Changed.begin(), m_Changed.end(), folder) == m_Changed.end())
        m_Changed.push_back(folder);
}

void CJobTransfer::SetJob(std::string name, std::string decision)
{
    m_Job = std::move(name);
    m_Decision = std::move(decision);
}

void CJobTransfer::AddNotes(std::string source, std::string destination)
{
    m_Notes = std::make_unique<SNotes>();
    m_Notes->file.source = std::move(source);
    m_Notes->file.destination = std::move(destination);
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
    if (!m_Job.empty() || !m_Decision.empty()) {
        text += "J\n";
        transfer_records::Field(&text, m_Job);
        transfer_records::Field(&text, m_Decision);
    }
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
    if (m_Notes != nullptr) {
        // Notes' names are plain text names: ".txt" becomes ".tmp" whatever the kind.
        SNotes& notes = *m_Notes;
        SFile& file = notes.file;
        struct stat st;
        notes.how = file.destination.empty() ? 'R' : at.Stat(file.destination, &st) ? 'A' : 'M';
        notes.length = notes.how == 'A' ? static_cast<long long>(st.st_size) : -1;
        if (notes.how == 'M') {
            file.plannedTemporary = FreeOwnName(at, file.destination, false);
            file.plannedBack = FreeOwnName(at, file.source, false);
        } else {
            file.plannedAside = FreeOwnName(at, file.source, false);
        }
        if ((notes.how == 'M' && (file.plannedTemporary.empty() || file.plannedBack.empty())) ||
            (notes.how != 'M' && file.plannedAside.empty()))
            return false;
        text += std::string("T ") + notes.how + "\n";
        transfer_records::Field(&text, file.source);
        transfer_records::Field(&text, file.plannedTemporary);
        transfer_records::Field(&text, file.plannedAside);
        transfer_records::Field(&text, file.destination);
        transfer_records::Field(&text, file.plannedBack);
        transfer_records::Field(&text, notes.length >= 0 ? std::to_string(notes.length) : std::string());
    }
    // Every folder MakeFolders is to make, outermost first: named before the
    // first of them stands.
    for (std::string const& folder : m_Needed) {
        for (size_t colon = folder.find(':'); colon != std::string::npos; colon = folder.find(':', colon + 1)) {
            std::string const level = folder.substr(0, colon + 1);
            struct stat st;
            if (!at.Holds(level.substr(0, level.size() - 1)) || at.Stat(level, &st))
                continue;
            text += "M\n";
            transfer_records::Field(&text, level);
        }
    }
    text += "E\n";
    // Which file each source is now: a recovery tells a page another
    // workstation moved or changed since from the one this transfer took,
    // and says where it went. "K": each temporary made is written down.
    // "W": a move by copying sets its source aside only once its copy is
    // whole and written down, and says so ("V") before the source goes.
    text += "K\nW\n";
    auto original = [&](SFile& file, size_t index) {
        file.index = index;
        int const fd = at.OpenRegular(file.source, false);
        if (fd < 0)
            return;
        std::string const fields = transfer_records::IdentityFields(fd);
        close(fd);
        if (!fields.empty())
            text += "O " + std::to_string(index) + "\n" + fields;
    };
    for (size_t i = 0; i < m_Files.size(); ++i)
        original(m_Files[i], i);
    if (m_Notes != nullptr)
        original(m_Notes->file, m_Files.size());
    return transfer_records::WriteRecord(text, &m_Record, &m_RecordFd);
}

bool CJobTransfer::Mark(char const* line)
{
    return transfer_records::AppendToRecord(m_RecordFd, line);
}

bool CJobTransfer::MarkMade(SFile const& file)
{
    int const fd = Folders().OpenRegular(file.temporary, false);
    if (fd < 0)
        return false;
    std::string const fields = transfer_records::IdentityFields(fd);
    close(fd);
    if (fields.empty())
        return false;
    return transfer_records::AppendToRecord(m_RecordFd, "K " + std::to_string(file.index) + "\n" + fields);
}

int CJobTransfer::RemoveCopiedSource(SFile& file, long long size)
{
    CFolderLayer const& at = Folders();
    SStamp copied;
    copied.exists = true;
    copied.device = static_cast<dev_t>(file.before.device);
    copied.inode = static_cast<ino_t>(file.before.inode);
    copied.size = static_cast<off_t>(file.before.size);
    copied.seconds = file.before.seconds;
    copied.nanoseconds = file.before.nanoseconds;
    Touch(file.source);
    int const err = at.RemoveUnchanged(file.source, file.plannedBack, StatOf(copied), size, [&]() {
        // Aside under its back name, and that on disk, before the record
        // says this transfer emptied the source's name: a recovery puts the
        // page back only where the record shows it was this transfer that
        // took it away, never where another removed it.
        if (int const synced = at.SyncFolder(ParentFolder(file.source)); synced != 0)
            return synced;
        return Mark(("V " + std::to_string(file.index) + "\n").c_str()) ? 0 : errno != 0 ? errno : EIO;
    });
    if (err == 0)
        file.sourceGone = true;
    return err;
}

bool CJobTransfer::SyncChanged()
{
    CFolderLayer const& at = Folders();
    bool synced = true;
    for (std::string const& folder : m_Changed) {
        // A folder removed again (one made for the job, put back) is its
        // parent's change, synced with it.
        int const err = at.SyncFolder(folder);
        synced = (err == 0 || err == ENOENT) && synced;
    }
    return synced;
}

void CJobTransfer::EndRecord()
{
    if (m_RecordFd < 0)
        return;
    // The record goes only after what it covers is on disk: a power cut
    // that keeps its removal keeps the renames too.
    if (!SyncChanged()) {
        PlatformClose(m_RecordFd);
        m_RecordFd = -1;
        return;
    }
    transfer_records::EndRecord(&m_Record, &m_RecordFd);
}

bool CJobTransfer::MoveBack(SFile const& file, std::string const& from)
{
    CFolderLayer const& at = Folders();
    Touch(from);
    Touch(file.source);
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

void CJobTransfer::Add(int page, int sep, std::string source, std::string destination, bool copy, bool reserved)
{
    SFile file;
    file.page = page;
    file.sep = sep;
    file.source = std::move(source);
    file.destination = std::move(destination);
    file.copy = copy;
    file.reserved = reserved;
    m_Files.push_back(std::move(file));
    struct stat st;
    m_Files.back().replaces = !reserved && Folders().Stat(m_Files.back().destination, &st);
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
    if (m_Notes != nullptr && (linked(ParentFolder(m_Notes->file.source)) ||
                               (!m_Notes->file.destination.empty() && linked(ParentFolder(m_Notes->file.destination)))))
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
    // No folder of ours stands before the record that names it.
    if (!m_Needed.empty() && m_RecordFd < 0 && !Begin()) {
        if (failed != nullptr)
            *failed = m_Needed.front();
        errno = 0;
        return false;
    }
    CFolderLayer const& at = Folders();
    for (std::string const& folder : m_Needed) {
        // Every missing parent is made too, each level opened with no link
        // followed; those made are remembered, outermost first.
        std::vector<std::string> made;
        int const err = at.MakeFolders(folder, &made);
        for (std::string const& one : made) {
            m_Made.push_back(AsFolder(one));
            Touch(one.substr(0, one.size() - 1));
        }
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
    Touch(file.destination);
    if (at.Rename(file.destination, file.plannedAside, true) != 0)
        return false;
    file.aside = file.plannedAside;
    return true;
}

bool CJobTransfer::PutBackAside(SFile& file)
{
    if (file.aside.empty())
        return true;
    Touch(file.destination);
    if (Folders().Rename(file.aside, file.destination, true) != 0)
        return false;
    file.aside.clear();
    return true;
}

bool CJobTransfer::Transfer(size_t i, CCoreHelperBase* progress, Step_Type* failed, bool* stranded)
{
    return TransferFile(m_Files[i], progress, failed, stranded, true);
}

bool CJobTransfer::TransferFile(SFile& file, CCoreHelperBase* progress, Step_Type* failed, bool* stranded,
                                bool stable)
{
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
    std::function<bool(std::string const&)> const noTest;
    auto const& test = stable ? m_Stable : noTest;
    if (test && !test(file.source))
        return fail(kStepUnstable);
    CFolderLayer const& at = Folders();
    Touch(file.source);
    Touch(file.destination);

    // To the record's name of ours beside the destination.
    SStamp const before = StampOf(at, file.source);
    file.sourceGone = false;
    bool copied = file.copy;
    // The copy made under the temporary: only that very file at the
    // destination lets the source go (another's of the page's size is not it).
    struct stat copyMade = {};
    bool madeKnown = false;
    if (!file.copy) {
        error = at.Rename(file.source, file.plannedTemporary, true);
        if (error == 0) {
            file.temporary = file.plannedTemporary;
            file.sourceGone = true;
        } else if (error == EXDEV && before.exists) {
            copied = true; // another file system: copy, then the source goes
        } else {
            return fail(kStepTemporary);
        }
    }
    if (copied) {
        error = at.Copy(file.source, file.plannedTemporary, CopyProgress(progress));
        if (error != 0)
            return fail(kStepTemporary); // the copy left nothing behind
        file.temporary = file.plannedTemporary;
        madeKnown = at.Stat(file.temporary, &copyMade);
        // A writer that went on meanwhile: its page is not taken half-written.
        if (!(StampOf(at, file.source) == before) || (test && !test(file.source))) {
            at.Remove(file.temporary);
            file.temporary.clear();
            return fail(kStepUnstable);
        }
        file.before = {before.device, before.inode, static_cast<long long>(before.size), before.seconds,
                       before.nanoseconds};
    }
    file.place = kAtTemporary;
    // Written down before it can take the destination's name: a file found
    // there later is ours only when it is the one made here.
    bool const made = MarkMade(file);
    if (!made)
        error = 0; // the record's own trouble, not the destination's

    // To the final name: an older file the operator agreed to replace waits
    // aside; a reservation of the caller's goes (only while it is still an
    // empty plain file); anything else standing there (arrived meanwhile)
    // stops the job.
    struct stat held;
    bool const reservationGone =
        made && (!file.reserved || !at.Stat(file.destination, &held) ||
                 (S_ISREG(held.st_mode) && held.st_size == 0 && at.Remove(file.destination) == 0));
    if (reservationGone && (!file.replaces || SetAside(file))) {
        error = at.Rename(file.temporary, file.destination, true);
        if (error == 0) {
            file.place = kAtDestination;
            if (!copied || file.copy)
                return true;
            // A move by copying: the copy is whole under its own name and
            // written down before the source goes, so that the page's only
            // bytes never stand under a name of ours. The source goes only
            // if it is still what was copied at the moment it goes (set
            // aside first under the record's back name, so that a writer's
            // last bytes are not lost); else the copy goes again.
            // Its final name on disk first: a power cut then never finds
            // the page's only bytes under our temporary.
            struct stat arrived;
            int err = at.SyncFolder(ParentFolder(file.destination));
            bool ours = true;
            if (err == 0) {
                ours = madeKnown && at.Stat(file.destination, &arrived) && arrived.st_dev == copyMade.st_dev &&
                       arrived.st_ino == copyMade.st_ino;
                err = ours ? RemoveCopiedSource(file, static_cast<long long>(arrived.st_size)) : EEXIST;
            }
            if (err == 0)
                return true;
            error = err;
            Touch(file.destination);
            // Another's file that took the name since is not removed: ours is
            // gone with it, and the page never left home.
            if (!ours || at.Remove(file.destination) == 0)
                file.place = kAtSource;
            bool const asideBack = file.place == kAtSource && PutBackAside(file);
            if (stranded != nullptr && !asideBack)
                *stranded = true;
            return fail(!ours ? kStepRename : err == EBUSY ? kStepUnstable : kStepTemporary);
        }
    } else if (made) {
        error = reservationGone ? errno : EEXIST;
    }
    bool const asideBack = PutBackAside(file);
    // A copy, or a copy of a page that never left its name, simply goes.
    bool const back = file.sourceGone ? MoveBack(file, file.temporary) : at.Remove(file.temporary) == 0;
    if (back || !file.sourceGone)
        file.place = kAtSource;
    if (stranded != nullptr && (!asideBack || (!back && file.sourceGone)))
        *stranded = true;
    return fail(made ? kStepRename : kStepTemporary);
}

bool CJobTransfer::AddNotesThere(SNotes& notes)
{
    CFolderLayer const& at = Folders();
    SFile const& file = notes.file;
    Touch(file.source);
    // The notes already there are held while they grow, and must still be
    // what the record measured: their own text is what an undo keeps.
    int const there = at.OpenRegular(file.destination, true);
    if (there < 0) {
        m_FailedErrno = errno;
        return false;
    }
    struct stat st = {};
    std::string text;
    int const from = at.OpenRegular(file.source, false);
    // Notes too long to be anybody's are refused whole rather than cut.
    bool ok = LockOpenFile(there, kFileLockExclusive, nullptr) && fstat(there, &st) == 0 &&
              static_cast<long long>(st.st_size) == notes.length && from >= 0 &&
              ReadFrom(from, 0, kNotesLimit + 1, &text);
    int err = ok ? 0 : errno != 0 ? errno : EBUSY;
    if (ok && text.size() > kNotesLimit) {
        ok = false;
        err = EFBIG;
    }
    if (from >= 0)
        close(from);
    bool const wrote = ok && !text.empty();
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t const n = PlatformPWrite(there, text.data() + done, text.size() - done,
                                         static_cast<off_t>(notes.length) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        err = ok ? 0 : n < 0 ? errno : ENOSPC;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    if (ok && PlatformSync(there) != 0) {
        ok = false;
        err = errno;
    }
    // Whole and on disk: only now do the notes leave their name.
    if (ok) {
        err = at.Rename(file.source, file.plannedAside, true);
        ok = err == 0;
    }
    if (!ok && wrote) {
        PlatformTruncate(there, static_cast<off_t>(notes.length));
        PlatformSync(there);
    }
    PlatformClose(there);
    notes.done = ok;
    m_FailedErrno = err;
    return ok;
}

bool CJobTransfer::TransferNotes(bool* stranded)
{
    if (stranded != nullptr)
        *stranded = false;
    m_FailedErrno = 0;
    if (m_Notes == nullptr)
        return true;
    if (m_RecordFd < 0 && !Begin()) {
        m_FailedErrno = errno;
        return false;
    }
    SNotes& notes = *m_Notes;
    CFolderLayer const& at = Folders();
    struct stat st;
    if (!at.Stat(notes.file.source, &st) && at.LinkOnTheWay(notes.file.source).empty())
        return true; // none (any more): nothing follows the job
    if (notes.how == 'M')
        return TransferFile(notes.file, nullptr, nullptr, stranded, false);
    if (notes.how == 'A')
        return AddNotesThere(notes);
    // Removed with the job's older files once it has arrived; till then aside.
    Touch(notes.file.source);
    m_FailedErrno = at.Rename(notes.file.source, notes.file.plannedAside, true);
    notes.done = m_FailedErrno == 0;
    return notes.done;
}

bool CJobTransfer::UndoNotes(std::string* stranded)
{
    if (m_Notes == nullptr)
        return true;
    SNotes& notes = *m_Notes;
    SFile& file = notes.file;
    CFolderLayer const& at = Folders();
    if (notes.how == 'M') {
        if (file.place == kAtSource)
            return true;
        std::string const& where = file.place == kAtDestination ? file.destination : file.temporary;
        if (!file.sourceGone) {
            Touch(where);
            if (at.Remove(where) != 0) {
                *stranded = where;
                return false;
            }
        } else if (!MoveBack(file, where)) {
            *stranded = where;
            return false;
        }
        file.place = kAtSource;
        return true;
    }
    if (!notes.done)
        return true;
    Touch(file.source);
    if (at.Rename(file.plannedAside, file.source, true) != 0) {
        *stranded = file.plannedAside;
        return false;
    }
    notes.done = false;
    if (notes.how == 'A')
        TakeBackAddedNotes(at, file.destination, notes.length, file.source);
    return true;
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
    // The notes went last: they come back first.
    std::string notesLeft;
    if (!UndoNotes(&notesLeft))
        stays(notesLeft);
    for (size_t k = m_Files.size(); k-- > 0;) {
        SFile& file = m_Files[k];
        if (file.place != kAtSource) {
            std::string const& where = file.place == kAtDestination ? file.destination : file.temporary;
            Touch(where);
            bool const back = file.sourceGone ? MoveBack(file, where) : at.Remove(where) == 0;
            if (!back) {
                stays(where);
                continue; // the older file cannot have its name back while this one holds it
            }
            file.place = kAtSource;
        }
        if (!PutBackAside(file))
            stays(file.aside);
    }
    for (size_t k = m_Made.size(); k-- > 0;) {
        Touch(m_Made[k].substr(0, m_Made[k].size() - 1));
        at.RemoveEmptyFolder(m_Made[k]);
    }
    // A file that stays leaves the record for the next scan to put back.
    if (whole)
        EndRecord();
    return whole;
}

bool CJobTransfer::Commit()
{
    // Until the record says the job has arrived, an older file aside is what
    // tells a recovery that its new one did: it stays.
    bool const notesAside = m_Notes != nullptr && m_Notes->done;
    bool asides = notesAside;
    for (SFile const& file : m_Files)
        asides = asides || !file.aside.empty();
    // The mark covers every rename made so far: a power cut that keeps it
    // keeps them too (on another file system the folder's own sync is the
    // only thing that does). Each is tried twice, as a passing fault would
    // have it; without the mark the next scan decides from what stands.
    if (asides && ((!SyncChanged() && !SyncChanged()) || (!Mark("C\n") && !Mark("C\n"))))
        return false;
    CFolderLayer const& at = Folders();
    bool whole = true;
    for (SFile& file : m_Files) {
        if (file.aside.empty())
            continue;
        Touch(file.aside);
        if (at.Remove(file.aside) == 0)
            file.aside.clear();
        else
            whole = false;
    }
    if (notesAside) {
        Touch(m_Notes->file.plannedAside);
        if (at.Remove(m_Notes->file.plannedAside) == 0)
            m_Notes->done = false;
        else
            whole = false;
    }
    if (whole)
        EndRecord();
    return whole;
}
