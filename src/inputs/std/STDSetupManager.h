// Page setups of a folder input: its sub-folders. CSTDSetupManager is the
// list of every page setup the input offers (one on/off entry per
// sub-folder); CSTDAccessManager adds, per site, which of them the site's
// users may reach, and keeps the two lists in step with the input folder.
//
// The two lists are two CHeldAccessBase parts of one object: the access list
// (CAccessManager part, in the site's file "<kind>:QVSites:<site>") and the
// setup list (CSTDSetupManager part, in "<kind>:QVPageSetups"), both keyed by
// the input's ID. Reach each through Access() and Setups().
#pragma once

#include "database/HeldAccess.h"

#include <string>

class CConnection;

class CSTDSetupManager : public CHeldAccessBase {
public:
    CSTDSetupManager();
    ~CSTDSetupManager() override;

    // Refresh and GetDBFilename stay the kind's.
    // Binds the list to a folder input: keeps its input folder and its ID as
    // the list's key; false for another kind of input.
    virtual bool SetConnection(CConnection* connection);
    // The input's folders SetConnection kept.
    std::string const& InputFolder() const { return m_InputFolder; }
    std::string const& BackupFolder() const { return m_BackupFolder; }
    std::string const& OutputFolder() const { return m_OutputFolder; }

private:
    std::string m_InputFolder;
    std::string m_BackupFolder;
    std::string m_OutputFolder;
};

class CSTDAccessManager : public CAccessManager, public CSTDSetupManager {
public:
    CSTDAccessManager();
    ~CSTDAccessManager() override;

    // Re-reads the page setups from the input folder (every sub-folder but
    // the reserved ones and the input's backup and output folders), brings
    // the access list in line (a new setup gets the list's AllBools value,
    // a setup that is gone loses its entry) and saves the access list.
    bool Refresh() override;
    // True: the site's access list file; false: the input's setup list file,
    // InputName() + ":QVPageSetups".
    char const* GetDBFilename(bool site) override;
    // The setup list, then the site's access list; an empty access list is
    // built from the setups, each with the access list's AllBools value.
    bool Load() override;
    // The setup list, then the access list.
    bool Save() override;
    bool LoadSite(CConnectionBase* input, CSite* site) override;
    // Both lists are bound to the input.
    bool SetConnection(CConnection* connection) override;
    // The kind's ConnectionName.
    virtual char const* InputName() const = 0;

    CAccessManager& Access() { return *this; }
    CSTDSetupManager& Setups() { return *this; }

private:
    // The setup list works on the store the access list was given.
    void ShareDataBase();

    std::string m_SetupFile;
};
