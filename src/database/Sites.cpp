// Sites and their manager.
#include "database/Sites.h"

#include "database/DataBase.h"
#include "database/HeldAccess.h"
#include "database/InputServices.h"
#include "database/StoredFolders.h"
#include "database/TextFields.h"
#include "database/Users.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <cstring>

namespace {

// Turns sites into fixed-size records and back, and manages the list of them. CSiteManager must be
// given its database through Init before it can load or save; Load and Save then pass record
// callbacks to the shared ID list. Changing or deleting a site also clears folders that depend on
// it, found through the user's or the site's ID. A save refused because another workstation
// changed the data ends in a fresh Init.
constexpr int kTag = 0;
constexpr int kID = 4;
// The 128-byte name fills bytes 8 to 135, so the single-byte settings start at 136. Bytes 142 and
// 143 have no field and stay 0, because the writer clears the buffer.
constexpr int kName = 8;
constexpr int kAllPageSetups = 136;
constexpr int kConfirmDelete = 137;
constexpr int kConfirmOutput = 138;
constexpr int kReserved1 = 139;
constexpr int kReserved2 = 140;
constexpr int kAccessChanged = 141;

// Whether the site's list for one input grants every page setup.
bool InputGrantsAll(CConnectionBase* input, CDataBaseBase* db, CSite* site)
{
    if (input == nullptr)
        return false;
    CAccessManager* access = input->NewAccessManager(db);
    if (access == nullptr)
        return false;
    // LoadSite has to succeed before the two flags are asked for, since they describe the list it
    // loads.
    bool all = access->LoadSite(input, site) && access->AllBools() && access->RootBool();
    delete access;
    return all;
}

} // namespace

CSite::CSite()
    : m_ID(-1)
    , m_AllPageSetups(1)
    , m_ConfirmDelete(0)
    , m_ConfirmOutput(0)
    , m_Reserved1(0)
    , m_Reserved2(0)
    , m_AccessChanged(0)
{
    std::memset(m_SiteName, 0, sizeof m_SiteName);
}

bool CSite::SetSiteName(char const* name)
{
    return SetTextField(m_SiteName, kSiteNameSize, name);
}

void CSite::CheckAllPageSetups(CMultiConnectionManagerBase* connections)
{
    // Starts from off, so each early return below leaves the site without the blanket grant.
    m_AllPageSetups = 0;
    if (connections == nullptr)
        return;
    // With a manager but no inputs the loop does not run and the flag comes out set.
    int count = connections->NumberConnections(kAllConnectionKinds);
    for (int i = 0; i < count; ++i) {
        // A list that cannot be read grants nothing.
        if (!InputGrantsAll(
                connections->GetConnection(i, kAllConnectionKinds), connections->DataBase(), this))
            return;
    }
    m_AllPageSetups = 1;
}

void CSite::Store(uint8_t (&rec)[kSiteRecordSize]) const
{
    CRecordWriter out(rec, kSiteRecordSize);
    out.PutI32(kTag, kSiteTag);
    out.PutI32(kID, m_ID);
    out.PutText(kName, kSiteNameSize, m_SiteName);
    out.PutU8(kAllPageSetups, m_AllPageSetups);
    out.PutU8(kConfirmDelete, m_ConfirmDelete);
    out.PutU8(kConfirmOutput, m_ConfirmOutput);
    out.PutU8(kReserved1, m_Reserved1);
    out.PutU8(kReserved2, m_Reserved2);
    out.PutU8(kAccessChanged, m_AccessChanged);
}

RecordRestore_Type CSite::Restore(uint8_t const (&rec)[kSiteRecordSize])
{
    CRecordReader in(rec, kSiteRecordSize);
    // Fields go into a temporary site that is assigned only at the end, so a wrong tag or a
    // rejected name leaves this object unchanged.
    CSite site;
    if (in.GetI32(kTag) != kSiteTag || !RestoreTextField(in, kName, site.m_SiteName, kSiteNameSize))
        return kRestoreInvalid;
    site.m_ID = in.GetI32(kID);
    site.m_AllPageSetups = in.GetBool(kAllPageSetups) ? 1 : 0;
    site.m_ConfirmDelete = in.GetBool(kConfirmDelete) ? 1 : 0;
    site.m_ConfirmOutput = in.GetBool(kConfirmOutput) ? 1 : 0;
    // These two bytes keep their exact value, so a stored 2 is written back as 2, while the flags
    // around them are reduced to 0 or 1.
    site.m_Reserved1 = in.GetU8(kReserved1);
    site.m_Reserved2 = in.GetU8(kReserved2);
    site.m_AccessChanged = in.GetBool(kAccessChanged) ? 1 : 0;
    *this = site;
    return kRestoreOK;
}

// ---------------------------------------------------------------------------
// CSiteManager

bool CSiteManager::Init(CDataBaseBase* database)
{
    m_DataBase = database;
    // The result is not used because it is false for an empty list as well as for a failure;
    // LoadFailed tells the two apart.
    Load();
    // A file that did not load whole is not stood in for by the default
    // site, which opens every page setup.
    if (m_Sites.LoadFailed())
        return false;
    if (m_Sites.Count() > 0)
        return true;
    CSite local;
    local.SetSiteName(TranslateMessage("Local Installation"));
    return InsertSite(0, &local);
}

bool CSiteManager::Load()
{
    return m_Sites.Load(m_DataBase, kSitesFile, &CDataBaseBase::ReadSite, nullptr);
}

bool CSiteManager::Save()
{
    if (m_Sites.Save(m_DataBase, kSitesFile, &CDataBaseBase::WriteSite))
        return true;
    if (ChangedElsewhere(m_DataBase)) {
        // The ID is taken before Init reloads the list, as the pointer and the index may not fit
        // the new contents.
        CSite const* current = GetCurrentSite();
        int id = current != nullptr ? current->GetID() : -1;
        Init(m_DataBase);
        // If the current site had ID 7 at index 2 and now sits at index 1, m_Current becomes 1.
        // When the ID is gone, the index keeps its old number.
        if (int at = m_Sites.IndexOfID(id); at >= 0)
            m_Current = at;
        WarnReloaded("The sites were changed on another workstation; they have been reloaded. "
                     "Make your change again.");
    }
    // False even after a successful reload, because the caller's change was not written.
    return false;
}

bool CSiteManager::DeleteSitesFile()
{
    return m_DataBase == nullptr || m_DataBase->DeleteSitesFile();
}

bool CSiteManager::InsertSite(int position, CSite const* site)
{
    return m_Sites.Insert(position, site);
}

void CSiteManager::ReplaceSite(int index, CSite* site, CUserManager* users)
{
    if (m_Sites.Get(index) == nullptr || site == nullptr)
        return;
    // Runs before Replace, so the site handed to the list already has its flag cleared.
    if (site->AccessChanged()) {
        for (int i = 0; users != nullptr && i < users->NumberUsers(); ++i) {
            CUser* user = users->GetUser(i);
            if (CompareStrings(user->GetSiteName(), site->GetSiteName()) == 0)
                RemoveUserKindFolders(m_DataBase, user->GetID());
        }
        // The caller's site too: the change has been acted on.
        site->AccessChanges(false);
    }
    m_Sites.Replace(index, site);
}

bool CSiteManager::DeleteSite(int index)
{
    if (index < 1 || index >= m_Sites.Count())
        return false;
    // The folders are located by the site's ID, so this must come before the record leaves the
    // list.
    RemoveSiteLists(m_DataBase, m_Sites.Get(index)->GetID());
    return m_Sites.Delete(index);
}
