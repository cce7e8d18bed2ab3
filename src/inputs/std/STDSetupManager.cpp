/*
 * Keeps two lists of a folder input's page setups in step: the setups found as sub-folders, and
 * the access list that says which of them a site may reach. Binding a connection records its
 * folders and keys both lists by its ID. Loading reads the setup list first, because an empty
 * access list is built from it. Refreshing rebuilds the setup list from disk, merges it by name
 * into the access list and saves the latter. Both lists work on one store, which is handed from
 * the access part to the setup part before they are used.
 */
#include "inputs/std/STDSetupManager.h"

#include "database/Sites.h"
#include "foundation/Dialogs.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/SetupFolders.h"
#include "inputs/std/STDConnection.h"

#include <string>
#include <vector>

CSTDSetupManager::CSTDSetupManager() = default;

CSTDSetupManager::~CSTDSetupManager() = default;

bool CSTDSetupManager::SetConnection(CConnection* connection)
{
    // The cast gives null for a null connection as well as for another kind of input; either way
    // the folders kept earlier stay as they were.
    auto* input = dynamic_cast<CSTDConnection*>(connection);
    if (input == nullptr)
        return false;
    m_InputFolder = input->ImagePath();
    m_BackupFolder = input->BackupPath();
    m_OutputFolder = input->OutputPath();
    return SetConnectionID(input);
}

CSTDAccessManager::CSTDAccessManager() = default;

CSTDAccessManager::~CSTDAccessManager() = default;

void CSTDAccessManager::ShareDataBase()
{
    CSTDSetupManager::SetDataBase(CAccessManager::DataBase());
}

char const* CSTDAccessManager::GetDBFilename(bool site)
{
    if (site)
        return CAccessManager::GetDBFilename(true);
    // The text is held in a member because the caller gets a bare pointer; it holds until the next
    // call for the setup list's name.
    m_SetupFile = std::string(InputName()) + ":QVPageSetups";
    return m_SetupFile.c_str();
}

bool CSTDAccessManager::SetConnection(CConnection* connection)
{
    ShareDataBase();
    // Both results are taken before they are combined, so a failure in the setup list does not
    // keep the access list from being bound.
    bool const setups = CSTDSetupManager::SetConnection(connection);
    bool const access = connection != nullptr && CAccessManager::SetConnectionID(connection);
    return setups && access;
}

bool CSTDAccessManager::Load()
{
    ShareDataBase();
    if (!CSTDSetupManager::Load(false))
        return false;
    if (!CAccessManager::Load())
        return false;
    // Entries already stored win: setups are copied in only when the site has no list yet.
    if (CAccessManager::NumberBools() > 0)
        return true;
    bool const all = CAccessManager::AllBools();
    for (int i = 0; i < CSTDSetupManager::NumberBools(); ++i)
        if (!CAccessManager::InsertBool(CAccessManager::NumberBools(), CSTDSetupManager::BoolName(i), all, false))
            return false;
    return true;
}

bool CSTDAccessManager::Save()
{
    ShareDataBase();
    bool const setups = CSTDSetupManager::Save(false);
    // Save stands on the left of && so that the access list is written even when the setup list
    // could not be.
    return CAccessManager::Save() && setups;
}

bool CSTDAccessManager::LoadSite(CConnectionBase* input, CSite* site)
{
    if (!SetConnection(dynamic_cast<CConnection*>(input)))
        return false;
    std::string const prefix = std::string(InputName()) + kSiteListFolder;
    if (!SetSiteDBFilename(site, prefix.c_str()))
        return false;
    return Load();
}

bool CSTDAccessManager::Refresh()
{
    ShareDataBase();
    // From here a failure leaves the setup list empty, while the access list is untouched until
    // the whole folder has been read.
    CSTDSetupManager::RemoveAll();
    std::string folder = InputFolder();
    if (folder.empty() || !FolderExists(folder.data())) {
        std::string const text = std::string(TranslateMessage("Error in Refreshing Folders.")) + "\r" +
                                 TranslateMessage("Input Folder does not exist:") + "\r  '" + PathShown(InputFolder()) + "'";
        return CWarningDialog::DisplayWarning(text.c_str());
    }
    CFolderIterator items;
    int status = 0;
    if (!items.Open(folder.data(), &status, true))
        return false;
    // The folders the scan never takes for page setups are none here either.
    CSetupFolders const setups(InputFolder(), BackupFolder(), OutputFolder());
    for (;;) {
        char* name = nullptr;
        bool isFile = false, error = false;
        // A false result means either the end of the folder or a failure; only the error flag
        // tells them apart.
        if (!items.NextItem(&name, &isFile, nullptr, &error, &status)) {
            if (error) {
                CSTDSetupManager::RemoveAll();
                return false;
            }
            break;
        }
        if (isFile || !setups.IsPageSetup(name))
            continue;
        if (!CSTDSetupManager::InsertBool(CSTDSetupManager::NumberBools(), name, false, false)) {
            CSTDSetupManager::RemoveAll();
            return false;
        }
    }

    // Marks tell which entries still have a folder. With access entries A, B, C and folders B, D:
    // B is marked, D is appended, and A and C are removed below, so B keeps its setting.
    CAccessManager::SetAllMarks(false);
    bool const all = CAccessManager::AllBools();
    for (int i = 0; i < CSTDSetupManager::NumberBools(); ++i) {
        char const* setup = CSTDSetupManager::BoolName(i);
        bool found = false;
        for (int k = 0; k < CAccessManager::NumberBools() && !found; ++k) {
            if (CompareStrings(CAccessManager::BoolName(k), setup) == 0) {
                CAccessManager::SetMark(k, true);
                found = true;
            }
        }
        if (!found && !CAccessManager::InsertBool(CAccessManager::NumberBools(), setup, all, true))
            return false;
    }
    // Runs from the end, so a removal shifts only entries that were already checked.
    for (int k = CAccessManager::NumberBools() - 1; k >= 0; --k)
        if (!CAccessManager::GetMark(k))
            CAccessManager::RemoveBool(k);
    return CAccessManager::Save();
}
