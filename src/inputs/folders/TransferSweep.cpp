#include "inputs/folders/TransferSweep.h"

#include "inputs/folders/TransferRecords.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace transfer_records {

namespace {

using SPlace = CFolderLayer::SPlace;

bool RecordLike(std::string const& name)
{
    return name.compare(0, std::strlen(kRecordPrefix), kRecordPrefix) == 0;
}

// Every name the records in the folder of records give (a writer that began
// since the recovery's reading included), as POSIX paths. A record of an
// account the folder of records does not trust names nothing.
std::set<std::string> NamedByRecords(CFolderLayer const& at)
{
    std::set<std::string> named;
    std::string why;
    int const records = OpenRecordsFolder(&why);
    if (records < 0)
        return named;
    std::vector<std::string> names;
    int const listed = dup(records);
    if (DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr) {
        SOurName writer;
        while (dirent* entry = readdir(dir))
            if (RecordLike(entry->d_name) && !BirthNameParts(entry->d_name, &writer))
                names.push_back(entry->d_name);
        closedir(dir);
    } else if (listed >= 0) {
        close(listed);
    }
    for (std::string const& name : names) {
        int const fd = openat(records, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st;
        std::string text;
        if (fstat(fd, &st) == 0 && TrustedAccount(st.st_uid))
            ReadRecordText(fd, &text);
        close(fd);
        ForEachField(text, [&](std::string_view value) {
            SPlace place;
            if (at.Locate(std::string(value), &place))
                named.insert(at.Posix(place));
        });
    }
    close(records);
    return named;
}

// Whether that process is a Quarryview of this data root at work: a record
// bearing its tags (its birth name too) in this data root's folder of
// records, held under its writer's lock. A live process of that number
// holding none (another program, a Quarryview of another data root) is not.
bool AtWorkOnThisDataRoot(SOurName const& parts)
{
    std::string why;
    int const records = OpenRecordsFolder(&why);
    if (records < 0)
        return false;
    bool held = false;
    int const listed = dup(records);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr && listed >= 0)
        close(listed);
    while (dir != nullptr && !held) {
        dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        SOurName writer;
        if (!RecordLike(entry->d_name) ||
            !(BirthNameParts(entry->d_name, &writer) ||
              (OurNameParts(entry->d_name, &writer) && !writer.spare && writer.stem == kRecordPrefix)) ||
            !writer.tagged || writer.pid != parts.pid || writer.host != parts.host || writer.boot != parts.boot)
            continue;
        int const fd = openat(records, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st;
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && TrustedAccount(st.st_uid) &&
               fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        close(fd);
    }
    if (dir != nullptr)
        closedir(dir);
    close(records);
    return held;
}

// Whose a name of ours is, as far as its tags tell (the words only: no
// name is acted on for what its tags say). Only another machine tag is
// another workstation's; this one's tag from another boot is this
// workstation before it last started, whatever became of the file since.
std::string WhoseName(SOurName const& parts)
{
    if (!parts.tagged)
        return "a name an earlier version of Quarryview left";
    std::string const pid = std::to_string(parts.pid);
    if (parts.host != PlatformHostTag())
        return "a name of another workstation's";
    if (parts.boot != PlatformBootTag())
        return "a name this workstation left before it last started";
    if (parts.pid == static_cast<long>(getpid()))
        return "a name this Quarryview (process " + pid + ") made that no record names";
    if (kill(static_cast<pid_t>(parts.pid), 0) != 0 && errno == ESRCH)
        return "a name left by process " + pid + " of this workstation, which has ended";
    if (AtWorkOnThisDataRoot(parts))
        return "a name of process " + pid + " of this workstation, which still runs";
    return "a name of process " + pid + " of this workstation, which is no Quarryview at work on this data root";
}

// The page a name of ours stands beside, by its own name: the one file of
// the folder that name is derived from; "" when none (or more than one).
std::string PageBeside(CFolderLayer::SFolder const& folder, std::string const& ours)
{
    std::string page;
    int found = 0;
    for (CFolderLayer::SEntry const& entry : folder.entries) {
        SOurName parts;
        if (entry.regular && !entry.hidden && !OurNameParts(entry.name, &parts) && NameOfOursFor(ours, entry.name)) {
            page = entry.name;
            ++found;
        }
    }
    return found == 1 ? page : "";
}

} // namespace

void TellLeftAlone(std::string const& posix, std::string const& why, std::function<void(std::string const&)> const& say)
{
    if (!FirstReport("record:" + posix))
        return;
    std::string const line = "A record of a job cut short was left alone: '" + posix + "' " + why;
    say(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SweepNamesOfOurs(CFolderLayer& at, std::function<void(std::string const&)> const& say)
{
    // A record-like name in a job's folder was written where others may
    // write (an earlier version's, or a stranger's): never opened, told once.
    char const* const elsewhere
        = "lies in a folder others may write, where Quarryview keeps no records: it is not acted on";
    struct SFound {
        SPlace place;
        std::string posix, page;
        bool hidden = false;
        SOurName parts;
    };
    std::vector<SFound> found;
    for (CFolderLayer::SFolder const& folder : at.Listing()) {
        if (RecordLike(folder.place.relative.substr(folder.place.relative.rfind('/') + 1)))
            TellLeftAlone(at.Posix(folder.place), elsewhere, say); // a folder under a record's name
        for (CFolderLayer::SEntry const& entry : folder.entries) {
            SPlace const place = CFolderLayer::Inside(folder.place, entry.name);
            if (RecordLike(entry.name)) {
                TellLeftAlone(at.Posix(place), elsewhere, say);
                continue;
            }
            SFound item;
            if (entry.hidden)
                item.page = entry.hiddenName.name;
            else if (OurNameParts(entry.name, &item.parts))
                item.page = PageBeside(folder, entry.name);
            else
                continue;
            item.place = place;
            item.hidden = entry.hidden;
            item.posix = at.Posix(place);
            found.push_back(std::move(item));
        }
    }
    if (found.empty())
        return;
    std::set<std::string> const named = NamedByRecords(at);
    for (SFound const& item : found) {
        // (One a recovery left standing was told then, once.)
        if (named.count(item.posix) != 0 || at.Told(item.place) || !FirstReport("unrecorded:" + item.posix))
            continue;
        // The hidden names beside a file are an earlier version's form.
        std::string const whose = item.hidden ? "a name an earlier version of Quarryview left" : WhoseName(item.parts);
        std::string const page = item.page.empty() ? "A page" : "A page of '" + item.page + "'";
        say(page + " stands under " + whose + ": '" + item.posix + "'");
    }
}

} // namespace transfer_records
