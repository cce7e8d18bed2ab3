// HFS paths and file-system queries.
//
// Every file and folder is named by an HFS path: "Volume:folder:folder:file";
// a folder's path ends in ":" ("Disk:Jobs:"), a volume's root folder is
// "Disk:". Volume names match without regard to case; the volume table
// (platform/Volumes.h) maps them onto Linux folders. A text without ":" is not
// a path and every operation fails on it.
//
// Results in static buffers (application and special folders, FSSpecToPath)
// hold at most 255 characters; each operation has its own buffer, overwritten
// by its next call.
#pragma once

#include "platform/FileSystem.h"

#include <string>

// --- Path text and names ----------------------------------------------------

// 1-based position of the first c in text, -1 when absent or text is empty.
// The host script is UTF-8, in which no byte of a multibyte character is ASCII.
int FindCharacter(char const* text, char c);

void CToPascalString(unsigned char* dst, char const* src);
void PascalToCString(char* dst, unsigned char const* src);
char* PascalToCStringN(char* dst, unsigned char const* src, int n);

// UTF-8 <-> UTF-16 catalog names (at most 255 units / 255 bytes).
bool TextToHFSName(HFSUniStr255* name, char const* text);
bool HFSNameToText(char* text, HFSUniStr255 const* name, FSCatalogInfo const* info);

bool PathToFileRef(char const* path, FSRef* ref);
bool PathToParentRefAndName(char const* path, FSRef* parent, HFSUniStr255* name);
bool GetExactPath(char* path, char* out);
bool GetLongName(char* path, char* out);
bool FSSpecToLongName(FSSpec const* item, char* out);
void BuildFolderPath(char* out, short volume, long folderID, int skip);
char* FSSpecToPath(FSSpec const* item, bool asFolder);
// The POSIX path of the item, always ending in "/"; out holds 256 bytes.
bool PathToPOSIXPath(char* path, char* out);
bool PathToVolumeAndName(char const* path, short* volume, long* folderID, unsigned char* name);
short FindMountedVolume(unsigned char const* name, short* volume);

// A path as the operator typed or chose it, for the words the program shows:
// its POSIX form (a folder's ending in "/"), the file a descriptor's own path
// names; the text itself where it names no volume (a file name alone, say).
std::string PathShown(std::string const& hfs);

// Last name of a path (without a folder's trailing ":") and its parent folder
// path (ending in ":"); false for a volume's root or a text without ":".
bool SplitLastName(char const* path, std::string* parent, std::string* name);

// A file reference to the item at path (its folder's ID and its name);
// the item need not exist, its folder must.
bool MakeFSSpec(char const* path, FSSpec* item);

// --- Catalog queries and changes ---------------------------------------------

bool FileExists(char const* path);
bool FolderExists(char* path);
long long GetFileSize(char* path, bool allocated);
unsigned long long GetModificationDate(char* path);
bool SetModificationDate(char* path, unsigned long long seconds);
bool SetFileVisible(char* path, bool visible);
bool SetNameLocked(char* path, bool locked);
bool IsSystemFolder(char const* path);
// Makes and removes "testa.file" and "testadir" in the folder: for the data
// root's own folders only (the workspace), never a folder others share.
bool IsFolderWritable(char* path);
// The same answer for a folder others share (an input's, output and backup
// folders) without making any name there: the system is asked for an
// unnamed file of the folder's, which goes with its descriptor (where the
// file system has none, this process's rights on the folder's descriptor
// answer). False only when making an item in it would be refused.
bool FolderAllowsWriting(char const* path);
bool DeletePath(char const* path);
bool DeleteFolder(char* path);
// Creates every missing folder of a folder path (trailing ":").
bool CreateFolder(char* path);
// Creates the file (and every missing folder of its path); an existing file
// is left as it is.
bool CreateEmptyFile(char* path);
// Prepares a path for creating, copying and moving: finds the volume and
// creates every missing folder. For asFolder false the path must end in a
// file name. volume, folderID and name (length-prefixed whole path) may be null.
bool PrepareClassicPath(char const* path, short* volume, long* folderID, unsigned char* name,
                        bool asFolder);
// New items get the process umask's permissions, never more; when a shared
// group is configured they get that group and group write.
void SetOpenPermissions(short volume, long folderID, char* name, bool isFolder);

// --- Folders of the application and of the system -----------------------------

// Kind 0 (and any other kind): the data root ($QUARRYVIEW_HOME, else
// $XDG_DATA_HOME/quarryview), created when missing. Read-only folders of the
// installation: kind 1 the resource folder ($QUARRYVIEW_RESOURCES, else
// <program>/../share/quarryview), kind 2 its "Data:" folder, kind 3 its
// "Frameworks:" folder. Cached per kind for the run.
char* GetApplicationFolder(int kind);
// Forgets the cached application folders (tests that move the data root).
void ResetApplicationFolders();
char* GetFontsFolder();
char* GetDesktopFolder();
char* GetExtensionsFolder();
char* GetSystemFolder();
char* GetSystemVolume();
unsigned long long GetSystemVolumeCreationDate();

// --- Volumes ------------------------------------------------------------------

unsigned long long GetVolumeFreeSpace(char const* path);
bool IsSameVolume(char const* path1, char const* path2);
bool GetVolumeServer(char const* path, int port, char* name, char* machine);
