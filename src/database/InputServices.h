// What the settings database needs of the inputs subsystem, as abstract
// interfaces. The inputs subsystem implements them (its disk cache, its
// connections and its multi-input manager derive from these); the database
// never includes that subsystem.
#pragma once

class CAccessManager;
class CDataBaseBase;

// The workspace disk cache.
class CDiskGarbageCollectorBase {
public:
    virtual ~CDiskGarbageCollectorBase() = default;
    // Moves the cache to a workspace folder (HFS path) with a size limit in KB.
    // The same path (case-sensitive) only changes the limit. A different path
    // first empties the current workspace with DeleteWorkSpace; when that
    // fails, false and nothing changes. Otherwise the new folder is scanned
    // and the scan's result returned.
    virtual bool SetWorkSpace(char const* path, int limitKB) = 0;
    // Deletes every cached page-buffer file of the workspace (other files
    // stay); true when the folder does not exist. On failure warns "Error in
    // deleting WorkSpace" and returns false.
    virtual bool DeleteWorkSpace() = 0;
    // Deletes the cache folder of one input (kind name and connection ID)
    // with its cached page-buffer files; true when it does not exist.
    virtual bool DeleteConnectionFiles(char const* kind, int connectionID) = 0;
    // Deletes the cache folder of one job of an input; true when it does not
    // exist. A folder that keeps other files (or a file in use) warns "Error
    // in deleting WorkSpace" and returns false.
    virtual bool DeleteJobFiles(char const* kind, int connectionID, int jobNumber) = 0;
    // Registers a cache file (HFS path under the workspace) with its last use
    // (seconds since 1904; 0 = now), or touches a registered one.
    virtual bool AddFile(char const* path, unsigned long long lastUse) = 0;
    // In-use marks: a marked file is never purged.
    virtual void SetInUse(char const* path) = 0;
    virtual void ClearInUse(char const* path) = 0;
    // Deletes a registered file and forgets it; false when it is not
    // registered or cannot be deleted (in use by another instance).
    virtual bool RemoveFile(char const* path) = 0;
    // Deletes the least recently used files not in use until the total is
    // within the limit; false when that cannot be reached.
    virtual bool Purge() = 0;
};

// One input.
class CConnectionBase {
public:
    virtual ~CConnectionBase() = default;
    // The input's numeric ID: the key of its list files and job cache.
    virtual int ID() const = 0;
    // Size of the stored form counted from the start of the object in the
    // original layout, its leading 4-byte table pointer included: the record
    // holds ConnectionSize() - 4 bytes.
    virtual int ConnectionSize() const = 0;
    // A new access manager of the input's kind attached to the store, owned
    // by the caller; null when memory runs out.
    virtual CAccessManager* NewAccessManager(CDataBaseBase* db) = 0;
};

// Kind code that stands for every kind at once.
constexpr int kAllConnectionKinds = 1;

// The inputs of every kind.
class CMultiConnectionManagerBase {
public:
    virtual ~CMultiConnectionManagerBase() = default;
    // Inputs of a kind; kAllConnectionKinds gives the total.
    virtual int NumberConnections(int kind) = 0;
    // The input at an index of a kind (with kAllConnectionKinds the index runs
    // over every manager in turn); past the end a shared input of no kind,
    // never null.
    virtual CConnectionBase* GetConnection(int index, int kind) = 0;
    // The store of the first manager, null when there is none.
    virtual CDataBaseBase* DataBase() = 0;
};
