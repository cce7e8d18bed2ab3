/*
 * Sends calls on by one of three lookups: the manager of a kind, the first with a default input,
 * or the one whose list holds a counted index. Where an input is replaced, deleted or fetched, -1
 * is tested first and means the default whatever the kind; next a matching kind takes the index as
 * its own; otherwise the index is counted. Before Init the list is empty, so the lookups find
 * nothing and counts are 0. Lookups and loops skip null entries.
 */
#include "inputs/MultiConnectionManager.h"

#include "inputs/null/NULLConnection.h"

#include <new>

namespace {

// The inputs of no kind handed out where nothing answers; one for each
// case, so that a caller changing one never changes what another sees.
CNULLConnection* NoDefaultConnection()
{
    // Built on the first call and kept until the program ends, so the pointer handed out stays
    // valid.
    static CNULLConnection none(0);
    return &none;
}

CNULLConnection* NoDefaultInList()
{
    static CNULLConnection none(0);
    return &none;
}

CNULLConnection* PastEveryList()
{
    static CNULLConnection none(0);
    return &none;
}

} // namespace

CMultiConnectionManager::CMultiConnectionManager() = default;

CMultiConnectionManager::~CMultiConnectionManager() = default;

int CMultiConnectionManager::Init(CDataBaseBase* db, CUserManager* users, CSiteManager* sites,
                                  CDiskGarbageCollectorBase* diskCache, int count, CConnectionManager** managers,
                                  bool load)
{
    m_Managers.clear();
    // The managers held before are already gone here, so a refused call leaves the object with
    // none.
    if (count < 0 || (count > 0 && managers == nullptr))
        return 0;
    try {
        // Room for every pointer is made before the first is owned, so that emplace_back cannot
        // run out of memory with half of them taken.
        m_Managers.reserve(static_cast<size_t>(count));
    } catch (std::bad_alloc const&) {
        // Not taken: the caller still owns them.
        return 0;
    }
    for (int i = 0; i < count; ++i)
        m_Managers.emplace_back(managers[i]);
    for (auto const& manager : m_Managers)
        if (manager != nullptr)
            manager->Init(db, users, sites, diskCache, 0, nullptr, load);
    return ManagerCount();
}

CConnectionManager* CMultiConnectionManager::Manager(int i) const
{
    return i >= 0 && i < ManagerCount() ? m_Managers[size_t(i)].get() : nullptr;
}

CConnectionManager* CMultiConnectionManager::ManagerOfKind(int kind) const
{
    if (kind == kConnectionAll)
        return nullptr;
    for (auto const& manager : m_Managers)
        if (manager != nullptr && manager->ConnectionType() == kind)
            return manager.get();
    return nullptr;
}

CConnectionManager* CMultiConnectionManager::ManagerWithDefault() const
{
    for (auto const& manager : m_Managers)
        if (manager != nullptr && manager->HasDefaultConnection(kConnectionAll))
            return manager.get();
    return nullptr;
}

CConnectionManager* CMultiConnectionManager::ManagerOfIndex(int index, int* local) const
{
    // With lists of 3, 0 and 4 inputs, index 5 becomes 2 after the first, stays 2 after the empty
    // one, and gives the third manager with *local 2. Index 7 runs past the end: the result is
    // null and *local is unchanged.
    for (auto const& manager : m_Managers) {
        if (manager == nullptr)
            continue;
        int const n = manager->NumberConnections(kConnectionAll);
        if (index < n) {
            *local = index;
            return manager.get();
        }
        index -= n;
    }
    return nullptr;
}

// kConnectionAll gets the placeholder here even when some kind has a default; GetConnection with
// -1 is the call that searches for one.
CConnection* CMultiConnectionManager::DefaultConnection(int kind)
{
    if (CConnectionManager* manager = ManagerOfKind(kind))
        return manager->DefaultConnection(kind);
    return NoDefaultConnection();
}

bool CMultiConnectionManager::Save(int kind)
{
    if (CConnectionManager* manager = ManagerOfKind(kind))
        return manager->Save(kConnectionAll);
    // Reached for kConnectionAll and for a kind without a manager. The first failure ends the
    // loop, so managers after it are not saved.
    for (auto const& manager : m_Managers)
        if (manager != nullptr && !manager->Save(kConnectionAll))
            return false;
    return true;
}

