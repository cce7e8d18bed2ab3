#include "inputs/ConnectionManager.h"

#include "database/DataBase.h"
#include "database/InputServices.h"
#include "database/Records.h"
#include "database/Sites.h"
#include "database/Users.h"
#include "foundation/Paths.h"
#include "inputs/InputPaths.h"
#include "inputs/ThumbnailFolder.h"

#include <climits>
#include <new>

namespace {

// Record identifiers of the store are 16-bit: the list cannot be longer.
constexpr int kMaxStoredConnections = 32768;

bool FolderPresent(std::string const& path)
{
    std::string copy = path;
    return FolderExists(copy.data());
}

// Deletes a file when it is there; false only when it is there and stays.
bool DeleteIfPresent(std::string const& path)
{
    if (!FileExists(path.c_str()))
        return true;
    return DeletePath(path.c_str());
}

} // namespace

CConnectionManager::CConnectionManager() = default;

CConnectionManager::~CConnectionManager() = default;

int CConnectionManager::Init(CDataBaseBase* db, CUserManager* users, CSiteManager* sites,
                             CDiskGarbageCollectorBase* diskCache, int /*count*/, CConnectionManager** /*managers*/,
                             bool load)
{
    m_DataBase = db;
    m_Users = users;
    m_Sites = sites;
    m_DiskCache = diskCache;
    if (load) {
        LoadConnections();
        ConfigureDefaultConnection();
        ConfigureSampleConnection();
    }
    return NumberConnections(kConnectionAll);
}

bool CConnectionManager::Save(int /*kind*/) { return WriteConnections(); }

int CConnectionManager::NewConnectionID()
{
    if (m_NextID > INT_MAX)
        return -1;
    return static_cast<int>(m_NextID++);
}

bool CConnectionManager::InsertConnection(int index, CConnection const* connection, int kind)
{
    if (connection == nullptr || kind != ConnectionType() || connection->ConnectionType() != ConnectionType())
        return false;
    int count = NumberConnections(kConnectionAll);
    if (index != -1 && (index < 0 || index > count))
        return false;
    std::unique_ptr<CConnection> copy(connection->clone());
    if (copy == nullptr)
        return false;
    int id = connection->ID();
    if (id < 0) {
        id = NewConnectionID();
        if (id < 0)
            return false;
    } else if (id >= m_NextID) {
        m_NextID = static_cast<long long>(id) + 1;
    }
    copy->SetID(id);
    if (index == -1) {
        m_HasDefault = true;
        m_Default = std::move(copy);
        return true;
    }
    try {
        m_Connections.insert(m_Connections.begin() + index, std::move(copy));
    } catch (std::bad_alloc const&) {
        return false;
    }
    return true;
}

CConnection* CConnectionManager::GetConnection(int index, int /*kind*/)
{
    if (index >= 0 && index < NumberConnections(kConnectionAll))
        return m_Connections[static_cast<size_t>(index)].get();
    if (index == -1 && m_Default != nullptr)
        return m_Default.get();
    return DefaultConnection(kConnectionAll);
}

bool CConnectionManager::LocationChanged(int index, CConnection const* connection)
{
    if (connection == nullptr)
        return false;
    CConnection const* at = GetConnection(index, ConnectionType());
    return std::string(at->ImagePath()) != connection->ImagePath() ||
           at->ScanDirectories() != connection->ScanDirectories();
}

bool CConnectionManager::ReplaceConnection(int index, CConnection const* connection, int /*kind*/)
{
    if (connection == nullptr || connection->ConnectionType() != ConnectionType())
        return false;
    bool listed = index >= 0 && index < NumberConnections(kConnectionAll);
    CConnection* old = GetConnection(index, ConnectionType());
    std::unique_ptr<CConnection> copy(connection->clone());
    if (copy == nullptr)
        return false;
    copy->SetID(old->ID());
    // Only a stored input has files; the kind's template has none.
    bool stored = listed || (index == -1 && m_Default != nullptr);
    if (stored && LocationChanged(index, connection)) {
        DeleteConnectionFiles(old);
        DeleteCacheFolder(old);
    }
    if (listed)
        m_Connections[static_cast<size_t>(index)] = std::move(copy);
    else
        m_Default = std::move(copy);
    return true;
}

bool CConnectionManager::DeleteConnection(int index, int /*kind*/)
{
    if (index >= 0 && index < NumberConnections(kConnectionAll)) {
        CConnection* connection = m_Connections[static_cast<size_t>(index)].get();
        DeleteConnectionFiles(connection);
        DeleteCacheFolder(connection);
        m_Connections.erase(m_Connections.begin() + index);
        return true;
    }
    if (index == -1 && m_Default != nullptr) {
        if (m_DataBase != nullptr && ConnectionName() != nullptr)
            m_DataBase->DeleteJobCache(ConnectionName(), m_Default->ID());
        DeleteConnectionFiles(m_Default.get());
        DeleteCacheFolder(m_Default.get());
        m_HasDefault = false;
        return true;
    }
    return false;
}

