// Sites: groups of users with what they must confirm and which page setups
// of which inputs they may reach.
//
// Stored as 144-byte QVSS records (tag "SV", 1) in QVSite.data of the system
// space, record i = site i. A site's access lists lie per input kind in
// kind + ":QVSites:" + eight hex digits of its ID (HeldAccess.h).
#pragma once

#include "database/IDRecordList.h"
#include "database/Records.h"

#include <cstdint>

class CDataBaseBase;
class CMultiConnectionManagerBase;
class CUserManager;

constexpr int kSiteTag = RecordTag('S', 'V', 1);
constexpr int kSiteNameSize = 128; // terminator included

class CSite {
public:
    CSite();

    int GetID() const { return m_ID; }
    void SetID(int id) { m_ID = id; }
    char const* GetSiteName() const { return m_SiteName; }
    // Refuses (false, nothing changed) a name of more than 127 bytes: users
    // belong to their site by its whole name.
    bool SetSiteName(char const* name);
    bool GetAllPageSetups() const { return m_AllPageSetups != 0; }
    void SetAllPageSetups(bool on) { m_AllPageSetups = on ? 1 : 0; }
    bool GetConfirmDelete() const { return m_ConfirmDelete != 0; }
    void SetConfirmDelete(bool on) { m_ConfirmDelete = on ? 1 : 0; }
    bool GetConfirmOutput() const { return m_ConfirmOutput != 0; }
    void SetConfirmOutput(bool on) { m_ConfirmOutput = on ? 1 : 0; }
    // Set by the site dialog when the site's access lists were edited.
    // Confirm approve and confirm reject: the two bytes after the output setting.
    bool GetConfirmApprove() const { return m_Reserved1 != 0; }
    void SetConfirmApprove(bool on) { m_Reserved1 = on ? 1 : 0; }
    bool GetConfirmReject() const { return m_Reserved2 != 0; }
    void SetConfirmReject(bool on) { m_Reserved2 = on ? 1 : 0; }
    bool AccessChanged() const { return m_AccessChanged != 0; }
    void AccessChanges(bool on) { m_AccessChanged = on ? 1 : 0; }

    // AllPageSetups becomes whether every input's access list for this site
    // loads and has both list flags on. Off without inputs' manager, and off
    // as soon as one list cannot be had or loaded.
    void CheckAllPageSetups(CMultiConnectionManagerBase* connections);

    void Store(uint8_t (&rec)[kSiteRecordSize]) const;
    RecordRestore_Type Restore(uint8_t const (&rec)[kSiteRecordSize]);

private:
    int m_ID;
    char m_SiteName[kSiteNameSize];
    uint8_t m_AllPageSetups;
    uint8_t m_ConfirmDelete;
    uint8_t m_ConfirmOutput;
    uint8_t m_Reserved1;
    uint8_t m_Reserved2;
    uint8_t m_AccessChanged;
};

class CSiteManager {
public:
    CSiteManager() = default;
    CSiteManager(CSiteManager const&) = delete;
    CSiteManager& operator=(CSiteManager const&) = delete;

    // Attaches the store and loads; without sites, the default site ("Local
    // Installation", every page setup open) at position 0, in memory only.
    // False when that insertion fails, and when the load failed: then no
    // default stands in.
    bool Init(CDataBaseBase* database);
    // True when at least one site was read. A record that cannot be read
    // fails the load whole: the list stays empty and the file as it is.
    bool Load();
    // Rewrites QVSite.data; the old file stays when a write fails, and after
    // a failed load nothing is written (false).
    bool Save();
    bool DeleteSitesFile();

    bool InsertSite(int position, CSite const* site);
    int NewSiteID() { return m_Sites.NewID(); }
    // Overwrites site i with the edited site. When its access changed, the
    // per-kind caches of every user of the site go first (none without a
    // user manager) and the flag is cleared, in the edited site and in the
    // stored one. Ignored out of range.
    void ReplaceSite(int index, CSite* site, CUserManager* users);
    // Indexes 1..count-1 (the default site stays): removes the site's access
    // list folders of the five kinds and the record.
    bool DeleteSite(int index);

    CSite* GetSite(int index) const { return m_Sites.Get(index); }
    int NumberSites() const { return m_Sites.Count(); }
    int CurrentSiteIndex() const { return m_Current; }
    void SetCurrentSiteIndex(int index) { m_Current = index; }
    CSite* GetCurrentSite() const { return m_Sites.Get(m_Current); }

private:
    CDataBaseBase* m_DataBase = nullptr;
    int m_Current = 0;
    CIDRecordList<CSite> m_Sites;
};
