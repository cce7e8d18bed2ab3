// Removing the stored data of a user's or site's folders.
//
// A user's space holds one sub-folder per input kind with that user's cached
// job lists and thumbnails; a site keeps its access lists per input kind in
// kind + ":QVSites:" + site ID. When a user's site or a site's access changes
// those caches no longer apply and are removed. Only ".data" files and the
// folders they leave empty go: anything else the operator put there stays,
// and so does every folder that still holds it. The removal never leaves the
// folder it is given: symbolic links inside are removed as links (when named
// ".data") or kept, never followed (PurgeFolder, foundation/Folders.h).
#pragma once

// The five input kind folders, always visited in this order.
constexpr int kInputKindCount = 5;
extern char const* const kInputKindNames[kInputKindCount];

// Deletes every file whose name ends in ".data" (any case) under the folder,
// sub-folders included, and the sub-folders left empty. True when something
// was kept (another file, or a file or folder that could not be deleted).
bool PurgeStoredData(char const* folder);

// PurgeStoredData, then deletes the folder itself when it is empty; failures
// are ignored (the folder stays with what it holds).
void RemoveStoredFolder(char const* folder);

class CDataBaseBase;

// The system-space path of a user's space: "QVUsers:" + eight hex digits + ":".
// out holds 256 bytes; false when the path would not fit.
bool MakeUserSpacePath(char* out, CDataBaseBase* db, int userID);

// Removes the five kind folders of a user's space (other items of the space stay).
void RemoveUserKindFolders(CDataBaseBase* db, int userID);
// Removes the stored data of a user's whole space.
void RemoveUserSpace(CDataBaseBase* db, int userID);
// Removes a site's folders of access lists, kind + ":QVSites:" + ID + ":", of the five kinds.
void RemoveSiteLists(CDataBaseBase* db, int siteID);
