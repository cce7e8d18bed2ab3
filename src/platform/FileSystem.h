// File-system primitives under the HFS path layer: catalog queries, creation
// with safe permissions, Finder flags, the data root, the error classes, and
// the complete-or-nothing copy used by CopyFileTo and MoveFileTo.
//
// Everything here speaks POSIX paths; turning HFS paths into POSIX paths is the
// volume table's job (platform/Volumes.h). Results are errno values (0 for
// success) or false; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Catalog dates are seconds since 1904-01-01 00:00 UTC in 64 bits.
constexpr long long kSecondsFrom1904To1970 = 2082844800LL;

// Finder flags kept in the extended attribute "user.quarryview.finderinfo".
constexpr unsigned short kFinderFlagInvisible = 0x4000;
constexpr unsigned short kFinderFlagNameLocked = 0x1000;

// The node flag that marks a folder in catalog information.
constexpr unsigned short kCatalogNodeIsFolder = 0x0010;

// A resolved file-system item: the POSIX path of an existing item and the
// index of the volume it was reached through (1-based, 0 when unknown).
struct FSRef {
    std::string path;
    int volume = 0;
};

// A catalog name in UTF-16 units, at most 255.
struct HFSUniStr255 {
    uint16_t length;
    uint16_t unicode[255];
};

// An item named by its volume, its parent folder's ID and its own name
// (length-prefixed). Folder IDs come from PlatformFolderID.
struct FSSpec {
    short vRefNum;
    long parID;
    unsigned char name[256];
};

// Catalog information of one item.
struct FSCatalogInfo {
    unsigned short nodeFlags = 0;         // kCatalogNodeIsFolder for folders
    unsigned short textEncodingHint = 0xFFFF;
    long long dataLogicalSize = 0;
    long long dataPhysicalSize = 0;
    unsigned long long createDate = 0;     // seconds since 1904 UTC
    unsigned long long contentModDate = 0; // seconds since 1904 UTC
    unsigned short finderFlags = 0;
    unsigned int permissions = 0;          // POSIX mode bits
    dev_t device = 0;
};

// The error class of an errno value: 0 none, 1 input/output failure,
// 2 not found, 3 locked or not permitted, 4 bad position, 5 full, 6 other.
int PlatformErrorClass(int err);

// The data root: $QUARRYVIEW_HOME, else $XDG_DATA_HOME/quarryview, else
// $HOME/.local/share/quarryview. Always ends with "/". Read at every call so
// that tests may point it elsewhere.
std::string PlatformDataRoot();

// The installation's read-only resource folder: $QUARRYVIEW_RESOURCES, else
// <program folder>/../share/quarryview when it exists, else the source tree's
// resources folder the program was built from. Always ends with "/".
std::string PlatformResourceFolder();

// Catalog information of the item at a POSIX path (symbolic links followed).
// The creation date is the birth time where the file system keeps one, else
// the modification date. Returns 0 or the errno value.
int PlatformGetCatalogInfo(const std::string& path, FSCatalogInfo* info);

// Finder flags: false/0 where the file system has no extended attributes.
unsigned short PlatformGetFinderFlags(const std::string& path);
int PlatformChangeFinderFlags(const std::string& path, unsigned short set, unsigned short clear);

// Sets the modification date (seconds since 1904 UTC). 0 or errno.
int PlatformSetModificationDate(const std::string& path, unsigned long long seconds1904);

// Creation of single items with the process umask (never world-writable
// beyond what the umask allows); the configured shared group gets group write.
// A folder or file that exists already gives EEXIST.
int PlatformCreateFolder(const std::string& path);
int PlatformCreateFile(const std::string& path);
// Gives an item the shared group and group write when a shared group is
// configured (see platform/Volumes.h for the configuration); else nothing.
void PlatformShareWithGroup(const std::string& path, bool isFolder);
// The same for an item held open (a folder or a file), never through a link.
void PlatformShareWithGroupFd(int fd);

// Deletes a file or an empty folder. 0 or errno.
int PlatformDelete(const std::string& path);

// Free bytes available to this process on the file system holding path.
unsigned long long PlatformFreeSpace(const std::string& path);

// Stable folder IDs for BuildFolderPath and file references: a folder's
// ID is handed out on first use and maps back to its POSIX path for the run.
// Every volume's root folder has ID 2; 0 is never a folder.
long PlatformFolderID(const std::string& folderPath);
bool PlatformFolderPathOfID(long id, std::string* folderPath);

// Copy progress: called after every chunk with the bytes copied so far and
// the size the catalog gave at the start.
using PlatformCopyProgress = void (*)(void* context, long long done, long long size);

