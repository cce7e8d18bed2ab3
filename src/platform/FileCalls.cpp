/*
 * Wraps file system calls so that an installed hook can fail them before they reach the disk. A
 * wrapper describes its call in an SFileCall and asks PlatformFileFault; a refusal returns -1 with
 * errno set, otherwise the system call runs. Hook and context are process-wide atomics, while the
 * count of disk-full failures belongs to the calling thread. Wrappers taking a folder descriptor
 * first rebuild a readable path, but only while a hook is installed.
 */
#include "platform/FileCalls.h"

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Per thread, so one thread's full disk is not blamed on work done by another. It is never reset:
// callers compare two readings taken on the same thread.
thread_local unsigned tDiskFull = 0;

void NoteError(int err)
{
    if (err == ENOSPC || err == EDQUOT)
        ++tDiskFull;
}

// A system call's result, its failure noted when the disk was full.
template <typename Result>
Result Noted(Result result)
{
    // Reads errno straight after the call and does not change it, so the wrapper's caller still
    // finds the system's error there.
    if (result < 0)
        NoteError(errno);
    return result;
}

} // namespace

unsigned PlatformDiskFullCount()
{
    return tDiskFull;
}

namespace filecalls_detail {

std::atomic<PlatformFileFaultHook> gHook{nullptr};
std::atomic<void*> gContext{nullptr};

int Ask(SFileCall const& call)
{
    PlatformFileFaultHook hook = gHook.load(std::memory_order_acquire);
    // Checked again although PlatformFileFault has just seen a hook: it may have been removed in
    // between.
    if (hook == nullptr)
        return 0;
    int err = hook(gContext.load(std::memory_order_acquire), call);
    // Skipping is honoured for a sync only; for other kinds it turns into 0, so wrappers that
    // treat any nonzero answer as failure still make their call.
    if (err == kFileCallSkip)
        return call.kind == kFileCallSync ? kFileCallSkip : 0;
    if (err != 0)
        errno = err;
    // A refused wrapper returns before reaching Noted, so a simulated ENOSPC is counted here, and
    // once only.
    NoteError(err);
    return err;
}

} // namespace filecalls_detail

using filecalls_detail::gHook;

void PlatformSetFileFaultHook(PlatformFileFaultHook hook, void* context)
{
    // The context goes first: a thread whose acquire load in Ask sees the new hook then also sees
    // the context stored before it.
    filecalls_detail::gContext.store(context, std::memory_order_release);
    gHook.store(hook, std::memory_order_release);
}

namespace {

// The path of an item named relative to an open folder, for the hook only.
std::string PathInFolder(int folderFd, char const* name)
{
    // The *at calls ignore the folder for an absolute name, and AT_FDCWD means the name is already
    // relative to the working directory, so the name alone is right in both cases.
    if (folderFd == AT_FDCWD || (name != nullptr && name[0] == '/'))
        return name != nullptr ? name : "";
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
    // readlink writes no terminating zero, so one byte is held back for the one added below.
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0)
        return name != nullptr ? name : "";
    target[n] = 0;
    return std::string(target) + "/" + (name != nullptr ? name : "");
}

bool OpenForWriting(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    // The access mode is a field of values rather than separate bits, so it is masked and
    // compared; O_WRONLY and O_RDWR both count as writing.
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

} // namespace

int PlatformOpenCreate(char const* path, int flags, mode_t mode)
{
    if (PlatformFileFault({kFileCallCreate, path}))
        return -1;
    return Noted(open(path, flags | O_CREAT, mode));
}

int PlatformOpenTemporary(char const* folder, int flags, mode_t mode)
{
    // The hook gets the folder because a file made with O_TMPFILE has no name yet.
    if (PlatformFileFault({kFileCallCreate, folder}))
        return -1;
    return Noted(open(folder, flags | O_TMPFILE, mode));
}

int PlatformOpenExisting(char const* path, int flags)
{
    // A read-only open changes nothing on disk and passes without asking the hook.
    if ((flags & O_ACCMODE) != O_RDONLY && PlatformFileFault({kFileCallOpenWrite, path}))
        return -1;
    return open(path, flags);
}

