#include "platform/FileSystem.h"
#include "platform/Accounts.h"

#include "platform/FileCalls.h"
#include "platform/Volumes.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <csignal>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const char kFinderInfoAttribute[] = "user.quarryview.finderinfo";

std::mutex gFolderIDLock;
std::map<long, std::string> gFolderPathByID;
std::map<std::string, long> gFolderIDByPath;
long gNextFolderID = 16;

unsigned long long To1904(long long unixSeconds)
{
    return static_cast<unsigned long long>(unixSeconds + kSecondsFrom1904To1970);
}

std::string ParentFolder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LastName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops a trailing "/" so that lstat and rename see the item, not its contents.
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The first line of a small system file ("" when unreadable).
std::string FirstLine(const char* path)
{
    std::string line;
    if (FILE* in = std::fopen(path, "re")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, in) != nullptr)
            line = buffer;
        std::fclose(in);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string ShortHash(const std::string& text)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    char out[16];
    std::snprintf(out, sizeof out, "%08x", hash);
    return out;
}

bool IsTag(const char* text)
{
    if (text == nullptr || std::strlen(text) != 8)
        return false;
    for (const char* p = text; *p != '\0'; ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')))
            return false;
    return true;
}

// A hidden name of ours beside path: ".<name>.<kind>-h<host>-b<boot>-<pid>-<n>[-<more>]".
std::string HiddenNameBeside(const std::string& path, const char* kind, bool withTime)
{
    static std::atomic<unsigned> counter{0};
    char suffix[96];
    if (withTime) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::snprintf(suffix, sizeof suffix, ".%s-h%s-b%s-%d-%u-%lx", kind, PlatformHostTag().c_str(),
                      PlatformBootTag().c_str(), static_cast<int>(getpid()), counter.fetch_add(1),
                      static_cast<unsigned long>(now.tv_nsec));
    } else {
        std::snprintf(suffix, sizeof suffix, ".%s-h%s-b%s-%d-%u", kind, PlatformHostTag().c_str(),
                      PlatformBootTag().c_str(), static_cast<int>(getpid()), counter.fetch_add(1));
    }
    return ParentFolder(path) + "/." + LastName(path).substr(0, 180) + suffix;
}

// A temporary name beside the destination that no other copy will pick.
std::string TemporaryNameBeside(const std::string& destination)
{
    return HiddenNameBeside(destination, "qvcopy", true);
}

