// The page setups of a RIP input, and the two lists that follow them.
//
// CPGBSetupManager holds the setup list: the RIP's page setups as last
// fetched from it (entries off, names as the RIP gives them). It is one base
// of each of the two managers the input makes:
//   - CPGBAccessManager: a site's access list (which setups the site's users
//     may see) beside the input's setup list;
//   - CPGBHeldManager: the held list (which setups the RIP holds in its
//     page-buffer folder for inspection) beside the setup list. The held list
//     is also the file "BKWHoldList.txt" in the page-buffer folder, which the
//     RIP reads:
//
//         <<
//           (All) true             when every setup is held
//           (Proof \(A4\)) true    one line per held setup, a PostScript literal
//         >>
//
// Each manager is thus two named-flag lists (two CHeldAccessBase bases): use
// AccessList()/HeldList() and SetupList() to reach one of them. Lists are
// stored under "QVPGB:QVPageSetups" (the setup list), "QVPGB:QVHeldSetups"
// (held) and "QVPGB:QVSites:" + the site's ID (access), each keyed by the
// input's ID.
//
// Refresh asks the RIP for its setups (QueryRIPSetups: the query of
// RIPControl.h on the RIP's port + 1, under the RIP lock; when the RIP cannot
// be reached the operator may have the RIP print them into
// "BKWPageSetups.txt" instead), replaces the setup list, and brings the
// manager's own list in line: setups that remain keep their values, new ones
// take the list's all-entries value, the others go. Only the own list is
// saved. A refresh that fails changes nothing.
#pragma once

#include "database/HeldAccess.h"
#include "inputs/rip/RIPMode.h"

#include <string>
#include <vector>

class CConnection;

constexpr char const kPageSetupListName[] = "QVPGB:QVPageSetups";
constexpr char const kHeldSetupListName[] = "QVPGB:QVHeldSetups";
constexpr char const kSiteSetupListPrefix[] = "QVPGB:QVSites:";
constexpr char const kHoldListFile[] = "BKWHoldList.txt";
constexpr char const kHoldListTemporary[] = "BKWHoldList.tmp";

class CPGBSetupManager : public CHeldAccessBase, public CRIPMode {
public:
    CPGBSetupManager();
    ~CPGBSetupManager() override;

    // False unless the connection is a RIP input; takes its port, host and
    // page-buffer folder, and its ID as the key of the setup list.
    virtual bool SetConnection(CConnection* connection);

    CHeldAccessBase& SetupList() { return *this; }
    bool LoadSetups();
    bool SaveSetups();
    // The page-setup answer (the text after the count) from the RIP, or from
    // the file the operator has the RIP print when it cannot be reached.
    // With lock, under the RIP lock. Shows its own messages.
    bool QueryRIPSetups(std::string* answer, bool lock);
    // The answer from "BKWPageSetups.txt", after telling the operator to have
    // the RIP print it; the file is deleted once read whole.
    bool ReadSetupsFile(std::string* answer, bool lock);
    // Replaces the setup list with the RIP's and brings dependent in line.
    bool RefreshSetups(CHeldAccessBase* dependent);

    int RIPPort() const { return m_RIPPort; }
    char const* MachineName() const { return m_Host.c_str(); }
    char const* PageBufferFolder() const { return m_Folder.c_str(); }

protected:
    // Warns that an answer came but cannot be used (from the host or folder).
    static void WarnUnreadable(char const* source);

    int m_RIPPort;
    std::string m_Host;
    std::string m_Folder;
    // The input's folders (page buffers, output, backup): every file of
    // the page-buffer folder is reached through them (FolderLayer.h).
    std::vector<std::string> m_Folders;
};

class CPGBAccessManager : public CAccessManager, public CPGBSetupManager {
public:
    CPGBAccessManager();
    ~CPGBAccessManager() override;

    bool Refresh() override;
    // true: the site's file; false: the setup list.
    char const* GetDBFilename(bool own) override;
    // The setup list, then the site's list; an empty site list gets one
    // entry per setup with its all-entries value.
    bool Load() override;
    bool Save() override;
    bool LoadSite(CConnectionBase* input, CSite* site) override;
    bool SetConnection(CConnection* connection) override;

    CHeldAccessBase& AccessList() { return static_cast<CAccessManager&>(*this); }
    void SetDataBases(CDataBaseBase* db);
};

class CPGBHeldManager : public CHeldManager, public CPGBSetupManager {
public:
    CPGBHeldManager();
    ~CPGBHeldManager() override;

    bool Refresh() override;
    // true: the held list; false: the setup list.
    char const* GetDBFilename(bool own) override;
    // The setup list, one held entry per setup (with the setup list's
    // all-entries value), then the hold-list file (ReadHoldList).
    bool Load() override;
    // The setup list, the held list, then the hold-list file.
    bool Save() override;
    bool LoadConnection(CConnectionBase* input) override;
    bool SetConnection(CConnection* connection) override;

    CHeldAccessBase& HeldList() { return static_cast<CHeldManager&>(*this); }
    void SetDataBases(CDataBaseBase* db);

    // Writes the hold-list file through "BKWHoldList.tmp", renamed over it
    // under the RIP lock through the folder layer; false leaves the previous
    // file in place. Links in the page-buffer folder are never followed: one
    // under either name is replaced, its target untouched.
    bool WriteHoldList();
    // Sets the held list from the hold-list file: without one, every setup is
    // held. With one, exactly what it lists: "(All) true" holds every setup,
    // a name takes the value it has there (a name not listed yet is added
    // with it), setups it does not name are not held. False for a file that
    // does not read as a hold list.
    bool ReadHoldList();

    std::string const& HoldListPath() const { return m_HoldListPath; }
    std::string const& HoldListTemporaryPath() const { return m_TemporaryPath; }

private:
    std::string m_TemporaryPath;
    std::string m_HoldListPath;
};
