// The inputs of every kind behind one connection manager: it owns one
// manager per kind and routes each operation to the manager of the kind
// asked for, or, with kConnectionAll (which matches no kind manager), across
// all of them. The core keeps two: every input, and those the current user
// may see.
//
// Across all kinds an index counts through the kind managers' lists in the
// order they were given to Init: with a RIP manager of 2 inputs and a TIFF
// manager of 2, index 3 is the TIFF manager's second input. Where no input
// answers (no kind manager, no default, an index past every list) the result
// is one of three run-long inputs of no kind, never null and never the
// caller's to delete.
//
// It keeps no inputs and no store of its own.
#pragma once

#include "database/InputServices.h"
#include "inputs/ConnectionManager.h"

#include <memory>
#include <vector>

class CMultiConnectionManager : public CConnectionManager, public CMultiConnectionManagerBase {
public:
    CMultiConnectionManager();
    ~CMultiConnectionManager() override;

    // Takes ownership of the count managers (the ones held before are
    // deleted) and Inits each with the links, no managers, and load. Returns
    // the number of kind managers.
    int Init(CDataBaseBase* db, CUserManager* users, CSiteManager* sites, CDiskGarbageCollectorBase* diskCache,
             int count, CConnectionManager** managers, bool load) override;
    char const* ConnectionName() const override { return nullptr; }
    int ConnectionType() const override { return kConnectionAll; }
    CConnection* DefaultConnection(int kind) override;
    void ConfigureDefaultConnection() override {}
    bool Save(int kind) override;
    bool InsertConnection(int index, CConnection const* connection, int kind) override;
    bool ReplaceConnection(int index, CConnection const* connection, int kind) override;
    bool DeleteConnection(int index, int kind) override;
    CConnection* GetConnection(int index, int kind) override;
    int NumberConnections(int kind) const override;
    int NumberConnections(int kind) override;
    bool HasDefaultConnection(int kind) const override;
    // Every kind manager loads, whatever another's result; false when one failed.
    bool LoadConnections() override;
    bool ClearConnections() override;
    bool WriteConnections() override;
    void ConfigureSampleConnection() override {}
    CDataBaseBase* DataBase() const override;
    CDataBaseBase* DataBase() override;

    int ManagerCount() const { return static_cast<int>(m_Managers.size()); }
    CConnectionManager* Manager(int i) const;

private:
    // The first kind manager of that kind; null for kConnectionAll or a kind
    // without one.
    CConnectionManager* ManagerOfKind(int kind) const;
    // The first kind manager with a default connection.
    CConnectionManager* ManagerWithDefault() const;
    // The manager whose list holds a counted index, and the index in it.
    CConnectionManager* ManagerOfIndex(int index, int* local) const;

    std::vector<std::unique_ptr<CConnectionManager>> m_Managers;
};
