// Acting on the records of transfers and commits cut short: each record is
// taken from the data root's folder of records (the only place a record is
// believed), and every file it names is reached through the descriptors of
// the input's folders at the moment of the act (FolderLayer.h).
//
// Each record is recovered in three steps: where every file it names stands
// is read into one value (Read...), the way and each file's act are decided
// from that value alone (RecoveryDecision.h), and the acts are made, each
// re-checking only what it changes; every folder an act changed is synced
// before the record goes, so that a power cut that keeps the record's
// removal keeps what the recovery did too.
#include "inputs/folders/TransferRecovery.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/RecoveryDecision.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferSweep.h"

#include "foundation/Paths.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace transfer_records;

namespace {

std::mutex gLogLock;
std::function<void(std::string const&, std::string const&)> gRecoveryLog;

using SPlace = CFolderLayer::SPlace;

using recovery::FolderOf;
using recovery::LastNameOf;

// The decision a transfer's record put right, from where its files went:
// the words the event log gives decisions.
std::string DecisionOf(CFolderLayer const& at, SRecord const& record)
{
    if (!record.decision.empty())
        return record.decision; // said by the decision itself
    if (record.files.empty())
        return "";
    SPlace place;
    if (!at.Locate(record.files.front().destination, &place))
        return "Moved";
    if (place.root == 1)
        return "Output";
    if (place.root == 2)
        return "Backup";
    std::string const first = place.relative.substr(0, place.relative.find('/'));
    if (first == "BKWApproved")
        return "Approved";
    if (first == "BKWRejected")
        return "Rejected";
    return "Moved";
}

// Whether name (a temporary, aside or back name a record gives) is a name of
// ours that the record itself derives from base: beside it, base's own name
// (its ".tmp" form, either kind's rule) with our mark. A record giving any
// other name is not acted on: nothing is renamed to or from a name it chose.
bool DerivedName(std::string const& name, std::string const& base)
{
    SOurName parts;
    if (name.empty() || FolderOf(name) != FolderOf(base) || !OurNameParts(LastNameOf(name), &parts) || parts.spare)
        return false;
    for (bool keep : {false, true}) {
        std::string stem = LastNameOf(CJobTransfer::TemporaryPath(base, keep));
        if (stem.size() > 4)
            stem.resize(stem.size() - 4); // ".tmp"
        if (parts.stem == stem)
            return true;
    }
    return false;
}

// The names of ours a job's notes step gives, each derived from its own
// file, all in the folders.
bool NotesNamesOurs(CFolderLayer const& at, SRecordJobNotes const& notes)
{
    auto here = [&](std::string const& hfs) { return hfs.empty() || at.Holds(hfs); };
    if (!at.Holds(notes.source) || !here(notes.destination) || !here(notes.temporary) || !here(notes.aside) ||
        !here(notes.back))
        return false;
    if (notes.how == 'M')
        return DerivedName(notes.temporary, notes.destination) && DerivedName(notes.back, notes.source) &&
               notes.aside.empty();
    return DerivedName(notes.aside, notes.source) && notes.temporary.empty() && notes.back.empty() &&
           (notes.how == 'R') == notes.destination.empty();
}

// A moved notes step read as the file it is.
SRecordFile AsFile(SRecordJobNotes const& notes)
{
    SRecordFile file;
    file.source = notes.source;
    file.temporary = notes.temporary;
    file.destination = notes.destination;
    file.back = notes.back;
    return file;
}

// Whether a folder stands where the layer reaches: one of its roots (held
// open since the layer was made), or a plain folder below one.
bool IsFolderHere(CFolderLayer const& at, std::string const& folder)
{
    std::string const inside = (folder.empty() || folder.back() != ':' ? folder + ":" : folder) + "qv";
    SPlace place;
    return (at.Locate(inside, &place) && place.relative == "qv") || at.IsFolder(folder);
}

// The folder a record names that cannot be examined through the layer now,
// "" when every one can: a folder on the way that is a link (*linked), or a
// folder missing that the record did not make. A source folder may be
// missing once every file stands at its destination: nothing needs it then.
std::string UnexaminedFolder(CFolderLayer const& at, SRecord const& record, bool* linked)
{
    auto exists = [&](std::string const& hfs) { return !hfs.empty() && at.Exists(hfs); };
    auto made = [&](std::string const& folder) {
        for (std::string const& one : record.made) {
            std::string const mine = one.back() == ':' ? one : one + ':';
            if ((folder + ':').compare(0, mine.size(), mine) == 0)
                return true;
        }
        return false;
    };
    bool allArrived = true;
    for (SRecordFile const& file : record.files)
        allArrived = allArrived && exists(file.destination);
    for (SRecordJobNotes const& notes : record.jobNotes)
        allArrived = allArrived && (notes.destination.empty() || exists(notes.destination));
    std::vector<std::pair<std::string, bool>> folders; // the folder, whether it is a source's only
    auto add = [&](std::string const& path, bool source) {
        if (path.empty())
            return;
        std::string const folder = FolderOf(path);
        for (auto& [one, sourceOnly] : folders)
            if (one == folder) {
                sourceOnly = sourceOnly && source;
                return;
            }
        folders.emplace_back(folder, source);
    };
    for (SRecordFile const& file : record.files) {
        add(file.source, true);
        add(file.destination, false);
    }
    for (SRecordJobNotes const& notes : record.jobNotes) {
        add(notes.source, true);
        add(notes.destination, false);
    }
    std::string missing;
    for (auto const& [folder, sourceOnly] : folders) {
        std::string const link = at.LinkOnTheWay(folder);
        if (!link.empty()) {
            *linked = true;
            return link;
        }
        if (missing.empty() && !IsFolderHere(at, folder) && !made(folder) && !(sourceOnly && allArrived))
            missing = folder;
    }
    *linked = false;
    return missing;
}

// ---- Reading ----------------------------------------------------------------------------------

using recovery::Bytes_Type;
using recovery::Name_Type;
using recovery::SFileRead;
using recovery::SNameRead;
using recovery::Shown;

// What stands at a name (never a link's target).
SNameRead ReadName(CFolderLayer const& at, std::string const& hfs)
{
    SNameRead name;
    name.path = hfs;
    name.shown = hfs.empty() ? "" : PathShown(hfs);
    SPlace place;
    struct stat st;
    if (hfs.empty() || !at.Locate(hfs, &place) || !at.Stat(place, &st))
        return name;
    name.stands = S_ISREG(st.st_mode) ? recovery::kPlainFile : recovery::kNotPlain;
    name.size = static_cast<long long>(st.st_size);
    name.device = static_cast<unsigned long long>(st.st_dev);
    name.inode = static_cast<unsigned long long>(st.st_ino);
    return name;
}

// How the plain file at a stands to the one at b, read through the layer.
Bytes_Type AsBytes(CFolderLayer::Bytes_Type bytes)
{
    switch (bytes) {
    case CFolderLayer::kBytesSame: return recovery::kSameBytes;
    case CFolderLayer::kBytesShorter: return recovery::kShorter;
    case CFolderLayer::kBytesLonger: return recovery::kLonger;
    case CFolderLayer::kBytesOther: return recovery::kOtherBytes;
    default: return recovery::kUnread;
    }
}

Bytes_Type CompareBytes(CFolderLayer const& at, std::string const& a, std::string const& b)
{
    return AsBytes(at.CompareBytes(a, b));
}

// Whether two folders lie on one file system (a rename between them is a rename).
bool OneFileSystem(CFolderLayer const& at, std::string const& a, std::string const& b)
{
    struct stat sa, sb;
    if (a.empty() || b.empty() || !at.StatFolder(a, &sa) || !at.StatFolder(b, &sb))
        return true; // not known: the temporary is then taken for the page itself, never removed for a copy
    return sa.st_dev == sb.st_dev;
}

recovery::SIdentity AsIdentity(SRecordIdentity const& from)
{
    recovery::SIdentity identity;
    identity.device = from.device;
    identity.inode = from.inode;
    identity.fileSystem = from.fileSystem;
    identity.birth = from.birth;
    identity.size = from.size;
    identity.modified = from.modified;
    identity.changed = from.changed;
    identity.given = true;
    return identity;
}

// Which file stands at a place (a plain file opened there), in the form a
// record gives; false when none can be opened.
bool IdentityAt(CFolderLayer const& at, SPlace const& place, recovery::SIdentity* identity)
{
    int const fd = at.OpenRegular(place, false);
    if (fd < 0)
        return false;
    SRecordIdentity read;
    bool const known = IdentityRead(fd, &read);
    close(fd);
    if (known)
        *identity = AsIdentity(read);
    return known;
}

// Whether the plain file at a name is the one a record names (unchanged:
// its size and modification as given too).
bool IsRecordedFile(CFolderLayer const& at, SNameRead const& name, SRecordIdentity const& recorded, bool unchanged)
{
    SPlace place;
    recovery::SIdentity read;
    return name.stands == recovery::kPlainFile && at.Locate(name.path, &place) && IdentityAt(at, place, &read) &&
           recovery::SameFileAsRecorded(AsIdentity(recorded), read, unchanged);
}

// Where the file the record found at a source stands now, among the places
// a decision of any workstation puts a job's file: the same name in each of
// the folders and in their job folders (held, approved, rejected, backup),
// its page-setup folder kept or left out (an output that moves files out of
// their sub-folders).
// A page is told moved only when it is that very file (never for a name
// alone); the places looked at are bounded whatever the folders hold.
SNameRead FindMoved(CFolderLayer const& at, std::string const& source, SRecordIdentity const& original,
                    SPlace* where)
{
    SNameRead found;
    SPlace place;
    if (!at.Locate(source, &place))
        return found;
    static char const* const kJobFolders[] = {"BKWHold/", "BKWApproved/", "BKWRejected/", "BKWBackup/"};
    std::string rest = place.relative;
    for (char const* folder : kJobFolders)
        if (rest.rfind(folder, 0) == 0) {
            rest = rest.substr(std::strlen(folder));
            break;
        }
    std::string const leaf = rest.substr(rest.rfind('/') + 1);
    std::vector<std::string> names{rest};
    if (leaf != rest)
        names.push_back(leaf);
    for (size_t root = 0; root < at.RootCount(); ++root)
        for (char const* folder : {"", kJobFolders[0], kJobFolders[1], kJobFolders[2], kJobFolders[3]})
            for (std::string const& name : names) {
                SPlace const there{root, folder + name};
                struct stat st;
                recovery::SIdentity read;
                if ((root == place.root && there.relative == place.relative) || !at.Stat(there, &st) ||
                    !S_ISREG(st.st_mode) || !IdentityAt(at, there, &read) ||
                    !recovery::SameFileAsRecorded(AsIdentity(original), read, false))
                    continue;
                found.path = found.shown = at.Posix(there);
                found.stands = recovery::kPlainFile;
                *where = there;
                return found;
            }
    return found;
}

// What the record says of the file at index: whether it made its temporary
// and where that file (or the page itself) stands now.
void ReadMade(CFolderLayer const& at, SRecord const& record, size_t index, SFileRead* read)
{
    using recovery::kDestination;
    using recovery::kSource;
    using recovery::kTemporary;
    read->tracked = record.tracksTemporaries;
    read->copiesWholeFirst = record.copiesWholeFirst;
    read->vacated = record.vacated.count(index) != 0;
    auto const made = record.madeAs.find(index);
    auto const original = record.originals.find(index);
    read->made = read->tracked && made != record.madeAs.end();
    if (read->made) {
        read->temporaryMade = IsRecordedFile(at, read->names[kTemporary], made->second, true);
        read->destinationMade = IsRecordedFile(at, read->names[kDestination], made->second, false);
    }
    if (original == record.originals.end())
        return;
    std::string const& size = original->second.size;
    if (!size.empty() && size.size() < 19 && size.find_first_not_of("0123456789") == std::string::npos)
        read->pageSize = std::stoll(size);
    read->destinationIsPage = IsRecordedFile(at, read->names[kDestination], original->second, false);
    read->sourceChanged = read->names[kSource].stands == recovery::kPlainFile &&
                          !IsRecordedFile(at, read->names[kSource], original->second, true);
    // Looked for whatever of ours stands: a copy of ours beside the page
    // another moved away is told with where the page stands, and goes where
    // it holds nothing the page does not.
    if (read->names[kSource].stands != recovery::kNothing)
        return;
    SPlace moved;
    read->movedTo = read->destinationIsPage ? read->names[kDestination]
                                            : FindMoved(at, read->names[kSource].path, original->second, &moved);
    if (read->movedTo.stands != recovery::kPlainFile || read->destinationIsPage)
        return;
    for (Name_Type n : {recovery::kTemporary, recovery::kDestination, recovery::kBack}) {
        SPlace ours;
        if (read->names[n].stands == recovery::kPlainFile && at.Locate(read->names[n].path, &ours))
            read->toMoved[n] = AsBytes(at.CompareBytes(ours, moved));
    }
}

SFileRead ReadFile(CFolderLayer const& at, SRecordFile const& file, char notes)
{
    SFileRead read;
    read.notes = notes;
    read.copy = file.copy;
    read.replaces = file.replaces;
    std::string const* paths[recovery::kNameCount] = {&file.source, &file.temporary, &file.aside, &file.destination,
                                                      &file.back};
    for (int n = 0; n < recovery::kNameCount; ++n)
        read.names[n] = ReadName(at, *paths[n]);
    read.sameFileSystem = file.destination.empty() || OneFileSystem(at, FolderOf(file.source), FolderOf(file.destination));
    // The pairs a decision weighs: a copy against the page's own bytes, the
    // page set aside against what stands at its source.
    std::pair<Name_Type, Name_Type> const pairs[] = {{recovery::kTemporary, recovery::kSource},
                                                     {recovery::kTemporary, recovery::kBack},
                                                     {recovery::kTemporary, recovery::kDestination},
                                                     {recovery::kDestination, recovery::kSource},
                                                     {recovery::kDestination, recovery::kBack},
                                                     {recovery::kBack, recovery::kSource}};
    for (auto const& [a, b] : pairs)
        if (read.names[a].stands == recovery::kPlainFile && read.names[b].stands == recovery::kPlainFile)
            read.bytes[a][b] = CompareBytes(at, read.names[a].path, read.names[b].path);
    return read;
}

// Whether every byte of the file at hfs past offset is the byte of own at
// the same place past its start, or a zero (a byte nobody wrote, as a cut
// leaves past a file's synced end): read in bounded pieces through the
// layer, at most as far as own's length plus what stands past it. A file
// that changes while it is read is not.
bool TailOursOrUnwritten(CFolderLayer const& at, std::string const& hfs, long long offset, std::string const& own)
{
    // Far above any operator's notes: a longer tail is nobody's to cut.
    constexpr long long kLimit = 64LL << 20;
    int const there = at.OpenRegular(hfs, false);
    int const mine = own.empty() ? -1 : at.OpenRegular(own, false);
    struct stat thereSt = {}, mineSt = {};
    bool ok = there >= 0 && fstat(there, &thereSt) == 0 && thereSt.st_size >= offset &&
              thereSt.st_size - offset <= kLimit && (mine < 0 || fstat(mine, &mineSt) == 0);
    long long const length = ok ? static_cast<long long>(thereSt.st_size) - offset : 0;
    long long const ownLength = mine >= 0 ? static_cast<long long>(mineSt.st_size) : 0;
    std::vector<char> a(65536), b(65536);
    for (long long done = 0; ok && done < length;) {
        size_t const n = static_cast<size_t>(std::min<long long>(length - done, static_cast<long long>(a.size())));
        ssize_t const got = pread(there, a.data(), n, static_cast<off_t>(offset + done));
        if (got <= 0) {
            ok = got < 0 && errno == EINTR;
            continue;
        }
        size_t const mineHas =
            done < ownLength ? static_cast<size_t>(std::min<long long>(ownLength - done, got)) : 0;
        size_t read = 0;
        while (ok && read < mineHas) {
            ssize_t const m = pread(mine, b.data() + read, mineHas - read, static_cast<off_t>(done) + static_cast<off_t>(read));
            ok = m > 0 || (m < 0 && errno == EINTR);
            read += m > 0 ? static_cast<size_t>(m) : 0;
        }
        for (size_t k = 0; ok && k < static_cast<size_t>(got); ++k)
            ok = a[k] == 0 || (k < mineHas && a[k] == b[k]);
        done += got;
    }
    struct stat now;
    ok = ok && fstat(there, &now) == 0 && now.st_size == thereSt.st_size &&
         now.st_mtim.tv_sec == thereSt.st_mtim.tv_sec && now.st_mtim.tv_nsec == thereSt.st_mtim.tv_nsec;
    if (there >= 0)
        close(there);
    if (mine >= 0)
        close(mine);
    return ok;
}

SFileRead ReadNotesStep(CFolderLayer const& at, SRecordJobNotes const& notes)
{
    if (notes.how == 'M')
        return ReadFile(at, AsFile(notes), 'M');
    SFileRead read;
    read.notes = notes.how;
    read.names[recovery::kSource] = ReadName(at, notes.source);
    read.names[recovery::kAside] = ReadName(at, notes.aside);
    read.names[recovery::kDestination] = ReadName(at, notes.destination);
    if (!notes.length.empty() && notes.length.size() < 19 &&
        notes.length.find_first_not_of("0123456789") == std::string::npos)
        read.notesLength = std::stoll(notes.length);
    if (notes.how == 'A' && read.notesLength >= 0) {
        // The job's own notes: set aside, or home again.
        std::string const& own = read.names[recovery::kAside].stands == recovery::kPlainFile ? notes.aside : notes.source;
        read.notesTailOurs = TailOursOrUnwritten(at, notes.destination, read.notesLength, own);
    }
    return read;
}

// Where every file a transfer's record names stands, in one value.
recovery::STransferRead ReadTransfer(CFolderLayer const& at, SRecord const& record)
{
    recovery::STransferRead read;
    read.decision = DecisionOf(at, record);
    read.job = record.job;
    read.marker = record.marker;
    read.made = record.made;
    for (SRecordJobNotes const& notes : record.jobNotes)
        if (!NotesNamesOurs(at, notes)) {
            read.notesNotOurs = PathShown(notes.source);
            return read;
        }
    bool linked = false;
    std::string const folder = UnexaminedFolder(at, record, &linked);
    if (!folder.empty()) {
        (linked ? read.linked : read.missing) = PathShown(folder);
        return read;
    }
    for (SRecordFile const& file : record.files)
        read.files.push_back(ReadFile(at, file, 0));
    for (SRecordJobNotes const& notes : record.jobNotes)
        read.files.push_back(ReadNotesStep(at, notes));
    for (size_t i = 0; i < read.files.size(); ++i)
        ReadMade(at, record, i, &read.files[i]);
    return read;
}

// ---- Acting -------------------------------------------------------------------------------------

// The folders a recovery changed names in, synced before its record goes.
class CChanged {
public:
    void Add(std::string const& hfs)
    {
        std::string const folder = FolderOf(hfs);
        if (!folder.empty() && std::find(m_Folders.begin(), m_Folders.end(), folder) == m_Folders.end())
            m_Folders.push_back(folder);
    }
    void AddFolder(std::string const& folder)
    {
        if (!folder.empty() && std::find(m_Folders.begin(), m_Folders.end(), folder) == m_Folders.end())
            m_Folders.push_back(folder);
    }
    // Every one synced: what the recovery did is on disk, and its record may
    // go. A folder removed again (one made for a job) is its parent's change.
    // False with *failed, the first that could not be synced.
    bool Sync(CFolderLayer const& at, std::string* failed = nullptr) const
    {
        bool synced = true;
        for (std::string const& folder : m_Folders) {
            int const err = at.SyncFolder(folder);
            if (err != 0 && err != ENOENT && synced && failed != nullptr)
                *failed = folder;
            synced = (err == 0 || err == ENOENT) && synced;
        }
        return synced;
    }

private:
    std::vector<std::string> m_Folders;
};

// A file's bytes made durable (before the last other copy of them goes).
bool SyncData(CFolderLayer const& at, std::string const& hfs)
{
    int const fd = at.OpenRegular(hfs, false);
    if (fd < 0)
        return false;
    bool const synced = PlatformSync(fd) == 0;
    close(fd);
    return synced;
}

// Removes what a name holds only while it is still the file the read found
// there (a page another took the name with since is never the one removed).
bool RemoveRead(CFolderLayer const& at, SNameRead const& name)
{
    SPlace place;
    struct stat st;
    if (!at.Locate(name.path, &place) || !at.Stat(place, &st) ||
        static_cast<unsigned long long>(st.st_dev) != name.device ||
        static_cast<unsigned long long>(st.st_ino) != name.inode)
        return false;
    return at.Unlink(place);
}

// The page at from back under its source's name: a rename; across file
// systems a whole copy takes the name (an unnamed file linked in once whole,
// else a copy under the back name renamed to it), the source's folder is
// synced, and only then does from go.
bool MoveBack(CFolderLayer const& at, SFileRead const& file, std::string const& from, CChanged* changed)
{
    std::string const& source = file.names[recovery::kSource].path;
    std::string const& back = file.names[recovery::kBack].path;
    changed->Add(from);
    changed->Add(source);
    int const err = at.Rename(from, source, true);
    if (err == 0)
        return true;
    if (err != EXDEV)
        return false;
    // (An unnamed copy's folder is synced once it is linked in.)
    int const whole = at.CopyWhole(from, source);
    if (whole == EOPNOTSUPP) {
        if (back.empty() || at.Copy(from, back) != 0)
            return false; // nothing new left behind
        if (at.Rename(back, source, true) != 0) {
            at.Remove(back);
            return false;
        }
        if (at.SyncFolder(FolderOf(source)) != 0)
            return false; // both stand: the next recovery finds the page home and this copy of it
    } else if (whole != 0) {
        return false;
    }
    return at.Unlink(from);
}

// Makes the acts decided, in order; false with *problem at the first that
// could not be made (the others are still made where they can be).
bool ActOnTransfer(CFolderLayer const& at, recovery::STransferRead const& read,
                   recovery::STransferDecision const& decision, std::string* problem, CChanged* changed)
{
    bool ok = true;
    auto fails = [&](std::string const& what) {
        if (ok)
            *problem = what;
        ok = false;
    };
    std::set<size_t> stranded; // files a move back failed for: their older file stays aside
    for (recovery::SAct const& act : decision.acts) {
        if (act.act == recovery::kRemoveEmptyFolder) {
            changed->AddFolder(FolderOf(act.folder.back() == ':' ? act.folder.substr(0, act.folder.size() - 1)
                                                                 : act.folder));
            at.RemoveEmptyFolder(act.folder);
            continue;
        }
        SFileRead const& file = read.files[act.file];
        SNameRead const& from = file.names[act.from];
        SNameRead const& to = file.names[act.to];
        switch (act.act) {
        case recovery::kRename:
            if (stranded.count(act.file) != 0 && act.from == recovery::kAside) {
                fails(Shown(from));
                break;
            }
            changed->Add(from.path);
            changed->Add(to.path);
            if (at.Rename(from.path, to.path, true) != 0)
                fails(Shown(from));
            break;
        case recovery::kRemove:
            changed->Add(from.path);
            if (!RemoveRead(at, from))
                fails(Shown(from));
            break;
        case recovery::kMoveBack:
            if (!MoveBack(at, file, from.path, changed)) {
                fails(Shown(from));
                stranded.insert(act.file);
            }
            break;
        case recovery::kSyncData:
            if (!SyncData(at, from.path))
                fails(Shown(from));
            break;
        case recovery::kTruncate: {
            int const fd = at.OpenRegular(from.path, true);
            struct stat st;
            bool const cut = fd >= 0 && fstat(fd, &st) == 0 &&
                             (st.st_size <= act.length ||
                              (PlatformTruncate(fd, static_cast<off_t>(act.length)) == 0 && PlatformSync(fd) == 0));
            if (fd >= 0)
                PlatformClose(fd);
            if (!cut)
                fails(Shown(from));
            break;
        }
        case recovery::kRemoveEmptyFolder:
            break;
        }
    }
    for (std::string const& path : decision.stays)
        fails(path);
    return ok;
}

// Finishes or undoes one recorded transfer, the job's notes with its files:
// reads where each file stands, decides from that alone, writes the way down
// before anything moves (a recovery cut short in its turn is finished the
// same way), makes the acts and syncs every folder it changed. False with
// *line the words of the failure (the record then stays for a later try).
bool RecoverRecord(CFolderLayer const& at, SRecord const& record, int fd, std::string* line, bool* waits)
{
    recovery::STransferRead const read = ReadTransfer(at, record);
    recovery::STransferDecision const decision = recovery::DecideTransfer(read);
    *waits = decision.way == recovery::kWaits;
    if (*waits) {
        *line = decision.waits;
        return false;
    }
    std::string problem;
    if (decision.mark != 0 && !AppendToRecord(fd, std::string(1, decision.mark) + "\n")) {
        *line = decision.failed + "; a file stays at 'the record'";
        return false;
    }
    CChanged changed;
    bool ok = ActOnTransfer(at, read, decision, &problem, &changed);
    // What it did is on disk before its record can go.
    std::string unsynced;
    if (!changed.Sync(at, &unsynced) && ok) {
        ok = false;
        problem = PathShown(unsynced);
    }
    // The names of ours that stay, told now, are not told again at every start.
    for (auto const& [index, name] : ok ? decision.keptOurs : std::vector<std::pair<size_t, Name_Type>>{}) {
        SNameRead const& kept = read.files[index].names[name];
        at.MarkTold(kept.path, kept.device, kept.inode);
    }
    *line = ok ? decision.done : decision.failed + "; a file stays at '" + problem + "'" + decision.Told();
    return ok;
}

// When the item last changed (its inode's change time, which no writer can
// set back); false when nothing stands there.
bool ChangedAt(CFolderLayer const& at, std::string const& hfs, struct timespec* when)
{
    SPlace place;
    struct stat st;
    if (hfs.empty() || !at.Locate(hfs, &place) || !at.Stat(place, &st))
        return false;
    *when = st.st_ctim;
    return true;
}

bool Later(struct timespec const& a, struct timespec const& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// A header edit made on the file the folders lead to now: the kind's edit
// is handed the open file itself, never a path another user could turn. What
// it wrote is on disk before the record can go.
bool EditThrough(CFolderLayer const& at, std::string const& hfs, std::function<bool(int fd)> const& edit)
{
    int const fd = at.OpenRegular(hfs, true);
    if (fd < 0)
        return false;
    bool const ok = edit(fd) && PlatformSync(fd) == 0;
    close(fd);
    return ok;
}

// Where every file a delete's record names stands, in one value: whether
// each is still the file the record found there (a file to remove as it
// was; one that stays, given a new count, whether or not that rewrite
// began), or where that file stands now when its name is empty.
recovery::SDeleteRead ReadDelete(CFolderLayer const& at, SRecord const& record)
{
    recovery::SDeleteRead read;
    read.job = record.job;
    read.folders = record.emptyFolders;
    auto one = [&](std::string const& path, SRecordIdentity const& identity, bool recount) {
        recovery::SDeletedRead f;
        f.recount = recount;
        f.at = ReadName(at, path);
        if (read.linked.empty()) {
            std::string const link = at.LinkOnTheWay(FolderOf(path));
            if (!link.empty())
                read.linked = PathShown(link);
        }
        f.recorded = IsRecordedFile(at, f.at, identity, !recount);
        SPlace moved;
        if (f.at.stands == recovery::kNothing && !identity.inode.empty())
            f.movedTo = FindMoved(at, path, identity, &moved);
        return f;
    };
    for (SRecordDelete const& gone : record.deletes) {
        recovery::SDeletedRead f = one(gone.path, gone.identity, false);
        f.notes = gone.notes;
        f.removed = gone.removed;
        read.files.push_back(std::move(f));
    }
    for (SRecordRecount const& stays : record.recounts) {
        recovery::SDeletedRead f = one(stays.path, stays.identity, true);
        f.count = stays.count;
        read.files.push_back(std::move(f));
    }
    return read;
}

// Completes a delete cut short: each file it was to remove goes while it is
// still the very file read (and that the record found), each file that
// stays gets its page's count through the kind's own edit, the folders it
// left empty go, and every folder it changed is synced before the record
// may go. False with *line the words of the failure (the record then stays
// for a later try, its job held); *waits while a folder it names is a link.
bool RecoverDelete(CFolderLayer const& at, SRecord const& record, CTransferRecovery::SHeaderEdits const& edits,
                   std::string* line, bool* waits)
{
    recovery::SDeleteRead const read = ReadDelete(at, record);
    recovery::SDeleteDecision const decision = recovery::DecideDelete(read);
    *waits = decision.way == recovery::kWaits;
    if (*waits) {
        *line = decision.waits;
        return false;
    }
    CChanged changed;
    std::string problem;
    auto fails = [&](std::string const& what) {
        if (problem.empty())
            problem = what;
    };
    for (recovery::SDeleteAct const& act : decision.acts) {
        if (act.act == recovery::kDropEmptyFolder) {
            std::string folder = read.folders[act.index];
            while (!folder.empty() && folder.back() == ':')
                folder.pop_back();
            if (at.IsFolder(folder) && at.RemoveEmptyFolder(folder))
                changed.AddFolder(FolderOf(folder));
            continue;
        }
        recovery::SDeletedRead const& f = read.files[act.index];
        if (act.act == recovery::kDeleteFile) {
            changed.Add(f.at.path);
            if (!RemoveRead(at, f.at))
                fails(Shown(f.at));
            continue;
        }
        // The count, written into the very file read (another's put at the
        // name since is not the one rewritten).
        bool const given = edits.separations && EditThrough(at, f.at.path, [&](int fd) {
            struct stat st;
            return fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == f.at.device &&
                   static_cast<unsigned long long>(st.st_ino) == f.at.inode &&
                   edits.separations(fd, static_cast<int>(std::strtol(f.count.c_str(), nullptr, 10)));
        });
        if (!given)
            fails(Shown(f.at));
    }
    std::string unsynced;
    if (!changed.Sync(at, &unsynced))
        fails(PathShown(unsynced));
    *line = problem.empty() ? decision.done : decision.failed + "; a file stays at '" + problem + "'" + decision.Told();
    return problem.empty();
}

// Where every step of a page operation's commit stands, in one value.
recovery::SOperationRead ReadOperation(CFolderLayer const& at, SRecord const& record,
                                       CTransferRecovery::SHeaderEdits const& edits)
{
    recovery::SOperationRead read;
    read.held = record.held;
    read.marker = record.marker;
    for (size_t index = 0; index < record.steps.size(); ++index) {
        SRecordStep const& step = record.steps[index];
        recovery::SStepRead s;
        s.drop = step.drop;
        s.copy = step.copy;
        s.follows = step.follows;
        s.rewrite = step.rewrite;
        s.job = step.job;
        s.separations = step.separations;
        s.inPlace = step.destination == step.source;
        s.givenUp = record.givenUp.count(index) != 0;
        s.temporary = ReadName(at, step.temporary);
        s.destination = ReadName(at, step.destination);
        s.source = ReadName(at, step.source);
        // When the result was complete: a source that changed after it is
        // another writer's work, neither replaced nor removed.
        struct timespec resultAt = {};
        bool const timed = !step.temporary.empty() && (ChangedAt(at, step.temporary, &resultAt) ||
                                                       (!s.inPlace && ChangedAt(at, step.destination, &resultAt)));
        struct timespec sourceAt = {};
        s.sourceChanged = timed && ChangedAt(at, step.source, &sourceAt) && Later(sourceAt, resultAt);
        // A result is one only whole: not empty where its source was not,
        // and as long as its own header says (the kind's reading, when
        // given). A commit never begun puts none in place: none is read.
        if (s.temporary.stands == recovery::kPlainFile && !(record.held && record.marker != 'C')) {
            bool const emptied = s.temporary.size == 0 && s.source.stands == recovery::kPlainFile && s.source.size > 0;
            bool shorter = false;
            auto const readWhole = [&](std::string const& hfs) {
                int const fd = at.OpenRegular(hfs, false);
                bool const whole = fd < 0 || edits.wholeResult(fd);
                if (fd >= 0)
                    close(fd);
                return whole;
            };
            // The kind judges only what it can read: a result its reader
            // refuses where it reads the source whole is cut short, but a
            // file that is no page of the kind (the job's notes saved
            // through a commit) is judged by its emptiness alone.
            if (!emptied && edits.wholeResult && !readWhole(step.temporary))
                shorter = s.source.stands != recovery::kPlainFile || readWhole(step.source);
            s.temporaryCutShort = emptied || shorter;
        }
        read.steps.push_back(std::move(s));
    }
    return read;
}

// Completes a page operation's commit: every step is taken again where it
// was not, in the recorded order, each one so that taking it twice does what
// taking it once does (a recovery cut short in its turn is finished by the
// next). A result given up is written down before its temporary goes. False
// with *problem when a step could not be taken (the record then stays for a
// later try).
bool RecoverOperation(CFolderLayer const& at, SRecord const& record, int fd,
                      CTransferRecovery::SHeaderEdits const& edits, std::vector<std::string>* lines,
                      std::string* problem)
{
    recovery::SOperationRead const read = ReadOperation(at, record, edits);
    recovery::SOperationDecision const decision = recovery::DecideOperation(read);
    bool ok = true;
    auto fails = [&](std::string const& what) {
        if (ok)
            *problem = what;
        ok = false;
    };
    CChanged changed;
    std::set<size_t> givenUpNow; // a result whose giving up could not be written keeps its temporary
    for (recovery::SStepAct const& act : decision.acts) {
        SRecordStep const& step = record.steps[act.step];
        recovery::SStepRead const& s = read.steps[act.step];
        switch (act.act) {
        case recovery::kGiveUp:
            if (!AppendToRecord(fd, "G " + std::to_string(act.step) + "\n")) {
                fails(PathShown(step.temporary));
                givenUpNow.insert(act.step);
            }
            break;
        case recovery::kRemoveTemporary: {
            if (givenUpNow.count(act.step) != 0)
                break;
            SPlace place;
            struct stat st;
            changed.Add(step.temporary);
            if (!at.Locate(step.temporary, &place) || !at.Stat(place, &st))
                break;
            if (!S_ISREG(st.st_mode) || !at.Unlink(place))
                fails(PathShown(step.temporary));
            break;
        }
        case recovery::kRemoveSource:
            changed.Add(step.source);
            if (at.Exists(step.source) && !at.Unlink(step.source))
                fails(PathShown(step.source));
            break;
        case recovery::kTemporaryIn:
            changed.Add(step.temporary);
            changed.Add(step.destination);
            if (at.Rename(step.temporary, step.destination, !s.inPlace) != 0)
                fails(PathShown(step.temporary));
            break;
        case recovery::kCopyIn: {
            // Through a spare beside the destination, which takes the name only while it is free.
            std::string const spare = NameOfOurs(step.destination, false, kSpareMark);
            changed.Add(step.destination);
            if (!at.CopyToNew(step.source, spare) || at.Rename(spare, step.destination, true) != 0) {
                at.Unlink(spare);
                fails(PathShown(step.destination));
            }
            break;
        }
        case recovery::kSourceIn:
            changed.Add(step.source);
            changed.Add(step.destination);
            if (at.Rename(step.source, step.destination, true) != 0)
                fails(PathShown(step.source));
            break;
        case recovery::kEditJobAndColor:
            if (!edits.jobAndColor || !EditThrough(at, step.destination, [&](int file) {
                    return edits.jobAndColor(file, step.jobName, step.colorName);
                }))
                fails(PathShown(step.destination));
            break;
        case recovery::kEditSeparations:
            if (!edits.separations || !EditThrough(at, step.destination, [&](int file) {
                    return edits.separations(file, static_cast<int>(std::strtol(step.separations.c_str(), nullptr, 10)));
                }))
                fails(PathShown(step.destination));
            break;
        }
    }
    // What it did is on disk before its record can go.
    std::string unsynced;
    if (!changed.Sync(at, &unsynced))
        fails(PathShown(unsynced));
    if (ok)
        *lines = decision.lines;
    return ok;
}

// Which file of ours a notes record names, as the record gave it.
recovery::SIdentity RecordedIdentity(SRecordNotes const& notes)
{
    recovery::SIdentity identity;
    identity.device = notes.device;
    identity.inode = notes.inode;
    identity.fileSystem = notes.fileSystem;
    identity.birth = notes.birth;
    identity.given = notes.identityGiven;
    return identity;
}

recovery::SIdentity IdentityRead(int fd)
{
    recovery::SIdentity identity;
    identity.given = IdentityOf(fd, &identity.device, &identity.inode, &identity.fileSystem, &identity.birth);
    return identity;
}

// The notes file a spare's name is derived from, -1 none.
int SpareOf(SRecord const& record, std::string const& spareHfs)
{
    for (size_t i = 0; i < record.notes.size(); ++i) {
        SOurName parts;
        std::string stem = LastNameOf(CJobTransfer::TemporaryPath(record.notes[i].path, false));
        stem.resize(stem.size() > 4 ? stem.size() - 4 : 0);
        if (FolderOf(spareHfs) == FolderOf(record.notes[i].path) && OurNameParts(LastNameOf(spareHfs), &parts) &&
            parts.stem == stem)
            return static_cast<int>(i);
    }
    return -1;
}

recovery::SNotesRead ReadNotes(CFolderLayer const& at, SRecord const& record)
{
    recovery::SNotesRead read;
    for (std::string const& spare : record.spares)
        read.spares.push_back({ReadName(at, spare), SpareOf(record, spare)});
    for (SRecordNotes const& notes : record.notes) {
        recovery::SNotesFileRead file;
        file.at = ReadName(at, notes.path);
        file.recorded = RecordedIdentity(notes);
        SPlace place;
        if (file.at.stands == recovery::kPlainFile && at.Locate(notes.path, &place)) {
            file.posix = at.Posix(place);
            int const fd = at.OpenRegular(place, true);
            if (fd >= 0) {
                file.read = IdentityRead(fd);
                // Held by another (its lock taken and let go again here: the
                // act takes it anew).
                file.held = !LockRecord(fd);
                close(fd);
            } else {
                file.at.stands = recovery::kNotPlain;
            }
        }
        read.files.push_back(std::move(file));
    }
    return read;
}

// A notes file a dead process made only to lock its job, or a page-buffer
// name an output of its reserved, goes while it is still that file, empty,
// and nobody holds it: only a file the record said it made (which file it
// is, written before the file had its name). Anything else stays, and an
// empty plain file there (what a reservation looks like: a page another
// program just began, one an earlier version made but never named in its
// record, a later file given the same inode) is told. The file is first
// renamed to a name of ours and looked at there, so that a file put under
// its name meanwhile is never the one removed. The folders are synced
// before the record can go. False while another holds it (the record stays
// for a later try).
bool RecoverNotes(CFolderLayer const& at, SRecord const& record, int recordFd,
                  std::function<void(std::string const&)> const& say)
{
    recovery::SNotesRead const read = ReadNotes(at, record);
    recovery::SNotesDecision const decision = recovery::DecideNotes(read);
    for (std::string const& line : decision.told) {
        if (FirstReport("reserved:" + line)) {
            say(line);
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    bool ok = !decision.waits;
    CChanged changed;
    for (recovery::SNotesAct const& act : decision.acts) {
        if (act.act == recovery::kSpareRemoved || act.act == recovery::kSpareBack) {
            recovery::SSpareRead const& spare = read.spares[act.index];
            changed.Add(spare.spare.path);
            bool const done = act.act == recovery::kSpareRemoved
                                  ? RemoveRead(at, spare.spare)
                                  : at.Rename(spare.spare.path, record.notes[size_t(spare.belongsTo)].path, true) == 0;
            ok = ok && done;
            continue;
        }
        SRecordNotes const& notes = record.notes[act.index];
        SPlace place, spare;
        if (!at.Locate(notes.path, &place))
            continue;
        int const fd = at.OpenRegular(place, true);
        if (fd < 0)
            continue; // gone meanwhile
        struct stat st;
        // Still that file, empty, and now held by this process.
        if (fstat(fd, &st) != 0 || st.st_size != 0 ||
            !recovery::SameFileOfOurs(read.files[act.index].recorded, IdentityRead(fd))) {
            close(fd);
            continue;
        }
        if (!LockRecord(fd)) {
            ok = false;
            close(fd);
            continue;
        }
        std::string const spareHfs = NameOfOurs(notes.path, false, kSpareMark);
        std::string line = "S\n";
        Field(&line, spareHfs);
        if (!AppendToRecord(recordFd, line)) {
            ok = false;
        } else if (at.Locate(spareHfs, &spare) && at.Rename(place, spare, true) == 0) {
            struct stat moved;
            if (at.Stat(spare, &moved) && moved.st_dev == st.st_dev && moved.st_ino == st.st_ino &&
                fstat(fd, &st) == 0 && st.st_size == 0)
                at.Unlink(spare);
            else
                at.Rename(spare, place, true);
            changed.Add(notes.path);
        }
        close(fd);
    }
    if (!changed.Sync(at))
        ok = false;
    return ok;
}

// Whether every path the record names lies in the folders given: a record
// of another input (or one naming nothing here) is that input's to recover.
bool ForTheseFolders(CFolderLayer const& at, SRecord const& record)
{
    bool any = false, all = true;
    auto one = [&](std::string const& hfs) {
        if (hfs.empty())
            return;
        SPlace place;
        bool const here = at.Locate(hfs, &place);
        any = any || here;
        all = all && here;
    };
    for (SRecordFile const& file : record.files)
        for (std::string const* path : {&file.source, &file.temporary, &file.aside, &file.destination, &file.back})
            one(*path);
    for (SRecordStep const& step : record.steps)
        for (std::string const* path : {&step.temporary, &step.destination, &step.source})
            one(*path);
    for (SRecordJobNotes const& notes : record.jobNotes)
        for (std::string const* path : {&notes.source, &notes.temporary, &notes.aside, &notes.destination, &notes.back})
            one(*path);
    for (std::string const& folder : record.made)
        one(folder);
    for (SRecordNotes const& notes : record.notes)
        one(notes.path);
    for (std::string const& spare : record.spares)
        one(spare);
    for (SRecordDelete const& gone : record.deletes)
        one(gone.path);
    for (SRecordRecount const& stays : record.recounts)
        one(stays.path);
    for (std::string const& folder : record.emptyFolders)
        one(folder);
    return any && all;
}

// The records folder's entries that bear a record's name, and those that
// bear a birth name (a record being written), read once.
void RecordNames(int records, std::vector<std::string>* names, std::vector<std::string>* births)
{
    int const listed = dup(records);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            close(listed);
        return;
    }
    SOurName writer;
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kRecordPrefix, std::strlen(kRecordPrefix)) != 0)
            continue;
        if (BirthNameParts(entry->d_name, &writer))
            births->push_back(entry->d_name);
        else
            names->push_back(entry->d_name);
    }
    closedir(dir);
}