bool CMultiConnectionManager::InsertConnection(int index, CConnection const* connection, int kind)
{
    // There is no fallback to a counted index: with lists of 2 and 2, index 2 would fit both the
    // end of the first and the start of the second.
    CConnectionManager* manager = ManagerOfKind(kind);
    return manager != nullptr && manager->InsertConnection(index, connection, kind);
}

bool CMultiConnectionManager::ReplaceConnection(int index, CConnection const* connection, int kind)
{
    if (index == -1) {
        CConnectionManager* manager = ManagerWithDefault();
        return manager != nullptr && manager->ReplaceConnection(-1, connection, kConnectionAll);
    }
    if (CConnectionManager* manager = ManagerOfKind(kind))
        return manager->ReplaceConnection(index, connection, kind);
    int local = 0;
    CConnectionManager* manager = ManagerOfIndex(index, &local);
    return manager != nullptr && manager->ReplaceConnection(local, connection, kConnectionAll);
}

bool CMultiConnectionManager::DeleteConnection(int index, int kind)
{
    if (index == -1) {
        CConnectionManager* manager = ManagerWithDefault();
        return manager != nullptr && manager->DeleteConnection(-1, kConnectionAll);
    }
    if (CConnectionManager* manager = ManagerOfKind(kind))
        return manager->DeleteConnection(index, kind);
    int local = 0;
    CConnectionManager* manager = ManagerOfIndex(index, &local);
    return manager != nullptr && manager->DeleteConnection(local, kConnectionAll);
}

CConnection* CMultiConnectionManager::GetConnection(int index, int kind)
{
    if (index == -1) {
        CConnectionManager* manager = ManagerWithDefault();
        return manager != nullptr ? manager->GetConnection(-1, kConnectionAll) : NoDefaultInList();
    }
    if (CConnectionManager* manager = ManagerOfKind(kind))
        return manager->GetConnection(index, kConnectionAll);
    int local = 0;
    CConnectionManager* manager = ManagerOfIndex(index, &local);
    return manager != nullptr ? manager->GetConnection(local, kConnectionAll) : PastEveryList();
}

int CMultiConnectionManager::NumberConnections(int kind) const
{
    if (CConnectionManager* manager = ManagerOfKind(kind))
        return manager->NumberConnections(kConnectionAll);
    int total = 0;
    for (auto const& manager : m_Managers)
        if (manager != nullptr)
            total += manager->NumberConnections(kConnectionAll);
    return total;
}

int CMultiConnectionManager::NumberConnections(int kind)
{
    // The cast picks the const overload; without it this method would call itself without end.
    return static_cast<CMultiConnectionManager const*>(this)->NumberConnections(kind);
}

bool CMultiConnectionManager::HasDefaultConnection(int kind) const
{
    if (CConnectionManager* manager = ManagerOfKind(kind))
        return manager->HasDefaultConnection(kConnectionAll);
    return ManagerWithDefault() != nullptr;
}

bool CMultiConnectionManager::LoadConnections()
{
    // A kind without stored inputs reports false; the kinds after it still load.
    bool ok = true;
    for (auto const& manager : m_Managers)
        if (manager != nullptr && !manager->LoadConnections())
            ok = false;
    return ok;
}

bool CMultiConnectionManager::ClearConnections()
{
    // Stops at the first failure, unlike LoadConnections: the managers after it keep their inputs.
    for (auto const& manager : m_Managers)
        if (manager != nullptr && !manager->ClearConnections())
            return false;
    return true;
}

bool CMultiConnectionManager::WriteConnections()
{
    for (auto const& manager : m_Managers)
        if (manager != nullptr && !manager->WriteConnections())
            return false;
    return true;
}

CDataBaseBase* CMultiConnectionManager::DataBase() const
{
    // The first manager answers for all, since Init hands each the same database. A null first
    // entry gives null even when others follow.
    return m_Managers.empty() || m_Managers.front() == nullptr ? nullptr : m_Managers.front()->DataBase();
}

CDataBaseBase* CMultiConnectionManager::DataBase()
{
    return static_cast<CMultiConnectionManager const*>(this)->DataBase();
}
