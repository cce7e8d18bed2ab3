// A power cut in a test: what a disk keeps is only what a sync made durable.
// A hook on the file calls follows every change of a folder's names (a file
// made, renamed, linked, removed; a folder made or removed) and every sync of
// a run; CutAt(k) gives what a power cut just before the run's k-th sync
// would have left (on each file system, the names as they stood after the
// last change whose folders had all been synced since, every earlier change
// on that file system kept, as a journal keeps order; each file holding what
// its last sync wrote), and PutOnDisk puts that picture in place of the
// roots' contents for the next start to recover.
#pragma once

#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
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

// The disk as the calls of a run change it, and what a power cut at each of
// the run's syncs would have left of it.
class CPowerCuts {
public:
    struct SItem {
        bool folder = false;
        dev_t dev = 0;
        ino_t ino = 0;
        mode_t mode = 0;
        struct timespec modified = {};
        std::string bytes;
    };
    using Tree = std::map<std::string, SItem>; // absolute path -> item

    explicit CPowerCuts(std::vector<std::string> roots) : m_Roots(std::move(roots))
    {
        m_States.push_back(Picture());
        PlatformSetFileFaultHook(&CPowerCuts::Hook, this);
    }
    ~CPowerCuts() { Stop(); }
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

    // What the disk holds after a power cut at sync k (before it is made).
    Tree CutAt(size_t k) const
    {
        size_t const cut = m_Syncs[k].state;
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
        for (auto const& [path, item] : m_States.front()) {
            auto const it = last.find(item.dev);
            if (it == last.end())
                kept[path] = item;
        }
        for (auto const& [dev, state] : last)
            for (auto const& [path, item] : m_States[state])
                if (item.dev == dev)
                    kept[path] = item;
        // A file holds what its last sync before the cut wrote.
        for (auto& [path, item] : kept)
            for (SSync const& sync : m_Syncs)
                if (!sync.folder && sync.state < cut && sync.dev == item.dev && sync.ino == item.ino)
                    item.bytes = sync.bytes;
        return kept;
    }

    // Puts the picture on the disk below the roots (the roots themselves stay).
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
        for (auto const& [path, item] : tree) {
            if (item.folder)
                continue;
            std::ofstream(path, std::ios::binary) << item.bytes;
            chmod(path.c_str(), item.mode & 07777);
            struct timespec const times[2] = {item.modified, item.modified};
            utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        for (auto it = tree.rbegin(); it != tree.rend(); ++it)
            if (it->second.folder) {
                chmod(it->first.c_str(), it->second.mode & 07777);
                struct timespec const times[2] = {it->second.modified, it->second.modified};
                utimensat(AT_FDCWD, it->first.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
    }

private:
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
        ino_t ino;
        std::string bytes;
    };

    bool Under(std::string const& path) const
    {
        for (std::string const& root : m_Roots)
            if (path == root || path.compare(0, root.size() + 1, root + "/") == 0)
                return true;
        return false;
    }

    Tree Picture() const
    {
        Tree tree;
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
                if (S_ISREG(st.st_mode))
                    item.bytes = ReadAll(path);
                tree[path] = item;
            }
        }
        return tree;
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
        self->Seen(call);
        return 0;
    }

    void Seen(SFileCall const& call)
    {
        if (call.kind == kFileCallSync) {
            std::string const path = PathOfFd(call.fd);
            struct stat st;
            if (!Under(path) || fstat(call.fd, &st) != 0)
                return;
            SSync sync{m_States.size(), S_ISDIR(st.st_mode), path, st.st_dev, st.st_ino, ""};
            if (!sync.folder)
                sync.bytes = ReadAll("/proc/self/fd/" + std::to_string(call.fd));
            m_States.push_back(Picture());
            m_Syncs.push_back(std::move(sync));
            return;
        }
        bool const changes = call.kind == kFileCallCreate || call.kind == kFileCallRename ||
                             call.kind == kFileCallLink || call.kind == kFileCallUnlink ||
                             call.kind == kFileCallMakeFolder || call.kind == kFileCallRemoveFolder;
        if (!changes || call.path == nullptr)
            return;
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
            return;
        m_States.push_back(Picture());
        m_Changes.push_back(std::move(change));
    }

    std::vector<std::string> m_Roots;
    std::vector<Tree> m_States;
    std::vector<SChange> m_Changes;
    std::vector<SSync> m_Syncs;
    std::mutex m_Lock;
    bool m_Stopped = false;
};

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
