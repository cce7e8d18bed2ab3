// The inputs of one kind: an ordered list of connections, an optional default
// connection, the next free connection ID, and the links to the settings
// database, the users, the sites and the workspace disk cache (none owned).
//
// Index -1 always means the default connection. Operations that take a kind
// argument (a ConnectionType value) do so for the multi-input manager, which
// routes by it; this base ignores it except where said.
//
// The list is stored in the kind's connection file; WriteConnections replaces
// that file whole, in one rewrite bracket of the store, so a failed write
// leaves the stored inputs exactly as they were.
#pragma once

#include "inputs/Connection.h"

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
    // Replaces the kind's connection file with the list (the default is never
    // written); an empty list deletes the file. False leaves the file as it was.
    virtual bool WriteConnections();
    virtual void ConfigureSampleConnection() {}
    virtual CDataBaseBase* DataBase() const { return m_DataBase; }
    // Removes the data files of one input: its page-setup list, every user's
    // job cache and thumbnail folder of it, and every site's access list of
    // it. Missing files are passed over; false when one that exists stays.
    virtual bool DeleteConnectionFiles(CConnection const* connection);

    // The next ID; IDs are never handed out twice in a run. -1 when none is left.
    int NewConnectionID();

    CUserManager* Users() const { return m_Users; }
    CSiteManager* Sites() const { return m_Sites; }
    CDiskGarbageCollectorBase* DiskCache() const { return m_DiskCache; }

protected:
    // Deletes every connection and empties the list (the default stays).
    void DeleteAllConnections();

private:
    // The old input's cache folder in the workspace.
    void DeleteCacheFolder(CConnection const* connection);

    CDataBaseBase* m_DataBase = nullptr;
    long long m_NextID = 0;
    std::vector<std::unique_ptr<CConnection>> m_Connections;
    bool m_HasDefault = false;
    std::unique_ptr<CConnection> m_Default;
    CUserManager* m_Users = nullptr;
    CSiteManager* m_Sites = nullptr;
    CDiskGarbageCollectorBase* m_DiskCache = nullptr;
};