int PlatformMakeTemporary(char* pathTemplate, int flags)
{
    // The hook sees the template as passed in; mkostemp then replaces its trailing XXXXXX in
    // place, so the buffer must be writable.
    if (PlatformFileFault({kFileCallCreate, pathTemplate}))
        return -1;
    return Noted(mkostemp(pathTemplate, flags));
}

ssize_t PlatformWrite(int fd, void const* bytes, size_t n)
{
    // The position costs an extra lseek, so it is looked up only for a hook. The write may be
    // short, as with write itself; callers handle the remainder.
    if (gHook.load(std::memory_order_relaxed) != nullptr) [[unlikely]] {
        long long at = static_cast<long long>(lseek(fd, 0, SEEK_CUR));
        if (PlatformFileFault({kFileCallWrite, nullptr, nullptr, fd, at}))
            return -1;
    }
    return Noted(write(fd, bytes, n));
}

ssize_t PlatformPWrite(int fd, void const* bytes, size_t n, off_t offset)
{
    if (PlatformFileFault({kFileCallWrite, nullptr, nullptr, fd, static_cast<long long>(offset)}))
        return -1;
    return Noted(pwrite(fd, bytes, n, offset));
}

int PlatformSync(int fd)
{
    // A skipped sync reports success without calling fsync; any other nonzero answer is a failure
    // whose errno Ask has already set.
    if (int const asked = PlatformFileFault({kFileCallSync, nullptr, nullptr, fd}))
        return asked == kFileCallSkip ? 0 : -1;
    return Noted(fsync(fd));
}

int PlatformRename(char const* from, char const* to)
{
    // The new name comes first because SFileCall puts path, the item changed, before from.
    if (PlatformFileFault({kFileCallRename, to, from}))
        return -1;
    return Noted(rename(from, to));
}

int PlatformRenameNoReplace(char const* from, char const* to)
{
    if (PlatformFileFault({kFileCallRename, to, from}))
        return -1;
    if (Noted(renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE)) == 0)
        return 0;
    // These three errors can mean that the kernel or file system lacks the no-replace rename, so
    // the link fallback is tried. Others, such as EEXIST when the target is taken, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    // A link cannot replace either; the file then has its new name only.
    if (Noted(link(from, to)) != 0)
        return -1;
    // Both names now lead to the same file. If the old one cannot be removed, the new one is taken
    // away again so that a failed rename leaves the file under its old name.
    if (unlink(from) != 0) {
        int const err = errno;
        unlink(to);
        // The clean-up unlink may overwrite errno, and the caller needs the reason the first one
        // failed.
        errno = err;
        return -1;
    }
    return 0;
}

int PlatformLinkAt(int fromFolder, char const* from, int toFolder, char const* to, int flags)
{
    // Building the two paths costs readlink calls and allocations, so the hook is tested before
    // that work. The strings must outlive the hook's call, since SFileCall holds bare pointers
    // into them.
    if (gHook.load(std::memory_order_relaxed) != nullptr) [[unlikely]] {
        std::string source = PathInFolder(fromFolder, from);
        std::string target = PathInFolder(toFolder, to);
        if (PlatformFileFault({kFileCallLink, target.c_str(), source.c_str()}))
            return -1;
    }
    return Noted(linkat(fromFolder, from, toFolder, to, flags));
}

