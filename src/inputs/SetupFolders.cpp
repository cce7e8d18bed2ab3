/*
 * Tells page-setup folders from the other folders inside an input folder, first by name and then
 * by identity on disk. CSetupFolders looks up the backup and output folders once, when it is
 * built, and IsPageSetup compares each candidate with those stored identities.
 * IsLinkedReservedFolder is a separate test that examines a link itself, where IdentifyFolder
 * examines what the link leads to.
 */
#include "inputs/SetupFolders.h"

#include "foundation/Strings.h"
#include "platform/Volumes.h"

#include <sys/stat.h>
#include <utility>

namespace {

constexpr char const* kReservedFolders[] = {"BKWApproved", "BKWRejected", "BKWHold", "BKWBackup", "MediaSavingDir"};

} // namespace

bool IsReservedFolder(char const* name)
{
    for (char const* reserved : kReservedFolders)
        if (CompareStrings(name, reserved) == 0)
            return true;
    return false;
}

bool IsLinkedReservedFolder(std::string const& inputFolder, std::string const& folder)
{
    if (inputFolder.empty() || folder.size() <= inputFolder.size() ||
        folder.compare(0, inputFolder.size(), inputFolder) != 0)
        return false;
    // Only the first element below the input counts: with input "V:In:", the folder
    // "V:In:BKWHold:Sub:" gives the name "BKWHold".
    size_t const colon = folder.find(':', inputFolder.size());
    std::string const name = folder.substr(inputFolder.size(), colon == std::string::npos ? std::string::npos
                                                                                          : colon - inputFolder.size());
    if (!IsReservedFolder(name.c_str()))
        return false;
    std::string posix;
    struct stat st;
    if (!PlatformHFSToPOSIX((inputFolder + name + ":").c_str(), &posix))
        return false;
    // With a trailing slash lstat would follow the link and report its target, so the slashes go
    // first.
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return lstat(posix.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

SFolderID IdentifyFolder(std::string const& hfs)
{
    SFolderID id;
    std::string posix;
    struct stat st;
    // An empty path, a missing item or a plain file leaves known false.
    if (!hfs.empty() && PlatformHFSToPOSIX(hfs.c_str(), &posix) && stat(posix.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.known = true;
    }
    return id;
}

bool SameFolder(SFolderID const& a, SFolderID const& b)
{
    // An unknown folder equals nothing, not even another unknown one, so the zero defaults never
    // match each other.
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

CSetupFolders::CSetupFolders(std::string inputFolder, std::string const& backupFolder,
                             std::string const& outputFolder)
    : m_Input(std::move(inputFolder)), m_Backup(IdentifyFolder(backupFolder)), m_Output(IdentifyFolder(outputFolder))
{
}

bool CSetupFolders::IsPageSetup(char const* name) const
{
    if (name == nullptr || IsReservedFolder(name))
        return false;
    if (!m_Backup.known && !m_Output.known)
        return true;
    // A candidate that cannot be identified matches neither folder and so still counts as a page
    // setup.
    SFolderID const id = IdentifyFolder(m_Input + name + ":");
    return !SameFolder(id, m_Backup) && !SameFolder(id, m_Output);
}
