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

// Whose a name of ours is, as far as its tags tell (the words only: no
// name is acted on for what its tags say).
std::string WhoseName(SOurName const& parts, struct stat const* st)
{
    if (!parts.tagged)
        return "a name an earlier version of Quarryview left";
    std::string const pid = std::to_string(parts.pid);
    if (parts.host != PlatformHostTag())
        return "a name of another workstation's";
    if (parts.boot != PlatformBootTag()) {
        // Another boot bearing this machine's tag: this workstation before
        // its last start when the file last changed before this boot began;
        // else a machine cloned from this one, at work now.
        struct timespec const start = PlatformBootStart();
        bool const earlier = st != nullptr
            && (st->st_ctim.tv_sec < start.tv_sec
                || (st->st_ctim.tv_sec == start.tv_sec && st->st_ctim.tv_nsec < start.tv_nsec));
        return earlier ? "a name this workstation left before it last started" : "a name of another workstation's";
    }
    if (parts.pid == static_cast<long>(getpid()))
        return "a name this Quarryview (process " + pid + ") made that no record names";
    if (kill(static_cast<pid_t>(parts.pid), 0) != 0 && errno == ESRCH)
        return "a name left by process " + pid + " of this workstation, which has ended";
    return "a name of process " + pid + " of this workstation, which still runs";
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
                item.page = item.parts.stem;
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
        if (named.count(item.posix) != 0 || !FirstReport("unrecorded:" + item.posix))
            continue;
        // The hidden names beside a file are an earlier version's form.
        std::string whose = "a name an earlier version of Quarryview left";
        if (!item.hidden) {
            struct stat st;
            whose = WhoseName(item.parts, at.Stat(item.place, &st) ? &st : nullptr);
        }
        say("A page of '" + item.page + "' stands under " + whose + ": '" + item.posix + "'");
    }
}

} // namespace transfer_records
