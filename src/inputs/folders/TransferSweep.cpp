#include "inputs/folders/TransferSweep.h"

#include "inputs/folders/TransferRecords.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace transfer_records {

namespace {

using SPlace = CFolderLayer::SPlace;

bool ProcessGone(long pid)
{
    return pid > 0 && pid != static_cast<long>(getpid()) && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Whether the process that wrote a name of ours is gone. A name with its
// host and boot says so itself (with the time the item last changed); an
// older one carries only a pid, which is believed only on a file system no
// other machine writes.
bool WriterGone(long pid, std::string const& host, std::string const& boot, struct timespec const& changed,
                std::string const& posix)
{
    if (!host.empty())
        return PlatformWriterGone(pid, host, boot, changed);
    return PlatformLocalFileSystem(posix) && ProcessGone(pid);
}

struct SCandidate {
    SPlace place;
    std::string posix;
    bool hidden = false;
    SHiddenName hiddenName;
    SOurName ours;
};

void ProtectRecordsAgain(CFolderLayer const& at, int records, std::set<std::string>* named)
{
    if (records < 0)
        return;
    int const listed = dup(records);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            close(listed);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, kRecordPrefix, std::strlen(kRecordPrefix)) == 0)
            names.push_back(entry->d_name);
    closedir(dir);
    for (std::string const& name : names) {
        int const fd = openat(records, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        std::string text;
        ReadRecordText(fd, &text);
        close(fd);
        for (std::string const& value : FieldsOf(text)) {
            SPlace place;
            if (!value.empty() && at.Locate(value, &place))
                named->insert(at.Posix(place));
        }
    }
}

} // namespace

void SweepNamesOfOurs(CFolderLayer& at, int records, std::set<std::string>* named,
                      std::function<std::string(std::string const&)> const& standsFor,
                      std::function<void(std::string const&)> const& say)
{
    std::vector<SCandidate> candidates;
    for (CFolderLayer::SFolder const& folder : at.Listing()) {
        for (CFolderLayer::SEntry const& entry : folder.entries) {
            if (entry.name.compare(0, std::strlen(kRecordPrefix), kRecordPrefix) == 0)
                continue;
            SCandidate candidate;
            bool const hidden = entry.hidden;
            if (!hidden && !OurNameParts(entry.name, &candidate.ours))
                continue;
            candidate.place = CFolderLayer::Inside(folder.place, entry.name);
            candidate.posix = at.Posix(candidate.place);
            if (!entry.regular) {
                // A FIFO, device or link under a name of ours is nobody's
                // temporary: never opened, never moved.
                if (FirstReport(candidate.posix))
                    say("A file under a temporary name of ours that is not a plain file stays: '" + candidate.posix + "'");
                continue;
            }
            struct stat st;
            if (!at.Stat(candidate.place, &st) || !S_ISREG(st.st_mode))
                continue;
            candidate.hidden = hidden;
            candidate.hiddenName = entry.hiddenName;
            bool const gone = hidden ? WriterGone(entry.hiddenName.pid, entry.hiddenName.host, entry.hiddenName.boot,
                                                  st.st_ctim, candidate.posix)
                                     : WriterGone(candidate.ours.pid, candidate.ours.host, candidate.ours.boot,
                                                  st.st_ctim, candidate.posix);
            if (gone)
                candidates.push_back(std::move(candidate));
        }
    }
    // A record its writer made before it died names its own files: the
    // records are read again now that those deaths were seen, so that one
    // made between the two readings still protects what it names.
    if (!candidates.empty())
        ProtectRecordsAgain(at, records, named);
    for (SCandidate const& candidate : candidates) {
        std::string const& posix = candidate.posix;
        if (named->count(posix))
            continue;
        if (candidate.hidden && !candidate.hiddenName.aside) {
            // A copy's own temporary: whatever it holds still lies at the
            // copy's source.
            at.Unlink(candidate.place);
            continue;
        }
        if (candidate.hidden) {
            // A file set aside to be compared before its removal: back to
            // its name, or gone when that name holds the same bytes.
            // (A name kept only in part cannot be given back.)
            SPlace const original = CFolderLayer::Beside(candidate.place, candidate.hiddenName.name);
            bool putBack = false;
            if (candidate.hiddenName.name.size() < 180 && at.PutAsideBack(candidate.place, original, &putBack)) {
                std::string hfs;
                std::string const originalPosix = at.Posix(original);
                if (putBack)
                    say("A page left aside was put back: '" +
                        (PlatformPOSIXToHFS(originalPosix, false, &hfs) ? hfs : originalPosix) + "'");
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
            at.Unlink(candidate.place);
            continue;
        }
        struct stat st;
        if (!at.Stat(candidate.place, &st) || !S_ISREG(st.st_mode))
            continue;
        if (st.st_size == 0) {
            at.Unlink(candidate.place);
            continue;
        }
        std::string const folder = posix.substr(0, posix.rfind('/') + 1);
        std::string hfsFolder;
        std::string target;
        if (standsFor && PlatformPOSIXToHFS(folder, true, &hfsFolder)) {
            std::string const original = standsFor(hfsFolder + candidate.ours.stem);
            SPlace place;
            // Its own name only, in its own folder.
            if (!original.empty() && at.Locate(original, &place) &&
                CFolderLayer::Beside(candidate.place, place.relative.substr(place.relative.rfind('/') + 1)).relative ==
                    place.relative &&
                place.root == candidate.place.root && at.Rename(candidate.place, place, true) == 0) {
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

} // namespace transfer_records
