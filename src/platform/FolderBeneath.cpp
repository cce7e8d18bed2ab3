/*
 * Opens items below a folder descriptor by way of a cleaned list of names. The relative path is
 * split first, then handed to the kernel in one openat2 call or walked a folder at a time. The
 * parent and regular-file variants go through that same open and add their own checks. The
 * caller's folder descriptor stays open throughout and remains the caller's to close.
 */
#include "platform/FolderBeneath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// Empty parts and "." are dropped, so "/a//./b/" gives a and b, and a leading slash does not make
// the path absolute. A ".." fails the whole path, even one that would stay inside, as in "a/../b".
bool SplitNames(std::string const& relative, std::vector<std::string>* names)
{
    for (size_t at = 0; at < relative.size();) {
        size_t const slash = relative.find('/', at);
        std::string const name = relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (name == "..")
            return false;
        if (!name.empty() && name != ".")
            names->push_back(name);
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    return true;
}

int OneByOne(int folderFd, std::vector<std::string> const& names, int flags)
{
    if (names.empty())
        return openat(folderFd, ".", flags);
    // Holds either the borrowed folderFd or a folder opened by this walk; only the latter may be
    // closed.
    int at = folderFd;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        int const next = openat(at, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept aside because the close below may overwrite errno.
        int const err = errno;
        if (at != folderFd)
            close(at);
        if (next < 0) {
            errno = err;
            return -1;
        }
        at = next;
    }
    int const fd = openat(at, names.back().c_str(), flags | O_NOFOLLOW);
    int const err = errno;
    if (at != folderFd)
        close(at);
    errno = err;
    return fd;
}

} // namespace

int PlatformOpenFolder(std::string const& posix)
{
    return open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int PlatformOpenBeneath(int folderFd, std::string const& relative, int flags)
{
    if ((flags & O_CREAT) != 0) {
        errno = EINVAL;
        return -1;
    }
    flags |= O_CLOEXEC;
    std::vector<std::string> names;
    if (folderFd < 0 || !SplitNames(relative, &names)) {
        errno = folderFd < 0 ? EBADF : EXDEV;
        return -1;
    }
#ifdef SYS_openat2
    static bool missing = false;
    if (!missing) {
        std::string joined;
        for (std::string const& name : names)
            joined += (joined.empty() ? "" : "/") + name;
        open_how how = {};
        how.flags = static_cast<unsigned long long>(flags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long const fd = syscall(SYS_openat2, folderFd, joined.empty() ? "." : joined.c_str(), &how, sizeof how);
        // Errors other than ENOSYS and EPERM are final, such as a link met on the way. EPERM falls
        // back for this call alone: missing stays false, so the next call tries openat2 again.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return static_cast<int>(fd);
        // No openat2 here (or a sandbox refused it): folder by folder.
        missing = errno == ENOSYS;
    }
#endif
    return OneByOne(folderFd, names, flags);
}

int PlatformOpenParentBeneath(int folderFd, std::string const& relative, std::string* leaf)
{
    size_t const slash = relative.rfind('/');
    std::string const name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    // A path ending in a slash has no last name and is refused here.
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    *leaf = name;
    return PlatformOpenBeneath(folderFd, slash == std::string::npos ? "" : relative.substr(0, slash),
                               O_RDONLY | O_DIRECTORY);
}

int PlatformOpenRegularBeneath(int folderFd, std::string const& relative, bool writable, long long maxBytes,
                               long long* size)
{
    // O_NONBLOCK lets the open of a FIFO return at once, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. The checks below use the descriptor, so they describe the very
    // file returned.
    int const fd = PlatformOpenBeneath(folderFd, relative, (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (maxBytes >= 0 && st.st_size > maxBytes)
        err = EFBIG;
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    // Reads of a regular file never wait: the flag goes, so that a caller's
    // writes are ordinary ones.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size != nullptr)
        *size = st.st_size;
    return fd;
}
