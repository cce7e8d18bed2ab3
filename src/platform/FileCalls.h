// The system calls that change what is on disk, each behind one hook point.
//
// Every call of the platform and foundation layers that creates, writes,
// syncs, renames, links, deletes, truncates, re-dates or closes a file or
// folder goes through one of the wrappers below; the data chunks of a copy
// report themselves as kFileCallCopyChunk. Without a hook installed a wrapper
// costs one predictable branch and makes its system call. With a hook, the
// hook sees the call first: 0 lets it run; an errno value fails it as the
// system would (-1 with errno set) without touching the disk. A failed close
// still releases the descriptor, as close(2) does on Linux.
//
// Tests arm the hook through tests/support/FileFaults.h (CFileFaults), which
// counts the calls of a clean run and fails the k-th one, or every call from
// the k-th on (a crash at step k). Production code never installs a hook.
//
// A hook may also answer kFileCallSkip to a sync: the sync is not made and
// reports success, as if the code had never asked for it (a test that
// proves a sync is needed drops it so). To any other call the answer lets
// the call run.
#pragma once

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/types.h>

enum FileCall_Type {
    kFileCallCreate,       // a new file (O_CREAT, mkostemp, O_TMPFILE)
    kFileCallOpenWrite,    // an existing file opened for writing
    kFileCallWrite,        // data written through a descriptor
    kFileCallSync,         // fsync of a file or folder
    kFileCallRename,       // rename over a name
    kFileCallLink,         // a new name for an existing file
    kFileCallUnlink,       // a file removed
    kFileCallMakeFolder,   // mkdir
    kFileCallRemoveFolder, // rmdir
    kFileCallSetInfo,      // dates or Finder information changed
    kFileCallTruncate,     // ftruncate
    kFileCallClose,        // close of a descriptor open for writing
    kFileCallCopyChunk,    // one chunk of a file copy (fd: the source)
    kFileCallLease,        // a lease asked on a file (F_SETLEASE; path: the file), not a change on disk
    kFileCallKinds
};

// What the hook is told. path is the item changed (for rename and link the new
// name, with the old one in from); null where only a descriptor is known.
struct SFileCall {
    FileCall_Type kind;
    char const* path = nullptr;
    char const* from = nullptr;
    int fd = -1;
    long long offset = 0; // writes and copy chunks: where the data goes
};

using PlatformFileFaultHook = int (*)(void* context, SFileCall const& call);

// A hook's answer to a sync that is to be left out (never an errno value).
constexpr int kFileCallSkip = -1;

// Installs the hook (null removes it) with the context handed back to it.
void PlatformSetFileFaultHook(PlatformFileFaultHook hook, void* context);

namespace filecalls_detail {
extern std::atomic<PlatformFileFaultHook> gHook;
// Asks the installed hook; sets errno when it fails the call.
int Ask(SFileCall const& call);
} // namespace filecalls_detail

// 0 to go on, kFileCallSkip (a sync only) to leave the call out, or the
// errno value the call fails with (errno is set too).
inline int PlatformFileFault(SFileCall const& call)
{
    if (__builtin_expect(filecalls_detail::gHook.load(std::memory_order_relaxed) == nullptr, 1))
        return 0;
    return filecalls_detail::Ask(call);
}

// How many file calls of this thread have failed for want of room (ENOSPC,
// EDQUOT: no bytes, no inodes or no quota left), hook or system alike. A
// long run that fails without saying why (a page operation's writers, its
// spill) compares the count before and after to tell a full disk apart.
unsigned PlatformDiskFullCount();

// The wrappers: same arguments and results as the system calls they name.
int PlatformOpenCreate(char const* path, int flags, mode_t mode);     // open(O_CREAT ...)
int PlatformOpenTemporary(char const* folder, int flags, mode_t mode); // open(O_TMPFILE ...)
int PlatformOpenExisting(char const* path, int flags); // open without O_CREAT; seen only when writing
int PlatformMakeTemporary(char* pathTemplate, int flags);             // mkostemp
ssize_t PlatformWrite(int fd, void const* bytes, size_t n);
ssize_t PlatformPWrite(int fd, void const* bytes, size_t n, off_t offset);
int PlatformSync(int fd);
int PlatformRename(char const* from, char const* to);
// rename that never replaces: EEXIST when something stands at to. Where the
// file system has no such rename, a link to the new name and then the old
// name's removal (files only). Seen by the hook as a rename.
int PlatformRenameNoReplace(char const* from, char const* to);
int PlatformLinkAt(int fromFolder, char const* from, int toFolder, char const* to, int flags);
// renameat2 between names inside open folders (noReplace: RENAME_NOREPLACE,
// with the same link-then-unlink fallback as PlatformRenameNoReplace).
int PlatformRenameAt(int fromFolder, char const* from, int toFolder, char const* to, bool noReplace);
// openat(O_CREAT ...) of a name inside an open folder.
int PlatformOpenCreateAt(int folder, char const* name, int flags, mode_t mode);
int PlatformUnlink(char const* path);
// unlinkat: a name inside the folder open as folderFd (AT_REMOVEDIR: a folder).
int PlatformUnlinkAt(int folderFd, char const* name, int flags);
int PlatformMakeFolder(char const* path, mode_t mode);
// mkdirat: a folder made inside the folder open as folder.
int PlatformMakeFolderAt(int folder, char const* name, mode_t mode);
int PlatformRemoveFolder(char const* path);
int PlatformSetTimes(char const* path, timespec const times[2]);
int PlatformSetAttribute(char const* path, char const* name, void const* value, size_t size);
int PlatformRemoveAttribute(char const* path, char const* name);
int PlatformTruncate(int fd, off_t length);
// Closes any descriptor; only one open for writing is a call the hook sees.
int PlatformClose(int fd);
// fcntl(fd, F_SETLEASE, type); path names the file for the hook. The hook
// sees the asking of a lease (not its release, F_UNLCK), so that a test can
// take away what a file system without leases would refuse.
int PlatformSetLease(int fd, int type, char const* path);