int CreateTemporaryBeside(const std::string& destination, mode_t mode, std::string* name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryNameBeside(destination);
        int fd = PlatformOpenCreate(candidate.c_str(), O_WRONLY | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives a complete anonymous file (O_TMPFILE) a temporary name beside the
// destination, from which a rename puts it in place (a link cannot replace).
bool LinkTemporaryBeside(int fd, const std::string& destination, std::string* name)
{
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryNameBeside(destination);
        if (PlatformLinkAt(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Copies from in to out until end of file; returns 0 or errno, *copied the
// bytes that reached out.
int CopyData(int in, int out, long long size, long long* copied, PlatformCopyProgress progress,
             void* context)
{
    constexpr size_t kRangeChunk = 64u << 20;
    constexpr size_t kBufferSize = 1u << 20;
    bool useRange = true;
    std::vector<char> buffer;
    long long total = 0;
    for (;;) {
        if (int injected = PlatformFileFault({kFileCallCopyChunk, nullptr, nullptr, in, total}))
            return injected;
        ssize_t n;
        if (useRange) {
            loff_t inOffset = total, outOffset = total;
            n = copy_file_range(in, &inOffset, out, &outOffset, kRangeChunk, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EBADF)) {
                useRange = false;
                continue;
            }
        } else {
            if (buffer.empty()) {
                try {
                    buffer.resize(kBufferSize);
                } catch (...) {
                    return ENOMEM;
                }
            }
            n = pread(in, buffer.data(), buffer.size(), total);
            if (n > 0) {
                ssize_t done = 0;
                while (done < n) {
                    ssize_t w = PlatformPWrite(out, buffer.data() + done, static_cast<size_t>(n - done), total + done);
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return w < 0 ? errno : EIO;
                    done += w;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        total += n;
        *copied = total;
        if (progress)
            progress(context, total, size);
    }
    *copied = total;
    return 0;
}

void SyncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        PlatformSync(fd);
        close(fd);
    }
}

} // namespace

int PlatformErrorClass(int err)
{
    switch (err) {
    case 0:
        return 0;
    case EIO: case EMFILE: case ENFILE: case EBUSY: case ETXTBSY: case EINTR:
    case ECANCELED: case ENXIO:
        return 1;
    case ENOENT: case ENOTDIR: case ENODEV: case ESTALE: case ENOMEDIUM: case ENOTCONN:
        return 2;
    case EACCES: case EPERM: case EROFS:
        return 3;
    case ESPIPE: case EOVERFLOW: case EFBIG:
        return 4;
    case ENOSPC: case EDQUOT: case EMLINK:
        return 5;
    default:
        return 6;
    }
}

std::string PlatformDataRoot()
{
    std::string root;
    if (const char* home = std::getenv("QUARRYVIEW_HOME"); home && *home)
        root = home;
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        root = std::string(xdg) + "/quarryview";
    else if (const char* user = std::getenv("HOME"); user && *user)
        root = std::string(user) + "/.local/share/quarryview";
    else
        root = "/tmp/quarryview";
    if (root.back() != '/')
        root += '/';
    return root;
}

std::string PlatformResourceFolder()
{
    std::string folder;
    if (const char* env = std::getenv("QUARRYVIEW_RESOURCES"); env && *env) {
        folder = env;
    } else {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        struct stat st;
        if (n > 0) {
            exe[n] = '\0';
            std::string installed = ParentFolder(ParentFolder(exe)) + "/share/quarryview";
            if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                folder = installed;
        }
#ifdef QV_RESOURCE_DIR
        if (folder.empty())
            folder = QV_RESOURCE_DIR;
#endif
        if (folder.empty())
            folder = "/usr/share/quarryview";
    }
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

int PlatformGetCatalogInfo(const std::string& path, FSCatalogInfo* info)
{
    struct statx st;
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return errno;
    *info = FSCatalogInfo{};
    info->nodeFlags = S_ISDIR(st.stx_mode) ? kCatalogNodeIsFolder : 0;
    info->dataLogicalSize = static_cast<long long>(st.stx_size);
    info->dataPhysicalSize = static_cast<long long>(st.stx_blocks) * 512;
    info->contentModDate = To1904(st.stx_mtime.tv_sec);
    info->createDate = (st.stx_mask & STATX_BTIME) ? To1904(st.stx_btime.tv_sec) : info->contentModDate;
    info->permissions = st.stx_mode & 07777;
    info->device = makedev(st.stx_dev_major, st.stx_dev_minor);
    info->finderFlags = PlatformGetFinderFlags(path);
    return 0;
}

unsigned short PlatformGetFinderFlags(const std::string& path)
{
    unsigned char bytes[2];
    if (getxattr(path.c_str(), kFinderInfoAttribute, bytes, sizeof bytes) != 2)
        return 0;
    return static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);
}

int PlatformChangeFinderFlags(const std::string& path, unsigned short set, unsigned short clear)
{
    unsigned short flags = static_cast<unsigned short>((PlatformGetFinderFlags(path) & ~clear) | set);
    int rc;
    if (flags == 0) {
        rc = PlatformRemoveAttribute(path.c_str(), kFinderInfoAttribute);
        if (rc != 0 && errno == ENODATA)
            rc = 0;
    } else {
        unsigned char bytes[2] = {static_cast<unsigned char>(flags >> 8), static_cast<unsigned char>(flags)};
        rc = PlatformSetAttribute(path.c_str(), kFinderInfoAttribute, bytes, sizeof bytes);
    }
    return rc == 0 ? 0 : errno;
}

int PlatformSetModificationDate(const std::string& path, unsigned long long seconds1904)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(static_cast<long long>(seconds1904) - kSecondsFrom1904To1970);
    times[1].tv_nsec = 0;
    return PlatformSetTimes(path.c_str(), times) == 0 ? 0 : errno;
}

int PlatformCreateFolder(const std::string& path)
{
    std::string item = WithoutTrailingSlash(path);
    if (PlatformMakeFolder(item.c_str(), 0777) != 0)
        return errno;
    PlatformShareWithGroup(item, true);
    return 0;
}

int PlatformCreateFile(const std::string& path)
{
    int fd = PlatformOpenCreate(path.c_str(), O_WRONLY | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    if (PlatformClose(fd) != 0)
        return errno;
    PlatformShareWithGroup(path, false);
    return 0;
}

void PlatformShareWithGroup(const std::string& path, bool isFolder)
{
    int const fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0));
    if (fd < 0)
        return;
    PlatformShareWithGroupFd(fd);
    close(fd);
}

void PlatformShareWithGroupFd(int fd)
{
    SPlatformGroup group;
    if (PlatformSharedGroupEntry(&group) != 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    // Only a group we could hand the item to gets write access; never others.
    if (st.st_gid != group.gid && fchown(fd, static_cast<uid_t>(-1), group.gid) != 0)
        return;
    mode_t mode = (st.st_mode & 07777) | S_IRGRP | S_IWGRP;
    if (S_ISDIR(st.st_mode))
        mode |= S_IXGRP | S_ISGID; // new items inside inherit the group
    fchmod(fd, mode);
}

int PlatformDelete(const std::string& path)
{
    std::string item = WithoutTrailingSlash(path);
    struct stat st;
    if (lstat(item.c_str(), &st) != 0)
        return errno;
    int rc = S_ISDIR(st.st_mode) ? PlatformRemoveFolder(item.c_str()) : PlatformUnlink(item.c_str());
    return rc == 0 ? 0 : errno;
}

unsigned long long PlatformFreeSpace(const std::string& path)
{
    struct statvfs st;
    if (statvfs(path.c_str(), &st) != 0)
        return 0;
    return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

long PlatformFolderID(const std::string& folderPath)
{
    std::string path = WithoutTrailingSlash(folderPath);
    std::lock_guard<std::mutex> lock(gFolderIDLock);
    auto it = gFolderIDByPath.find(path);
    if (it != gFolderIDByPath.end())
        return it->second;
    long id = gNextFolderID++;
    gFolderIDByPath.emplace(path, id);
    gFolderPathByID.emplace(id, path);
    return id;
}

bool PlatformFolderPathOfID(long id, std::string* folderPath)
{
    std::lock_guard<std::mutex> lock(gFolderIDLock);
    auto it = gFolderPathByID.find(id);
    if (it == gFolderPathByID.end())
        return false;
    *folderPath = it->second;
    return true;
}

namespace {

// The anonymous route could not name its file: copy again by the named route.
constexpr int kRetryNamed = -1;

int CopyOnce(int in, const struct stat& st, const std::string& target, bool anonymous,
             PlatformCopyProgress progress, void* context)
{
    std::string temporary;
    int out;
    if (anonymous) {
        // Nobody sees the copy (a scanner of the destination folder least of
        // all) until it is complete, and a crash leaves nothing behind.
        out = PlatformOpenTemporary(ParentFolder(target).c_str(), O_WRONLY | O_CLOEXEC, st.st_mode & 0777);
        if (out < 0)
            return errno == ENOENT || errno == ENOTDIR || errno == EACCES ? errno : kRetryNamed;
    } else {
        out = CreateTemporaryBeside(target, st.st_mode & 0777, &temporary);
        if (out < 0)
            return errno;
    }
    if (lseek(in, 0, SEEK_SET) != 0) {
        int err = errno;
        PlatformClose(out);
        if (!temporary.empty())
            PlatformUnlink(temporary.c_str());
        return err;
    }
    long long copied = 0;
    int err = CopyData(in, out, static_cast<long long>(st.st_size), &copied, progress, context);
    // A source that shrank, or a read that stopped early, must not pass for a copy.
    if (err == 0 && copied < static_cast<long long>(st.st_size))
        err = EIO;
    if (err == 0 && PlatformSync(out) != 0)
        err = errno;
    if (err == 0 && anonymous && !LinkTemporaryBeside(out, target, &temporary)) {
        PlatformClose(out);
        return kRetryNamed;
    }
    if (PlatformClose(out) != 0 && err == 0)
        err = errno;
    if (err == 0) {
        PlatformShareWithGroup(temporary, false);
        if (PlatformRename(temporary.c_str(), target.c_str()) != 0)
            err = errno;
    }
    if (err != 0) {
        if (!temporary.empty())
            PlatformUnlink(temporary.c_str());
        return err;
    }
    SyncFolder(ParentFolder(target));
    return 0;
}

} // namespace

int PlatformCopyFile(const std::string& source, const std::string& destination,
                     PlatformCopyProgress progress, void* context)
{
    std::string target = WithoutTrailingSlash(destination);
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
    int err = 0;
    if (fstat(in, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else {
        err = CopyOnce(in, st, target, true, progress, context);
        if (err == kRetryNamed)
            err = CopyOnce(in, st, target, false, progress, context);
    }
    close(in);
    return err;
}

int PlatformMoveFile(const std::string& source, const std::string& destination,
                     PlatformCopyProgress progress, void* context)
{
    std::string from = WithoutTrailingSlash(source);
    std::string to = WithoutTrailingSlash(destination);
    if (PlatformRename(from.c_str(), to.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    // The file the copy reads is the one measured: a writer that goes on
    // after the copy's last byte keeps its source.
    struct stat before;
    if (lstat(from.c_str(), &before) != 0)
        return errno;
    if (!S_ISREG(before.st_mode))
        return S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
    std::string copy = TemporaryNameBeside(to);
    if (int err = PlatformCopyFile(from, copy, progress, context))
        return err;
    struct stat made;
    if (lstat(copy.c_str(), &made) != 0) {
        int const err = errno;
        PlatformUnlink(copy.c_str());
        return err;
    }
    // The copy takes its name while the source still stands aside: a
    // failure there puts the source back.
    bool placed = false;
    auto place = [&]() {
        if (PlatformRename(copy.c_str(), to.c_str()) != 0)
            return errno;
        placed = true;
        SyncFolder(ParentFolder(to));
        return 0;
    };
    // The source changed after all: the move did not happen, and the copy
    // must not stay behind as a second, older page.
    auto unplace = [&]() {
        if (PlatformUnlink(to.c_str()) == 0 || errno == ENOENT) {
            placed = false;
            SyncFolder(ParentFolder(to));
        }
    };
    int const err = PlatformRemoveUnchanged(from, before, static_cast<long long>(made.st_size), place, unplace);
    if (err != 0) {
        if (!placed)
            PlatformUnlink(copy.c_str());
        return err;
    }
    SyncFolder(ParentFolder(from));
    return 0;
}

namespace {

// How far the file set aside can be trusted to stay as it is.
enum class EWriters {
    kNone,      // a read lease: nobody holds it open for writing, and nobody can until we let go
    kPresent,   // somebody holds it open for writing
    kUnknown,   // no lease here (file system, owner, or a file we cannot open): measure instead
};

// The file set aside, held open for reading under a read lease where the
// file system gives one. The kernel grants a read lease only while no
// descriptor anywhere has the file open for writing, and breaks it when one
// opens it for writing or truncates it, so a writer that kept its
// descriptor through the rename is seen, and a new one is held off. Readers
// (a view of the page) are no obstacle.
class CAsideLease {
public:
    explicit CAsideLease(const std::string& path) : m_Path(path)
    {
        // Non-blocking: a lease somebody else holds is not waited for.
        m_Fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        Lease();
    }
    // The file named leaf inside the folder open as folderFd (never through a link).
    CAsideLease(int folderFd, const std::string& leaf) : m_Folder(folderFd), m_Leaf(leaf)
    {
        m_Fd = openat(folderFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        Lease();
    }
    void Lease()
    {
        if (m_Fd < 0)
            return;
        // A lease's break is told by a signal, SIGIO by default, whose
        // default is to end the process; SIGURG is ignored unless handled.
        if (fcntl(m_Fd, F_SETSIG, SIGURG) != 0)
            return;
        if (PlatformSetLease(m_Fd, F_RDLCK, PathForHook()) == 0)
            m_Writers = EWriters::kNone;
        else if (errno == EAGAIN)
            m_Writers = EWriters::kPresent;
    }
    ~CAsideLease()
    {
        if (m_Fd < 0)
            return;
        if (m_Writers == EWriters::kNone)
            PlatformSetLease(m_Fd, F_UNLCK, PathForHook());
        close(m_Fd);
    }
    CAsideLease(const CAsideLease&) = delete;
    CAsideLease& operator=(const CAsideLease&) = delete;

    EWriters Writers() const { return m_Writers; }
    // Nobody asked to write meanwhile: the lease is still ours, unbroken.
    bool StillLeased() const { return m_Writers == EWriters::kNone && fcntl(m_Fd, F_GETLEASE) == F_RDLCK; }
    // The file's state: through the descriptor when there is one (the very
    // file that was opened), else by its name.
    bool State(struct stat* st) const
    {
        if (m_Fd >= 0)
            return fstat(m_Fd, st) == 0;
        return m_Folder >= 0 ? fstatat(m_Folder, m_Leaf.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0
                             : lstat(m_Path.c_str(), st) == 0;
    }

private:
    // Inside a folder the hook is told the descriptor only.
    const char* PathForHook() const { return m_Path.empty() ? nullptr : m_Path.c_str(); }

    std::string m_Path;
    int m_Folder = -1;
    std::string m_Leaf;
    int m_Fd = -1;
    EWriters m_Writers = EWriters::kUnknown;
};

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file set aside is still the one compared before (now: its
// state). A writer still holding the file could add bytes after any
// comparison: in doubt the file stays.
bool UnchangedSince(CAsideLease& lease, const struct stat& before, long long size, struct stat* now)
{
    return lease.Writers() != EWriters::kPresent && lease.State(now) && S_ISREG(now->st_mode) &&
           now->st_dev == before.st_dev && now->st_ino == before.st_ino && now->st_size == before.st_size &&
           SameTime(now->st_mtim, before.st_mtim) && (size < 0 || static_cast<long long>(now->st_size) == size);
}

// Still the file found unchanged (now) at the last moment: under the lease,
// nobody asked to write; without one, size, modification and change time
// did not move.
bool StillAsCompared(CAsideLease& lease, const struct stat& now)
{
    struct stat later;
    return lease.Writers() == EWriters::kNone
               ? lease.StillLeased()
               : lease.State(&later) && later.st_ino == now.st_ino && later.st_size == now.st_size &&
                     SameTime(later.st_mtim, now.st_mtim) && SameTime(later.st_ctim, now.st_ctim);
}

} // namespace

int PlatformRemoveUnchanged(const std::string& path, const struct stat& before, long long size,
                            const std::function<int()>& ready, const std::function<void()>& unready)
{
    std::string const item = WithoutTrailingSlash(path);
    std::string aside;
    for (int attempt = 0;; ++attempt) {
        aside = HiddenNameBeside(item, "qvaside", false);
        if (PlatformRenameNoReplace(item.c_str(), aside.c_str()) == 0)
            break;
        if (errno != EEXIST || attempt >= 100)
            return errno;
    }
    int err = EBUSY;
    {
        CAsideLease lease(aside);
        struct stat now;
        if (UnchangedSince(lease, before, size, &now)) {
            err = ready ? ready() : 0;
            if (err == 0) {
                // Still the file that was compared, once the copy is in place.
                if (!StillAsCompared(lease, now)) {
                    if (unready)
                        unready();
                    err = EBUSY;
                } else if (PlatformUnlink(aside.c_str()) == 0) {
                    return 0;
                } else {
                    err = errno;
                    if (unready)
                        unready();
                }
            }
        }
    }
    PlatformRenameNoReplace(aside.c_str(), item.c_str());
    return err;
}

int PlatformRemoveUnchangedAt(int folderFd, const std::string& leaf, const std::string& asideLeaf,
                              const struct stat& before, long long size, const std::function<int()>& ready)
{
    if (folderFd < 0 || leaf.empty() || asideLeaf.empty() || leaf.find('/') != std::string::npos ||
        asideLeaf.find('/') != std::string::npos)
        return EINVAL;
    if (PlatformRenameAt(folderFd, leaf.c_str(), folderFd, asideLeaf.c_str(), true) != 0)
        return errno;
    int err = EBUSY;
    {
        CAsideLease lease(folderFd, asideLeaf);
        struct stat now;
        // Still the file that was compared, at its removal.
        if (UnchangedSince(lease, before, size, &now)) {
            err = ready ? ready() : 0;
            if (err == 0 && !StillAsCompared(lease, now)) {
                err = EBUSY;
            } else if (err == 0) {
                if (PlatformUnlinkAt(folderFd, asideLeaf.c_str(), 0) == 0) {
                    PlatformSync(folderFd);
                    return 0;
                }
                err = errno;
            }
        }
    }
    PlatformRenameAt(folderFd, asideLeaf.c_str(), folderFd, leaf.c_str(), true);
    return err;
}

std::string PlatformHostTag()
{
    if (const char* tag = std::getenv("QUARRYVIEW_HOST_TAG"); IsTag(tag))
        return tag;
    static const std::string own = [] {
        std::string id = FirstLine("/etc/machine-id");
        if (id.empty()) {
            char name[256] = {};
            if (gethostname(name, sizeof name - 1) == 0)
                id = name;
        }
        // Another PID namespace on this machine cannot be asked by pid either.
        char ns[128] = {};
        ssize_t const n = readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
        if (n > 0)
            id += std::string("|") + std::string(ns, static_cast<size_t>(n));
        return ShortHash(id);
    }();
    return own;
}

std::string PlatformBootTag()
{
    if (const char* tag = std::getenv("QUARRYVIEW_BOOT_TAG"); IsTag(tag))
        return tag;
    static const std::string own = ShortHash(FirstLine("/proc/sys/kernel/random/boot_id"));
    return own;
}

struct timespec PlatformBootStart()
{
    if (const char* at = std::getenv("QUARRYVIEW_BOOT_TIME"); at != nullptr && *at != 0) {
        struct timespec given = {};
        given.tv_sec = static_cast<time_t>(std::strtoll(at, nullptr, 10));
        return given;
    }
    // Now less the time since the boot, both read together; a clock set
    // later moves it, and only ever towards keeping more.
    struct timespec real = {}, up = {};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_BOOTTIME, &up);
    long long ns = (static_cast<long long>(real.tv_sec) - up.tv_sec) * 1000000000LL + (real.tv_nsec - up.tv_nsec);
    struct timespec start = {};
    start.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    start.tv_nsec = static_cast<long>(ns % 1000000000LL);
    if (start.tv_nsec < 0) {
        start.tv_nsec += 1000000000L;
        --start.tv_sec;
    }
    return start;
}

bool PlatformWriterGone(long pid, const std::string& host, const std::string& boot, const struct timespec& changed)
{
    if (host != PlatformHostTag())
        return false;
    if (boot != PlatformBootTag()) {
        struct timespec const start = PlatformBootStart();
        return changed.tv_sec < start.tv_sec || (changed.tv_sec == start.tv_sec && changed.tv_nsec < start.tv_nsec);
    }
    return pid > 0 && pid != static_cast<long>(getpid()) && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool PlatformLocalFileSystem(const std::string& path)
{
    struct statfs st;
    if (statfs(path.c_str(), &st) != 0)
        return false;
    switch (static_cast<unsigned long>(st.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case 0x2fc12fc1UL: // zfs
    case 0xca451a4eUL: // bcachefs
    case 0x3153464aUL: // jfs
        return true;
    default:
        return false;
    }
}

bool PlatformHiddenNameParts(const std::string& fileName, SHiddenName* parts)
{
    if (fileName.size() < 2 || fileName[0] != '.')
        return false;
    SHiddenName found;
    size_t mark = fileName.rfind(".qvcopy-");
    size_t skip = 8;
    if (mark == std::string::npos || mark == 0) {
        mark = fileName.rfind(".qvaside-");
        skip = 9;
        found.aside = true;
        if (mark == std::string::npos || mark == 0)
            return false;
    }
    found.name = fileName.substr(1, mark - 1);
    std::string rest = fileName.substr(mark + skip);
    auto tag = [&](char lead, std::string* out) {
        if (rest.size() < 10 || rest[0] != lead || rest[9] != '-' || !IsTag(rest.substr(1, 8).c_str()))
            return false;
        *out = rest.substr(1, 8);
        rest.erase(0, 10);
        return true;
    };
    bool const tagged = !rest.empty() && rest[0] == 'h';
    if (tagged && (!tag('h', &found.host) || !tag('b', &found.boot)))
        return false;
    if (!tagged && found.aside)
        return false; // asides were never written without their tags
    if (rest.empty() || rest[0] < '0' || rest[0] > '9')
        return false;
    char* end = nullptr;
    found.pid = std::strtol(rest.c_str(), &end, 10);
    if (found.pid <= 0 || end == nullptr || *end != '-')
        return false;
    *parts = std::move(found);
    return true;
}