int PlatformRenameAt(int fromFolder, char const* from, int toFolder, char const* to, bool noReplace)
{
    if (gHook.load(std::memory_order_relaxed) != nullptr) [[unlikely]] {
        std::string source = PathInFolder(fromFolder, from);
        std::string target = PathInFolder(toFolder, to);
        if (PlatformFileFault({kFileCallRename, target.c_str(), source.c_str()}))
            return -1;
    }
    // Without noReplace an existing target is replaced, as renameat does.
    if (!noReplace)
        return renameat(fromFolder, from, toFolder, to);
    if (renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    // Flags of 0 link a symbolic link itself instead of the file it points to, which matches what
    // a rename would move.
    if (linkat(fromFolder, from, toFolder, to, 0) != 0)
        return -1;
    // Undone in the same way as in PlatformRenameNoReplace, with both names resolved inside their
    // own folders.
    if (unlinkat(fromFolder, from, 0) != 0) {
        int const err = errno;
        unlinkat(toFolder, to, 0);
        errno = err;
        return -1;
    }
    return 0;
}

int PlatformOpenCreateAt(int folder, char const* name, int flags, mode_t mode)
{
    if (gHook.load(std::memory_order_relaxed) != nullptr) [[unlikely]] {
        std::string path = PathInFolder(folder, name);
        if (PlatformFileFault({kFileCallCreate, path.c_str()}))
            return -1;
    }
    return openat(folder, name, flags | O_CREAT, mode);
}

int PlatformUnlink(char const* path)
{
    if (PlatformFileFault({kFileCallUnlink, path}))
        return -1;
    return unlink(path);
}

int PlatformUnlinkAt(int folderFd, char const* name, int flags)
{
    if (gHook.load(std::memory_order_relaxed) != nullptr) [[unlikely]] {
        std::string path = PathInFolder(folderFd, name);
        // unlinkat removes folders too when AT_REMOVEDIR is set, so the kind follows the flag and
        // a hook can tell the two removals apart.
        FileCall_Type kind = (flags & AT_REMOVEDIR) ? kFileCallRemoveFolder : kFileCallUnlink;
        if (PlatformFileFault({kind, path.c_str()}))
            return -1;
    }
    return unlinkat(folderFd, name, flags);
}

int PlatformMakeFolder(char const* path, mode_t mode)
{
    if (PlatformFileFault({kFileCallMakeFolder, path}))
        return -1;
    return Noted(mkdir(path, mode));
}

int PlatformMakeFolderAt(int folder, char const* name, mode_t mode)
{
    if (gHook.load(std::memory_order_relaxed) != nullptr) [[unlikely]] {
        std::string path = PathInFolder(folder, name);
        if (PlatformFileFault({kFileCallMakeFolder, path.c_str()}))
            return -1;
    }
    return Noted(mkdirat(folder, name, mode));
}

int PlatformRemoveFolder(char const* path)
{
    if (PlatformFileFault({kFileCallRemoveFolder, path}))
        return -1;
    return rmdir(path);
}

int PlatformSetTimes(char const* path, timespec const times[2])
{
    if (PlatformFileFault({kFileCallSetInfo, path}))
        return -1;
    // Flags of 0 follow a symbolic link, so the dates change on its target.
    return utimensat(AT_FDCWD, path, times, 0);
}

int PlatformSetAttribute(char const* path, char const* name, void const* value, size_t size)
{
    if (PlatformFileFault({kFileCallSetInfo, path}))
        return -1;
    // Flags of 0 create the attribute or replace its existing value.
    return setxattr(path, name, value, size, 0);
}

int PlatformRemoveAttribute(char const* path, char const* name)
{
    if (PlatformFileFault({kFileCallSetInfo, path}))
        return -1;
    return removexattr(path, name);
}

int PlatformTruncate(int fd, off_t length)
{
    // The offset field carries the new length here.
    if (PlatformFileFault({kFileCallTruncate, nullptr, nullptr, fd, static_cast<long long>(length)}))
        return -1;
    return Noted(ftruncate(fd, length));
}

int PlatformClose(int fd)
{
    // The access mode has to be read while the descriptor is still open. The hook test comes
    // first, so normal runs skip the fcntl.
    if (gHook.load(std::memory_order_relaxed) != nullptr && OpenForWriting(fd)) [[unlikely]] {
        if (int err = PlatformFileFault({kFileCallClose, nullptr, nullptr, fd})) {
            // The descriptor is released even when the hook fails the close, so callers must not
            // close it again. errno is set afterwards because close may change it.
            close(fd);
            errno = err;
            return -1;
        }
    }
    return Noted(close(fd));
}

int PlatformSetLease(int fd, int type, char const* path)
{
    // Releasing a lease bypasses the hook, so a test that refuses leases cannot block the clean-up
    // of one already held.
    if (type != F_UNLCK && PlatformFileFault({kFileCallLease, path, nullptr, fd}))
        return -1;
    return fcntl(fd, F_SETLEASE, type);
}
