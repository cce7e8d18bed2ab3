/*
 * Does file work beneath a few root folders that are opened once and held, so that paths are
 * resolved from those descriptors rather than from the top of the disk. An HFS path goes through
 * Locate, which picks a root and gives an SPlace (root index and relative POSIX path); OpenParent
 * then opens the folder around the item, and the last step is a call on that descriptor and the
 * leaf name. Calls that return an error code give 0 or an errno value, with EXDEV for a path under
 * no root. The roots are set by the constructor; the listing and its index of hidden names are
 * built once, on first use, and then kept.
 */
#include "inputs/folders/FolderLayer.h"

#include "platform/FileCalls.h"
#include "platform/FolderBeneath.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace transfer_records {

// True the first time a key is seen in this process and false after that. The set is static and
// nothing takes a key out; the mutex lets several threads ask at once, and exactly one of them
// gets true.
bool FirstReport(std::string const& key)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> hold(lock);
    return reported.insert(key).second;
}

namespace {

bool ToPosix(std::string const& hfs, std::string* posix)
{
    if (!PlatformHFSToPOSIX(hfs.c_str(), posix))
        return false;
    // Locate expects a slash right after the root's text, so trailing ones go; the size test keeps
    // "/" itself from becoming empty.
    while (posix->size() > 1 && posix->back() == '/')
        posix->pop_back();
    return true;
}

// Index key of m_Hidden. Listing stores and HiddenBeside looks up with this same form, so both
// must change together: root 0, folder "A/B" and name "x" give "0", "A/B" and "x" parted by
// newlines.
std::string Key(size_t root, std::string const& folder, std::string const& name)
{
    return std::to_string(root) + "\n" + folder + "\n" + name;
}

// "A/B/x" gives "A/B", and "x" gives an empty string, which stands for the root itself just as in
// Walk's listing.
std::string ParentOf(std::string const& relative)
{
    size_t const slash = relative.rfind('/');
    return slash == std::string::npos ? "" : relative.substr(0, slash);
}

std::string LeafOf(std::string const& relative)
{
    size_t const slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// Owns one descriptor and closes it at the end of the scope; a negative value means none. A
// "return errno" in the methods below reads errno before this destructor runs, so the close cannot
// change the code returned.
class CFd {
public:
    explicit CFd(int fd = -1) : m_Fd(fd) {}
    ~CFd()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    CFd(CFd const&) = delete;
    CFd& operator=(CFd const&) = delete;
    int Get() const { return m_Fd; }
    // The descriptor, now the caller's to close.
    int Release() { return std::exchange(m_Fd, -1); }

private:
    int m_Fd;
};

// size bytes from offset at: false when the file ends before them.
bool ReadAllAt(int fd, char* buffer, size_t size, off_t at)
{
    for (size_t done = 0; done < size;) {
        // Reading at a given offset leaves the descriptor's own position alone, and a short read
        // simply continues where it stopped.
        ssize_t const n = pread(fd, buffer + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file before size bytes were had, which counts as a failure like
        // an error does.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether a file is still as it was when a comparison began: the same
// size, modification and status change (a write, a truncation or a rename
// over it moves one of them).
bool StillAsRead(int fd, struct stat const& was)
{
    struct stat now;
    auto same = [](struct timespec const& a, struct timespec const& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    // The status change time is the strictest of these: programs can put a modification time back,
    // but doing so moves the status change.
    return fstat(fd, &now) == 0 && now.st_ino == was.st_ino && now.st_dev == was.st_dev &&
           now.st_size == was.st_size && same(now.st_mtim, was.st_mtim) && same(now.st_ctim, was.st_ctim);
}

// How the bytes of a stand to b's, both read from their start: the shorter
// one's length of each, in bounded pieces, and nothing more. A size only
// ever tells two files apart: two of one size are the same only when every
// byte is. A file that changed while it was read (or could not be read as
// far as its size) is another's work in progress, never the same.
enum class Compare_Type { kUnread, kSame, kShorter, kLonger, kOther };

// Compares in pieces of 65,536 bytes up to the smaller size. With 100,000 bytes in a and 150,000
// in b it reads 65,536 and then 34,464 from each; if all are equal the answer is kShorter, meaning
// that a is the beginning of b. An empty file against a longer one gives kShorter with nothing
// read.
Compare_Type CompareFds(int a, int b)
{
    struct stat sa, sb;
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return Compare_Type::kUnread;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (off_t at = 0, left = std::min(sa.st_size, sb.st_size); left > 0;) {
        size_t const n = static_cast<size_t>(std::min<off_t>(left, static_cast<off_t>(ba.size())));
        if (!ReadAllAt(a, ba.data(), n, at) || !ReadAllAt(b, bb.data(), n, at))
            return Compare_Type::kOther; // shorter than it said when the reading began
        if (std::memcmp(ba.data(), bb.data(), n) != 0)
            return Compare_Type::kOther;
        left -= static_cast<off_t>(n);
        at += static_cast<off_t>(n);
    }
    // Checked after the last read, so that equal bytes count only when neither file moved during
    // the whole comparison.
    if (!StillAsRead(a, sa) || !StillAsRead(b, sb))
        return Compare_Type::kOther;
    return sa.st_size == sb.st_size ? Compare_Type::kSame
           : sa.st_size < sb.st_size ? Compare_Type::kShorter
                                     : Compare_Type::kLonger;
}

bool SameBytesFds(int a, int b)
{
    struct stat sa, sb;
    // (Of two sizes, the bytes differ: nothing needs reading.)
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    // CompareFds takes its own sizes, so a file that grew since the check above still cannot pass
    // as the same.
    return CompareFds(a, b) == Compare_Type::kSame;
}

// Copies what source holds into out, chunk by chunk (each chunk seen by the
// file-call hook as a copy chunk); 0, the errno value of a failed call, or
// EIO when fewer bytes arrived than size, the source's size at the start.
int CopyBytes(int source, int out, long long size, std::function<void(long long, long long)> const& progress)
{
    std::vector<char> buffer(1 << 20);
    long long at = 0;
    for (;;) {
        ssize_t const n = read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        // Asked before the chunk is written, with the offset where the chunk begins; a nonzero
        // answer ends the copy with the errno it left.
        if (PlatformFileFault({kFileCallCopyChunk, nullptr, nullptr, source, at}) != 0)
            return errno;
        // A write may take only part of the chunk, so the rest is offered again until all n bytes
        // are out.
        for (ssize_t done = 0; done < n;) {
            ssize_t const w = PlatformWrite(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno and would repeat for ever, so it is turned into
            // EIO.
            if (w <= 0)
                return w < 0 ? errno : EIO;
            done += w;
        }
        at += n;
        if (progress)
            progress(at, size);
    }
    // Only a shortfall is an error: a source that grew while it was read is copied to the end
    // found and gives 0.
    return at < size ? EIO : 0;
}

} // namespace

// A folder that is empty, cannot be converted or cannot be opened is left out without a report,
// and paths beneath it are then not located. The root index in an SPlace therefore counts the
// folders opened, not the ones passed in.
CFolderLayer::CFolderLayer(std::vector<std::string> const& hfsFolders)
{
    for (std::string const& folder : hfsFolders) {
        SRoot root;
        root.hfs = folder;
        if (root.hfs.empty() || !ToPosix(root.hfs, &root.posix))
            continue;
        // The closing colon makes the prefix test in Locate stop at a whole name: "Disk:In:" does
        // not match "Disk:In2:x".
        if (root.hfs.back() != ':')
            root.hfs += ':';
        root.fd = PlatformOpenFolder(root.posix);
        if (root.fd >= 0)
            m_Roots.push_back(std::move(root));
    }
}

CFolderLayer::~CFolderLayer()
{
    for (SRoot const& root : m_Roots)
        close(root.fd);
}

bool CFolderLayer::Locate(std::string const& hfs, SPlace* place) const
{
    // The deepest folder it lies under (an output folder may lie inside the input).
    size_t best = m_Roots.size();
    // The path must be longer than the root's, so a root is not found beneath itself; methods that
    // accept a root compare for it first. With roots "Disk:In:" and "Disk:In:Out:", the path
    // "Disk:In:Out:x" goes to the second, the longer match.
    for (size_t i = 0; i < m_Roots.size(); ++i)
        if (hfs.size() > m_Roots[i].hfs.size() && hfs.compare(0, m_Roots[i].hfs.size(), m_Roots[i].hfs) == 0 &&
            (best == m_Roots.size() || m_Roots[i].hfs.size() > m_Roots[best].hfs.size()))
            best = i;
    if (best == m_Roots.size())
        return false;
    std::string posix;
    std::string const& top = m_Roots[best].posix;
    // The converted path must lie under the root's converted path as well, again at a name
    // boundary: for "/Jobs", "/Jobs/A/x" passes and "/Jobs2/x" does not.
    if (!ToPosix(hfs, &posix) || posix.size() <= top.size() + 1 || posix.compare(0, top.size(), top) != 0 ||
        (top != "/" && posix[top.size()] != '/'))
        return false;
    place->root = best;
    // Skips the root's text and the slash after it: "/Jobs/A/x" under "/Jobs" is cut at 6 and
    // leaves "A/x".
    place->relative = posix.substr(top == "/" ? 1 : top.size() + 1);
    return !place->relative.empty();
}

std::string CFolderLayer::Posix(SPlace const& place) const
{
    std::string const& top = m_Roots[place.root].posix;
    // A root of "/" adds nothing here, as the slash that follows would otherwise be doubled.
    return (top == "/" ? "" : top) + "/" + place.relative;
}

// Another name in the item's own folder: "A/x" with "y" gives "A/y", and "x" with "y" gives "y".
CFolderLayer::SPlace CFolderLayer::Beside(SPlace const& item, std::string const& name)
{
    SPlace place = item;
    std::string const folder = ParentOf(item.relative);
    place.relative = folder.empty() ? name : folder + "/" + name;
    return place;
}

// An empty relative path is the root, whose items carry no leading slash.
CFolderLayer::SPlace CFolderLayer::Inside(SPlace const& folder, std::string const& name)
{
    SPlace place = folder;
    place.relative = folder.relative.empty() ? name : folder.relative + "/" + name;
    return place;
}

// The descriptor returned is the caller's to close, and leaf receives the last name. A negative
// result leaves the cause in errno, which callers return as their own error.
int CFolderLayer::OpenParent(SPlace const& place, std::string* leaf) const
{
    return PlatformOpenParentBeneath(m_Roots[place.root].fd, place.relative, leaf);
}

bool CFolderLayer::Stat(SPlace const& place, struct stat* st) const
{
    std::string leaf;
    CFd folder(OpenParent(place, &leaf));
    // Links are not followed: a link in the last place is described as a link, not as what it
    // points to.
    return folder.Get() >= 0 && fstatat(folder.Get(), leaf.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A link counts as existing whether or not its target does. False also comes from a folder on the
// way that cannot be opened, so it does not prove that the name is free.
bool CFolderLayer::Exists(std::string const& hfs) const
{
    SPlace place;
    struct stat st;
    return !hfs.empty() && Locate(hfs, &place) && Stat(place, &st);
}

bool CFolderLayer::Unlink(SPlace const& place) const
{
    std::string leaf;
    CFd folder(OpenParent(place, &leaf));
    // Flag 0 removes names of files and links only; a folder fails here and goes through
    // RemoveEmptyFolder.
    return folder.Get() >= 0 && PlatformUnlinkAt(folder.Get(), leaf.c_str(), 0) == 0;
}

bool CFolderLayer::Unlink(std::string const& hfs) const
{
    SPlace place;
    return Locate(hfs, &place) && Unlink(place);
}

int CFolderLayer::Rename(SPlace const& from, SPlace const& to, bool noReplace) const
{
    // A folder on the way that leads out fails its open with EXDEV too:
    // told apart (ELOOP), so that EXDEV is only ever the rename's own word
    // for two file systems.
    auto reached = [](int err) { return err == EXDEV ? ELOOP : err; };
    std::string fromLeaf, toLeaf;
    CFd fromFolder(OpenParent(from, &fromLeaf));
    if (fromFolder.Get() < 0)
        return reached(errno);
    // Both parent folders stay open until the rename is done, so that each leaf name is looked up
    // in the folder that was reached.
    CFd toFolder(OpenParent(to, &toLeaf));
    if (toFolder.Get() < 0)
        return reached(errno);
    return PlatformRenameAt(fromFolder.Get(), fromLeaf.c_str(), toFolder.Get(), toLeaf.c_str(), noReplace) == 0
               ? 0
               : errno;
}

int CFolderLayer::Rename(std::string const& from, std::string const& to, bool noReplace) const
{
    SPlace a, b;
    // Here EXDEV also stands for a path under no root, so with this form it does not by itself
    // mean two file systems.
    if (!Locate(from, &a) || !Locate(to, &b))
        return EXDEV;
    return Rename(a, b, noReplace);
}

int CFolderLayer::OpenRegular(SPlace const& place, bool writable) const
{
    return PlatformOpenRegularBeneath(m_Roots[place.root].fd, place.relative, writable, -1);
}

int CFolderLayer::OpenRegular(std::string const& hfs, bool writable) const
{
    SPlace place;
    if (!Locate(hfs, &place)) {
        // No system call failed here, so errno is set by hand: callers such as OpenCopyEnds return
        // it as the reason.
        errno = EXDEV;
        return -1;
    }
    return OpenRegular(place, writable);
}

namespace {

// The mark a told name of ours carries (its value says nothing more).
constexpr char kToldMark[] = "user.quarryview.told";

} // namespace

bool CFolderLayer::MarkTold(std::string const& hfs, unsigned long long device, unsigned long long inode) const
{
    // The identity is checked and the mark set on one open descriptor, so a file that takes the
    // name in between is not marked by mistake.
    CFd fd(OpenRegular(hfs, false));
    struct stat st;
    return fd.Get() >= 0 && fstat(fd.Get(), &st) == 0 && static_cast<unsigned long long>(st.st_dev) == device &&
           static_cast<unsigned long long>(st.st_ino) == inode && fsetxattr(fd.Get(), kToldMark, "1", 1, 0) == 0;
}

bool CFolderLayer::Told(SPlace const& place) const
{
    CFd fd(OpenRegular(place, false));
    char value[8];
    // Only the presence of the mark counts. MarkTold writes one byte, well within the buffer; a
    // value longer than 8 bytes would fail and read as not marked.
    return fd.Get() >= 0 && fgetxattr(fd.Get(), kToldMark, value, sizeof value) >= 0;
}

bool CFolderLayer::SameBytes(SPlace const& a, SPlace const& b) const
{
    CFd fa(OpenRegular(a, false));
    CFd fb(OpenRegular(b, false));
    // False also covers a file that could not be opened, so it must not be read as proof that the
    // two differ.
    return fa.Get() >= 0 && fb.Get() >= 0 && SameBytesFds(fa.Get(), fb.Get());
}

bool CFolderLayer::SameBytes(std::string const& a, std::string const& b) const
{
    SPlace pa, pb;
    return Locate(a, &pa) && Locate(b, &pb) && SameBytes(pa, pb);
}

// Unlike SameBytes, this tells files that could not be opened (kBytesUnread) from files that
// differ, and says which one is the beginning of the other: kBytesShorter means that a is.
CFolderLayer::Bytes_Type CFolderLayer::CompareBytes(std::string const& a, std::string const& b) const
{
    SPlace pa, pb;
    if (!Locate(a, &pa) || !Locate(b, &pb))
        return kBytesUnread;
    return CompareBytes(pa, pb);
}

CFolderLayer::Bytes_Type CFolderLayer::CompareBytes(SPlace const& pa, SPlace const& pb) const
{
    CFd fa(OpenRegular(pa, false));
    CFd fb(OpenRegular(pb, false));
    if (fa.Get() < 0 || fb.Get() < 0)
        return kBytesUnread;
    switch (CompareFds(fa.Get(), fb.Get())) {
    case Compare_Type::kSame: return kBytesSame;
    case Compare_Type::kShorter: return kBytesShorter;
    case Compare_Type::kLonger: return kBytesLonger;
    case Compare_Type::kOther: return kBytesOther;
    case Compare_Type::kUnread: break;
    }
    return kBytesUnread;
}

// For callers that need no reason: the error code of Copy becomes a plain yes or no. An existing
// target makes it fail.
bool CFolderLayer::CopyToNew(std::string const& from, std::string const& to) const
{
    return Copy(from, to) == 0;
}

// True means that the aside name is gone, either renamed back or removed as a duplicate of the
// original; putBack tells the two apart. It is left unset when the aside is missing or no regular
// file, so callers should set it beforehand.
bool CFolderLayer::PutAsideBack(SPlace const& aside, SPlace const& original, bool* putBack) const
{
    struct stat st;
    if (!Stat(aside, &st) || !S_ISREG(st.st_mode))
        return false;
    // Without replacement, so a file that has taken the original name meanwhile is kept.
    int const err = Rename(aside, original, true);
    if (putBack != nullptr)
        *putBack = err == 0;
    if (err == 0)
        return true;
    // The name is taken: the aside is deleted only when the file there holds the same bytes. With
    // other content both files stay and the answer is false.
    return err == EEXIST && SameBytes(aside, original) && Unlink(aside);
}

// Gives the bare name, not a path, of the first regular file in the folder with this inode that
// isIt accepts; empty when there is none or the folder cannot be opened. Subfolders are not
// searched.
std::string CFolderLayer::NameOfFileIn(std::string const& folderHfs, unsigned long long inode,
                                       std::function<bool(struct stat const&, struct timespec const*)> const& isIt) const
{
    std::string path = folderHfs;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    int opened = -1;
    for (SRoot const& root : m_Roots)
        if (root.hfs == path + ":")
            opened = dup(root.fd);
    SPlace place;
    if (opened < 0 && Locate(path, &place))
        opened = PlatformOpenBeneath(m_Roots[place.root].fd, place.relative, O_RDONLY | O_DIRECTORY);
    // fdopendir takes the descriptor over, and closedir then closes it; only when fdopendir fails
    // must it be closed here.
    DIR* dir = opened >= 0 ? fdopendir(opened) : nullptr;
    if (dir == nullptr) {
        if (opened >= 0)
            close(opened);
        return "";
    }
    std::string found;
    while (dirent* entry = readdir(dir)) {
        struct stat st;
        // The inode in the directory entry sorts out most names without a further call. The one
        // from fstatat is compared again, since the name may have passed to another file in
        // between.
        if (static_cast<unsigned long long>(entry->d_ino) != inode ||
            fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<unsigned long long>(st.st_ino) != inode)
            continue;
        struct statx born;
        struct timespec birth = {};
        bool const given = statx(dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BTIME,
                                 &born) == 0 &&
                           (born.stx_mask & STATX_BTIME) != 0;
        // Not every file system keeps a birth time; isIt then gets null rather than a zero date.
        if (given) {
            birth.tv_sec = static_cast<time_t>(born.stx_btime.tv_sec);
            birth.tv_nsec = static_cast<long>(born.stx_btime.tv_nsec);
        }
        // Inode numbers are used again after a deletion, so the number alone is no proof and the
        // caller decides from the other fields.
        if (!isIt(st, given ? &birth : nullptr))
            continue;
        found = entry->d_name;
        break;
    }
    closedir(dir);
    return found;
}

// Removes a folder that holds nothing, or nothing but .DS_Store. Anything else in it, hidden names
// included, gives false and leaves it as it was.
bool CFolderLayer::RemoveEmptyFolder(std::string const& hfs) const
{
    std::string path = hfs;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    SPlace place;
    if (!Locate(path, &place))
        return false;
    CFd inside(PlatformOpenBeneath(m_Roots[place.root].fd, place.relative, O_RDONLY | O_DIRECTORY));
    if (inside.Get() < 0)
        return false;
    // closedir closes the descriptor it was given, and the original is still needed below to
    // delete .DS_Store.
    int const listed = dup(inside.Get());
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            close(listed);
        return false;
    }
    bool store = false, other = false;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (std::strcmp(entry->d_name, ".DS_Store") == 0)
            store = true;
        else
            other = true;
    }
    closedir(dir);
    // Decided only after the whole listing, so that .DS_Store is not deleted from a folder that
    // stays in use.
    if (other)
        return false;
    if (store && PlatformUnlinkAt(inside.Get(), ".DS_Store", 0) != 0)
        return false;
    std::string leaf;
    CFd parent(OpenParent(place, &leaf));
    // The system removes only an empty folder, so a file that arrived after the listing makes this
    // fail and is not lost.
    return parent.Get() >= 0 && PlatformUnlinkAt(parent.Get(), leaf.c_str(), AT_REMOVEDIR) == 0;
}

// Takes over fd and closes it on every way out. The root has depth 0 and folders deeper than 4 are
// passed over. The set of device and inode pairs lets a folder reached twice, such as an output
// folder inside the input, be listed once.
void CFolderLayer::Walk(size_t root, std::string const& relative, int fd, int depth,
                       std::set<std::pair<dev_t, ino_t>>* seen)
{
    struct stat st;
    if (depth > 4 || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) ||
        !seen->insert({st.st_dev, st.st_ino}).second) {
        close(fd);
        return;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    SFolder folder;
    folder.place.root = root;
    folder.place.relative = relative;
    std::vector<std::string> inner;
    while (dirent* entry = readdir(dir)) {
        std::string const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        // Some file systems do not give the type with the name, so it is asked for. Whatever is
        // neither folder nor regular file becomes DT_LNK, which here only means not regular.
        if (type == DT_UNKNOWN) {
            struct stat item;
            if (fstatat(dirfd(dir), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(item.st_mode) ? DT_DIR : S_ISREG(item.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            inner.push_back(name);
            continue;
        }
        SEntry e;
        e.name = name;
        e.regular = type == DT_REG;
        e.hidden = PlatformHiddenNameParts(name, &e.hiddenName);
        folder.entries.push_back(std::move(e));
    }
    // A folder is added before its subfolders, so parents come ahead of their children in the
    // listing.
    m_Listing.push_back(std::move(folder));
    for (std::string const& name : inner) {
        // Opened through dir, which must stay open until the loop ends. O_NOFOLLOW refuses a name
        // that has been replaced by a link since it was read.
        int const next = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0)
            Walk(root, relative.empty() ? name : relative + "/" + name, next, depth + 1, seen);
    }
    closedir(dir);
}

// A snapshot taken at the first call: files made, moved or removed later do not show, and a folder
// that could not be read then is not tried again.
std::vector<CFolderLayer::SFolder> const& CFolderLayer::Listing()
{
    if (m_Listed)
        return m_Listing;
    m_Listed = true;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (size_t i = 0; i < m_Roots.size(); ++i) {
        int const fd = dup(m_Roots[i].fd);
        if (fd >= 0)
            Walk(i, "", fd, 0, &seen);
    }
    // The index points into m_Listing, so it is filled only once that has stopped growing;
    // changing the listing later would leave the pointers dangling.
    for (SFolder const& folder : m_Listing)
        for (SEntry const& entry : folder.entries)
            if (entry.hidden)
                m_Hidden[Key(folder.place.root, folder.place.relative, entry.hiddenName.name)].push_back(&entry);
    return m_Listing;
}

// The hidden entries in the item's folder that carry its name, either asides or the other kind.
// The pointers belong to the layer's listing and end with it.
std::vector<CFolderLayer::SEntry const*> CFolderLayer::HiddenBeside(SPlace const& item, bool asides)
{
    Listing();
    std::vector<SEntry const*> found;
    // The leaf is cut to 180 bytes, so a longer name is found only if the hidden name carries its
    // first 180 bytes, and two names that agree so far share the result.
    auto it = m_Hidden.find(Key(item.root, ParentOf(item.relative), LeafOf(item.relative).substr(0, 180)));
    if (it != m_Hidden.end())
        for (SEntry const* entry : it->second)
            if (entry->hiddenName.aside == asides)
                found.push_back(entry);
    return found;
}

} // namespace transfer_records

namespace transfer_records {

// Says that the path belongs to a root, not that anything stands there; Exists asks that. A root's
// own path gives false unless it lies inside another root.
bool CFolderLayer::Holds(std::string const& hfs) const
{
    SPlace place;
    return Locate(hfs, &place);
}

// Like Unlink, but gives the reason, so that a caller can tell a file already gone (ENOENT) from
// one that could not be removed.
int CFolderLayer::Remove(std::string const& hfs) const
{
    SPlace place;
    if (!Locate(hfs, &place))
        return EXDEV;
    std::string leaf;
    CFd folder(OpenParent(place, &leaf));
    if (folder.Get() < 0)
        return errno;
    return PlatformUnlinkAt(folder.Get(), leaf.c_str(), 0) == 0 ? 0 : errno;
}

int CFolderLayer::RemoveIfIs(std::string const& hfs, std::function<bool(struct stat const&)> const& isIt,
                             struct stat* found) const
{
    SPlace place;
    if (!Locate(hfs, &place))
        return EXDEV;
    std::string leaf;
    CFd folder(OpenParent(place, &leaf));
    if (folder.Get() < 0)
        return errno;
    // Linux has no removal of a name only while it holds a given inode: the
    // look is made through the same folder descriptor the removal uses, so
    // that no folder swapped on the way can show one file and lose another.
    struct stat st;
    if (fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Filled before the decision, so that on ESTALE the caller can see which file holds the name
    // now.
    if (found != nullptr)
        *found = st;
    // ESTALE means that the name stands but is no regular file or not the one isIt wants; nothing
    // is removed then.
    if (!S_ISREG(st.st_mode) || !isIt(st))
        return ESTALE;
    return PlatformUnlinkAt(folder.Get(), leaf.c_str(), 0) == 0 ? 0 : errno;
}

// Makes a file that must not exist yet: O_EXCL turns a taken name into EEXIST. With fd given, the
// caller gets the open descriptor and must close it; without, an empty file is left. The access
// mode has to come in flags.
int CFolderLayer::CreateNew(std::string const& hfs, int* fd, int flags) const
{
    if (fd != nullptr)
        *fd = -1;
    SPlace place;
    if (!Locate(hfs, &place))
        return EXDEV;
    std::string leaf;
    CFd folder(OpenParent(place, &leaf));
    if (folder.Get() < 0)
        return errno;
    int const out = PlatformOpenCreateAt(folder.Get(), leaf.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         0666);
    if (out < 0)
        return errno;
    PlatformShareWithGroupFd(out);
    if (fd != nullptr) {
        *fd = out;
        return 0;
    }
    if (PlatformClose(out) != 0) {
        int const err = errno;
        PlatformUnlinkAt(folder.Get(), leaf.c_str(), 0); // made by us a moment ago: ours alone
        return err;
    }
    return 0;
}

// Makes each folder still lacking on the way to hfs. After a failure the folders already made
// stay, and the list in made, outermost first, lets the caller deal with them.
int CFolderLayer::MakeFolders(std::string const& hfs, std::vector<std::string>* made) const
{
    std::string path = hfs;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    for (SRoot const& root : m_Roots)
        if (root.hfs == path + ":")
            return 0; // a root is held open: it stands
    SPlace place;
    if (!Locate(path, &place))
        return EXDEV;
    // Folder by folder, each opened with no link followed before the next
    // is looked for inside it.
    CFd root(dup(m_Roots[place.root].fd));
    if (root.Get() < 0)
        return errno;
    std::vector<std::unique_ptr<CFd>> opened;
    int current = root.Get();
    std::string hfsSoFar = m_Roots[place.root].hfs;
    for (size_t from = 0; from <= place.relative.size();) {
        size_t const slash = place.relative.find('/', from);
        std::string const name =
            place.relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        // Going past the end finishes the loop after the last name: for "A/B", of size 3, from
        // runs 0, 2, 4.
        from = slash == std::string::npos ? place.relative.size() + 1 : slash + 1;
        if (name.empty())
            continue;
        hfsSoFar += name + ":";
        int next = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Only a missing name is created. A link or a plain file in the way fails the open with
        // another error, which is returned.
        if (next < 0 && errno == ENOENT) {
            // EEXIST means that another program made the name in the meantime; the open below then
            // decides whether it is a folder.
            if (PlatformMakeFolderAt(current, name.c_str(), 0777) != 0 && errno != EEXIST)
                return errno;
            if (made != nullptr)
                made->push_back(hfsSoFar);
            next = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0)
                PlatformShareWithGroupFd(next);
        }
        if (next < 0)
            return errno;
        // current is only a borrowed number, so its owner must outlive the next step. The pointers
        // are needed because a CFd can be neither copied nor moved.
        opened.push_back(std::make_unique<CFd>(next));
        current = next;
    }
    return 0;
}

// Opens the source file and the target's parent folder for Copy and CopyWhole. Only on 0 do both
// descriptors pass to the caller; after an error neither is left open. st holds the source's state
// at the start, whose size CopyBytes checks against.
int CFolderLayer::OpenCopyEnds(std::string const& from, std::string const& to, int* source, struct stat* st,
                               int* folder, std::string* leaf) const
{
    SPlace target;
    if (!Locate(to, &target))
        return EXDEV;
    CFd in(OpenRegular(from, false));
    if (in.Get() < 0 || fstat(in.Get(), st) != 0)
        return errno;
    *folder = OpenParent(target, leaf);
    if (*folder < 0)
        return errno;
    *source = in.Release();
    return 0;
}

// The target shows under its name while it is still being written; CopyWhole avoids that. An
// existing target is refused with EEXIST and stays untouched.
int CFolderLayer::Copy(std::string const& from, std::string const& to,
                       std::function<void(long long, long long)> const& progress) const
{
    int sourceFd = -1, folderFd = -1;
    struct stat st;
    std::string leaf;
    if (int const err = OpenCopyEnds(from, to, &sourceFd, &st, &folderFd, &leaf); err != 0)
        return err;
    CFd const source(sourceFd), folder(folderFd);
    int const out = PlatformOpenCreateAt(folder.Get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         0666);
    if (out < 0)
        return errno;
    PlatformShareWithGroupFd(out);
    int err = CopyBytes(source.Get(), out, static_cast<long long>(st.st_size), progress);
    // Synced before the answer, so that a caller may delete the source after a 0 without relying
    // on data still in memory.
    if (err == 0 && PlatformSync(out) != 0)
        err = errno;
    // A close can report a late write error, which counts only when nothing failed earlier, so
    // that the first cause is returned.
    if (PlatformClose(out) != 0 && err == 0)
        err = errno;
    // The exclusive create proved that the name was free, so what is removed is this copy's own
    // partial file. On success the folder is synced to keep the new name; that result does not
    // change the answer.
    if (err != 0)
        PlatformUnlinkAt(folder.Get(), leaf.c_str(), 0);
    else
        PlatformSync(folder.Get());
    return err;
}

// Writes into a file without a name and links it in once it is complete and synced, so the target
// name does not show a partial copy, even when the program is killed midway.
int CFolderLayer::CopyWhole(std::string const& from, std::string const& to) const
{
    int sourceFd = -1, folderFd = -1;
    struct stat st;
    std::string leaf;
    if (int const err = OpenCopyEnds(from, to, &sourceFd, &st, &folderFd, &leaf); err != 0)
        return err;
    CFd const source(sourceFd), folder(folderFd);
    // The folder as opened (no link followed on the way), for the calls that want a path.
    std::string const folderPath = "/proc/self/fd/" + std::to_string(folder.Get());
    int const out = PlatformOpenTemporary(folderPath.c_str(), O_WRONLY | O_CLOEXEC, 0666);
    // EISDIR and EINVAL are what an open gives where unnamed files are not supported; they become
    // one code, on which a caller can turn to Copy.
    if (out < 0)
        return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
    PlatformShareWithGroupFd(out);
    int err = CopyBytes(source.Get(), out, static_cast<long long>(st.st_size), {});
    if (err == 0 && PlatformSync(out) != 0)
        err = errno;
    if (err == 0) {
        std::string const unnamed = "/proc/self/fd/" + std::to_string(out);
        // Following the link under /proc gives a name to the open file itself. Linking does not
        // replace anything: a taken name fails with EEXIST.
        if (PlatformLinkAt(AT_FDCWD, unnamed.c_str(), folder.Get(), leaf.c_str(), AT_SYMLINK_FOLLOW) != 0)
            err = errno;
        else
            PlatformSync(folder.Get());
    }
    PlatformClose(out); // unnamed, a failed copy goes with its descriptor
    return err;
}

int CFolderLayer::RemoveUnchanged(std::string const& hfs, std::string const& aside, struct stat const& before,
                                  long long size, std::function<int()> const& ready) const
{
    SPlace item, beside;
    if (!Locate(hfs, &item) || !Locate(aside, &beside))
        return EXDEV;
    // The call below gets one folder descriptor and two leaf names, so both names must lie in the
    // same folder of the same root.
    if (item.root != beside.root || ParentOf(item.relative) != ParentOf(beside.relative))
        return EINVAL; // set aside only within its own folder
    std::string leaf;
    CFd folder(OpenParent(item, &leaf));
    if (folder.Get() < 0)
        return errno;
    return PlatformRemoveUnchangedAt(folder.Get(), leaf, LeafOf(beside.relative), before, size, ready);
}

int CFolderLayer::SyncFolder(std::string const& hfs) const
{
    std::string path = hfs;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    // Locate does not find a root beneath itself, so a root is synced through the descriptor
    // already held.
    for (SRoot const& root : m_Roots)
        if (root.hfs == path + ":")
            return PlatformSync(root.fd) == 0 ? 0 : errno;
    SPlace place;
    if (!Locate(path, &place))
        return EXDEV;
    CFd folder(PlatformOpenBeneath(m_Roots[place.root].fd, place.relative, O_RDONLY | O_DIRECTORY));
    if (folder.Get() < 0)
        return errno;
    return PlatformSync(folder.Get()) == 0 ? 0 : errno;
}

// A link to a folder is not a folder here, as Stat does not follow it. For a path that may be a
// root, StatFolder is the one to use.
bool CFolderLayer::IsFolder(std::string const& hfs) const
{
    struct stat st;
    return Stat(hfs, &st) && S_ISDIR(st.st_mode);
}

bool CFolderLayer::Stat(std::string const& hfs, struct stat* st) const
{
    // Folder paths may end with colons, which would leave an empty last name, so they are cut off
    // first.
    std::string path = hfs;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    SPlace place;
    return Locate(path, &place) && Stat(place, st);
}

bool CFolderLayer::StatFolder(std::string const& hfs, struct stat* st) const
{
    std::string path = hfs;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    for (SRoot const& root : m_Roots)
        if (root.hfs == path + ":")
            return fstat(root.fd, st) == 0;
    // st may be filled although the answer is false, when the item exists but is no folder.
    return Stat(path, st) && S_ISDIR(st->st_mode);
}

// The first item on the way that keeps the path from being followed as plain folders, or an empty
// string when there is none. With "B" a link, "Disk:In:A:B:x" gives "Disk:In:A:B"; with "B" a
// plain file it gives "Disk:In:A:B:".
std::string CFolderLayer::LinkOnTheWay(std::string const& hfs) const
{
    std::string path = hfs;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    SPlace place;
    if (!Locate(path, &place))
        return "";
    std::string hfsSoFar = m_Roots[place.root].hfs;
    std::string relative;
    for (size_t from = 0; from <= place.relative.size();) {
        size_t const slash = place.relative.find('/', from);
        std::string const name =
            place.relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        bool const last = slash == std::string::npos;
        from = last ? place.relative.size() + 1 : slash + 1;
        if (name.empty())
            continue;
        relative += (relative.empty() ? "" : "/") + name;
        hfsSoFar += name;
        struct stat st;
        std::string leaf;
        CFd folder(PlatformOpenParentBeneath(m_Roots[place.root].fd, relative, &leaf));
        if (folder.Get() < 0)
            return hfsSoFar; // something before it already is not a plain folder
        // A name that is not there is no link, and nothing can lie beyond it, so the search ends.
        if (fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return "";
        // A link counts in any place, the last included, while a plain file is in the way only
        // before the last name.
        if (S_ISLNK(st.st_mode) || (!last && !S_ISDIR(st.st_mode)))
            return hfsSoFar + (S_ISLNK(st.st_mode) ? "" : ":");
        hfsSoFar += ":";
    }
    return "";
}

// The folder to name for an item: the obstacle from LinkOnTheWay if there is one, else the parent
// with its colon, so "Disk:In:x" gives "Disk:In:". A path without a colon comes back as it is.
std::string CFolderLayer::FolderOf(std::string const& hfs) const
{
    std::string const link = LinkOnTheWay(hfs);
    if (!link.empty())
        return link;
    std::string path = hfs;
    while (!path.empty() && path.back() == ':')
        path.pop_back();
    size_t const colon = path.rfind(':');
    return colon == std::string::npos ? path : path.substr(0, colon + 1);
}

// The path leads to the file only while fd stays open in this process. When it has no HFS form,
// the POSIX path is returned instead.
std::string CFolderLayer::DescriptorPath(int fd)
{
    std::string hfs;
    std::string const posix = "/proc/self/fd/" + std::to_string(fd);
    return PlatformPOSIXToHFS(posix, false, &hfs) ? hfs : posix;
}

} // namespace transfer_records
