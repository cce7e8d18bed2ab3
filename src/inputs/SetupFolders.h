// Which sub-folders of an input folder hold page setups: every folder but
// the reserved ones, which hold jobs of other places (BKWApproved,
// BKWRejected, BKWHold, BKWBackup, MediaSavingDir), and the input's own
// backup and output folders when they lie inside it (compared as folders on
// disk, so another spelling of the same path counts too). The scan walks
// these, and the page-setup lists name them.
#pragma once

#include <string>
#include <sys/types.h>

bool IsReservedFolder(char const* name);

// Whether folder is one of the input folder's reserved folders (HFS, the
// input folder ending in ":") and that folder is a symbolic link. Such a
// folder leads out of the input: like a linked page-setup folder it is never
// entered, listed or written through.
bool IsLinkedReservedFolder(std::string const& inputFolder, std::string const& folder);

// A folder on disk, to tell whether two paths name one folder.
struct SFolderID {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};
SFolderID IdentifyFolder(std::string const& hfs);
bool SameFolder(SFolderID const& a, SFolderID const& b);

class CSetupFolders {
public:
    // HFS paths; the input folder ends in ":".
    CSetupFolders(std::string inputFolder, std::string const& backupFolder, std::string const& outputFolder);
    // name: a folder directly inside the input folder.
    bool IsPageSetup(char const* name) const;

private:
    std::string m_Input;
    SFolderID m_Backup;
    SFolderID m_Output;
};