// Whether the name's writer, a process of this machine (the host tag carries
// the PID namespace, so the pid can be asked), is writing nothing any more:
// in this boot it has ended; a file last changed before this boot began was
// an earlier boot's (a power cut leaves a record under its birth name).
bool WriterEnded(SOurName const& name, struct stat const& st)
{
    return name.tagged && PlatformWriterGone(name.pid, name.host, name.boot, st.st_mtim);
}

// Whether the descriptor is still the file the name gives (a record another
// process finished and removed is nobody's to act on).
bool StillNamed(int folder, std::string const& name, int fd)
{
    struct stat byFd, byName;
    return fstat(fd, &byFd) == 0 && byFd.st_nlink > 0 && fstatat(folder, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
           byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino;
}

} // namespace

void CTransferRecovery::SetRecoveryLog(std::function<void(std::string const&, std::string const&)> log)
{
    std::lock_guard<std::mutex> hold(gLogLock);
    gRecoveryLog = std::move(log);
}

void CTransferRecovery::LogRecovery(std::string const& line)
{
    LogRecovery("", line);
}

void CTransferRecovery::LogRecovery(std::string const& decision, std::string const& line)
{
    std::function<void(std::string const&, std::string const&)> log;
    {
        std::lock_guard<std::mutex> hold(gLogLock);
        log = gRecoveryLog;
    }
    if (log)
        log(decision, line);
}