void CConnectionManager::DeleteCacheFolder(CConnection const* connection)
{
    if (m_DiskCache != nullptr && ConnectionName() != nullptr)
        m_DiskCache->DeleteConnectionFiles(ConnectionName(), connection->ID());
}

void CConnectionManager::DeleteAllConnections() { m_Connections.clear(); }

bool CConnectionManager::LoadConnections()
{
    if (m_DataBase == nullptr || ConnectionName() == nullptr)
        return false;
    CConnection const* model = DefaultConnection(kConnectionAll);
    int size = model->ConnectionSize() - 4;
    if (size < kConnectionBaseRecordSize)
        return false;
    std::vector<uint8_t> rec;
    try {
        rec.resize(static_cast<size_t>(size));
    } catch (std::bad_alloc const&) {
        return false;
    }
    // One bracket for the whole list, so every record comes from one version
    // of the file even when another program replaces it meanwhile.
    std::string file = std::string(ConnectionName()) + kConnectionFile;
    if (!m_DataBase->Open(m_DataBase->MakeSysPath(file.c_str())))
        return false;
    bool loaded = false;
    bool failed = false;
    for (int i = 0; i < kMaxStoredConnections; ++i) {
        if (!m_DataBase->ReadConnection(rec.data(), size, ConnectionName(), i))
            break;
        std::unique_ptr<CConnection> connection(model->create());
        if (connection == nullptr) {
            failed = true;
            break;
        }
        connection->SetFromRecord(rec.data(), size);
        if (!connection->ValidData())
            continue;
        connection->SetValid(connection->VerifyData());
        if (!InsertConnection(NumberConnections(kConnectionAll), connection.get(), connection->ConnectionType())) {
            failed = true;
            break;
        }
        loaded = true;
    }
    m_DataBase->Close(false);
    if (failed) {
        DeleteAllConnections();
        return false;
    }
    return loaded;
}

bool CConnectionManager::ClearConnections()
{
    if (m_DataBase == nullptr || ConnectionName() == nullptr)
        return true;
    return m_DataBase->DeleteConnectionFile(ConnectionName());
}

bool CConnectionManager::WriteConnections()
{
    if (m_DataBase == nullptr || ConnectionName() == nullptr)
        return true;
    int count = NumberConnections(kConnectionAll);
    if (count == 0)
        return m_DataBase->DeleteConnectionFile(ConnectionName());
    if (count > kMaxStoredConnections)
        return false;
    // The new list goes into a fresh image that replaces the file only when
    // every record is in it: a failure keeps every stored input.
    std::string file = std::string(ConnectionName()) + kConnectionFile;
    if (!m_DataBase->RewriteSysFile(file.c_str()))
        return false;
    for (int i = 0; i < count; ++i) {
        CConnection const* connection = m_Connections[static_cast<size_t>(i)].get();
        std::vector<uint8_t> rec = connection->Record();
        if (rec.empty() ||
            !m_DataBase->WriteConnection(rec.data(), static_cast<int>(rec.size()), ConnectionName(), i)) {
            m_DataBase->Close(true);
            return false;
        }
    }
    return m_DataBase->Close(false);
}

bool CConnectionManager::DeleteConnectionFiles(CConnection const* connection)
{
    if (m_DataBase == nullptr || connection == nullptr || ConnectionName() == nullptr)
        return true;
    char const* kind = ConnectionName();
    int id = connection->ID();
    std::string sys = m_DataBase->GetSysSpace();
    bool ok = DeleteIfPresent(PageSetupListPath(sys, kind, id));
    if (m_Users != nullptr) {
        for (int u = 0; u < m_Users->NumberUsers(); ++u) {
            CUser const* user = m_Users->GetUser(u);
            if (user == nullptr)
                continue;
            std::string space = UserSpacePath(sys, user->GetID());
            ok = DeleteIfPresent(UserJobCachePath(space, kind, id)) && ok;
            std::string thumbnails = UserThumbnailFolder(space, kind, id);
            // A folder kept for the operator's own items is no failure.
            bool leftover = false;
            if (FolderPresent(thumbnails) && !DeleteThumbnailFolder(thumbnails.c_str(), &leftover) && !leftover)
                ok = false;
        }
    }
    if (m_Sites != nullptr) {
        for (int s = 0; s < m_Sites->NumberSites(); ++s) {
            CSite const* site = m_Sites->GetSite(s);
            if (site != nullptr)
                ok = DeleteIfPresent(SiteAccessListPath(sys, kind, site->GetID(), id)) && ok;
        }
    }
    return ok;
}
