#include "inputs/folders/TransferSweep.h"

#include "inputs/folders/TransferRecords.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace transfer_records {

namespace {

using SPlace = CFolderLayer::SPlace;

// The records made since the first reading (a writer that began meanwhile)
// name their files too: read again before anything is told.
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
        ForEachField(text, [&](std::string_view value) {
            SPlace place;
            if (at.Locate(std::string(value), &place))
                named->insert(at.Posix(place));
        });
    }
}

} // namespace

void SweepNamesOfOurs(CFolderLayer& at, int records, std::set<std::string>* named,
                      std::function<void(std::string const&)> const& say)
{
    struct SFound {
        std::string posix, page;
    };
    std::vector<SFound> found;
    for (CFolderLayer::SFolder const& folder : at.Listing()) {
        for (CFolderLayer::SEntry const& entry : folder.entries) {
            if (entry.name.compare(0, std::strlen(kRecordPrefix), kRecordPrefix) == 0)
                continue;
            SOurName ours;
            std::string page;
            if (entry.hidden)
                page = entry.hiddenName.name;
            else if (OurNameParts(entry.name, &ours))
                page = ours.stem;
            else
                continue;
            std::string const posix = at.Posix(CFolderLayer::Inside(folder.place, entry.name));
            if (named->count(posix) == 0)
                found.push_back({posix, page});
        }
    }
    if (found.empty())
        return;
    ProtectRecordsAgain(at, records, named);
    for (SFound const& item : found)
        if (named->count(item.posix) == 0 && FirstReport("unrecorded:" + item.posix))
            say("A page of '" + item.page + "' stands under a name of another workstation's: '" + item.posix + "'");
}

} // namespace transfer_records