// Copies the data of source to destination so that the destination is either
// the old file or the complete copy: the data goes into a temporary file in
// the destination's folder, is copied until end of file (copy_file_range,
// else read/write), is refused when fewer bytes arrived than the source's size
// at the start, is synced, and only then renamed over the destination.
// Returns 0 or the errno value (EIO for a short copy).
int PlatformCopyFile(const std::string& source, const std::string& destination,
                     PlatformCopyProgress progress, void* context);

// Moves a file: rename(2) within one file system; across file systems the
// copy above (to a name of ours beside the destination), then the source is
// removed with PlatformRemoveUnchanged, measured against the file the copy
// read, and only then the copy takes the destination's name. A source that
// changed meanwhile, or that somebody still holds open for writing, stays
// (EBUSY) and the destination is untouched. Returns 0 or errno; after a
// failure the source is in place and the copy is gone (unless removing it
// failed as well).
int PlatformMoveFile(const std::string& source, const std::string& destination,
                     PlatformCopyProgress progress, void* context);

// Removes the file at path only if it is still the file before describes
// (device, inode, size, modification time to the nanosecond) and, with
// size >= 0, holds that many bytes. So that a writer's last bytes cannot slip
// in between the comparison and the removal, the file is first renamed aside
// within its folder to a hidden name of ours (".<name>.qvaside-..."),
// compared there and removed; one that changed goes back under its name.
// A rename does not stop a writer that kept its descriptor: where the file
// system grants a read lease (F_SETLEASE; the caller must own the file), the
// file is removed only if nobody holds it open for writing and nobody asked
// to until it is gone; elsewhere its size, modification and change times
// must not move between the comparison and the removal.
// ready, when given, runs once the file is found unchanged and before it is
// removed (the copy taking its name): an errno value from it puts the file
// back and is returned. unready, when given, undoes what ready did when the
// file turns out changed after it (or cannot be removed). Returns 0; EBUSY
// when it changed or a writer holds it (it is back under its name, or stays
// aside when its name was taken meanwhile); or the errno value of a step.
int PlatformRemoveUnchanged(const std::string& path, const struct stat& before, long long size = -1,
                            const std::function<int()>& ready = {}, const std::function<void()>& unready = {});

// The same inside a folder held open (folderFd): the file named leaf is set
// aside under asideLeaf, a name the caller chose and recorded beforehand
// (taken only where nothing stands: EEXIST otherwise), compared there under
// the same read lease (or measures) and removed; one that changed goes back
// under leaf (or stays at asideLeaf when leaf was taken meanwhile). No link
// is followed. ready, when given, runs once the file is aside and found
// unchanged, before it is removed: an errno value from it puts the file back
// and is returned. Returns 0, EBUSY, or the errno value of a step.
int PlatformRemoveUnchangedAt(int folderFd, const std::string& leaf, const std::string& asideLeaf,
                              const struct stat& before, long long size = -1,
                              const std::function<int()>& ready = {});

// Who wrote the names of ours that other processes may find in a shared
// folder: a short tag of this machine (its /etc/machine-id with its PID
// namespace) and of this boot (/proc/sys/kernel/random/boot_id), each eight
// lower-case hex digits. $QUARRYVIEW_HOST_TAG and $QUARRYVIEW_BOOT_TAG, when
// set, stand in for them (a test acting as another workstation).
std::string PlatformHostTag();
std::string PlatformBootTag();

// Whether the process that wrote a name of ours is gone: never for another
// host's name (its process cannot be asked from here); for another boot of
// this host's only when the item last changed (changed: its ctime) before
// this boot began, since a machine cloned from this one's image bears the
// same host tag and its live work changes now; else by the pid.
bool PlatformWriterGone(long pid, const std::string& host, const std::string& boot, const struct timespec& changed);

// When this boot began, on the real-time clock ($QUARRYVIEW_BOOT_TIME, in
// seconds, stands in for it with the tags above).
struct timespec PlatformBootStart();

// Whether path lies on a file system that only this machine writes (a local
// disk or memory file system); false for network and unknown ones.
bool PlatformLocalFileSystem(const std::string& path);

// The parts of a hidden name of ours made beside a file by the copy
// (".<name>.qvcopy-...") or by PlatformRemoveUnchanged (".<name>.qvaside-..."):
// which kind, the file's own name (as far as it was kept), the pid, and the
// host and boot tags ("" in the older form that carried the pid only).
struct SHiddenName {
    bool aside = false;
    std::string name;
    long pid = 0;
    std::string host, boot;
};
bool PlatformHiddenNameParts(const std::string& fileName, SHiddenName* parts);

// Every call here that changes the disk goes through platform/FileCalls.h,
// where tests can fail it; the data chunks of a copy report themselves there
// as kFileCallCopyChunk (with the source descriptor and the offset reached).
