// A power cut in a test: what a disk keeps is only what a sync made durable.
// A hook on the file calls follows every change of a folder's names (a file
// made, renamed, linked, removed; a folder made or removed), every sync and
// every truncation of a run; CutAt(k) gives what a power cut just before the
// run's k-th sync would have left, and PutOnDisk puts that picture in place
// of the roots' contents for the next start to recover.
//
// Which names survive, and what a file then holds, are the disk's choice; a
// cut is taken three ways, each a bad end of that choice:
//
//   kOnlySynced      on each file system, the names as they stood after the
//                    last change whose folders had all been synced since,
//                    every earlier change on that file system kept (as a
//                    journal keeps order); every file holds what its last
//                    data sync wrote: a file made and never synced is empty,
//                    one grown since its last sync has its old bytes only.
//   kNamesWithoutData on each file system, every name and size as they
//                    stood at its last sync (any sync commits the journal,
//                    whatever it was asked for; after the run, the journal
//                    committed everything), the data only as far as syncs
//                    wrote it: a file never synced is empty, one grown since
//                    its last sync (or since the run began) holds its old
//                    bytes and zeros to the size committed, a truncation
//                    committed since its last sync taken.
//   kZeroFilled      the same, but a file never synced has the size
//                    committed too, all of it zeros.
//
// A file is told apart by its device, inode and generation (an inode freed
// and given to a new file is another file), so that a file's bytes are only
// ever what a sync of that very file wrote, or what it held when the run
// began (everything before the run counts as durable).
//
// The syncs the model sees are not made on the real disk (the model says
// what they make durable). A test may also leave syncs out (the second
// constructor's drop): the model does not count them either, as if the code
// had never asked. A test that proves a sync needed
// drops it and expects some cut to go wrong.
#pragma once

#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileCalls.h"
#include "platform/Volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qvtest::powercuts {

namespace fs = std::filesystem;