std::string CTransferRecovery::RecordsFolder()
{
    return transfer_records::RecordsFolder();
}

namespace {

// The refusal of the folder of records last told ("" while it is accepted):
// told once while it lasts, and again when it comes back after a mend.
std::mutex gRefusalLock;
std::string gRefusalTold;

void TellRefusal(std::string const& why, std::function<void(std::string const&)> const& say)
{
    {
        std::lock_guard<std::mutex> hold(gRefusalLock);
        if (why == gRefusalTold)
            return;
        gRefusalTold = why;
    }
    std::string oneLine = why;
    for (size_t pos = 0; (pos = oneLine.find("\r  ", pos)) != std::string::npos;)
        oneLine.replace(pos, 3, " ");
    std::string const line = "Jobs cut short cannot be recovered. " + oneLine;
    say(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void RefusalMended()
{
    std::lock_guard<std::mutex> hold(gRefusalLock);
    gRefusalTold.clear();
}

using recovery::JobCutShort;

// " (job '<name>')" when the record names its job.
std::string OfJob(SRecord const& record)
{
    return recovery::OfJob(record.job, record.files.empty() ? "" : record.files.front().source);
}

// The folders of every input of this data root, as the program gives them;
// without a source, those recovered in this process so far.
std::mutex gInputsLock;
std::function<std::vector<std::vector<std::string>>()> gInputs;
std::vector<std::vector<std::string>> gRecovered;

void RecoveredHere(std::vector<std::string> const& folders)
{
    std::lock_guard<std::mutex> hold(gInputsLock);
    if (std::find(gRecovered.begin(), gRecovered.end(), folders) == gRecovered.end())
        gRecovered.push_back(folders);
}

// Whether an input of this data root has every folder the record names.
bool AnInputHolds(SRecord const& record)
{
    std::function<std::vector<std::vector<std::string>>()> inputs;
    std::vector<std::vector<std::string>> known;
    {
        std::lock_guard<std::mutex> hold(gInputsLock);
        inputs = gInputs;
        known = gRecovered;
    }
    if (inputs)
        known = inputs();
    for (std::vector<std::string> const& folders : known) {
        CFolderLayer const there(folders);
        if (ForTheseFolders(there, record))
            return true;
    }
    return false;
}

// Where the files of a record no input's folders hold stand now: each file
// at its destination, under a name of ours or at its source, looked at
// (never changed) through a layer of the record's own folders.
std::string ElsewhereLine(SRecord const& record)
{
    std::vector<std::string> folders;
    auto add = [&](std::string const& path) {
        std::string const folder = path.empty() ? "" : FolderOf(path);
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    std::vector<SRecordFile> files = record.files;
    for (SRecordJobNotes const& notes : record.jobNotes) {
        SRecordFile file = AsFile(notes);
        file.aside = notes.aside;
        files.push_back(file);
    }
    for (SRecordDelete const& gone : record.deletes)
        add(gone.path);
    for (SRecordRecount const& stays : record.recounts)
        add(stays.path);
    for (SRecordFile const& file : files)
        for (std::string const* path : {&file.source, &file.temporary, &file.aside, &file.destination, &file.back})
            add(*path);
    for (SRecordStep const& step : record.steps)
        for (std::string const* path : {&step.temporary, &step.destination, &step.source})
            add(*path);
    for (SRecordNotes const& notes : record.notes)
        add(notes.path);
    CFolderLayer const there(folders);
    auto exists = [&](std::string const& hfs) { return !hfs.empty() && there.Exists(hfs); };
    std::string atDestination, ours, atSource, nowhere;
    auto list = [](std::string* to, std::string const& what) {
        *to += (to->empty() ? "'" : ", '") + PathShown(what) + "'";
    };
    for (SRecordFile const& file : files) {
        bool found = false;
        if (exists(file.destination)) {
            list(&atDestination, file.destination);
            found = true;
        }
        for (std::string const* name : {&file.temporary, &file.aside, &file.back})
            if (exists(*name)) {
                list(&ours, *name);
                found = true;
            }
        if (exists(file.source)) {
            list(&atSource, file.source);
            found = true;
        }
        if (!found)
            list(&nowhere, file.destination.empty() ? file.source : file.destination);
    }
    for (SRecordStep const& step : record.steps)
        if (exists(step.temporary))
            list(&ours, step.temporary);
    // A delete's files that have not gone yet.
    std::string toDelete;
    for (SRecordDelete const& gone : record.deletes)
        if (exists(gone.path))
            list(&toDelete, gone.path);
    std::string line = JobCutShort(record.decision) + OfJob(record) +
                       " names a folder no input has now, and waits until its folders are an input's again";
    if (!atDestination.empty())
        line += "; at its destination: " + atDestination;
    if (!ours.empty())
        line += "; under names of Quarryview's: " + ours;
    if (!atSource.empty())
        line += "; at its source: " + atSource;
    if (!nowhere.empty())
        line += "; not found: " + nowhere;
    if (!toDelete.empty())
        line += "; not deleted yet: " + toDelete;
    if (files.empty() && record.steps.empty() && !folders.empty())
        line += "; in '" + PathShown(folders.front()) + "'";
    return line;
}

// The records this process's recoveries left standing for a later try (a
// folder they name cannot be looked into, or a file of theirs stays), by
// record, with their words and the paths of their jobs' files (their
// sources and destinations, wherever a piece of the job is listed): every
// act on those jobs is refused with the words until the record is settled.
struct SHeld {
    std::string words;
    std::vector<std::string> paths;
};
std::mutex gHeldLock;
std::map<std::string, SHeld> gHeld;

void HoldFor(std::string const& posix, std::string const& words, SRecord const& record)
{
    SHeld held;
    held.words = words;
    auto add = [&](std::string const& path) {
        if (!path.empty())
            held.paths.push_back(path);
    };
    for (SRecordFile const& file : record.files) {
        add(file.source);
        add(file.destination);
    }
    for (SRecordJobNotes const& notes : record.jobNotes) {
        add(notes.source);
        add(notes.destination);
    }
    for (SRecordStep const& step : record.steps) {
        add(step.source);
        add(step.destination);
    }
    for (SRecordDelete const& gone : record.deletes)
        add(gone.path);
    for (SRecordRecount const& stays : record.recounts)
        add(stays.path);
    std::lock_guard<std::mutex> hold(gHeldLock);
    gHeld[posix] = std::move(held);
}

void Settled(std::string const& posix)
{
    std::lock_guard<std::mutex> hold(gHeldLock);
    gHeld.erase(posix);
}

// Records gone from the folder of records (settled by another process) hold nothing.
void KeepHeld(std::string const& recordsFolder, std::vector<std::string> const& names)
{
    std::set<std::string> standing;
    for (std::string const& name : names)
        standing.insert(recordsFolder + "/" + name);
    std::lock_guard<std::mutex> hold(gHeldLock);
    for (auto it = gHeld.begin(); it != gHeld.end();)
        it = standing.count(it->first) == 0 ? gHeld.erase(it) : std::next(it);
}

void RecoverAll(std::vector<std::string> const& folders, std::vector<std::string>* done,
                CTransferRecovery::SHeaderEdits const& edits)
{
    auto tell = [&](std::string const& decision, std::string const& line) {
        if (done != nullptr)
            done->push_back(line);
        CTransferRecovery::LogRecovery(decision, line);
    };
    auto say = [&](std::string const& line) { tell("", line); };
    auto leftAlone = [&](std::string const& posix, std::string const& why) { TellLeftAlone(posix, why, say); };
    CFolderLayer at(folders);
    RecoveredHere(folders);

    std::string why;
    int const records = OpenRecordsFolder(&why);
    std::string const recordsFolder = transfer_records::RecordsFolder();
    if (records < 0) {
        TellRefusal(why, say);
        return;
    }
    RefusalMended();
    std::vector<std::string> names, births;
    RecordNames(records, &names, &births);
    KeepHeld(recordsFolder, names);
    // A record under its birth name was never named: nothing moved under it.
    // One whose writer has ended goes; a live writer's stays.
    for (std::string const& name : births) {
        SOurName writer;
        int const fd = openat(records, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && TrustedAccount(st.st_uid) && BirthNameParts(name, &writer)
            && WriterEnded(writer, st) && LockRecord(fd) && StillNamed(records, name, fd))
            PlatformUnlinkAt(records, name.c_str(), 0);
        close(fd);
    }
    for (std::string const& name : names) {
        std::string const posix = recordsFolder + "/" + name;
        int const fd = openat(records, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kRecordLimit) {
            leftAlone(posix, "is not a plain file of a record's size");
            close(fd);
            continue;
        }
        // A record is believed only from an account that may write here now.
        if (!TrustedAccount(st.st_uid)) {
            leftAlone(posix, "belongs to another Account: it is not acted on");
            close(fd);
            continue;
        }
        bool const orphan = LockRecord(fd);
        std::string text;
        bool const read = ReadRecordText(fd, &text);
        if (!read && orphan) {
            leftAlone(posix, "is not a plain file of a record's size");
            close(fd);
            continue;
        }
        if (!read || !orphan || !StillNamed(records, name, fd)) {
            // Its owner lives (or another process just finished it).
            close(fd);
            continue;
        }
        SRecord record;
        bool const parsed = ParseRecord(text, &record);
        SOurName owner;
        bool const ourName = OurNameParts(name, &owner) && !owner.spare && owner.stem == kRecordPrefix;
        size_t const magic = std::strlen(kRecordMagic);
        bool const ourVersion = text.size() >= magic ? text.compare(0, magic, kRecordMagic) == 0
                                                     : std::string(kRecordMagic).compare(0, text.size(), text) == 0;
        bool const ended = (parsed && record.whole) || text.find("\nE\n") != std::string::npos;
        if (ourName && (text.empty() || (ourVersion && !ended))) {
            // Not whole under a record's name: only an earlier build named a
            // record before it was written. Cut short while being written
            // (nothing had moved yet) when its writer has ended; a writer
            // still at it locks it in a moment, and another machine's is
            // left to that machine.
            if (WriterEnded(owner, st))
                PlatformUnlinkAt(records, name.c_str(), 0);
            close(fd);
            continue;
        }
        if (!parsed || !record.whole)
            leftAlone(posix, "cannot be read by this version of Quarryview");
        else if (!ourName)
            leftAlone(posix, "does not bear a name Quarryview gives its records");
        if (!parsed || !record.whole || !ourName) {
            close(fd);
            continue;
        }
        if (!ForTheseFolders(at, record)) {
            // Another input's, or one whose folders no input has now: that
            // one is told (it would otherwise wait unseen for good), and its
            // job held.
            if (!AnInputHolds(record)) {
                std::string const line = ElsewhereLine(record);
                HoldFor(posix, line, record);
                if (FirstReport("elsewhere\n" + posix)) {
                    tell(record.decision, line);
                    std::fprintf(stderr, "%s\n", line.c_str());
                }
            }
            close(fd);
            continue;
        }
        // Recovery renames a recorded name of ours back to a page's name:
        // a record calling anything else a name of ours is not believed.
        std::string stray;
        if (!NamesOfOursDerived(record, &stray)) {
            leftAlone(posix, "gives '" + PathShown(stray) + "' as a name of Quarryview's that it is not: it is not acted on");
            close(fd);
            continue;
        }
        std::string line, problem;
        std::vector<std::string> lines;
        std::string decision;
        bool ok = true;
        // Nothing was decided: told once while it waits, and its job held.
        auto heldWaiting = [&] {
            HoldFor(posix, line, record);
            if (FirstReport("waits\n" + posix + "\n" + line))
                tell(decision, line);
            close(fd);
        };
        if (!record.notes.empty()) {
            if (!RecoverNotes(at, record, fd, say)) {
                close(fd);
                continue;
            }
        } else if (!record.deletes.empty() || !record.recounts.empty()) {
            bool waits = false;
            decision = "Deleted";
            ok = RecoverDelete(at, record, edits, &line, &waits);
            if (waits) {
                heldWaiting();
                continue;
            }
            if (ok)
                lines.push_back(line);
        } else if (!record.steps.empty()) {
            decision = "Page Operation";
            ok = RecoverOperation(at, record, fd, edits, &lines, &problem);
            if (!ok)
                line = JobCutShort(decision) + " could not be completed; a file stays at '" + problem + "'";
        } else {
            bool waits = false;
            decision = DecisionOf(at, record);
            ok = RecoverRecord(at, record, fd, &line, &waits);
            if (waits) {
                heldWaiting();
                continue;
            }
            if (ok)
                lines.push_back(line);
        }
        if (ok) {
            PlatformUnlinkAt(records, name.c_str(), 0);
            Settled(posix);
            for (std::string const& said : lines)
                tell(decision, said);
        } else {
            HoldFor(posix, line, record);
            if (FirstReport(posix))
                tell(decision, line);
        }
        close(fd);
    }
    close(records);
}

// Which listings are due, for each data root and set of folders: the
// recovery lists them the first time only; a scan lists them once after
// each recovery that did not.
enum SweepState_Type { kSweptByRecovery, kRecoveredSince, kSweptByScan };
std::mutex gSweepLock;
std::map<std::string, SweepState_Type> gSweeps;

std::string SweepKey(std::vector<std::string> const& folders)
{
    std::string key = PlatformDataRoot();
    for (std::string const& folder : folders)
        key += "\n" + folder;
    return key;
}

bool RecoverySweeps(std::vector<std::string> const& folders)
{
    std::lock_guard<std::mutex> hold(gSweepLock);
    auto const [it, first] = gSweeps.emplace(SweepKey(folders), kSweptByRecovery);
    if (!first)
        it->second = kRecoveredSince;
    return first;
}

bool ScanSweeps(std::vector<std::string> const& folders)
{
    std::lock_guard<std::mutex> hold(gSweepLock);
    auto const [it, first] = gSweeps.emplace(SweepKey(folders), kSweptByScan);
    bool const due = first || it->second == kRecoveredSince;
    it->second = kSweptByScan;
    return due;
}

void TellNoMemory(std::vector<std::string>* done)
{
    // Too little memory to finish: the records stay for the next scan.
    if (FirstReport("recovery:memory")) {
        std::string const line = "Jobs cut short could not all be recovered: there is not enough memory";
        if (done != nullptr)
            done->push_back(line);
        CTransferRecovery::LogRecovery(line);
    }
}

} // namespace

void CTransferRecovery::RecoverCutShort(std::vector<std::string> const& folders, std::vector<std::string>* done,
                                        SHeaderEdits const& edits)
{
    try {
        RecoverAll(folders, done, edits);
    } catch (std::bad_alloc const&) {
        TellNoMemory(done);
    }
    // The input's first recovery in this process lists its folders; later
    // ones (every decision's and page operation's) leave that to the scans.
    if (RecoverySweeps(folders))
        Sweep(folders, done);
}

void CTransferRecovery::Sweep(std::vector<std::string> const& folders, std::vector<std::string>* done)
{
    try {
        CFolderLayer at(folders);
        SweepNamesOfOurs(at, [&](std::string const& line) {
            if (done != nullptr)
                done->push_back(line);
            LogRecovery("", line);
        });
    } catch (std::bad_alloc const&) {
        TellNoMemory(done);
    }
}

void CTransferRecovery::SweepWithScan(std::vector<std::string> const& folders)
{
    if (ScanSweeps(folders))
        Sweep(folders, nullptr);
}

std::string CTransferRecovery::Waiting(std::vector<std::string> const& paths)
{
    std::lock_guard<std::mutex> hold(gHeldLock);
    for (auto const& [record, held] : gHeld)
        for (std::string const& path : paths)
            if (std::find(held.paths.begin(), held.paths.end(), path) != held.paths.end())
                return held.words;
    return "";
}

void CTransferRecovery::SetInputFolders(std::function<std::vector<std::vector<std::string>>()> inputs)
{
    std::lock_guard<std::mutex> hold(gInputsLock);
    gInputs = std::move(inputs);
}
