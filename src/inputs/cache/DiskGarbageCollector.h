// CDiskGarbageCollector: the workspace disk cache of reduction levels.
//
// It lists the ".PGB" files of the cache (least recently used first) with
// their sizes in KiB, and deletes the oldest ones that are not in use once
// their total passes the limit. It deletes the cache of a job or of an input
// when those go, and empties the whole cache when the workspace moves.
//
// It manages only its own folders: the kind folders "QVPGB", "QVTIFF",
// "QVLEN", "QVPDI" and "QVRAS" directly under the workspace. Nothing else
// there is listed, purged or deleted, and only ".PGB" files are ever deleted.
// A workspace that is, contains or lies inside a folder of an input (given by
// SetInputFolders) is refused, so that no page buffer of an input can be
// taken for a cache file.
//
// Several program instances may share a workspace (two workstations on one
// data root). A file is deleted only when no other open file description
// holds a lock on it (page buffers being read hold a shared lock, builds in
// progress an exclusive one): the purge counts it as one that cannot be
// deleted now, and the deletion of a job, an input or the workspace leaves
// it, with its folders, as another instance's file in use. A cache file this
// instance does not list was written by another since this one looked; it
// is that instance's, and deletions leave it alone as well, without a word.
// Within the program the in-use marks keep the files on view.
//
// Main thread only.
#pragma once

#include "database/InputServices.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CDiskGarbageCollector : public CDiskGarbageCollectorBase {
public:
    CDiskGarbageCollector() = default;
    // The list goes; the files stay on disk.
    ~CDiskGarbageCollector() override = default;
    CDiskGarbageCollector(CDiskGarbageCollector const&) = delete;
    CDiskGarbageCollector& operator=(CDiskGarbageCollector const&) = delete;

    // Moves the cache to a workspace folder (HFS path, ":" added when
    // missing; "" for none) with a limit in KiB. The same folder only changes
    // the limit. A folder that nests with an input's folder is refused
    // ("Invalid WorkSpace Folder. ..." and false, nothing changed). Otherwise
    // the old workspace's cache is deleted (false, nothing changed, when that
    // fails), the list emptied and the new folder scanned.
    bool SetWorkSpace(char const* path, int limitKB) override;
    // The folders of the inputs (input, backup and output folders, HFS
    // paths) that a workspace must stay clear of. When the current workspace
    // nests with one of them, the cache lets go of it (no workspace, empty
    // list, nothing deleted) and the result is false.
    bool SetInputFolders(std::vector<std::string> folders);

    bool AddFile(char const* path, unsigned long long lastUse) override;
    void SetInUse(char const* path) override;
    void ClearInUse(char const* path) override;
    bool Purge() override;
    bool RemoveFile(char const* path) override;
    bool DeleteJobFiles(char const* kind, int connectionID, int jobNumber) override;
    bool DeleteConnectionFiles(char const* kind, int connectionID) override;
    bool DeleteWorkSpace() override;
    // Lists the ".PGB" files of the kind folders (files listed already stay
    // as they are) and removes their empty folders. True when the workspace
    // does not exist; "Error in scanning WorkSpace" and false on a failure.
    bool ScanWorkSpace();

    // ---- State ----
    std::string const& WorkSpace() const { return m_WorkSpace; }
    int64_t TotalKB() const { return m_Total; }
    int64_t LimitKB() const { return m_Limit; }
    struct SCacheFile {
        std::string path;
        unsigned long long lastUse = 0; // seconds since 1904
        int64_t sizeKB = 0;
        bool inUse = false;
    };
    // The list, least recently used first.
    std::vector<SCacheFile> Files() const;
    bool Listed(char const* path) const { return path != nullptr && m_ByPath.count(path) != 0; }

private:
    using Order = std::multimap<unsigned long long, SCacheFile>;

    // A path of a file in one of the kind folders of the workspace.
    bool InCache(std::string const& path) const;
    bool Register(std::string const& path, unsigned long long lastUse, int64_t sizeBytes);
    void Drop(Order::iterator at);
    // (ok, notEmpty)
    bool ScanCacheFolder(std::string const& folder, bool* notEmpty);
    // What a deletion leaves in a folder: files that are no cache's
    // (foreign), and cache files of another instance (not listed here, or
    // held open by a reader or a build).
    struct SLeftOver {
        bool foreign = false;
        bool othersWork = false;
    };
    bool DeleteFolderFiles(std::string const& folder, SLeftOver* left);
    bool DeleteCacheFolder(std::string const& folder);
    bool NestsWithInput(std::string const& workspace) const;

    int64_t m_Total = 0;
    int64_t m_Limit = 0;
    std::string m_WorkSpace;
    Order m_Files;
    std::unordered_map<std::string, Order::iterator> m_ByPath;
    std::vector<std::string> m_InputFolders;
};

// Whether two folders (HFS paths) are the same or one lies inside the other,
// as the file system resolves them (links followed where they exist).
bool FoldersNest(std::string const& a, std::string const& b);
