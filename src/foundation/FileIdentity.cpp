/*
 * Describes a file by size, times, inode and device, so that two looks at it can be compared.
 * FileIdentity resolves the path and hands the statx result to FileIdentityOf; a failure on the
 * way gives a default record.
 */
#include "foundation/FileIdentity.h"

#include "platform/Volumes.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

bool SameFileIdentity(SFileIdentity const& a, SFileIdentity const& b)
{
    // Two unknown records don't match, so two failed lookups never pass for the same file.
    return a.Known() && b.Known() && a == b;
}

SFileIdentity FileIdentityOf(struct statx const& st)
{
    SFileIdentity id;
    constexpr unsigned kNeeded = STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO;
    // A file system may leave fields out, and stx_mask tells which ones were filled.
    if ((st.stx_mask & kNeeded) != kNeeded || S_ISDIR(st.stx_mode))
        return id;
    id.size = int64_t(st.stx_size);
    id.modifiedNs = int64_t(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
    id.changedNs = int64_t(st.stx_ctime.tv_sec) * 1000000000 + st.stx_ctime.tv_nsec;
    id.inode = st.stx_ino;
    // Major number in the upper 32 bits, minor in the lower: 8 and 1 give 0x800000001.
    id.device = (uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
    return id;
}

SFileIdentity FileIdentity(char const* hfsPath)
{
    std::string posix;
    if (hfsPath == nullptr || !PlatformHFSToPOSIX(hfsPath, &posix))
        return SFileIdentity();
    struct statx st;
    // A symbolic link is described itself, not its target.
    if (statx(AT_FDCWD, posix.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO, &st) != 0)
        return SFileIdentity();
    return FileIdentityOf(st);
}
