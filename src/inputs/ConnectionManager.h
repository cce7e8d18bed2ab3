// The inputs of one kind: an ordered list of connections, an optional default
// connection, the next free connection ID, and the links to the settings
// database, the users, the sites and the workspace disk cache (none owned).
//
// Index -1 always means the default connection. Operations that take a kind
// argument (a ConnectionType value) do so for the multi-input manager, which
// routes by it; this base ignores it except where said.
//
// The list is stored in the kind's connection file, which several instances
// sharing the data folder change. So a save is not the list written whole
// from this instance's copy: the manager remembers each entry as it was read
// or last written (by ID), and WriteConnections makes only this instance's
// changes since (entries added, replaced, deleted) on the list as it is
// stored now, entries of other instances kept. It reads the file, applies the
// changes and writes the new file in one rewrite bracket that is written only
// while the file is still in the state it read (under the store's lock
// between instances); when another instance wrote meanwhile it reads and
// applies again. A failed write leaves the stored inputs exactly as they
// were. A change that meets another instance's change of the same entry (it
// was replaced or deleted there) is refused: nothing is written, the
// entries concerned are read again into this list and the user is told.
//
// Entries made by client inputs (ClientMade) belong to the instance that
// made them: it holds an owner mark for each (inputs/ClientMarks.h), and any
// save, and every load, removes the entries whose owner is gone, with their
// data files.
#pragma once

#include "database/DataBase.h"
#include "inputs/ClientMarks.h"
#include "inputs/Connection.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDataBaseBase;
class CDiskGarbageCollectorBase;
class CSiteManager;
class CUserManager;

class CConnectionManager {
public:
    CConnectionManager();
    virtual ~CConnectionManager();
    CConnectionManager(CConnectionManager const&) = delete;
    CConnectionManager& operator=(CConnectionManager const&) = delete;

    // ---- Operations of every manager, in the order of the kinds' tables ---------
    // Stores the four links (count and managers are the multi-input
    // manager's); with load, LoadConnections, ConfigureDefaultConnection and
    // ConfigureSampleConnection. Returns the number of connections listed.
    virtual int Init(CDataBaseBase* db, CUserManager* users, CSiteManager* sites,
                     CDiskGarbageCollectorBase* diskCache, int count, CConnectionManager** managers, bool load);
    virtual char const* ConnectionName() const = 0;
    virtual int ConnectionType() const = 0;
    // The kind's template connection, owned by the manager; never null.
    virtual CConnection* DefaultConnection(int kind) = 0;
    virtual void ConfigureDefaultConnection() {}
    // WriteConnections.
    virtual bool Save(int kind);
    // A copy of the connection at index 0..count (later ones move up), or as
    // the default at -1. Refused unless kind, the connection's kind and the
    // manager's kind agree. A connection without an ID (below 0) gets
    // NewConnectionID(); one at or above the next ID raises it past its own.
    virtual bool InsertConnection(int index, CConnection const* connection, int kind);
    // A copy of the connection takes the place of index (the default for an
    // index outside the list) and keeps the old ID. When the location changed
    // the old input's data files and cache folder go first.
    virtual bool ReplaceConnection(int index, CConnection const* connection, int kind);
    // Deletes the input at index with its data files and cache folder; at -1
    // the default's job cache, data files and cache folder, and the default
    // flag is cleared (the object stays).
    virtual bool DeleteConnection(int index, int kind);
    // Whether the input folder or the sub-folder scanning of the connection
    // at index differs from connection's.
    virtual bool LocationChanged(int index, CConnection const* connection);
    // The connection at index; at -1 the default; otherwise the template.
    virtual CConnection* GetConnection(int index, int kind);
    virtual int NumberConnections(int /*kind*/) const { return static_cast<int>(m_Connections.size()); }
    virtual bool HasDefaultConnection(int /*kind*/) const { return m_HasDefault; }
    // Reads the kind's connection file, record 0 on, until a record does not
    // read. Records that fail ValidData are skipped; the others are listed
    // with their own IDs and Valid from VerifyData. True when at least one
    // connection was read; a failed insertion empties the list (false).
    virtual bool LoadConnections();
    // Deletes the kind's connection file.
    virtual bool ClearConnections();
    // Makes this instance's changes to the kind's connection file (see the
    // header comment; the default is never written); a list left empty
    // deletes the file. False leaves the file as it was: LastSaveError tells
    // whether a change met another instance's (kSaveConflict).
    virtual bool WriteConnections();
    virtual void ConfigureSampleConnection() {}
    virtual CDataBaseBase* DataBase() const { return m_DataBase; }
    // Removes the data files of one input: its page-setup list, every user's
    // job cache and thumbnail folder of it, and every site's access list of
    // it. Missing files are passed over; false when one that exists stays.
    virtual bool DeleteConnectionFiles(CConnection const* connection);

    // The next ID; IDs are never handed out twice in a run. -1 when none is left.
    // A new entry whose ID another instance has used meanwhile gets the next
    // free one when it is saved.
    int NewConnectionID();

    // kSaveNameTaken: a client entry new here has the name of an entry
    // another instance stored meanwhile (the same kind): it is not added,
    // as a client input never replaces an entry it did not make.
    enum { kSaveOK = 0, kSaveFailed = 1, kSaveConflict = 2, kSaveNameTaken = 3 };
    int LastSaveError() const { return m_LastSaveError; }
    // Whether this instance holds the owner mark of entry id (a client entry
    // it made and saved).
    bool OwnsClientEntry(int id) const { return m_Marks.Holds(id); }

    CUserManager* Users() const { return m_Users; }
    CSiteManager* Sites() const { return m_Sites; }
    CDiskGarbageCollectorBase* DiskCache() const { return m_DiskCache; }

protected:
    // Deletes every connection and empties the list (the default stays).
    void DeleteAllConnections();

private:
    // An entry as it was last read from or written to the file: the stored
    // bytes, and the record this instance's copy gave then.
    struct SBaseline {
        std::vector<uint8_t> stored;
        std::vector<uint8_t> mine;
    };

    // The old input's cache folder in the workspace.
    void DeleteCacheFolder(CConnection const* connection);
    // Where the owner marks of the kind's client entries are.
    void PrepareMarks();
    // Reads every record of the kind's file in one state of it; false when
    // the file cannot be read.
    bool ReadStored(std::vector<std::vector<uint8_t>>* records, SDataGeneration* generation);
    // The ID field of a record.
    int RecordID(std::vector<uint8_t> const& rec) const;
    // The entry with that ID takes the stored record's values (a stored
    // change of another instance); index is its place in the list.
    void TakeStored(size_t index, std::vector<uint8_t> const& rec);
    // Removes entries of owners that are gone, when there are any.
    void RemoveOrphanedClientEntries();

    CDataBaseBase* m_DataBase = nullptr;
    long long m_NextID = 0;
    std::vector<std::unique_ptr<CConnection>> m_Connections;
    bool m_HasDefault = false;
    std::unique_ptr<CConnection> m_Default;
    CUserManager* m_Users = nullptr;
    CSiteManager* m_Sites = nullptr;
    CDiskGarbageCollectorBase* m_DiskCache = nullptr;
    std::map<int, SBaseline> m_Baseline; // by ID
    CClientMarks m_Marks;
    int m_LastSaveError = kSaveOK;
};
