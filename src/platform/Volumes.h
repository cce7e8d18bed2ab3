// The volume table: HFS volume names mapped onto Linux folders.
//
// HFS paths ("Volume:folder:folder:file", a folder's path ends in ":") are the
// program's path language; only this layer turns them into POSIX paths.
//
// Volumes, in the order names are matched (first match wins, names compare
// without regard to ASCII case):
//   1. extra named roots from the configuration (e.g. a share a RIP writes to);
//   2. the root file system "/" under the root volume name (default "Root");
//   3. every mounted file system from /proc/self/mounts, except pseudo file
//      systems (proc, sysfs, cgroup, devpts, ...), under the last component of
//      its mount point ("/dev/shm" is volume "shm", "/mnt/Jobs" is "Jobs").
//
// Configuration, read by PlatformReloadVolumes (and on first use):
//   The file "volumes.conf" in the data root, lines of
//       root = <name>            the root file system's volume name
//       volume <name> = <path>   an extra named root (an absolute folder)
//       group = <group>          the shared group new items are given, with
//                                group write (see PlatformShareWithGroup)
//   with "#" comments and blank lines ignored. The environment overrides it:
//       QUARRYVIEW_ROOT_VOLUME   the root volume name
//       QUARRYVIEW_VOLUMES       extra roots, "<name>=<path>" entries separated
//                                by newlines or ";"
//       QUARRYVIEW_SHARED_GROUP  the shared group
//
// Names: a "/" in an HFS name is a ":" in the Linux name and back. Bytes are
// otherwise copied as they are, so names that are not valid UTF-8 survive a
// round trip unchanged. HFS names "." and ".." and empty names inside a path
// are refused: they would leave the volume's root.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

struct SPlatformVolume {
    std::string name;   // HFS volume name
    std::string root;   // POSIX folder, without a trailing "/" except for "/"
    std::string fsType; // file-system type from the mount table ("" for roots)
    std::string source; // mount source ("//server/share", "host:/path", ...)
    bool configured = false; // an extra named root from the configuration
};

// Re-reads the configuration and the mount table.
void PlatformReloadVolumes();

// Number of volumes; volumes are referenced 1..count.
int PlatformVolumeCount();
// The volume with a reference, or null.
const SPlatformVolume* PlatformGetVolume(int ref);
// Every volume the table considered, in order, the ones it dropped for an
// equal name included (a copy).
std::vector<SPlatformVolume> PlatformConsideredVolumes();
// The reference of the first volume whose name equals name[0..length), or 0.
int PlatformFindVolume(const char* name, size_t length);
// The configured shared group ("" when none).
std::string PlatformSharedGroup();
// The root volume's name.
std::string PlatformRootVolumeName();

// HFS path -> POSIX path. Fails (false) without a ":", for an unknown volume
// and for "." , ".." or empty names. A folder path keeps a trailing "/".
// *volume receives the volume reference when not null.
bool PlatformHFSToPOSIX(const char* hfs, std::string* posix, int* volume = nullptr);

// POSIX path (absolute) -> HFS path on the volume whose root is the longest
// leading part of it. A folder path ends in ":". False for relative paths.
bool PlatformPOSIXToHFS(const std::string& posix, bool asFolder, std::string* hfs);

// A folder as an operator types it -> the canonical HFS folder path ("...:").
// Accepted: an HFS path with or without its trailing ":", an absolute POSIX
// path ("/srv/rip/out", converted through the volume table) and one under the
// home folder ("~/out"). The text is read as it stands, blanks at either end
// included (a folder's name may end in one); only a final line end ("\n" or
// "\r\n", as a pasted line brings) is dropped. False, with
// *hfs left alone, for anything else (a relative path, an unknown volume, a
// "." or ".." name): the caller keeps the text and reports it.
bool PlatformCanonicalFolderPath(const std::string& typed, std::string* hfs);

// One name: HFS ("/" allowed) <-> Linux (":" allowed).
std::string PlatformHFSNameToPOSIX(const char* name, size_t length);
std::string PlatformPOSIXNameToHFS(const char* name, size_t length);
