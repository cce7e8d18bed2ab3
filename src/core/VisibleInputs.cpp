// The inputs the logged-in user's site may reach: every configured input whose
// access record for that site grants anything, and the default slot whatever
// its access.
#include "core/Quarryview.h"

#include "database/DataBase.h"
#include "database/HeldAccess.h"
#include "inputs/Connection.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"

#include <memory>
#include <new>

namespace {

// Whether the site's access record grants anything on the input. A record
// that cannot be loaded grants nothing.
bool SiteReaches(CConnection* input, CDataBase* db, CSite* site)
{
    std::unique_ptr<CAccessManager> access(input->NewAccessManager(db));
    if (!access || !access->LoadSite(input, site))
        return false;
    if (access->AllBools() || access->RootBool())
        return true;
    for (int i = 0; i < access->NumberBools(); ++i)
        if (access->GetBool(i))
            return true;
    return false;
}

} // namespace

void CQuarryview::BuildVisibleInputs()
{
    CConnectionManager* kinds[kMaxInputKinds] = {};
    std::unique_ptr<CMultiConnectionManager> visible;
    int count = 0;
    try {
        visible = std::make_unique<CMultiConnectionManager>();
        count = MakeInputKindManagers(kinds);
    } catch (std::bad_alloc const&) {
        // Nothing could be made: the previous visible inputs stay.
        return;
    }
    if (count <= 0)
        return;

    delete m_VisibleInputs;
    m_VisibleInputs = visible.release();
    m_VisibleInputs->Init(m_DataBase, m_UserManager, m_SiteManager, m_DiskCache, count, kinds, false);

    int const all = m_AllInputs->NumberConnections(kConnectionAll);
    for (int i = 0; i < all; ++i) {
        CConnection* input = m_AllInputs->GetConnection(i, kConnectionAll);
        if (input == nullptr || !SiteReaches(input, m_DataBase, &m_CurrentSite))
            continue;
        int const kind = input->ConnectionType();
        m_VisibleInputs->InsertConnection(m_VisibleInputs->NumberConnections(kind), input, kind);
    }
    if (m_AllInputs->HasDefaultConnection(kConnectionAll)) {
        CConnection* input = m_AllInputs->GetConnection(-1, kConnectionAll);
        m_VisibleInputs->InsertConnection(-1, input, input->ConnectionType());
    }
}
