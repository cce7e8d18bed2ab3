// Removing the stored data of a user's or site's folders.
#include "database/StoredFolders.h"

#include "database/DataBase.h"
#include "database/HeldAccess.h"
#include "foundation/Folders.h"
#include "foundation/Strings.h"
#include "platform/ResourceFile.h"

#include <cstring>
#include <string>

char const* const kInputKindNames[kInputKindCount] = {"QVPGB", "QVRAS", "QVLEN", "QVPDI", "QVTIFF"};

namespace {

constexpr int kPathSize = 256;

// A data file, or one of the store's companions of one (its lock file, a
// temporary a killed writer left): they go with the data.
bool IsDataFileName(char const* name)
{
    // More than five characters means that a name must stand before the extension: "a.data"
    // counts, a bare ".data" does not.
    int n = StringLength(name);
    bool data = n > 5 && name[n - 5] == '.' && CompareStrings(name + n - 4, "data", true) == 0;
    return data || ResFileIsCompanionName(name);
}

bool Fits(std::string const& path)
{
    // Strictly less, because the terminator needs a place too: 255 characters fit into 256 bytes.
    return path.size() < static_cast<size_t>(kPathSize);
}

} // namespace

bool PurgeStoredData(char const* folder)
{
    // Null is tested first, since building the std::string for Fits from a null pointer is
    // undefined. True here means that nothing was removed.
    if (folder == nullptr || !Fits(folder))
        return true;
    return PurgeFolder(folder, IsDataFileName, false);
}

void RemoveStoredFolder(char const* folder)
{
    // Passing true as the last argument lets the emptied folder itself go, which PurgeStoredData
    // does not ask for.
    if (folder != nullptr && Fits(folder))
        PurgeFolder(folder, IsDataFileName, true);
}

bool MakeUserSpacePath(char* out, CDataBaseBase* db, int userID)
{
    char hex[kNumberTextSize];
    FormatHex(hex, static_cast<unsigned>(userID));
    std::string path = std::string(db->GetSysSpace()) + "QVUsers:" + hex + ":";
    // Emptied before the length test, so a refused path leaves an empty string in out.
    out[0] = 0;
    if (!Fits(path))
        return false;
    CopyStringField(out, path.c_str(), kPathSize);
    return true;
}

void RemoveUserKindFolders(CDataBaseBase* db, int userID)
{
    char space[kPathSize];
    if (db == nullptr || !MakeUserSpacePath(space, db, userID))
        return;
    // Adding the kind can push the path past the limit; RemoveStoredFolder then skips that folder
    // and the loop goes on.
    for (char const* kind : kInputKindNames)
        RemoveStoredFolder((std::string(space) + kind + ":").c_str());
}

void RemoveUserSpace(CDataBaseBase* db, int userID)
{
    char space[kPathSize];
    if (db != nullptr && MakeUserSpacePath(space, db, userID))
        RemoveStoredFolder(space);
}

void RemoveSiteLists(CDataBaseBase* db, int siteID)
{
    if (db == nullptr)
        return;
    char hex[kNumberTextSize];
    FormatHex(hex, static_cast<unsigned>(siteID));
    std::string const sys = db->GetSysSpace();
    for (char const* kind : kInputKindNames)
        RemoveStoredFolder((sys + kind + kSiteListFolder + hex + ":").c_str());
}
