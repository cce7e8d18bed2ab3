/*
 * Takes advisory fcntl locks tied to an open file description, over a whole file or a byte range.
 * The class opens or borrows a descriptor, tries the lock through a polling loop and records the
 * outcome; it releases before each new acquisition, so one object holds at most one lock. Locks
 * taken by the free functions stay with the caller's descriptor. Plain reads and writes are not
 * stopped, so all users must ask for the lock.
 */
#include "platform/FileLock.h"

#include "platform/FileCalls.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

int OpenLockFile(std::string const& path, bool create)
{
    // Tried without creating first, so an existing lock file keeps its group and mode.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT || !create)
        return fd;
    fd = PlatformOpenCreate(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0)
        PlatformShareWithGroup(path, false);
    return fd;
}

struct flock Range(short type, long long start, long long length)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
    fl.l_pid = 0; // required for open-file-description locks
    return fl;
}

struct flock WholeFile(short type)
{
    return Range(type, 0, 0); // to the end, however the file grows
}

// Takes the lock fl describes on fd, waiting at most waitMs; 0, or the errno
// value of the failure (EWOULDBLOCK for a probe that found it taken,
// ETIMEDOUT when the wait ran out).
int TakeWaiting(int fd, struct flock fl, int waitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return 0;
        int err = errno;
        if (err == EINTR)
            continue;
        // A conflicting lock may be reported as either value; other errors will not pass by
        // waiting.
        if (err != EAGAIN && err != EACCES)
            return err;
        auto now = std::chrono::steady_clock::now();
        // Must precede the deadline test: a probe's deadline has already passed and would read as
        // ETIMEDOUT.
        if (waitMs <= 0)
            return EWOULDBLOCK;
        if (now >= deadline)
            return ETIMEDOUT;
        // The holder is usually done within a file write; poll soon, then
        // less often, never sleeping past the deadline.
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        std::this_thread::sleep_for(std::min(pause, left));
        // Pauses run 100, 200, 400, 800, 1600, 3200, then 5000 microseconds.
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

} // namespace

CFileLock::~CFileLock()
{
    Unlock();
}

bool CFileLock::Lock(std::string const& path, FileLock_Type type, int waitMs, bool create)
{
    Unlock();
    int fd = OpenLockFile(path, create);
    if (fd < 0) {
        m_Error = errno;
        return false;
    }
    m_Fd = fd;
    m_OwnsFd = true;
    if (Take(type, waitMs))
        return true;
    int err = m_Error;
    // Nothing is held here, so this only closes the file and resets the descriptor to -1.
    Unlock();
    m_Error = err;
    return false;
}

bool CFileLock::LockDescriptor(int fd, FileLock_Type type, int waitMs)
{
    // Do not pass the descriptor of a file Lock opened on this object: it is closed here.
    Unlock();
    if (fd < 0) {
        m_Error = EBADF;
        return false;
    }
    m_Fd = fd;
    m_OwnsFd = false;
    if (Take(type, waitMs))
        return true;
    int err = m_Error;
    Unlock();
    m_Error = err;
    return false;
}

bool CFileLock::Take(FileLock_Type type, int waitMs)
{
    m_Error = TakeWaiting(m_Fd, WholeFile(type == kFileLockExclusive ? F_WRLCK : F_RDLCK), waitMs);
    m_Held = m_Error == 0;
    return m_Held;
}

void CFileLock::Unlock()
{
    if (m_Fd >= 0) {
        // Closing alone would not release the lock while a duplicate descriptor remains, and a
        // borrowed one is not closed at all.
        if (m_Held) {
            struct flock fl = WholeFile(F_UNLCK);
            fcntl(m_Fd, F_OFD_SETLK, &fl);
        }
        if (m_OwnsFd)
            ::close(m_Fd);
    }
    m_Fd = -1;
    m_OwnsFd = false;
    m_Held = false;
}

bool FileLockIsHeld(std::string const& path, FileLock_Type type)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock fl = WholeFile(type == kFileLockExclusive ? F_WRLCK : F_RDLCK);
    // The kernel overwrites fl with a conflicting lock, or sets F_UNLCK if none. Against a shared
    // holder, asking for shared gives false, exclusive true.
    bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool LockOpenFile(int fd, FileLock_Type type, int* error)
{
    struct flock fl = WholeFile(type == kFileLockExclusive ? F_WRLCK : F_RDLCK);
    int err = 0;
    if (fd < 0) {
        err = EBADF;
    } else {
        while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            err = errno;
            if (err != EINTR)
                break;
            // Cleared so that success after an interrupted try does not report EINTR.
            err = 0;
        }
        if (err == EAGAIN || err == EACCES)
            err = EWOULDBLOCK;
    }
    if (error != nullptr)
        *error = err;
    return err == 0;
}

bool LockOpenFileRange(int fd, FileLock_Type type, long long start, long long length, int waitMs, int* error)
{
    // fcntl would take a negative length as bytes before start. Start 100 with length 50 covers
    // bytes 100 to 149.
    int err = fd < 0 ? EBADF : start < 0 || length < 0 ? EINVAL : 0;
    if (err == 0)
        err = TakeWaiting(fd, Range(type == kFileLockExclusive ? F_WRLCK : F_RDLCK, start, length), waitMs);
    if (error != nullptr)
        *error = err;
    return err == 0;
}
