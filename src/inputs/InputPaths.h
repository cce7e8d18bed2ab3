// Where an input's data files lie in the data folder. Paths are HFS paths
// built in std::string from the system space (ending in ":"); identifiers are
// written as eight upper-case hexadecimal digits, or as the last five of them
// where a name is short.
#pragma once

#include <string>

std::string HexID8(int id);
std::string HexID5(int id);

// kind + ":QVPageSetups:" + connection + ".data"
std::string PageSetupListPath(std::string const& sysSpace, char const* kind, int connectionID);
// "QVUsers:" + user + ":"
std::string UserSpacePath(std::string const& sysSpace, int userID);
// The user's job cache of the input: user space + kind + ":QVConnections:" + connection + ".data"
std::string UserJobCachePath(std::string const& userSpace, char const* kind, int connectionID);
// The user's thumbnail folder of the input: user space + kind + ":QVThumbnails:CID" + hex5 + ":"
std::string UserThumbnailFolder(std::string const& userSpace, char const* kind, int connectionID);
// A site's access list of the input: kind + ":QVSites:" + site + ":" + connection + ".data"
std::string SiteAccessListPath(std::string const& sysSpace, char const* kind, int siteID, int connectionID);
