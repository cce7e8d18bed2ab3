/*
 * Builds the paths of an input's data files by joining a space's path, a kind or folder name and
 * hexadecimal identifiers. No separator is added after the space, so it must already end in a
 * colon.
 */
#include "inputs/InputPaths.h"

#include "foundation/Strings.h"

std::string HexID8(int id)
{
    char hex[kNumberTextSize];
    FormatHex(hex, static_cast<unsigned>(id));
    return hex;
}

// Drops the first three digits: 0x0012ABCD gives "0012ABCD", then "2ABCD". IDs that differ only in
// those digits share a name.
std::string HexID5(int id) { return HexID8(id).substr(3); }

std::string PageSetupListPath(std::string const& sysSpace, char const* kind, int connectionID)
{
    return sysSpace + kind + ":QVPageSetups:" + HexID8(connectionID) + ".data";
}

std::string UserSpacePath(std::string const& sysSpace, int userID)
{
    return sysSpace + "QVUsers:" + HexID8(userID) + ":";
}

std::string UserJobCachePath(std::string const& userSpace, char const* kind, int connectionID)
{
    return userSpace + kind + ":QVConnections:" + HexID8(connectionID) + ".data";
}

std::string UserThumbnailFolder(std::string const& userSpace, char const* kind, int connectionID)
{
    return userSpace + kind + ":QVThumbnails:CID" + HexID5(connectionID) + ":";
}

std::string SiteAccessListPath(std::string const& sysSpace, char const* kind, int siteID, int connectionID)
{
    return sysSpace + kind + ":QVSites:" + HexID8(siteID) + ":" + HexID8(connectionID) + ".data";
}
