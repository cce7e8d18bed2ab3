// Finding the monitor's ICC profile by name, and opening ICC files.
//
// The options name the monitor profile by its description. A profile is
// looked for among the ICC files (".icc" or ".icm", letter case of the
// extension ignored) of these folders, in this order:
//   1. each folder of $QUARRYVIEW_ICC_PATH (absolute paths separated by ":"),
//   2. $XDG_DATA_HOME/icc (default ~/.local/share/icc),
//   3. ~/.color/icc,
//   4. color/icc under each folder of $XDG_DATA_DIRS (default
//      /usr/local/share:/usr/share),
//   5. /var/lib/colord/icc.
// Each folder is searched depth first, the names of a folder in byte order.
// A profile qualifies when its class is display, its colour space RGB and
// its English (US) description equals the name exactly (letter case counts);
// the first that qualifies is the monitor profile. Symbolic links to folders
// are not entered; a link to a file is taken only when the file lies inside
// the folder being searched.
#pragma once

#include <lcms2.h>

#include <string>
#include <vector>

// Makes LittleCMS quiet and sets its adaptation state to 1.0; once per
// process, every entry point of the colour code calls it. Library errors go
// to a handler that drops them, so a failing call just returns a null handle.
void PrepareColourLibrary();

// The folders searched, in order (POSIX paths; folders that do not exist are
// listed too and skipped by the search).
std::vector<std::string> MonitorProfileFolders();

// The POSIX path (symbolic links resolved) of the first qualifying profile.
bool FindMonitorProfileFile(char const* profileName, std::string* posixPath);
// The descriptions of the display profiles of RGB data of every folder, in the
// search's order, each once (the first, which FindMonitorProfileFile finds);
// profiles without a description are left out.
std::vector<std::string> ListMonitorProfiles();
// The same as an HFS path. False for an empty or null name, when no profile
// qualifies, or when its path has no HFS form.
bool FindMonitorProfilePath(char const* profileName, std::string* hfsPath);

// ICC files larger than this are not read (no profile is near it).
constexpr long long kMaxProfileFileSize = 64ll << 20;

// Reads the ICC file at an HFS path whole and opens it from memory (the
// library keeps its own copy). Null when the file cannot be read, is empty or
// larger than kMaxProfileFileSize, or is not a profile.
cmsHPROFILE OpenProfileFile(char const* hfsPath);

// The English (US) description of a profile ("" when it has none).
std::string ProfileDescription(cmsHPROFILE profile);
