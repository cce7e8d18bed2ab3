#include "inputs/folders/TransferRecords.h"

#include "foundation/Translate.h"
#include "inputs/folders/JobTransfer.h"
#include "platform/Accounts.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace transfer_records {

namespace {

std::atomic<unsigned> gCounter{0};

// "<pid>-<n>-<host>-<boot>.tmp": the host and the boot tell another
// workstation's (or an earlier boot's) names from this one's: a pid alone
// says nothing across them.
std::string Tail()
{
    return std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(gCounter.fetch_add(1)) + "-" +
           PlatformHostTag() + "-" + PlatformBootTag() + ".tmp";
}

bool IsHexTag(std::string const& text)
{
    return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A field at *at: its value's place in the text (nothing copied).
bool FieldAt(std::string const& text, size_t* at, std::string_view* value)
{
    size_t length = 0;
    size_t i = *at;
    // At most nine digits, then the colon: never a search through the rest.
    for (; i < text.size() && i - *at <= 9 && text[i] >= '0' && text[i] <= '9'; ++i)
        length = length * 10 + size_t(text[i] - '0');
    if (i == *at || i - *at > 9 || i >= text.size() || text[i] != ':')
        return false;
    size_t const colon = i;
    if (length >= text.size() || colon + 1 + length >= text.size() || text[colon + 1 + length] != '\n')
        return false;
    *value = std::string_view(text).substr(colon + 1, length);
    *at = colon + 2 + length;
    return true;
}

bool ReadField(std::string const& text, size_t* at, std::string* value)
{
    std::string_view view;
    if (!FieldAt(text, at, &view))
        return false;
    value->assign(view);
    return true;
}

// The six fields of an identity ("O", "K", "D", "Q").
bool ReadIdentity(std::string const& text, size_t* at, SRecordIdentity* identity)
{
    return ReadField(text, at, &identity->device) && ReadField(text, at, &identity->inode) &&
           ReadField(text, at, &identity->fileSystem) && ReadField(text, at, &identity->birth) &&
           ReadField(text, at, &identity->size) && ReadField(text, at, &identity->modified);
}

thread_local std::string tRefusal;

std::atomic<void (*)(void*)> gBirthHook{nullptr};
std::atomic<void*> gBirthContext{nullptr};

void RecordBorn()
{
    if (auto hook = gBirthHook.load())
        hook(gBirthContext.load());
}

} // namespace

namespace {

// What a name of ours beside path begins with: its ".tmp" name without ".tmp".
std::string StemOf(std::string const& path, bool keepExtension)
{
    std::string name = CJobTransfer::TemporaryPath(path, keepExtension);
    std::string const tail = ".tmp";
    if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        name.resize(name.size() - tail.size());
    return name;
}

} // namespace

std::string NameOfOurs(std::string const& path, bool keepExtension, char const* mark)
{
    return StemOf(path, keepExtension) + mark + Tail();
}

bool NameOfOursFor(std::string const& name, std::string const& page)
{
    SOurName parts;
    if (page.empty() || !OurNameParts(name, &parts))
        return false;
    return parts.stem == StemOf(page, false) || parts.stem == StemOf(page, true);
}

std::string BirthName(std::string const& recordName)
{
    std::string const tail = ".tmp";
    if (recordName.size() < tail.size() || recordName.compare(recordName.size() - tail.size(), tail.size(), tail) != 0)
        return recordName + kBirthTail;
    return recordName.substr(0, recordName.size() - tail.size()) + kBirthTail;
}

bool BirthNameParts(std::string const& name, SOurName* parts)
{
    size_t const tail = std::strlen(kBirthTail);
    if (name.size() <= tail || name.compare(name.size() - tail, tail, kBirthTail) != 0)
        return false;
    SOurName found;
    if (!OurNameParts(name.substr(0, name.size() - tail) + ".tmp", &found) || found.spare
        || found.stem != kRecordPrefix)
        return false;
    *parts = std::move(found);
    return true;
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
    if (at > name.size() - tail.size())
        return false;
    std::string const middle = name.substr(at, name.size() - tail.size() - at);
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
        size_t const dash = middle.find('-', from);
        fields.push_back(middle.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
        if (dash == std::string::npos || fields.size() > 4)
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

void Field(std::string* out, std::string const& value)
{
    *out += std::to_string(value.size()) + ":" + value + "\n";
}

bool ParseRecord(std::string const& text, SRecord* record)
{
    size_t const magic = std::strlen(kRecordMagic);
    if (text.compare(0, magic, kRecordMagic) != 0)
        return false;
    size_t at = magic;
    // A delete's "D" and "Q" lines in the order they stand (true: a "D"),
    // as its "U" and "X" lines count them.
    std::vector<std::pair<bool, size_t>> lined;
    if (text.compare(at, 2, "H\n") == 0) {
        record->held = true;
        at += 2;
    }
    while (at < text.size() && !record->whole) {
        if (text.compare(at, 2, "E\n") == 0) {
            record->whole = true;
            at += 2;
        } else if (text.compare(at, 2, "N\n") == 0) {
            at += 2;
            SRecordNotes notes;
            if (!ReadField(text, &at, &notes.path) || !ReadField(text, &at, &notes.device) ||
                !ReadField(text, &at, &notes.inode))
                return false;
            record->notes.push_back(std::move(notes));
        } else if (text.compare(at, 2, "J\n") == 0) {
            at += 2;
            if (!ReadField(text, &at, &record->job) || !ReadField(text, &at, &record->decision))
                return false;
        } else if (text.compare(at, 2, "T ") == 0 && at + 4 <= text.size() && text[at + 3] == '\n' &&
                   (text[at + 2] == 'M' || text[at + 2] == 'A' || text[at + 2] == 'R')) {
            SRecordJobNotes notes;
            notes.how = text[at + 2];
            at += 4;
            if (!ReadField(text, &at, &notes.source) || !ReadField(text, &at, &notes.temporary) ||
                !ReadField(text, &at, &notes.aside) || !ReadField(text, &at, &notes.destination) ||
                !ReadField(text, &at, &notes.back) || !ReadField(text, &at, &notes.length))
                return false;
            record->jobNotes.push_back(std::move(notes));
        } else if (text.compare(at, 2, "D ") == 0 && at + 4 <= text.size() && text[at + 3] == '\n' &&
                   (text[at + 2] == '0' || text[at + 2] == '1')) {
            SRecordDelete gone;
            gone.notes = text[at + 2] == '1';
            at += 4;
            if (!ReadField(text, &at, &gone.path) || !ReadIdentity(text, &at, &gone.identity))
                return false;
            lined.emplace_back(true, record->deletes.size());
            record->deletes.push_back(std::move(gone));
        } else if (text.compare(at, 2, "Q\n") == 0) {
            at += 2;
            SRecordRecount stays;
            if (!ReadField(text, &at, &stays.path) || !ReadField(text, &at, &stays.count) ||
                !ReadIdentity(text, &at, &stays.identity))
                return false;
            lined.emplace_back(false, record->recounts.size());
            record->recounts.push_back(std::move(stays));
        } else if (text.compare(at, 2, "Z\n") == 0) {
            at += 2;
            std::string folder;
            if (!ReadField(text, &at, &folder))
                return false;
            record->emptyFolders.push_back(std::move(folder));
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
    // After the list, each on whole lines of its own: the first "C" or "R"
    // says which way the job went, "G <index>" a step given up, "I" the
    // notes file made, "K" and "O" which files a transfer's names held.
    // Anything else is passed over; a line whose fields are cut short ends
    // the reading.
    for (size_t line = at; record->whole && line < text.size();) {
        size_t const end = text.find('\n', line);
        if (end == std::string::npos)
            break;
        if (end == line + 1 && (text[line] == 'C' || text[line] == 'R')) {
            if (record->marker == 0)
                record->marker = text[line];
        } else if (end == line + 1 && text[line] == 'I') {
            size_t next = end + 1;
            std::string device, inode, fileSystem, birth;
            if (!ReadField(text, &next, &device) || !ReadField(text, &next, &inode))
                break;
            // This version's line goes on with the file system's id and the
            // birth (an earlier one's ends here: no line after the list
            // begins with a field's digits).
            size_t more = next;
            bool const given = ReadField(text, &more, &fileSystem) && ReadField(text, &more, &birth);
            if (given)
                next = more;
            for (SRecordNotes& notes : record->notes)
                if (notes.device.empty() && notes.inode.empty()) {
                    notes.device = device;
                    notes.inode = inode;
                    notes.fileSystem = given ? fileSystem : "";
                    notes.birth = given ? birth : "";
                    notes.identityGiven = given;
                    break;
                }
            line = next;
            continue;
        } else if (end == line + 1 && text[line] == 'S') {
            size_t next = end + 1;
            std::string spare;
            if (!ReadField(text, &next, &spare))
                break;
            record->spares.push_back(std::move(spare));
            line = next;
            continue;
        } else if ((text.compare(line, 2, "U ") == 0 || text.compare(line, 2, "X ") == 0) && end > line + 2 &&
                   end - line <= 12) {
            // A delete's: a file's status change when the record was
            // written ("U", one field; cut short, it ends the reading), or
            // the file being removed ("X").
            std::string const digits = text.substr(line + 2, end - line - 2);
            bool const number = digits.find_first_not_of("0123456789") == std::string::npos;
            size_t const index = number ? static_cast<size_t>(std::strtoul(digits.c_str(), nullptr, 10)) : lined.size();
            if (text[line] == 'U') {
                size_t next = end + 1;
                std::string changed;
                if (!ReadField(text, &next, &changed))
                    break;
                if (index < lined.size())
                    (lined[index].first ? record->deletes[lined[index].second].identity
                                        : record->recounts[lined[index].second].identity)
                        .changed = std::move(changed);
                line = next;
                continue;
            }
            if (index < lined.size() && lined[index].first)
                record->deletes[lined[index].second].removed = true;
        } else if (end == line + 1 && text[line] == 'K') {
            record->tracksTemporaries = true;
        } else if (end == line + 1 && text[line] == 'W') {
            record->copiesWholeFirst = true;
        } else if (text.compare(line, 2, "V ") == 0 && end > line + 2 && end - line <= 12) {
            std::string const digits = text.substr(line + 2, end - line - 2);
            if (digits.find_first_not_of("0123456789") == std::string::npos)
                record->vacated.insert(static_cast<size_t>(std::strtoul(digits.c_str(), nullptr, 10)));
        } else if ((text.compare(line, 2, "K ") == 0 || text.compare(line, 2, "O ") == 0) && end > line + 2 &&
                   end - line <= 12) {
            // Which file a source was, or a temporary was made as: cut
            // short, the line ends the reading as a cut "I" does.
            std::string const digits = text.substr(line + 2, end - line - 2);
            size_t next = end + 1;
            SRecordIdentity identity;
            if (!ReadIdentity(text, &next, &identity))
                break;
            size_t const files = record->files.size() + record->jobNotes.size();
            if (digits.find_first_not_of("0123456789") == std::string::npos) {
                size_t const index = static_cast<size_t>(std::strtoul(digits.c_str(), nullptr, 10));
                if (index < files)
                    (text[line] == 'K' ? record->madeAs : record->originals)[index] = std::move(identity);
            }
            line = next;
            continue;
        } else if (text.compare(line, 2, "G ") == 0 && end > line + 2 && end - line <= 12) {
            std::string const digits = text.substr(line + 2, end - line - 2);
            if (digits.find_first_not_of("0123456789") == std::string::npos)
                record->givenUp.insert(static_cast<size_t>(std::strtoul(digits.c_str(), nullptr, 10)));
        }
        line = end + 1;
    }
    return true;
}

bool NamesOfOursDerived(SRecord const& record, std::string* stray)
{
    // An empty field names nothing: the step or file makes no such name.
    auto derived = [&](std::string const& name, std::initializer_list<std::string const*> pages) {
        if (name.empty())
            return true;
        for (std::string const* page : pages)
            if (NameOfOursFor(name, *page))
                return true;
        *stray = name;
        return false;
    };
    for (SRecordFile const& file : record.files)
        if (!derived(file.temporary, {&file.destination}) || !derived(file.aside, {&file.destination})
            || !derived(file.back, {&file.source}))
            return false;
    for (SRecordStep const& step : record.steps)
        if (!derived(step.temporary, {&step.source, &step.destination}))
            return false;
    for (std::string const& spare : record.spares) {
        bool beside = false;
        for (SRecordNotes const& notes : record.notes)
            beside = beside || NameOfOursFor(spare, notes.path);
        if (!beside) {
            *stray = spare;
            return false;
        }
    }
    return true;
}

void ForEachField(std::string const& text, std::function<void(std::string_view)> const& visit)
{
    for (size_t at = 0; at < text.size();) {
        size_t probe = at;
        std::string_view value;
        if (FieldAt(text, &probe, &value)) {
            if (!value.empty())
                visit(value);
            at = probe;
            continue;
        }
        // Not a field here: on to the next line (each byte is passed once).
        size_t const line = text.find('\n', at);
        if (line == std::string::npos)
            break;
        at = line + 1;
    }
}

namespace {

// The shared group's id when one is configured (the records are then its
// workstations' too): 0 with *gid; -1 when none is; else why the system
// could not hand its entry out (an errno, ENOENT for no such group), with
// the group's name in *name.
int SharedGroupId(gid_t* gid, std::string* name = nullptr)
{
    SPlatformGroup group;
    int const err = PlatformSharedGroupEntry(&group);
    if (err == 0)
        *gid = group.gid;
    if (name != nullptr)
        *name = group.name;
    return err;
}

// Whether the system counts the account among the group's members: its
// primary group, or the group's member list (getgrouplist reads both).
bool MemberOf(uid_t uid, gid_t group)
{
    SPlatformAccount account;
    if (PlatformAccountById(uid, &account) != 0)
        return false; // an account the system does not know belongs to no group
    if (account.gid == group)
        return true;
    std::vector<gid_t> groups(64);
    for (int tries = 0; tries < 8; ++tries) {
        int count = static_cast<int>(groups.size());
        if (getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<size_t>(count));
            return std::find(groups.begin(), groups.end(), group) != groups.end();
        }
        if (count <= static_cast<int>(groups.size()) || count > 65536)
            return false;
        groups.resize(static_cast<size_t>(count));
    }
    return false;
}

// "<words>\r  '<folder>'": the form of the program's other messages naming a folder.
std::string Sentence(char const* words, std::string const& folder)
{
    return std::string(TranslateMessage(words)) + "\r  '" + folder + "'";
}

// Why a file call in the folder of records failed, in the operator's words.
std::string WriteRefusal(int err, std::string const& folder)
{
    if (err == ENOSPC || err == EDQUOT)
        return Sentence("The Disk is full:", PlatformDataRoot());
    if (err == EACCES || err == EPERM || err == EROFS)
        return Sentence("No permission to write in the Folder:", folder);
    return Sentence("Could not write in the Folder of Records:", folder) + "\r  '" +
           std::strerror(err) + "'";
}

} // namespace

bool TrustedAccount(uid_t uid)
{
    if (uid == geteuid())
        return true;
    gid_t shared = 0;
    return SharedGroupId(&shared) == 0 && MemberOf(uid, shared);
}

std::string RecordsFolder()
{
    std::string const root = PlatformDataRoot();
    std::string const folder = root + "transfers";
    // Made for this account alone, or for the shared group's workstations;
    // never for this account alone when the group configured cannot be read.
    gid_t shared = 0;
    if (SharedGroupId(&shared) > 0)
        return folder;
    if (mkdir(root.c_str(), 0700) == 0)
        PlatformShareWithGroup(root, true);
    if (mkdir(folder.c_str(), 0700) == 0)
        PlatformShareWithGroup(folder, true);
    return folder;
}

int OpenRecordsFolder(std::string* why)
{
    std::string const folder = RecordsFolder();
    // A shared group configured but unknown to the system (or its database
    // unreadable) is said as such: read as no group, a member's records
    // would count as a stranger's and the folder its group writes as open to
    // anybody of it.
    gid_t shared = 0;
    std::string groupName;
    if (int const err = SharedGroupId(&shared, &groupName); err > 0) {
        *why = Sentence("The Shared Group cannot be read: the Folder of Records is not used:", folder) +
               "\r  '" + groupName + "'\r  '" +
               (err == ENOENT ? TranslateMessage("The System knows no Group of this Name") : std::strerror(err)) + "'";
        return -1;
    }
    struct stat named;
    if (lstat(folder.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
        *why = Sentence("The Folder of Records is a Link and is not used:", folder);
        return -1;
    }
    int const fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int const err = errno;
        *why = err == EACCES ? Sentence("No permission to write in the Folder:", folder)
                             : Sentence("The Folder of Records cannot be opened:", folder) + "\r  '" +
                                   std::strerror(err) + "'";
        return -1;
    }
    // Only this account, or the shared group's accounts when one is
    // configured, may write here: anybody else could forge a record.
    bool const group = SharedGroupId(&shared) == 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = Sentence("The Folder of Records cannot be opened:", folder);
    } else if (!TrustedAccount(st.st_uid)) {
        *why = Sentence("The Folder of Records belongs to another Account:", folder);
    } else if ((st.st_mode & S_IWOTH) != 0) {
        *why = Sentence("Other Users may write in the Folder of Records:", folder);
    } else if ((st.st_mode & S_IWGRP) != 0 && !(group && st.st_gid == shared)) {
        // Group write is only the shared group's (its workstations' accounts).
        *why = Sentence("Other Users of its Group may write in the Folder of Records:", folder);
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

bool LockRecord(int fd)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool IdentityOf(int fd, std::string* device, std::string* inode, std::string* fileSystem, std::string* birth)
{
    struct statx sx = {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &sx) != 0)
        return false;
    // The device as stat gives it, the form an earlier version's records hold.
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    *device = std::to_string(static_cast<unsigned long long>(st.st_dev));
    *inode = std::to_string(static_cast<unsigned long long>(sx.stx_ino));
    birth->clear();
    if ((sx.stx_mask & STATX_BTIME) != 0)
        *birth = std::to_string(static_cast<long long>(sx.stx_btime.tv_sec)) + "." +
                 std::to_string(static_cast<unsigned long>(sx.stx_btime.tv_nsec));
    fileSystem->clear();
    struct statfs fs;
    if (fstatfs(fd, &fs) == 0) {
        unsigned const high = static_cast<unsigned>(fs.f_fsid.__val[0]), low = static_cast<unsigned>(fs.f_fsid.__val[1]);
        if (high != 0 || low != 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%08x%08x", high, low);
            *fileSystem = text;
        }
    }
    return true;
}

bool IdentityRead(int fd, SRecordIdentity* identity)
{
    struct stat st;
    if (!IdentityOf(fd, &identity->device, &identity->inode, &identity->fileSystem, &identity->birth) ||
        fstat(fd, &st) != 0)
        return false;
    identity->size = std::to_string(static_cast<long long>(st.st_size));
    identity->modified = std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
                         std::to_string(static_cast<long>(st.st_mtim.tv_nsec));
    identity->changed = std::to_string(static_cast<long long>(st.st_ctim.tv_sec)) + "." +
                        std::to_string(static_cast<long>(st.st_ctim.tv_nsec));
    return true;
}

std::string IdentityFields(int fd)
{
    SRecordIdentity identity;
    if (!IdentityRead(fd, &identity))
        return "";
    std::string fields;
    for (std::string const* value : {&identity.device, &identity.inode, &identity.fileSystem, &identity.birth,
                                      &identity.size, &identity.modified})
        Field(&fields, *value);
    return fields;
}

std::string IdentityLine(int fd)
{
    std::string device, inode, fileSystem, birth;
    if (!IdentityOf(fd, &device, &inode, &fileSystem, &birth))
        return "";
    std::string line = "I\n";
    Field(&line, device);
    Field(&line, inode);
    Field(&line, fileSystem);
    Field(&line, birth);
    return line;
}

bool ReadRecordText(int fd, std::string* text)
{
    // A record is a few hundred bytes a file, written whole: a larger file,
    // or one whose bytes its blocks do not hold (sparse), is not read.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kRecordLimit ||
        static_cast<long long>(st.st_blocks) * 512 + 65536 < static_cast<long long>(st.st_size))
        return false;
    text->reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t const n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (static_cast<long long>(text->size()) + n > kRecordLimit)
            return false;
        text->append(buffer, size_t(n));
        at += n;
    }
}

bool WriteRecord(std::string const& text, std::string* record, int* fd)
{
    tRefusal.clear();
    std::string why;
    int const folder = OpenRecordsFolder(&why);
    if (folder < 0) {
        tRefusal = why;
        return false;
    }
    std::string const folderPath = RecordsFolder();
    // Made under its birth name, which no scan reads: nobody opens it before
    // it is whole, synced and locked, and it takes its name only then.
    int out = -1;
    std::string name, born;
    for (int tries = 0; tries < 100 && out < 0; ++tries) {
        name = std::string(kRecordPrefix) + kOwnMark + Tail();
        born = BirthName(name);
        out = PlatformOpenCreateAt(folder, born.c_str(), O_RDWR | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        tRefusal = WriteRefusal(errno, folderPath);
        close(folder);
        return false;
    }
    RecordBorn();
    auto fail = [&](int err) {
        tRefusal = WriteRefusal(err, folderPath);
        PlatformUnlinkAt(folder, born.c_str(), 0);
        PlatformClose(out);
        close(folder);
        return false;
    };
    if (!LockRecord(out))
        return fail(errno);
    // The shared group's workstations read and recover it too.
    PlatformShareWithGroupFd(out);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = PlatformWrite(out, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (PlatformSync(out) != 0)
        return fail(errno);
    // Whole, synced and locked: now it may have its name (a link, never over
    // another's: a record a process of the same pid left keeps its own), and
    // the birth name goes.
    int linked = PlatformLinkAt(folder, born.c_str(), folder, name.c_str(), 0);
    for (int tries = 0; linked != 0 && errno == EEXIST && tries < 100; ++tries) {
        name = std::string(kRecordPrefix) + kOwnMark + Tail();
        linked = PlatformLinkAt(folder, born.c_str(), folder, name.c_str(), 0);
    }
    if (linked != 0)
        return fail(errno);
    PlatformUnlinkAt(folder, born.c_str(), 0);
    PlatformSync(folder);
    close(folder);
    *record = folderPath + "/" + name;
    *fd = out;
    return true;
}

void SetRecordBirthHook(void (*hook)(void*), void* context)
{
    gBirthContext.store(context);
    gBirthHook.store(hook);
}

std::string RecordRefusal()
{
    return tRefusal;
}

bool AppendToRecord(int fd, std::string const& line)
{
    return fd >= 0 && lseek(fd, 0, SEEK_END) >= 0 &&
           PlatformWrite(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && PlatformSync(fd) == 0;
}

void EndRecord(std::string* record, int* fd)
{
    if (*fd < 0)
        return;
    // Removed while still locked: nobody takes it over half-way.
    if (PlatformUnlink(record->c_str()) == 0)
        record->clear();
    PlatformClose(*fd);
    *fd = -1;
}

} // namespace transfer_records