inline std::string ReadAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string ParentOf(std::string const& path)
{
    size_t const slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The two ends of the disk's choice (see above).
enum Disk_Type { kOnlySynced, kNamesWithoutData, kZeroFilled };
constexpr Disk_Type kEveryDisk[] = {kOnlySynced, kNamesWithoutData, kZeroFilled};

inline char const* DiskDescribed(Disk_Type how)
{
    return how == kOnlySynced         ? "only what was synced"
           : how == kNamesWithoutData ? "every name, no data unsynced"
                                      : "every name and size, unsynced data zeros";
}

// The disk as the calls of a run change it, and what a power cut at each of
// the run's syncs would have left of it.
class CPowerCuts {
public:
    struct SItem {
        bool folder = false;
        dev_t dev = 0;
        ino_t ino = 0;
        unsigned generation = 0; // the inode's, within the run
        mode_t mode = 0;
        struct timespec modified = {};
        struct timespec changed = {}; // its status change, as the disk had it
        std::string bytes;
    };
    using Tree = std::map<std::string, SItem>; // absolute path -> item

    // A sync the run asked for (or that a test left out).
    struct SSyncSeen {
        size_t index = 0; // among the run's syncs under the roots, those left out counted too
        std::string path;
        bool folder = false;
        std::string bytes; // a file's, as the sync would write them
    };

    explicit CPowerCuts(std::vector<std::string> roots) : m_Roots(std::move(roots))
    {
        m_States.push_back(Picture());
        PlatformSetFileFaultHook(&CPowerCuts::Hook, this);
    }
    // drop: the syncs to leave out (null: none).
    CPowerCuts(std::vector<std::string> roots, std::function<bool(SSyncSeen const&)> drop)
        : CPowerCuts(std::move(roots))
    {
        m_Drop = std::move(drop);
    }
    ~CPowerCuts()
    {
        Stop();
        std::error_code ec;
        for (auto const& [dev, keep] : m_Keep)
            fs::remove_all(keep, ec);
    }
    CPowerCuts(CPowerCuts const&) = delete;
    CPowerCuts& operator=(CPowerCuts const&) = delete;

    // The run is over: its last state is taken.
    void Stop()
    {
        if (m_Stopped)
            return;
        PlatformSetFileFaultHook(nullptr, nullptr);
        m_States.push_back(Picture());
        m_Stopped = true;
    }

    size_t Syncs() const { return m_Syncs.size(); }
    std::string SyncDescribed(size_t k) const { return m_Syncs[k].path; }
    // The places a cut may fall: before each sync, and after the run's last
    // call (what nothing synced since left to chance).
    size_t Cuts() const { return m_Syncs.size() + 1; }
    std::string CutDescribed(size_t k) const
    {
        return k < m_Syncs.size() ? "at sync " + std::to_string(k + 1) + " of " + std::to_string(m_Syncs.size()) +
                                        ": " + m_Syncs[k].path
                                  : std::string("after the run");
    }
    // Every sync the run asked for under the roots, in order, those left out included.
    std::vector<SSyncSeen> const& SyncsSeen() const { return m_Seen; }
    size_t Dropped() const { return m_Seen.size() - m_Syncs.size(); }

    // What the disk holds after a power cut at sync k (before it is made;
    // k == Syncs(): after the run).
    Tree CutAt(size_t k, Disk_Type how = kOnlySynced) const
    {
        bool const afterRun = k >= m_Syncs.size();
        size_t const cut = afterRun ? m_States.size() - 1 : m_Syncs[k].state;
        Tree kept = how == kOnlySynced ? NamesSynced(cut) : NamesCommitted(cut, afterRun);
        for (auto& [path, item] : kept)
            if (!item.folder)
                item.bytes = DataAt(item, cut, how, afterRun ? cut : CommittedAt(item.dev, cut));
        return kept;
    }

    // Puts the picture on the disk below the roots (the roots themselves
    // stay). Each file is the very inode the run made or found, given the
    // picture's bytes: what a recovery knows a file of ours by (its device
    // and inode, in a record) still holds.
    void PutOnDisk(Tree const& tree) const
    {
        for (std::string const& root : m_Roots) {
            std::error_code ec;
            for (auto const& entry : fs::directory_iterator(root, ec))
                fs::remove_all(entry.path(), ec);
        }
        for (auto const& [path, item] : tree) // a folder comes before what it holds
            if (item.folder)
                fs::create_directories(path);
        // The files are made again in the order their status changed, which
        // the clock stamps on them anew: the program tells a source changed
        // after its result by that order.
        for (auto const& [path, item] : InChangeOrder(tree)) {
            std::string const kept = KeptAs(item);
            if (!kept.empty())
                link(kept.c_str(), path.c_str());
            std::ofstream(path, std::ios::binary | std::ios::trunc) << item.bytes;
            chmod(path.c_str(), item.mode & 07777);
            struct timespec const times[2] = {item.modified, item.modified};
            utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        KeepRecordedStatusChanges(tree);
        for (auto it = tree.rbegin(); it != tree.rend(); ++it)
            if (it->second.folder) {
                chmod(it->first.c_str(), it->second.mode & 07777);
                struct timespec const times[2] = {it->second.modified, it->second.modified};
                utimensat(AT_FDCWD, it->first.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
    }

private:
    static std::string StatusChangeText(struct timespec const& at)
    {
        return std::to_string(static_cast<long long>(at.tv_sec)) + "." + std::to_string(static_cast<long>(at.tv_nsec));
    }

    // Writing a file back stamps a new status change on it, which no call
    // can set: a power cut never does so. A delete's record keeps each file's
    // status change ("U <index>" after its list): where the picture's file
    // still had the recorded one, the record is given the file's new one, so
    // that the file reads as unchanged as the disk left it.
    static void KeepRecordedStatusChanges(Tree const& tree)
    {
        for (auto const& [path, item] : tree) {
            std::string const& text = item.bytes;
            if (item.folder || text.rfind(transfer_records::kRecordMagic, 0) != 0 || text.find("\nU ") == std::string::npos)
                continue;
            auto field = [&](size_t* at, std::string* value) {
                size_t const colon = text.find(':', *at);
                if (colon == std::string::npos)
                    return false;
                size_t const length = std::strtoull(text.c_str() + *at, nullptr, 10);
                if (colon + 1 + length >= text.size())
                    return false;
                if (value != nullptr)
                    *value = text.substr(colon + 1, length);
                *at = colon + 2 + length;
                return true;
            };
            // The list's "D"/"Q" lines in order: their path and inode.
            std::vector<std::pair<std::string, std::string>> lined;
            size_t at = std::strlen(transfer_records::kRecordMagic);
            bool listed = false;
            while (at < text.size()) {
                size_t const end = text.find('\n', at);
                if (end == std::string::npos)
                    break;
                std::string const tag = text.substr(at, end - at);
                at = end + 1;
                if (tag == "E") {
                    listed = true;
                    break;
                }
                int const fields = tag == "J" ? 2 : tag == "Z" ? 1 : tag == "Q" ? 8 : tag.rfind("D ", 0) == 0 ? 7 : -1;
                if (fields < 0)
                    break;
                std::vector<std::string> values(static_cast<size_t>(fields));
                bool whole = true;
                for (std::string& value : values)
                    whole = whole && field(&at, &value);
                if (!whole)
                    break;
                if (tag == "Q")
                    lined.emplace_back(values[0], values[3]);
                else if (tag != "J" && tag != "Z")
                    lined.emplace_back(values[0], values[2]);
            }
            if (!listed)
                continue;
            std::string fixed = text.substr(0, at);
            while (at < text.size()) {
                size_t const end = text.find('\n', at);
                if (end == std::string::npos)
                    break;
                std::string const line = text.substr(at, end + 1 - at);
                at = end + 1;
                fixed += line;
                if (line.rfind("U ", 0) != 0)
                    continue;
                size_t const index = std::strtoull(line.c_str() + 2, nullptr, 10);
                size_t next = at;
                std::string recorded;
                if (!field(&next, &recorded))
                    break;
                std::string value = recorded;
                std::string posix;
                struct stat now;
                if (index < lined.size() && PlatformHFSToPOSIX(lined[index].first.c_str(), &posix) &&
                    tree.count(posix) && StatusChangeText(tree.at(posix).changed) == recorded &&
                    lstat(posix.c_str(), &now) == 0 && std::to_string(now.st_ino) == lined[index].second)
                    value = StatusChangeText(now.st_ctim);
                transfer_records::Field(&fixed, value);
                at = next;
            }
            fixed += text.substr(std::min(at, text.size()));
            std::ofstream(path, std::ios::binary | std::ios::trunc) << fixed;
        }
    }

    using Identity = std::tuple<dev_t, ino_t, unsigned>;
    static Identity IdentityOf(SItem const& item) { return {item.dev, item.ino, item.generation}; }

    struct SChange {
        size_t state; // the state before it; the one after it is state + 1
        dev_t dev;
        std::vector<std::string> folders;
    };
    struct SSync {
        size_t state;
        bool folder;
        std::string path;
        dev_t dev;
        Identity file;
        std::string bytes;
    };
    struct STruncation {
        size_t state;
        Identity file;
        long long length;
    };

    // The names a cut leaves when only synced folders count.
    Tree NamesSynced(size_t cut) const
    {
        std::map<dev_t, size_t> last; // a file system -> the state after its last durable change
        for (SChange const& change : m_Changes) {
            if (change.state >= cut)
                break;
            bool durable = true;
            for (std::string const& folder : change.folders) {
                bool synced = false;
                for (SSync const& sync : m_Syncs)
                    synced = synced ||
                             (sync.folder && sync.path == folder && sync.state > change.state && sync.state < cut);
                durable = durable && synced;
            }
            if (durable)
                last[change.dev] = change.state + 1;
        }
        Tree kept;
        for (auto const& [path, item] : m_States.front())
            if (last.find(item.dev) == last.end())
                kept[path] = item;
        for (auto const& [dev, state] : last)
            for (auto const& [path, item] : m_States[state])
                if (item.dev == dev)
                    kept[path] = item;
        return kept;
    }

    // The state a file system's journal last committed before the cut (0:
    // the run's start): its last sync's.
    size_t CommittedAt(dev_t dev, size_t cut) const
    {
        size_t committed = 0;
        for (SSync const& sync : m_Syncs)
            if (sync.dev == dev && sync.state < cut)
                committed = sync.state;
        return committed;
    }

    // The names a cut leaves when every sync commits its file system's journal.
    Tree NamesCommitted(size_t cut, bool afterRun) const
    {
        std::map<dev_t, size_t> committed;
        for (auto const& [path, item] : m_States.front())
            committed[item.dev] = afterRun ? cut : CommittedAt(item.dev, cut);
        for (SSync const& sync : m_Syncs)
            committed[sync.dev] = afterRun ? cut : CommittedAt(sync.dev, cut);
        Tree kept;
        for (auto const& [dev, state] : committed)
            for (auto const& [path, item] : m_States[state])
                if (item.dev == dev)
                    kept[path] = item;
        return kept;
    }

    // What a file holds after a cut: its last sync's bytes, else what it
    // held when the run began (a file made since: nothing); without data,
    // the size its file system committed (the item's, as the names were
    // taken from that commit) and a truncation committed by then.
    std::string DataAt(SItem const& item, size_t cut, Disk_Type how, size_t committed) const
    {
        Identity const file = IdentityOf(item);
        std::string bytes;
        size_t since = 0;
        bool found = false;
        for (SSync const& sync : m_Syncs)
            if (!sync.folder && sync.state < cut && sync.file == file) {
                bytes = sync.bytes;
                since = sync.state;
                found = true;
            }
        if (!found)
            for (auto const& [path, first] : m_States.front())
                if (!first.folder && IdentityOf(first) == file) {
                    bytes = first.bytes;
                    found = true;
                    break;
                }
        if (how == kOnlySynced || (!found && how == kNamesWithoutData))
            return bytes;
        for (STruncation const& cutBack : m_Truncations)
            if (cutBack.file == file && cutBack.state >= since && cutBack.state < committed &&
                static_cast<long long>(bytes.size()) > cutBack.length)
                bytes.resize(static_cast<size_t>(cutBack.length));
        bytes.resize(item.bytes.size(), '\0');
        return bytes;
    }

    bool Under(std::string const& path) const
    {
        for (std::string const& root : m_Roots)
            if (path == root || path.compare(0, root.size() + 1, root + "/") == 0)
                return true;
        return false;
    }

    // Where a file's inode is kept linked for PutOnDisk ("" none): a folder
    // beside the roots of each file system, outside them.
    std::string KeptAs(SItem const& item) const
    {
        auto const keep = m_Keep.find(item.dev);
        if (keep == m_Keep.end())
            return "";
        return keep->second + "/" + std::to_string(item.ino) + "-" + std::to_string(item.generation);
    }

    // A tree's files (no folders), the one whose status changed first first.
    static std::vector<std::pair<std::string, SItem>> InChangeOrder(Tree const& tree)
    {
        std::vector<std::pair<std::string, SItem>> files;
        for (auto const& [path, item] : tree)
            if (!item.folder)
                files.emplace_back(path, item);
        std::stable_sort(files.begin(), files.end(), [](auto const& a, auto const& b) {
            return std::tie(a.second.changed.tv_sec, a.second.changed.tv_nsec) <
                   std::tie(b.second.changed.tv_sec, b.second.changed.tv_nsec);
        });
        return files;
    }

    void Keep(std::string const& path, SItem const& item)
    {
        if (m_Keep.find(item.dev) == m_Keep.end()) {
            std::string folder = ParentOf(path);
            while (Under(ParentOf(folder)))
                folder = ParentOf(folder);
            std::string made = ParentOf(folder) + "/.powercut-XXXXXX";
            m_Keep[item.dev] = mkdtemp(made.data()) != nullptr ? made : "";
        }
        if (!m_Keep[item.dev].empty() && m_Kept.insert(IdentityOf(item)).second)
            link(path.c_str(), KeptAs(item).c_str());
    }

    // The roots as they stand, each file's generation kept: an inode that
    // was gone from the last picture and stands again is a new file's.
    Tree Picture()
    {
        Tree tree;
        std::map<std::pair<dev_t, ino_t>, bool> present;
        for (std::string const& root : m_Roots) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                struct stat st;
                std::string const path = it->path().string();
                if (lstat(path.c_str(), &st) != 0)
                    continue;
                SItem item;
                item.folder = S_ISDIR(st.st_mode);
                item.dev = st.st_dev;
                item.ino = st.st_ino;
                item.mode = st.st_mode;
                item.modified = st.st_mtim;
                item.changed = st.st_ctim;
                auto const key = std::make_pair(st.st_dev, st.st_ino);
                auto known = m_Generations.find(key);
                if (known == m_Generations.end())
                    known = m_Generations.emplace(key, SGeneration{}).first;
                else if (!known->second.present)
                    ++known->second.number;
                item.generation = known->second.number;
                present[key] = true;
                if (S_ISREG(st.st_mode)) {
                    // Read again only when the file changed since it was last read.
                    SRead& read = m_Read[IdentityOf(item)];
                    std::tuple<off_t, long long, long, long long, long> const stamp{
                        st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
                    if (!read.valid || read.stamp != stamp) {
                        read.bytes = ReadAll(path);
                        read.stamp = stamp;
                        read.valid = true;
                    }
                    item.bytes = read.bytes;
                }
                tree[path] = item;
            }
        }
        // Keeping a file links it, which stamps its status change anew: in
        // the order the files had them, so that the order stays.
        for (auto const& [path, item] : InChangeOrder(tree))
            if (S_ISREG(item.mode))
                Keep(path, item);
        for (auto& [key, generation] : m_Generations)
            generation.present = present.count(key) != 0;
        return tree;
    }

    // The file a descriptor holds, as the pictures know it.
    Identity FileOf(struct stat const& st) const
    {
        auto const known = m_Generations.find({st.st_dev, st.st_ino});
        return {st.st_dev, st.st_ino, known == m_Generations.end() ? 0u : known->second.number};
    }

    static std::string PathOfFd(int fd)
    {
        char buffer[4096];
        ssize_t const n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }

    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<CPowerCuts*>(context);
        std::lock_guard<std::mutex> hold(self->m_Lock);
        return self->Seen(call);
    }

    int Seen(SFileCall const& call)
    {
        if (call.kind == kFileCallSync) {
            std::string const path = PathOfFd(call.fd);
            struct stat st;
            if (!Under(path) || fstat(call.fd, &st) != 0)
                return 0;
            SSyncSeen seen;
            seen.index = m_Seen.size();
            seen.path = path;
            seen.folder = S_ISDIR(st.st_mode);
            if (!seen.folder)
                seen.bytes = ReadAll("/proc/self/fd/" + std::to_string(call.fd));
            m_Seen.push_back(seen);
            if (m_Drop && m_Drop(seen))
                return kFileCallSkip;
            // The picture first: it sets the generations the sync names.
            m_States.push_back(Picture());
            m_Syncs.push_back({m_States.size() - 1, seen.folder, path, st.st_dev, FileOf(st), seen.bytes});
            // What it makes durable is the model's to say: the disk is not waited for.
            return kFileCallSkip;
        }
        if (call.kind == kFileCallTruncate) {
            struct stat st;
            if (!Under(PathOfFd(call.fd)) || fstat(call.fd, &st) != 0)
                return 0;
            m_States.push_back(Picture());
            m_Truncations.push_back({m_States.size() - 1, FileOf(st), call.offset});
            return 0;
        }
        bool const changes = call.kind == kFileCallCreate || call.kind == kFileCallRename ||
                             call.kind == kFileCallLink || call.kind == kFileCallUnlink ||
                             call.kind == kFileCallMakeFolder || call.kind == kFileCallRemoveFolder;
        if (!changes || call.path == nullptr)
            return 0;
        SChange change{m_States.size(), 0, {}};
        for (char const* path : {call.path, call.from}) {
            if (path == nullptr)
                continue;
            std::string const folder = ParentOf(path);
            struct stat st;
            // An unnamed file (made in a folder, linked in later) changes no name yet.
            if (Under(folder) && stat(folder.c_str(), &st) == 0 &&
                !(call.kind == kFileCallCreate && fs::is_directory(path))) {
                change.dev = st.st_dev;
                change.folders.push_back(folder);
            }
        }
        if (change.folders.empty())
            return 0;
        m_States.push_back(Picture());
        m_Changes.push_back(std::move(change));
        return 0;
    }

    struct SGeneration {
        unsigned number = 0;
        bool present = true;
    };

    std::vector<std::string> m_Roots;
    std::function<bool(SSyncSeen const&)> m_Drop;
    std::vector<Tree> m_States;
    std::vector<SChange> m_Changes;
    std::vector<SSync> m_Syncs;
    std::vector<SSyncSeen> m_Seen;
    std::vector<STruncation> m_Truncations;
    std::map<std::pair<dev_t, ino_t>, SGeneration> m_Generations;
    std::map<dev_t, std::string> m_Keep; // a file system -> its folder of kept inodes
    std::set<Identity> m_Kept;
    struct SRead {
        bool valid = false;
        std::tuple<off_t, long long, long, long long, long> stamp;
        std::string bytes;
    };
    std::map<Identity, SRead> m_Read; // each file's bytes as last read
    std::mutex m_Lock;
    bool m_Stopped = false;
};

// While it lives, no sync under the hook is made (each reports success): a
// recovery of a picture the model made runs without waiting for the disk.
class CSyncsNotWaitedFor {
public:
    CSyncsNotWaitedFor() { PlatformSetFileFaultHook(&CSyncsNotWaitedFor::Hook, nullptr); }
    ~CSyncsNotWaitedFor() { PlatformSetFileFaultHook(nullptr, nullptr); }
    CSyncsNotWaitedFor(CSyncsNotWaitedFor const&) = delete;
    CSyncsNotWaitedFor& operator=(CSyncsNotWaitedFor const&) = delete;

private:
    static int Hook(void*, SFileCall const& call) { return call.kind == kFileCallSync ? kFileCallSkip : 0; }
};

// A picture as text: two cuts that leave the same are recovered once.
inline std::string PictureKey(CPowerCuts::Tree const& tree)
{
    std::string key;
    for (auto const& [path, item] : tree)
        key += path + (item.folder ? "/\n" : "\n" + std::to_string(item.bytes.size()) + ":" + item.bytes);
    return key;
}

// The records in the folder of records now.
inline std::vector<std::string> Records()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(CTransferRecovery::RecordsFolder(), ec))
        // (One under its birth name never had a name: nothing moved under it.)
        if (entry.path().filename().string().rfind(transfer_records::kRecordPrefix, 0) == 0 &&
            !entry.path().string().ends_with(transfer_records::kBirthTail))
            names.push_back(entry.path().string());
    return names;
}

inline std::string Joined(std::vector<std::string> const& lines)
{
    std::string all;
    for (std::string const& line : lines)
        all += line + "\n";
    return all;
}

inline bool Says(std::vector<std::string> const& lines, std::string const& part)
{
    return Joined(lines).find(part) != std::string::npos;
}

} // namespace qvtest::powercuts
