/*
 * Makes the reduced levels of a page, or of a composite of page buffers, as PGB files in the
 * workspace cache. A start plans a tree in which a level is reduced from its parent, drops what
 * the cache already holds, then opens files and reducers for the rest. DownSampleBands pushes
 * source bands through that tree slice by slice, and EndDownSample patches the headers, gives the
 * files their final names and lists them with the disk cache. The tree, the source page and the
 * status are shared by these steps, so a new start, a failure or an abort frees the tree first,
 * which also stops helper threads and removes unfinished files. The source's stamp taken at the
 * start must still hold at the end, or no level is kept.
 */
#include "inputs/cache/DownSampleManager.h"

#include "database/InputServices.h"
#include "foundation/ByteOrder.h"
#include "foundation/Dialogs.h"
#include "foundation/Format.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/cache/CachePaths.h"
#include "inputs/cache/CompositeLevels.h"
#include "inputs/cache/FirstLevelPieces.h"
#include "inputs/cache/LevelThreads.h"
#include "inputs/cache/ReducerLines.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "measure/colour/SpectralConvert.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "raster/BandGeometry.h"
#include "raster/PGBFile.h"
#include "raster/PGBFormat.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cmath>
#include <fcntl.h>
#include <new>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The largest width and height of a "small" level; both sides must be within it. The first such
// level AddLevelChain meets becomes the one that can be written in place and shown while it grows,
// and it ends its chain.
constexpr int kSmallLevelSize = 511;
// A full workspace was said, and no level of any manager was finished
// since: the plates of a sheet meet the same full disk, which is said once.
bool gFullDiskTold = false;
// The cap on one band of a level, all channels together. At 10000 bytes a line and 4 channels the
// band height is cut to 1048576 / 40000 = 26 lines. The floor of 8 lines in ComputeLevelGeometry
// comes after it and may exceed it.
constexpr int64_t kLevelBandBytes = 0x100000;   // 1 MiB
// Bounds the lines rendered at once for a composite, at 3 bytes a pixel: a width of 10000 gives
// 524288 / 30000 = 17 lines. DownSampleBands takes the source's own band height when that is
// smaller, and at least one line.
constexpr int64_t kCompositeBandBytes = 0x80000; // 512 KiB of RGB
// The mode in which BuildLevels opens a page just to plan: sizes, resolutions and colour names are
// read, no bands. The page is released after planning, and OpenBuildSource opens the source again
// in another mode.
constexpr int kOpenForGeometry = 1;
// Levels of a build are written here, beside the folder they go to.
constexpr char kBuildFolder[] = ".building:";

// Returns false so that a caller can warn and fail in one statement.
bool WarnMemory()
{
    CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    return false;
}

// The lowest byte of the value 1 comes first in memory on a little-endian host, so a first byte of
// 0 means big-endian. The answer goes into the level file when it is created, as the bands are
// written in the host's order.
bool HostIsBigEndian()
{
    uint16_t probe = 1;
    return *reinterpret_cast<uint8_t*>(&probe) == 0;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. The cast alone truncates
// towards zero, hence the mirrored branch for negative values.
int64_t RoundHalfAway(double v) { return v >= 0 ? int64_t(v + 0.5) : -int64_t(-v + 0.5); }

// The final colon stays in the result, so a name can be appended directly. A path without a colon
// gives an empty string.
std::string FolderOf(std::string const& path)
{
    size_t colon = path.rfind(':');
    return colon == std::string::npos ? std::string() : path.substr(0, colon + 1);
}

// A name no other build, here or in another instance, picks at the same time.
std::string TemporaryName(std::string const& fileName)
{
    // The counter tells apart the names made in this process, from whichever thread, and the seed
    // of random bits and process id tells apart processes. The seed is drawn once, at the first
    // call.
    static std::atomic<uint64_t> counter{0};
    static uint64_t const seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device() ^ (uint64_t(getpid()) << 16);
    }();
    // The shifts and multiplications spread the counter's small changes over all 64 bits, so that
    // successive names do not look alike. The result makes at most 16 hex digits, which fit the
    // buffer with the final zero. A name that is taken all the same is met by the caller, which
    // tries another on EEXIST.
    uint64_t z = seed + 0x9E3779B97F4A7C15ULL * ++counter;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    char hex[24];
    FormatString(hex, int(sizeof hex), "%x%x", unsigned(z >> 32), unsigned(z));
    return FolderOf(fileName) + kBuildFolder + hex + ".PGB";
}

// Turns at making a level's file. Another instance on the same workspace
// removes cache folders it finds empty (its scan of the workspace, a job's
// or an input's cache cleared, its finished build's ".building" folder), so
// the level's folder or any above it may go at any moment before our file
// stands in it: between two folders of our making, between the last of them
// and the file. What went is made again and the file tried again; a file of
// ours removed before it was held is made again too. Each such removal
// costs a turn or two.
constexpr int kLevelFileTries = 8;
// Temporary names tried when one is taken (a collision of random names).
constexpr int kTemporaryNameTries = 4;

// An inode number is unique only within its device, so both must agree.
bool SameFile(struct stat const& a, struct stat const& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Every missing folder of a POSIX file path is made: 0, or the errno value
// of the folder that could not be (ENOENT: one above it went meanwhile).
int MakeFoldersOf(std::string const& posixFile)
{
    // The search starts after the leading slash and takes a part only when a slash follows it, so
    // the file's own name is never made a folder. For "/a/b/c.PGB" the folders tried are "/a" and
    // "/a/b".
    for (size_t at = posixFile.find('/', 1); at != std::string::npos; at = posixFile.find('/', at + 1)) {
        std::string const folder = posixFile.substr(0, at);
        struct stat st;
        if (stat(folder.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            continue;
        }
        int const error = PlatformCreateFolder(folder);
        // EEXIST means that another instance made the folder between the stat and the call, which
        // serves as well.
        if (error != 0 && error != EEXIST)
            return error;
    }
    return 0;
}

// Makes a level's file where nothing stands and holds it from the start:
// created exclusively, a shared lock taken on its edit byte (a deleting
// instance's probe, an exclusive lock on the whole file, then fails; readers'
// shared locks elsewhere do not notice it), and only then taken as ours when
// the name still names it: another instance may have removed it in between
// (its check of a level not current, its own small level's place cleared).
// The descriptor (read and write, holding the lock), or -1 with *error:
// EEXIST when another file stands at the name, else the errno value of the
// call that failed.
int MakeLevelFile(std::string const& hfsPath, int* error)
{
    std::string posix;
    if (hfsPath.size() >= size_t(CPGBFile::kPathSize)) {
        *error = ENAMETOOLONG; // a path cut to fit would name another file
        return -1;
    }
    if (!PlatformHFSToPOSIX(hfsPath.c_str(), &posix)) {
        *error = ENOENT;
        return -1;
    }
    *error = EAGAIN;
    for (int attempt = 0; attempt < kLevelFileTries; ++attempt) {
        // O_EXCL makes the call fail when something stands at the name, a link included, so a file
        // of another build is never opened here. O_CLOEXEC keeps a child process from inheriting
        // the descriptor, and with it the hold on the file.
        int const fd = PlatformOpenCreate(posix.c_str(), O_RDWR | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            *error = errno != 0 ? errno : EIO;
            // Only a missing folder is worth another turn. EEXIST in particular goes straight
            // back, since the caller answers it with another name.
            if (*error != ENOENT)
                return -1;
            // Its folders are made (again), and the file with them; a folder
            // above one being made that went meanwhile (ENOENT) is one more turn.
            int const made = MakeFoldersOf(posix);
            if (made != 0 && made != ENOENT) {
                *error = made;
                return -1;
            }
            continue;
        }
        PlatformShareWithGroupFd(fd);
        // Held by another (a deleting instance's probe): it goes, and is
        // made again. A file system without locks keeps it as it is.
        int lockError = 0;
        // A lock refused because somebody else holds one counts as not held, and the file is given
        // up for this turn. A failure for another reason counts as held, or no level could be made
        // on a volume that has no locks.
        bool const held = LockOpenFileRange(fd, kFileLockShared, kPGBEditLockAt, 1, 0, &lockError) ||
                          (lockError != EWOULDBLOCK && lockError != EAGAIN && lockError != EACCES);
        struct stat made, named;
        // The lock belongs to the open file, not to its name. Comparing the descriptor's file with
        // the one now at the name shows whether the name was removed or taken by another file
        // before the lock was in place; lstat is used so that a link is not followed to a match.
        if (held && fstat(fd, &made) == 0 && lstat(posix.c_str(), &named) == 0 && SameFile(made, named))
            return fd;
        // Removed, or about to be, by another instance before it was held.
        PlatformClose(fd);
        *error = EAGAIN;
    }
    // After the last turn *error still tells the last obstacle, EAGAIN for a file lost before it
    // was held or ENOENT for folders that keep going.
    return -1;
}

// Closing the descriptor is what gives up the lock. It is set to -1, so a second call, such as the
// node's destructor after FinishLevel, does nothing.
void ReleaseBuilderLock(int* fd)
{
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

// Removes a level file of ours while its name still names the file held
// as keeper: another instance's file that took the name is left alone.
bool DeleteOwnFile(std::string const& hfsPath, int keeper)
{
    // True means that nothing of ours is left at the name: it is gone already, another file stands
    // there, or it was removed now. The descriptor proves which file is ours, so this must run
    // before ReleaseBuilderLock; with a keeper of -1 nothing is deleted.
    std::string posix;
    if (!PlatformHFSToPOSIX(hfsPath.c_str(), &posix))
        return false;
    struct stat held, named;
    if (lstat(posix.c_str(), &named) != 0)
        return errno == ENOENT;
    if (keeper < 0 || fstat(keeper, &held) != 0 || !SameFile(held, named))
        return true;
    return PlatformUnlink(posix.c_str()) == 0 || errno == ENOENT;
}

// A level's file that could not be made: the file and the cause named.
bool WarnLevelNotMade(std::string const& hfsPath, int error)
{
    std::string const shown = PathShown(hfsPath);
    std::string text = TranslateMessage("File open error");
    text += "\r";
    // An exhausted quota is told as a full disk, here as in TellLevelNotWritten and
    // TellBuildFailure, since the user can do the same about both.
    if (error == ENOSPC || error == EDQUOT) {
        text += std::string(TranslateMessage("The Disk is full:")) + "\r  '" + shown + "'";
    } else if (error == EACCES || error == EPERM || error == EROFS) {
        text += std::string(TranslateMessage("No permission to write the File:")) + "\r  '" + shown + "'";
    } else {
        text += std::string(TranslateMessage("Could not Create File:")) + "\r  '" + shown + "'\r  '" +
                std::strerror(error) + "'";
    }
    CWarningDialog::DisplayWarning(text.c_str());
    return false;
}

// The temporary file lies in a subfolder of the target's folder, so both names are normally on one
// volume, which a rename needs.
bool RenameOwnFile(std::string const& from, std::string const& to)
{
    std::string a, b;
    return PlatformHFSToPOSIX(from.c_str(), &a) && PlatformHFSToPOSIX(to.c_str(), &b)
           && PlatformRename(a.c_str(), b.c_str()) == 0;
}

// The build folder goes once no build uses it.
void RemoveBuildFolder(std::string const& writeName)
{
    // Only a folder whose path ends in the build folder's name is touched, so a level written in
    // place does not put its own folder at risk. The result of the removal is not looked at: a
    // folder that still serves another build may refuse, and that is no failure.
    std::string folder = FolderOf(writeName);
    if (folder.size() > sizeof kBuildFolder - 1
        && folder.compare(folder.size() - (sizeof kBuildFolder - 1), std::string::npos, kBuildFolder) == 0) {
        std::string posix;
        if (PlatformHFSToPOSIX(folder.c_str(), &posix))
            PlatformRemoveFolder(posix.c_str());
    }
}

// Visits a node, then what hangs below it, then its siblings, so a parent comes before its
// children. Siblings are walked by a loop and only depth costs recursion. The callback must not
// unlink the node, as its links are read after the call. Passing the root's first child leaves the
// root out.
template <class F>
void ForEachLevel(SReductionLevel* node, F const& f)
{
    for (; node != nullptr; node = node->nextSibling.get()) {
        f(node);
        ForEachLevel(node->firstChild.get(), f);
    }
}

template <class F>
void ForEachLevel(SReductionLevel const* node, F const& f)
{
    for (; node != nullptr; node = node->nextSibling.get()) {
        f(node);
        // The owning pointer hands out a non-const node even here; the cast keeps the walk in this
        // overload.
        ForEachLevel(static_cast<SReductionLevel const*>(node->firstChild.get()), f);
    }
}

} // namespace

// ---- Level geometry ----------------------------------------------------------------------------

bool ComputeLevelGeometry(SLevelGeometry const& p, int step, double qx, double qy, SLevelGeometry* l)
{
    // Works in 64 bits and writes *l only when every check has passed. A step above 0 divides the
    // parent by a whole number; a step of 0 scales it by the ratios qx and qy, as for a level of a
    // chosen resolution.
    int64_t w = 0, h = 0, b = 0;
    double rx = 0.0, ry = 0.0;
    if (step > 0) {
        // Sizes are rounded up, so a cell cut by the page's edge still makes a pixel: 1001 pixels
        // at a step of 2 give 501. The resolution is divided exactly, without regard to that extra
        // part.
        w = (int64_t(p.width) + step - 1) / step;
        h = (int64_t(p.height) + step - 1) / step;
        b = std::max<int64_t>(1, (int64_t(p.bandHeight) + step - 1) / step);
        rx = p.xResolution / step;
        ry = p.yResolution / step;
    } else {
        // Written as "not greater than zero" so that a NaN is refused too, as every comparison
        // with it is false.
        if (!(qx > 0.0) || !(qy > 0.0) || !std::isfinite(qx) || !std::isfinite(qy))
            return false;
        double fw = p.width * qx, fh = p.height * qy;
        if (fw > INT_MAX || fh > INT_MAX)
            return false;
        w = RoundHalfAway(fw);
        h = RoundHalfAway(fh);
        // A level that shrinks gets its band height scaled with it; one that grows keeps the
        // parent's, so that its bands do not grow as well.
        b = qy < 1.0 ? std::max<int64_t>(1, RoundHalfAway(p.bandHeight * qy)) : p.bandHeight;
        rx = p.xResolution * qx;
        ry = p.yResolution * qy;
    }
    const int64_t c = p.channels;
    // The width limit keeps the line, once rounded up to 4 bytes and counted in bits, within an
    // int: 268435451 becomes 268435452 bytes, or 2147483616 bits, just below INT_MAX.
    if (w <= 0 || h <= 0 || c <= 0 || w > INT_MAX / 8 - 4 || h > INT_MAX)
        return false;
    const int64_t bytesInLine = (w + 3) / 4 * 4;
    if (b * bytesInLine * c > kLevelBandBytes)
        b = kLevelBandBytes / (bytesInLine * c);
    // Comes after the cap on purpose: a band has at least 8 lines even if it then passes 1 MiB. At
    // 100000 bytes a line and 4 channels the cap gives 2 lines, and this makes it 8, a band of 3.2
    // million bytes.
    if (b <= 7)
        b = 8;
    const int64_t bytesInBand = b * bytesInLine * c;
    if (bytesInBand > INT_MAX - 256)
        return false;
    l->width = int(w);
    l->height = int(h);
    l->bandHeight = int(b);
    l->bytesInLine = int(bytesInLine);
    l->bytesInBand = bytesInBand;
    l->dataWidth = int(bytesInLine * 8);
    // Rounded up, so the last band may be short: 501 lines in bands of 100 make 6 bands, the last
    // of a single line.
    l->bandCount = int((h + b - 1) / b);
    l->channels = int(c);
    l->xResolution = rx;
    l->yResolution = ry;
    return true;
}

SReductionLevel::SReductionLevel() = default;

// Frees the memory and the hold on the file, but does not remove the file from the disk.
// DropLevelFile must have run before for a level that was not finished, as FreeTree sees to.
SReductionLevel::~SReductionLevel()
{
    FreeMemory(bandBuffer);
    ReleaseBuilderLock(&keeper);
    // Siblings one after the other, not by recursion down a long list.
    while (nextSibling != nullptr) {
        // The rest of the list is detached before the next sibling is destroyed, so that sibling's
        // destructor finds nothing after it and does not recurse.
        std::unique_ptr<SReductionLevel> next = std::move(nextSibling->nextSibling);
        nextSibling = std::move(next);
    }
}

// ---- Construction and settings ---------------------------------------------------------------

CDownSampleManager::CDownSampleManager(CDiskGarbageCollectorBase* diskCache) : m_DiskCache(diskCache) {}

// The tree goes first, as FreeTree stops the threads that may still be reading the source.
CDownSampleManager::~CDownSampleManager()
{
    FreeTree();
    ReleaseSource();
}

void CDownSampleManager::SetDotGain(bool on, CDotGainSet const* set)
{
    // A new set counts only while dot gain is on; with it off before and after, the set passed is
    // not even stored. A change clears the completion flags and the list of levels made in pieces,
    // because dot gain is part of the cache path and the files on disk now stand under other
    // names.
    bool change = on != m_DotGain || (on && set != nullptr && *set != m_DotGainSet);
    if (!change)
        return;
    m_DotGain = on;
    if (set != nullptr)
        m_DotGainSet = *set;
    std::fill(m_DoneFlags.begin(), m_DoneFlags.end(), 0);
    m_PieceMade.clear();
}

void CDownSampleManager::SetPaperColor(CColor const* color)
{
    if (color != nullptr && *color != m_PaperColor)
        m_PaperColor = *color;
}

// ---- Paths -----------------------------------------------------------------------------------

std::string CDownSampleManager::CachePath(std::string const& levelName)
{
    // What the path is made of decides which settings share files: two settings that give
    // different paths keep their levels side by side, and a changed setting simply leads to files
    // not made yet. Every lookup and every creation must therefore see the same members.
    SCachePathSettings s;
    s.workspace = m_WorkSpace;
    s.kind = ConnectionName() != nullptr ? ConnectionName() : "";
    s.connectionID = m_ConnectionID;
    s.jobNumber = m_JobNumber;
    s.colorMethod = m_ColorMethod;
    s.spectralDataID = m_SpectralDataID;
    s.lightSourceID = m_LightSourceID;
    s.standardObserver = m_StandardObserver;
    s.monitorProfile = m_MonitorProfile;
    s.renderIntent = m_RenderIntent;
    s.compositeID = m_CompositeID;
    s.sequenceNumber = m_SequenceNumber;
    s.negative = m_Negative;
    if (m_DotGain) {
        // For a page of one channel the colour's name goes into the path as well. The view's page
        // buffer is asked first, as OpenSource names the source's channel after it too; without
        // one, the name remembered from the last planning is used.
        bool single = !Composite() && m_SourceChannels == 1;
        char const* name = nullptr;
        if (single) {
            if (m_ViewPageBuffer != nullptr && m_ViewPageBuffer->ChannelCount() > 0)
                name = m_ViewPageBuffer->ColorName(0);
            else if (!m_SourceColorName.empty())
                name = m_SourceColorName.c_str();
        }
        s.dotGainPart = DotGainPathPart(m_DotGainSet, single, name);
    }
    return CacheFolderPath(s, levelName);
}

std::string CDownSampleManager::FileLeaf(char const* fileName)
{
    // A null name stands for the manager's own file. The source's folder enters through
    // SourcePlace, which is given the whole path and not just the leaf.
    char const* name = fileName != nullptr ? fileName : m_FileName.c_str();
    return LevelFileLeaf(name, Composite(), ExtensionMakesUnique(), SourcePlace(m_Folder + name));
}

bool CDownSampleManager::FactorFileName(int factor, std::string* out, char const* fileName)
{
    // Without a workspace there is no name, and callers take the false as "not cached".
    if (out == nullptr || m_WorkSpace.empty())
        return false;
    *out = CachePath(FactorLevelName(factor)) + FileLeaf(fileName);
    return true;
}

bool CDownSampleManager::SizeFileName(int width, int height, std::string* out, char const* fileName)
{
    if (out == nullptr || m_WorkSpace.empty())
        return false;
    *out = CachePath(SizeLevelName(width, height)) + FileLeaf(fileName);
    return true;
}

bool CDownSampleManager::LevelFileName(int index, char const* fileName, std::string* out)
{
    return index >= 0 && index < LevelCount() && FactorFileName(m_LevelFactors[size_t(index)], out, fileName);
}

bool CDownSampleManager::CacheFileName(double xResolution, double yResolution, char const* fileName,
                                       std::string* out)
{
    // Known only after a BuildLevels has read the source, so a call before the first start finds
    // no file. The negated comparisons also refuse a NaN.
    if (!m_GeometryKnown || !(m_SourceGeometry.xResolution > 0) || !(m_SourceGeometry.yResolution > 0))
        return false;
    // Levels of a resolution are named by their size in pixels, so the rounding has to follow
    // ComputeLevelGeometry's case for ratios. A source of 1000 pixels at 300 asked for at 72 gives
    // 240.
    int64_t w = RoundHalfAway(m_SourceGeometry.width * xResolution / m_SourceGeometry.xResolution);
    int64_t h = RoundHalfAway(m_SourceGeometry.height * yResolution / m_SourceGeometry.yResolution);
    return w > 0 && h > 0 && w <= INT_MAX && h <= INT_MAX && SizeFileName(int(w), int(h), out, fileName);
}

// ---- Is a level current? -------------------------------------------------------------------

SSourceStamp CDownSampleManager::SourceStamp()
{
    // For a composite, one stamp has to speak for several files: sizes are added up, the newest
    // date is taken, and the other numbers are strung together in the order of the buffers. One
    // page whose stamp is not known makes the whole unknown, and FinishLevel then keeps no level.
    if (!Composite())
        return FileStamp((m_Folder + m_FileName).c_str());
    SSourceStamp all{0, 0, 0, 0, 0, 0};
    std::string inodes, places, changes;
    for (CPageBuffer* page : m_CompositeBuffers) {
        SSourceStamp one = FileStamp(page != nullptr ? page->FileName() : nullptr);
        if (!one.Known())
            return SSourceStamp();
        all.size += one.size;
        // This must come before the date itself is raised. After a page of date 10 and nanos 900,
        // one of date 11 and nanos 100 has to leave 100; were the date raised first, the two would
        // look equal and 900 would stay.
        if (one.date > all.date || (one.date == all.date && one.nanos > all.nanos))
            all.nanos = one.nanos;
        all.date = std::max(all.date, one.date);
        // The separator keeps apart neighbours that would otherwise read alike, such as 1 then 23
        // and 12 then 3.
        inodes += std::to_string(one.inode) + ":";
        places += std::to_string(one.place) + ":";
        changes += std::to_string(one.changed) + ":";
    }
    all.inode = SourcePlace(inodes);
    all.place = SourcePlace(places);
    all.changed = SourcePlace(changes);
    return all;
}

// A level counts as being built while its node still has its file object, under its final name as
// well as its temporary one. FinishLevel drops that object, and from then on the file is judged by
// its header.
bool CDownSampleManager::BuildsFile(std::string const& path) const
{
    bool found = false;
    ForEachLevel(static_cast<SReductionLevel const*>(m_Root.get()), [&](SReductionLevel const* n) {
        found = found || (n->file != nullptr && (n->fileName == path || n->writeName == path));
    });
    return found;
}

// More than a question: a file that does not match the source is deleted on the way, so
// LevelCached, LevelStatus and CacheFileExists can remove files too. A file of the running build
// is turned away first, or the small level growing at its final name would be taken for stale and
// deleted.
bool CDownSampleManager::FileCurrent(std::string const& path)
{
    if (BuildsFile(path))
        return false;
    // During a planning a path is judged once and the answer kept, as the marking, pruning and
    // skipping steps ask about the same levels and must agree.
    if (m_InBuild)
        for (auto const& checked : m_Checked)
            if (checked.first == path)
                return checked.second;
    bool current = false;
    if (FileExists(path.c_str())) {
        // Within a build the stamp of its start is used, which saves reading the sources again and
        // holds all the levels to one state of them.
        SSourceStamp stamp = m_InBuild ? m_BuildStamp : SourceStamp();
        current = LevelFileMatches(ReadLevelFileState(path.c_str()), stamp);
        // A level that is not current goes where it can: never used, it is rebuilt.
        if (!current && (m_DiskCache == nullptr || !m_DiskCache->RemoveFile(path.c_str())))
            DeleteCacheFile(path.c_str());
    }
    if (m_InBuild)
        m_Checked.emplace_back(path, current);
    return current;
}

bool CDownSampleManager::LevelFileCurrent(int factor)
{
    std::string path;
    return FactorFileName(factor, &path) && FileCurrent(path);
}

bool CDownSampleManager::CacheFileCurrent(int width, int height)
{
    std::string path;
    return SizeFileName(width, height, &path) && FileCurrent(path);
}

bool CDownSampleManager::CacheFileExists(double xResolution, double yResolution)
{
    std::string path;
    return CacheFileName(xResolution, yResolution, nullptr, &path) && FileCurrent(path);
}

int CDownSampleManager::LevelFactor(int index) const
{
    return index >= 0 && index < LevelCount() ? m_LevelFactors[size_t(index)] : 0;
}

bool CDownSampleManager::LevelComplete(int index) const
{
    return index >= 0 && index < int(m_DoneFlags.size()) && m_DoneFlags[size_t(index)] != 0;
}

bool CDownSampleManager::LevelCached(int index)
{
    return index >= 0 && index < LevelCount() && LevelFileCurrent(m_LevelFactors[size_t(index)]);
}

int CDownSampleManager::LevelStatus(int index)
{
    if (index < 0 || index >= LevelCount())
        return kLevelNoFile;
    std::string path;
    if (!FactorFileName(m_LevelFactors[size_t(index)], &path))
        return kLevelNoFile;
    // Asked before FileCurrent, which also says no for a file being built and would make it look
    // like no file.
    if (BuildsFile(path))
        return kLevelBuilding;
    return FileCurrent(path) ? kLevelComplete : kLevelNoFile;
}

// Gives up the marks set by MarkCachedLevels and FinishLevel so that a purge may take the files.
// Factors up to 4 have no file. The names are formed from the present settings, so this has to run
// before a setting that is part of the path changes.
void CDownSampleManager::ReleaseCacheFiles()
{
    if (m_DiskCache == nullptr)
        return;
    for (int factor : m_LevelFactors) {
        std::string path;
        if (factor > 4 && FactorFileName(factor, &path))
            m_DiskCache->ClearInUse(path.c_str());
    }
}

// ---- Starts ----------------------------------------------------------------------------------

bool CDownSampleManager::StartDownSample(char const* folder, char const* fileName, uint64_t sourceDate, int mode,
                                         int level, bool extraLadders, int maxWidth, int maxHeight,
                                         int connectionID, int jobNumber, char const* workspace)
{
    // The old tree goes before anything is overwritten, and the flags and the list of levels made
    // in pieces go with it, as they speak of the former source. The parameters are kept in members
    // because RestartDownSample and DownSampleLevel plan again from them.
    FreeTree();
    std::fill(m_DoneFlags.begin(), m_DoneFlags.end(), 0);
    m_PieceMade.clear();
    m_Status = kDownSampleStarted;
    m_Folder = folder != nullptr ? folder : "";
    m_FileName = fileName != nullptr ? fileName : "";
    m_SourceDate = sourceDate;
    m_Mode = mode;
    m_Level = level;
    m_ExtraLadders = extraLadders;
    m_MaxWidth = maxWidth;
    m_MaxHeight = maxHeight;
    m_ConnectionID = connectionID;
    m_JobNumber = jobNumber;
    m_WorkSpace = workspace != nullptr ? workspace : "";
    m_CompositeBuffers.clear();
    m_ColorMethod = 0;
    return BeginStart();
}

bool CDownSampleManager::StartCompositeDownSample(CPageBuffer** buffers, int count, int colorMethod, int mode,
                                                  int level, bool extraLadders, int maxWidth, int maxHeight,
                                                  int connectionID, int jobNumber, char const* workspace)
{
    FreeTree();
    std::fill(m_DoneFlags.begin(), m_DoneFlags.end(), 0);
    m_PieceMade.clear();
    m_Status = kDownSampleStarted;
    // Only the pointers are copied: the caller still owns the page buffers and must keep them open
    // while the build runs. A negative count gives an empty list.
    m_CompositeBuffers.assign(buffers, buffers + std::max(count, 0));
    m_ColorMethod = colorMethod;
    m_Mode = mode;
    m_Level = level;
    m_ExtraLadders = extraLadders;
    m_MaxWidth = maxWidth;
    m_MaxHeight = maxHeight;
    m_ConnectionID = connectionID;
    m_JobNumber = jobNumber;
    m_WorkSpace = workspace != nullptr ? workspace : "";
    m_Folder.clear();
    m_FileName.clear();
    if (colorMethod < 1 || colorMethod > 5) {
        m_Status = kDownSampleFailed;
        return false;
    }
    // A composite without an ID succeeds with nothing planned; RestartDownSample and
    // DownSampleLevel make the same exception.
    if (m_CompositeID == 0)
        return true;
    if (m_CompositeBuffers.empty() || m_CompositeBuffers[0] == nullptr) {
        m_Status = kDownSampleFailed;
        return false;
    }
    return BeginStart();
}

bool CDownSampleManager::BeginStart()
{
    // The failure is told before FreeTree, since the error numbers it looks for are kept in the
    // nodes.
    if (!BuildLevels(m_Mode, m_Level)) {
        TellBuildFailure(0);
        FreeTree();
        ReleaseSource();
        m_Status = kDownSampleFailed;
        return false;
    }
    // Success without a tree means that the levels asked for are all there already, so there are
    // no bands to make.
    if (m_Root == nullptr)
        m_Status = kDownSampleIdle;
    return true;
}

bool CDownSampleManager::RestartDownSample()
{
    FreeTree();
    std::fill(m_DoneFlags.begin(), m_DoneFlags.end(), 0);
    m_PieceMade.clear();
    m_Status = kDownSampleStarted;
    if (Composite() && m_CompositeID == 0) {
        m_Status = kDownSampleIdle;
        return true;
    }
    return BeginStart();
}

bool CDownSampleManager::DownSampleLevel(int index)
{
    FreeTree();
    m_Status = kDownSampleStarted;
    if (Composite() && m_CompositeID == 0) {
        m_Status = kDownSampleIdle;
        return true;
    }
    // The mode and level are swapped for the length of this one start and put back even when it
    // fails, so that a later restart plans as first asked. Mode 6 wants just the node with this
    // index in the table of factors.
    int mode = m_Mode, level = m_Level;
    m_Mode = 6;
    m_Level = index;
    bool ok = BeginStart();
    m_Mode = mode;
    m_Level = level;
    return ok;
}

bool CDownSampleManager::DownSampleResolution(double xResolution, double yResolution)
{
    FreeTree();
    m_Status = kDownSampleStarted;
    // Makes a tree of two nodes by hand: a root that stands for the source and is not written, and
    // one level below it. The geometry must be known from an earlier planning.
    auto root = std::unique_ptr<SReductionLevel>(new (std::nothrow) SReductionLevel);
    auto level = std::unique_ptr<SReductionLevel>(new (std::nothrow) SReductionLevel);
    if (root == nullptr || level == nullptr || !m_GeometryKnown || !(m_SourceGeometry.xResolution > 0)
        || !(m_SourceGeometry.yResolution > 0)) {
        m_Status = kDownSampleFailed;
        return false;
    }
    root->wanted = false;
    root->geometry = m_SourceGeometry;
    // A step of 0 marks a level made by ratio: its file is named by size instead of factor, and
    // its header's coverage is not weighed by cells. The index of -1 keeps FinishLevel from
    // setting a completion flag for it.
    level->step = 0;
    level->index = -1;
    level->factor = 0;
    level->xRatio = xResolution / m_SourceGeometry.xResolution;
    level->yRatio = yResolution / m_SourceGeometry.yResolution;
    if (!ComputeLevelGeometry(root->geometry, 0, level->xRatio, level->yRatio, &level->geometry)) {
        m_Status = kDownSampleFailed;
        return false;
    }
    root->firstChild = std::move(level);
    m_Root = std::move(root);
    m_SmallLevel = nullptr;
    m_BuildForResolution = true;
    m_BuildXResolution = xResolution;
    m_BuildYResolution = yResolution;
    // The flag is on just while the levels are opened, and the stamp is taken before a source band
    // is read. FinishLevel compares that stamp with the state at the end.
    m_InBuild = true;
    m_Checked.clear();
    m_BuildStamp = SourceStamp();
    bool ok = StartLevels();
    m_InBuild = false;
    if (!ok) {
        TellBuildFailure(0);
        FreeTree();
        ReleaseSource();
        m_Status = kDownSampleFailed;
    }
    return ok;
}

// ---- Building the tree -----------------------------------------------------------------------

bool CDownSampleManager::OpenSource(int mode)
{
    ReleaseSource();
    if (Composite()) {
        // A composite lends its first page buffer as the source for sizes and header;
        // ReleaseSource must not delete it, which the flag tells.
        m_Source = FirstComposite();
        m_OwnsSource = false;
        return m_Source != nullptr && m_Source->Opened();
    }
    CPageBuffer* page = NewPageBuffer();
    if (page == nullptr)
        return WarnMemory();
    std::string path = m_Folder + m_FileName;
    if (!page->Open(nullptr, path.c_str(), mode, true, true)) {
        delete page;
        return false;
    }
    m_Source = page;
    m_OwnsSource = true;
    // The file's own name for a single channel is replaced by the view's, so that the dot-gain
    // curve picked by PickDotGainColor and the name in the cache path follow the same colour.
    if (m_ViewPageBuffer != nullptr && page->ChannelCount() == 1 && m_ViewPageBuffer->ChannelCount() > 0)
        page->SetColorName(0, m_ViewPageBuffer->ColorName(0));
    return true;
}

void CDownSampleManager::ReleaseSource()
{
    if (m_OwnsSource)
        delete m_Source;
    m_Source = nullptr;
    m_OwnsSource = false;
}

// Takes the first channel, page after page, whose colour the set knows. When none is known dot
// gain is switched off altogether, which also takes it out of the cache path; so this must run
// before the first file name of a planning is formed.
void CDownSampleManager::PickDotGainColor()
{
    std::vector<CPageBuffer*> pages = Composite() ? m_CompositeBuffers : std::vector<CPageBuffer*>{m_Source};
    for (CPageBuffer* page : pages) {
        if (page == nullptr)
            continue;
        for (int c = 0; c < page->ChannelCount(); ++c) {
            m_DotGainSet.SelectActiveColor(page->ColorName(c));
            if (m_DotGainSet.ActiveColor() != -1)
                return;
        }
    }
    m_DotGain = false;
}

// Hangs a chain of levels below the parent and returns how many were kept, or -1 on a failure. The
// last factor repeats until a small level ends the chain, while a larger one before it is used
// once: {2} gives 2, 4, 8 and so on, {3, 2} gives 3, 6, 12 and so on. The halves must come first,
// as their small level is the measure for the other chains.
int CDownSampleManager::AddLevelChain(SReductionLevel* parent, int const* factors, int n)
{
    int count = 0;
    for (int pos = 0; pos < n;) {
        const int f = factors[pos];
        auto node = std::unique_ptr<SReductionLevel>(new (std::nothrow) SReductionLevel);
        if (node == nullptr || !ComputeLevelGeometry(parent->geometry, f, 0.0, 0.0, &node->geometry))
            return -1;
        node->factor = parent->factor * f;
        node->step = f;
        // A smaller factor next in the list means that this one is done: the levels below go on
        // with the next, and the loop ends after this node.
        const bool moved = pos + 1 < n && factors[pos + 1] < f;
        if (moved)
            ++pos;
        // With a source of 8000 x 6000 the halves reach 500 x 375 at factor 16, the small level.
        // In the chain of thirds factor 12 gives 667 x 500, too wide to be small, and is kept;
        // factor 24 gives 334 x 250, shows less than the small level, and is dropped.
        const bool small = node->geometry.width <= kSmallLevelSize && node->geometry.height <= kSmallLevelSize;
        bool keep = true;
        if (small) {
            if (m_SmallLevel == nullptr) {
                node->small = true;
                m_SmallLevel = node.get();
            } else {
                // Kept only when it shows more than the small level.
                keep = node->geometry.width > m_SmallLevel->geometry.width
                       && node->geometry.height > m_SmallLevel->geometry.height;
            }
        }
        if (keep) {
            SReductionLevel* placed = node.get();
            if (parent->firstChild == nullptr) {
                parent->firstChild = std::move(node);
            } else {
                // A new child goes right after the first one, not at the end, so the chain of
                // halves stays first. ProgressLevel and DownSampleBands follow the first child and
                // rely on that. With the extra chains the root's children stand as 2, 7, 5, 3.
                node->nextSibling = std::move(parent->firstChild->nextSibling);
                parent->firstChild->nextSibling = std::move(node);
            }
            ++count;
            if (!small) {
                // Only a level that is not small gets levels below it, which is what ends the
                // recursion.
                int below = AddLevelChain(placed, factors + pos, n - pos);
                if (below < 0)
                    return -1;
                count += below;
            }
        }
        if (moved)
            break;
        ++pos;
    }
    return count;
}

// Fills the flags that parallel the table of factors. Factors up to 4 count as complete although
// no file is made of them, matching PruneLevels, which does not want them. A file found current is
// marked in use at once, so that a purge during the build does not take it.
void CDownSampleManager::MarkCachedLevels()
{
    for (size_t i = 0; i < m_LevelFactors.size(); ++i) {
        int factor = m_LevelFactors[i];
        m_DoneFlags[i] = 0;
        if (factor <= 4) {
            m_DoneFlags[i] = 1;
            continue;
        }
        std::string path;
        if (FactorFileName(factor, &path) && FileCurrent(path)) {
            m_DoneFlags[i] = 1;
            if (m_DiskCache != nullptr)
                m_DiskCache->SetInUse(path.c_str());
        }
    }
}

// Decides for each node whether its file is to be made, and returns whether the node has a reason
// to stay. A level that is not wanted but has wanted levels below it stays without a file: its
// bands are made in memory to feed them.
bool CDownSampleManager::PruneLevels(SReductionLevel* node, int mode, int level)
{
    // Children first: a subtree that keeps nothing goes.
    std::unique_ptr<SReductionLevel>* link = &node->firstChild;
    // The loop holds the address of the owning pointer, so a node is cut out by moving its
    // successor into that place, without a record of the node before it. On a removal the address
    // stays, as it now leads to the next node.
    while (*link != nullptr) {
        if (PruneLevels(link->get(), mode, level)) {
            link = &(*link)->nextSibling;
        } else {
            std::unique_ptr<SReductionLevel> gone = std::move(*link);
            *link = std::move(gone->nextSibling);
        }
    }
    bool wanted = false;
    if (node->factor > 4) {
        // Mode 1 wants nothing, 2 the levels smaller than the given size on both sides, 3 those
        // below 192 in both resolutions, 6 the one level of the given index, and another value all
        // of them.
        switch (mode) {
        case 1: wanted = false; break;
        case 2:
            wanted = node->geometry.width < m_MaxWidth && node->geometry.height < m_MaxHeight;
            break;
        case 3: wanted = node->geometry.xResolution < 192.0 && node->geometry.yResolution < 192.0; break;
        case 6: wanted = node->index == level; break;
        default: wanted = true; break;
        }
    }
    // A current file makes a level superfluous, except one made in pieces: it stays wanted here so
    // that the tree takes the shape it had before those were made. BuildLevels strikes it out
    // afterwards.
    if (wanted && !ShapeFactor(node->factor) && LevelFileCurrent(node->factor))
        wanted = false;
    node->wanted = wanted;
    return wanted || node->firstChild != nullptr;
}

bool CDownSampleManager::ShapeFactor(int factor) const
{
    return std::find(m_PieceMade.begin(), m_PieceMade.end(), factor) != m_PieceMade.end();
}

// Applies the same rule for staying as PruneLevels, but to marks set already, without asking the
// mode or the cache again.
void CDownSampleManager::DropUnwantedLevels(SReductionLevel* node)
{
    std::unique_ptr<SReductionLevel>* link = &node->firstChild;
    while (*link != nullptr) {
        DropUnwantedLevels(link->get());
        if ((*link)->wanted || (*link)->firstChild != nullptr) {
            link = &(*link)->nextSibling;
        } else {
            std::unique_ptr<SReductionLevel> gone = std::move(*link);
            *link = std::move(gone->nextSibling);
        }
    }
}

// Where the tree starts as a single line of unwanted levels, the deepest one with a current file
// can replace the source, and reading the full page is saved. The walk stops at a wanted level or
// at a fork, since the other branches need the original pixels or a higher level.
void CDownSampleManager::SkipCachedLevels()
{
    SReductionLevel* root = m_Root.get();
    SReductionLevel* deepest = nullptr;
    for (SReductionLevel* node = root->firstChild.get(); node != nullptr && !node->wanted && node->nextSibling == nullptr;
         node = node->firstChild.get())
        if (node->factor > 4 && LevelFileCurrent(node->factor))
            deepest = node;
    if (deepest == nullptr)
        return;
    const int factor = deepest->factor;
    // The root takes over its only child again and again until it stands for that level. If just
    // 32 is to be made and 8 is current, the root becomes 8, with 16 and 32 below it. A root
    // factor other than 1 tells OpenBuildSource to open the cached file.
    while (root->factor != factor) {
        std::unique_ptr<SReductionLevel> child = std::move(root->firstChild);
        const int step = root->step * child->step;
        root->factor = child->factor;
        root->geometry = child->geometry;
        root->index = child->index;
        root->small = child->small;
        root->firstChild = std::move(child->firstChild);
        root->step = step;
    }
    root->wanted = false;
    root->small = false;
}

// A level that is not written and feeds just one other is folded into it, so the pixels are
// reduced once instead of twice. The root is left alone, as it stands for the source.
void CDownSampleManager::MergeLevelSteps(SReductionLevel* node)
{
    for (; node != nullptr; node = node->nextSibling.get()) {
        while (node != m_Root.get() && !node->wanted && node->firstChild != nullptr
               && node->firstChild->nextSibling == nullptr) {
            const int product = node->step * node->firstChild->step;
            // The steps a fold may result in. Levels 2, 4, 8 with only 8 wanted become one step of
            // 8 (2 x 2, then 4 x 2). Levels 5 and 10 stay two steps, because 10 is not among them.
            if (product != 4 && product != 6 && product != 8 && product != 16 && product != 32)
                break;
            std::unique_ptr<SReductionLevel> child = std::move(node->firstChild);
            node->wanted = child->wanted;
            node->small = child->small;
            node->factor = child->factor;
            node->index = child->index;
            node->geometry = child->geometry;
            node->step = product;
            node->firstChild = std::move(child->firstChild);
        }
        MergeLevelSteps(node->firstChild.get());
    }
}

// Plans the tree and, when start is true, opens its levels. The order of the passes matters: the
// table of factors is taken while the tree is complete, the cache is looked at next, then the
// pruning, then the skip to a cached level, and the merging last, as it changes steps and removes
// nodes.
bool CDownSampleManager::BuildLevels(int mode, int level, bool start)
{
    FreeTree();
    m_BuildMode = mode;
    m_BuildLevel = level;
    m_BuildForResolution = false;
    m_InBuild = true;
    m_Checked.clear();
    // Clears the flag at every way out, so that no later question is answered from this planning's
    // list of checked files.
    struct SBuildScope {
        bool* flag;
        ~SBuildScope() { *flag = false; }
    } scope{&m_InBuild};

    if (!OpenSource(kOpenForGeometry))
        return false;
    // Taken before the cache is asked, as FileCurrent measures the files against it, and kept to
    // the end of the build.
    m_BuildStamp = SourceStamp();
    CPageBuffer* source = m_Source;
    SLevelGeometry g;
    g.width = source->ImageWidth(false);
    g.height = source->ImageHeight(false);
    g.bandHeight = source->BandHeight();
    g.xResolution = source->XResolution(false);
    g.yResolution = source->YResolution(false);
    g.channels = Composite() ? 3 : source->ChannelCount();
    if (g.width <= 0 || g.height <= 0 || g.bandHeight <= 0 || g.channels <= 0)
        return false;
    m_SourceGeometry = g;
    m_SourceChannels = source->ChannelCount();
    m_SourceColorName = !Composite() && m_SourceChannels == 1 && source->ColorName(0) != nullptr ? source->ColorName(0) : "";
    m_GeometryKnown = true;
    // Has to come before MarkCachedLevels: it may switch dot gain off, and the file names depend
    // on that.
    if (m_DotGain)
        PickDotGainColor();

    auto root = std::unique_ptr<SReductionLevel>(new (std::nothrow) SReductionLevel);
    if (root == nullptr)
        return false;
    root->geometry = g;
    m_SmallLevel = nullptr;
    static int const kHalves[] = {2}, kThirds[] = {3, 2}, kFifths[] = {5, 2}, kSevenths[] = {7, 2};
    // The count begins at 1 for the root, which stands in the table with factor 1. The check below
    // compares it with the nodes found in the tree, so that the table and its flags are sure to
    // cover the same levels.
    int count = 1, chain = AddLevelChain(root.get(), kHalves, 1);
    if (chain < 0)
        return false;
    count += chain;
    if (m_ExtraLadders) {
        for (int const* list : {kThirds, kFifths, kSevenths}) {
            chain = AddLevelChain(root.get(), list, 2);
            if (chain < 0)
                return false;
            count += chain;
        }
    }

    m_SmallLevel = nullptr; // only the chains need it

    // The level table: every wanted node's factor, ascending.
    m_LevelFactors.clear();
    ForEachLevel(root.get(), [this](SReductionLevel* n) {
        if (n->wanted)
            m_LevelFactors.push_back(n->factor);
    });
    std::sort(m_LevelFactors.begin(), m_LevelFactors.end());
    m_DoneFlags.assign(m_LevelFactors.size(), 0);
    if (int(m_LevelFactors.size()) != count)
        return false;
    // No two nodes share a factor, as the chains hold powers of 2 times 1, 3, 5 or 7, so the
    // search finds each node's own place. The index is kept when levels are merged and serves the
    // completion flag at the end.
    ForEachLevel(root.get(), [this](SReductionLevel* n) {
        n->index = int(std::lower_bound(m_LevelFactors.begin(), m_LevelFactors.end(), n->factor) - m_LevelFactors.begin());
    });

    m_Root = std::move(root);
    MarkCachedLevels();
    PruneLevels(m_Root.get(), mode, level);
    m_Root->wanted = false;
    SkipCachedLevels();
    MergeLevelSteps(m_Root.get());
    if (!m_PieceMade.empty()) {
        // Planned as it was while the levels made in pieces were still to be
        // made; the files that stand of them are reduced only for the levels
        // below them, from the deepest of them where the rest hangs below it alone.
        ForEachLevel(m_Root->firstChild.get(), [this](SReductionLevel* n) {
            if (n->wanted && ShapeFactor(n->factor) && n->step != 0 && LevelFileCurrent(n->factor))
                n->wanted = false;
        });
        DropUnwantedLevels(m_Root.get());
        SkipCachedLevels();
    }
    ReleaseSource();
    // Nothing left to make is a success; BeginStart reads the missing root as idle.
    if (m_Root->firstChild == nullptr) {
        m_Root.reset();
        m_SmallLevel = nullptr;
        return true;
    }
    return !start || StartLevels();
}

// ---- Opening the levels ------------------------------------------------------------------------

bool CDownSampleManager::OpenBuildSource(bool* dotGain, bool bands)
{
    // Without bands only its header and its colours are read: no band buffers.
    const int mode = bands ? kModeDownSample : kModeDownSample & 7;
    SReductionLevel* root = m_Root.get();
    *dotGain = false;
    // A root folded down to a cached level is opened as a PGB file, whatever kind the original
    // page is. *dotGain stays false, because the file was found under a path that already includes
    // the dot gain: applying it again would count it twice.
    if (root->factor != 1) {
        // A current level serves as the source.
        std::string path;
        auto* page = new (std::nothrow) CRIPPageBuffer;
        if (page == nullptr)
            return WarnMemory();
        ReleaseSource();
        m_Source = page;
        m_OwnsSource = true;
        if (!FactorFileName(root->factor, &path) || !page->Open(nullptr, path.c_str(), mode, true, true))
            return false;
        SLevelGeometry const& g = root->geometry;
        // The reducers below are set up from the planned sizes, so a file that differs in size,
        // depth or channels must stop the build here.
        if (page->ImageWidth(false) != g.width || page->ImageHeight(false) != g.height || page->RasterDepth() != 8
            || page->ChannelCount() != g.channels)
            return false;
        if (m_ViewPageBuffer != nullptr && page->ChannelCount() == 1 && m_ViewPageBuffer->ChannelCount() > 0)
            page->SetColorName(0, m_ViewPageBuffer->ColorName(0));
        return true;
    }
    if (!OpenSource(mode))
        return false;
    // Tables are built only for a page of 1 bit that is not a composite and has an interleaving
    // style other than 2. The flag set here reaches the reducers through OpenLevels.
    if (!Composite() && m_DotGain && m_Source->RasterDepth() == 1 && m_Source->InterleavingStyle() != 2) {
        if (!m_Source->BuildDotGainTables(&m_DotGainSet))
            return false;
        *dotGain = true;
    }
    m_SourceInkDotGain = *dotGain;
    return true;
}

bool CDownSampleManager::StartLevels()
{
    m_SmallLevelPending = false;
    bool dotGain = false;
    m_SourceInk.clear();
    m_SourceInkBands = 0;
    if (!OpenBuildSource(&dotGain))
        return false;
    return OpenLevels(m_Root.get(), dotGain);
}

bool CDownSampleManager::OpenLevels(SReductionLevel* parent, bool dotGain)
{
    // A parent is opened before its children. Dot gain is passed to the root's children alone: the
    // levels further down are reduced from pixels that have it already.
    for (SReductionLevel* node = parent->firstChild.get(); node != nullptr; node = node->nextSibling.get())
        if (!OpenLevel(parent, node, dotGain) || !OpenLevels(node, false))
            return false;
    return true;
}

bool CDownSampleManager::OpenLevel(SReductionLevel* parent, SReductionLevel* node, bool dotGain)
{
    node->dotGain = dotGain;
    node->fromSource = parent == m_Root.get() && parent->factor == 1;
    // A level that is not wanted gets no file but still gets reducers and a band buffer, since its
    // children read from it.
    if (node->wanted && !CreateLevelFile(node))
        return false;
    return SetUpReducers(parent == m_Root.get() ? nullptr : parent, node);
}

namespace {

// Page buffers of other kinds than PGB build their PGB header after reading
// their own file and keep that file's header length (0 for TIFF, the fixed
// header of LEN, PDI and RAS files), which says nothing of the text: a built
// text is whole up to its end-of-header marker and the zero after it.
int SourceHeaderLength(char const* text, int length)
{
    size_t const n = std::strlen(text);
    size_t const marker = sizeof kPGBEndMarker - 1;
    if (n >= marker && n <= size_t(INT_MAX) && std::memcmp(text + n - marker, kPGBEndMarker, marker) == 0)
        return int(n);
    return length;
}

} // namespace

bool CDownSampleManager::CreateLevelFile(SReductionLevel* node)
{
    SLevelGeometry const& g = node->geometry;
    // Gives the node its final name, a file held by a lock, and a complete header. When a later
    // step fails the half-made file stays with the node, and the caller's FreeTree closes and
    // removes it.
    bool named = node->step != 0 ? FactorFileName(node->factor, &node->fileName)
                                 : SizeFileName(g.width, g.height, &node->fileName);
    if (!named)
        return false;
    // The small level is written in place, for the view to show while it
    // grows; a stale file there goes first, unless someone is using it, when
    // the level is written aside like the others. So it is too when another
    // instance began it there meanwhile: each build writes a file of its own,
    // made where nothing stood and held from the start.
    bool inPlace = node->small && DeleteCacheFile(node->fileName.c_str()) == 0;
    int error = 0;
    int fd = -1;
    if (inPlace) {
        node->writeName = node->fileName;
        fd = MakeLevelFile(node->writeName, &error);
        // Only EEXIST sends the small level to a temporary name. With another error inPlace stays
        // true, so the loop below is passed over and that error is the one told.
        inPlace = fd >= 0 || error != EEXIST;
    }
    for (int tries = 0; !inPlace && fd < 0 && tries < kTemporaryNameTries; ++tries) {
        node->writeName = TemporaryName(node->fileName);
        fd = MakeLevelFile(node->writeName, &error);
        if (fd < 0 && error != EEXIST)
            break;
    }
    if (fd < 0) {
        TellLevelNotWritten(node->writeName, error);
        return false;
    }
    // Kept open until FinishLevel has renamed the file or DropLevelFile has removed it. It holds
    // the lock that keeps other instances off, and it proves which file is ours.
    node->keeper = fd;
    if (inPlace)
        m_SmallLevelPending = true;

    node->file.reset(new (std::nothrow) CPGBFile);
    CPageBuffer* source = m_Source;
    if (node->file == nullptr ||
        !node->file->CreateHeld(fd, node->writeName.c_str(), g.bandCount, 0, HostIsBigEndian(),
                                source->WaterMarkRip(), 8, 4, g.bytesInBand)) {
        node->file.reset();
        // Delete first, release after: DeleteOwnFile recognises the file by the descriptor that
        // the release closes.
        DeleteOwnFile(node->writeName, node->keeper);
        RemoveBuildFolder(node->writeName);
        ReleaseBuilderLock(&node->keeper);
        return WarnMemory();
    }

    int length = 0;
    char const* text = source->PGBHeader(length);
    if (text != nullptr)
        length = SourceHeaderLength(text, length);
    CPGBText prepared;
    if (text == nullptr || !PrepareLevelHeaderSource(text, length, LevelHeaderRoom(g.channels), &prepared))
        return false;
    SLevelHeaderValues values;
    values.width = g.width;
    values.height = g.height;
    values.bandHeight = g.bandHeight;
    values.bandCount = g.bandCount;
    values.bytesInLine = g.bytesInLine;
    values.channels = g.channels;
    values.xResolution = g.xResolution;
    values.yResolution = g.yResolution;
    SLevelSourceValues from;
    int version = PGBHeaderVersion(text, length);
    // The version found in the header's text comes before the page buffer's own. It is remembered
    // in the node because PatchLevelHeader must write its keys for the same version.
    from.version = version >= 0 ? version : source->Version();
    node->headerVersion = from.version;
    from.colorantFamily = source->ColorantFamily();
    from.interleavingStyle = source->InterleavingStyle();
    from.imageNegate = source->ImageNegate();
    SPGBHeaderKeyList keys;
    std::vector<SPGBHeaderKeyList> channels(size_t(g.channels));
    bool ok = BuildLevelHeaderKeys(&keys, values, from, m_ColorMethod);
    // The coverages are not known until the last band is made. Their keys are put in now with
    // -1.0, so that PatchLevelHeader can update them in place without rewriting the header in
    // front of the bands.
    for (auto& list : channels)
        ok = ok && BuildCoverageKeys(&list, from.version, "-1.0");
    std::string colorants = Composite() ? BuildCompositeColorants(m_ColorMethod) : std::string();
    char const* block = Composite() ? colorants.c_str() : nullptr;
    int measured = 0;
    // The first pass has no output buffer and only measures the edited text; the second writes
    // into a buffer of that length and one more for the final zero.
    if (!ok
        || !CPGBFile::EditHeaderText(&keys, prepared.Text(), int(prepared.Length()), nullptr, 0, &measured,
                                     channels.data(), g.channels, block))
        return false;
    std::vector<char> edited(size_t(measured) + 1);
    // Cleared first, so that a failure records this call's error and not one left from before.
    // TellBuildFailure later looks for a full disk among these numbers.
    errno = 0;
    if (!node->file->RewriteHeader(&keys, prepared.Text(), int(prepared.Length()), edited.data(), measured + 1,
                                   &measured, channels.data(), g.channels, block)) {
        node->writeError = errno;
        return false;
    }
    // The small level is a whole PGB file from the start, every band still to come.
    if (inPlace && !node->file->WriteBandTables(true)) {
        node->writeError = errno;
        return false;
    }
    return true;
}

bool CDownSampleManager::SetUpReducers(SReductionLevel* parent, SReductionLevel* node)
{
    SLevelGeometry const& g = node->geometry;
    const int channels = g.channels;
    // One flag serves the whole build, as the source's lines are prepared once for all top levels.
    // It is reset at the first of them, and later ones can only set it.
    if (parent == nullptr && m_Root->firstChild.get() == node)
        m_RestoreStored = false;
    // Three kinds of input: the parent's band of 8-bit pixels, the rendered planes of a composite
    // at one byte a pixel without padding, or the bands of the opened page or cached level in its
    // own depth.
    int srcWidth, srcHeight, srcDepth;
    int64_t srcRowBytes;
    if (parent != nullptr) {
        srcWidth = parent->geometry.width;
        srcHeight = parent->geometry.height;
        srcDepth = 8;
        srcRowBytes = parent->geometry.bytesInLine;
    } else if (Composite() && m_Root->factor == 1) {
        srcWidth = m_SourceGeometry.width;
        srcHeight = m_SourceGeometry.height;
        srcDepth = 8;
        srcRowBytes = srcWidth;
    } else {
        srcWidth = m_Source->ImageWidth(false);
        srcHeight = m_Source->ImageHeight(false);
        srcDepth = m_Source->RasterDepth();
        srcRowBytes = SourceRowBytes(m_Source);
    }
    if (srcRowBytes > INT_MAX)
        return false;
    node->sourceLines.assign(size_t(channels), SDownSampleBand());
    node->destinationLines.assign(size_t(channels), SDownSampleBand());
    node->reducers.clear();
    bool anyTable = false;
    for (int c = 0; c < channels; ++c) {
        auto reducer = std::unique_ptr<CDownSampleData>(new (std::nothrow) CDownSampleData);
        if (reducer == nullptr)
            return WarnMemory();
        if (!reducer->SetParameters(node->step, srcWidth, srcHeight, srcDepth, g.width, g.height, 8))
            return false;
        reducer->CountBits(true);
        // A level shows what lies inside the page: an edge cell holds its own pixels.
        reducer->AverageEdgeCells(true);
        // Looked up per channel, so a channel without a table is reduced without dot gain while
        // its neighbours have it. ReduceBand asks for the table again at each call and must get
        // the same answer.
        if (node->dotGain && m_Source->DotGainTable(c) != nullptr) {
            anyTable = true;
            int packing = m_Source->PackingUnit() > 0 ? m_Source->PackingUnit() : 32;
            if (!reducer->SetupDotGain(char(m_Source->BlankWord() & 0xFF), srcWidth, packing))
                return false;
        }
        reducer->CompleteSetup();
        // Only the shape is set here, with no data yet. The pointers come with each band from
        // ReadSourceBand, RenderCompositeBand or the parent's ReduceBand, and each change of them
        // needs a reset of the reducer.
        node->sourceLines[size_t(c)] = SDownSampleBand{srcWidth, 0, srcHeight, srcDepth, int32_t(srcRowBytes), nullptr};
        node->destinationLines[size_t(c)] = SDownSampleBand{g.width, 0, g.height, 8, g.bytesInLine, nullptr};
        node->reducers.push_back(std::move(reducer));
    }
    node->lastColumnSums.assign(size_t(channels), 0);
    node->lastRowSums.assign(size_t(channels), 0);
    node->cornerValues.assign(size_t(channels), 0);
    // One band for all channels, used again for the next band as soon as the children and the file
    // have taken it.
    node->bandBuffer = static_cast<uint8_t*>(AllocateMemory(unsigned(g.bytesInBand)));
    if (node->bandBuffer == nullptr)
        return false;
    // The reducers write the pixels only: the padding of each line stays 0.
    std::memset(node->bandBuffer, 0, size_t(g.bytesInBand));
    // Additive pages of 1 bit or of planes come out of band access as ink;
    // the level keeps the light the page stores, as its header says, so the
    // lines are turned back first. Their dot-gain tables give light already
    // (unless the page is negated).
    if (node->fromSource && !Composite() && DeliversInverted(m_Source) && !(anyTable && !m_Source->ImageNegate()))
        m_RestoreStored = true;
    return true;
}

// ---- Slices ------------------------------------------------------------------------------------

SReductionLevel* CDownSampleManager::ProgressLevel() const
{
    // The end of the line of first children, normally the smallest level of the halves. Its lines
    // serve as the measure of progress and it is the one that may be shown while it grows.
    SReductionLevel* level = m_Root != nullptr ? m_Root->firstChild.get() : nullptr;
    while (level != nullptr && level->firstChild != nullptr)
        level = level->firstChild.get();
    return level;
}

// One slice of work, called again until the status says that the bands are done. Levels made first
// and a running band thread are looked after before anything else; then a postponed rest is
// started; only then are bands reduced here. False means that there is nothing to work on or that
// the build failed and was dropped.
bool CDownSampleManager::DownSampleBands(bool closeSmall)
{
    if (m_First != nullptr)
        return m_Status == kDownSampleBandsDone || RunFirstLevels({this}, 1);
    if (m_BandThread != nullptr)
        return LookInBandThread();
    if (m_RestPending) {
        // The rest after levels made first: chain by chain in pieces where it
        // can be, else the build in its mode, planned as the whole build was.
        m_RestPending = false;
        const int pieces = StartRestInPieces();
        if (pieces >= 0)
            return true;
        const bool started = BeginStart();
        // Besides failing, the start may find that nothing is left to make; the status then is not
        // "started" and there is no tree to go on with.
        if (!started || m_Status != kDownSampleStarted)
            return started;
    }
    SReductionLevel* first = m_Root != nullptr ? m_Root->firstChild.get() : nullptr;
    if (first == nullptr || m_Source == nullptr)
        return false;
    const bool fromComposite = Composite() && m_Root->factor == 1;
    const int W = fromComposite ? m_SourceGeometry.width : m_Source->ImageWidth(false);
    const int H = fromComposite ? m_SourceGeometry.height : m_Source->ImageHeight(false);
    int B = m_Source->BandHeight();
    // With a width of 10000 the limit is 17 lines. The inner maximum keeps one line for a page so
    // wide that the division gives 0.
    if (fromComposite)
        B = int(std::min<int64_t>(B, std::max<int64_t>(1, kCompositeBandBytes / (3 * int64_t(W)))));
    const int N = int((int64_t(H) + B - 1) / B);
    SReductionLevel* progress = ProgressLevel();
    // True just for the first slice that gets here, so the progress starts once and does not jump
    // back when a later slice goes on.
    if (first->sourceBandsUsed == 0) {
        m_ProgressLines = 0;
        m_ProgressTotal = progress->geometry.height;
        m_Status = kDownSampleRunning;
    }
    CPageBuffer* colourSource = !Composite() && first->dotGain ? m_Source : nullptr;
    const bool smallInPlace = progress->small && progress->file != nullptr && progress->writeName == progress->fileName;
    // The slice before closed the file so that the view could read it; it is opened again before
    // another band is written.
    if (smallInPlace && m_Status == kDownSampleSmallClosed) {
        if (!progress->file->Reopen())
            return FailBuild();
        m_Status = kDownSampleRunning;
    }

    // A composite's bands, and those of a level of a resolution, go to a
    // thread of their own, which this slice and the next only look in on.
    if ((Composite() || m_BuildForResolution) && first->sourceBandsUsed == 0
        && StartBandThread(B, N, fromComposite, colourSource))
        return LookInBandThread();

    std::vector<SReductionLevel*> tops;
    for (SReductionLevel* level = first; level != nullptr; level = level->nextSibling.get())
        tops.push_back(level);
    const SCompositeView view = OwnCompositeView();
    // A slice makes at least one band and stops after the first that passes the deadline. The
    // difference is taken as signed, so the comparison holds when the counter wraps: a deadline of
    // 0 and a present count of 0xFFFFFFFF give -1, still before it.
    const unsigned deadline = GetTicks() + 1;
    do {
        if (!ReduceNextBand(B, N, fromComposite, colourSource, tops, view))
            return FailBuild();
    } while (first->sourceBandsUsed < N && int(GetTicks() - deadline) < 0);

    // Capped at the height, since the last band is short: 6 bands of 100 lines stand for 501
    // lines, not 600.
    m_ProgressLines = int(std::min<int64_t>(int64_t(progress->bandsWritten) * progress->geometry.bandHeight,
                                            progress->geometry.height));
    // The top levels are all fed the same bands, so the first one's count speaks for them.
    if (first->sourceBandsUsed >= N) {
        m_Status = kDownSampleBandsDone;
    } else if (progress->small) {
        m_Status = kDownSampleRunning;
        // Closing between slices lets the view read the small level as it stands. The status
        // remembers it, so that the next slice, or PatchLevelHeader at the end, reopens the file.
        if (closeSmall && smallInPlace) {
            errno = 0;
            if (!progress->file->Close(false)) {
                progress->writeError = errno;
                return FailBuild();
            }
            m_Status = kDownSampleSmallClosed;
        }
    }
    return true;
}

bool CDownSampleManager::ReduceNextBand(int bandHeight, int bands, bool fromComposite, CPageBuffer* colourSource,
                                        std::vector<SReductionLevel*> const& tops, SCompositeView const& view)
{
    if (tops.size() > 1 && m_Workers == nullptr) {
        // No more threads than top levels or processors. The library may report 0 processors when
        // it cannot tell, which is taken as 1, and then the band is reduced on the calling thread.
        int threads = int(std::min<size_t>(tops.size(), std::max(1u, std::thread::hardware_concurrency())));
        if (threads > 1)
            m_Workers.reset(new (std::nothrow) CLevelWorkers(threads));
    }
    // Each task takes every workers-count-th top-level level.
    const int stride = m_Workers != nullptr ? m_Workers->Count() : 1;
    // With 4 top levels and 2 workers, task 0 takes levels 0 and 2, task 1 takes 1 and 3. A task
    // writes only to its own levels and what hangs below them, and the source lines are shared for
    // reading, so the levels need no lock among themselves.
    std::function<bool(int)> reduce = [&](int task) {
        bool ok = true;
        for (size_t i = size_t(task); ok && i < tops.size(); i += size_t(stride))
            ok = ReduceBand(tops[i], bands, colourSource);
        return ok;
    };
    // The band is complete before the workers start, and the next is fetched only after Run has
    // returned, because the lines lie in buffers that are used again.
    bool ok = fromComposite ? RenderCompositeBand(bandHeight, view) : ReadSourceBand(bandHeight, bands);
    return ok && (m_Workers != nullptr ? m_Workers->Run(reduce) : reduce(0));
}

CDownSampleManager::SCompositeView CDownSampleManager::OwnCompositeView() const
{
    // Points into the manager's own members, so it holds only while they stay as they are;
    // DownSampleBands makes a fresh one for a slice.
    SCompositeView view;
    view.buffers = &m_CompositeBuffers;
    view.paper = &m_PaperColor;
    view.negative = m_Negative;
    view.method = m_ColorMethod;
    view.convert = m_SpectralConvert;
    return view;
}

bool CDownSampleManager::ReadSourceBand(int bandHeight, int bands)
{
    SReductionLevel* first = m_Root->firstChild.get();
    const int k = first->sourceBandsUsed;
    if (k >= bands)
        return false;
    // The last band holds what is left: 1050 lines in bands of 100 give 11 bands, the last of 50
    // lines.
    const int lines = k == bands - 1 ? m_Source->ImageHeight(false) - k * bandHeight : bandHeight;
    // Bytes in host order always: the cells of a step of 32 are whole words,
    // but the image's last word and dot gain are not order-blind.
    if (!m_Source->ReadBand(k, true, false))
        return false;
    const int64_t rowBytes = SourceRowBytes(m_Source);
    const int64_t bytes = rowBytes * lines;
    const bool oneBit = m_Source->RasterDepth() == 1;
    // Enlarged before the loop and not inside it: the levels are handed pointers into this buffer
    // channel by channel, and growing it later would leave the earlier ones pointing at freed
    // memory.
    if ((m_RestoreStored || oneBit) && int64_t(m_RestoredLines.size()) < bytes * m_Source->ChannelCount())
        m_RestoredLines.resize(size_t(bytes * m_Source->ChannelCount()));
    for (int c = 0; c < m_Source->ChannelCount(); ++c) {
        uint8_t* data = ReducerLines(m_Source, c, lines, rowBytes, m_RestoreStored, oneBit,
                                     m_RestoredLines.empty() ? nullptr : m_RestoredLines.data() + bytes * c);
        if (data == nullptr)
            return false;
        // The page's own pixels, counted once for the coverage of every level.
        if (m_Root->factor == 1 && !Composite() && k == m_SourceInkBands) {
            // Counted only while the band is the next one not counted yet, so a band read again
            // does not count twice. PatchLevelHeader trusts the sums only when the number of
            // counted bands is the page's full number.
            if (m_SourceInk.size() < size_t(m_Source->ChannelCount()))
                m_SourceInk.resize(size_t(m_Source->ChannelCount()), 0);
            m_SourceInk[size_t(c)] += CountLines(data, m_Source->ImageWidth(false), lines, rowBytes, oneBit);
        }
        for (SReductionLevel* level = first; level != nullptr; level = level->nextSibling.get()) {
            // A level is set up for its own number of channels; a source that delivers more cannot
            // be shared out and stops the build.
            if (c >= int(level->sourceLines.size()))
                return false;
            level->sourceLines[size_t(c)].bandLines = lines;
            level->sourceLines[size_t(c)].data = data;
            level->reducers[size_t(c)]->ResetSrcData();
        }
    }
    if (k == m_SourceInkBands)
        ++m_SourceInkBands;
    return true;
}

bool CDownSampleManager::RenderCompositeBand(int bandHeight, SCompositeView const& view)
{
    SReductionLevel* first = m_Root->firstChild.get();
    const int W = m_SourceGeometry.width, H = m_SourceGeometry.height;
    const int y0 = first->sourceBandsUsed * bandHeight;
    const int lines = std::min(bandHeight, H - y0);
    if (lines <= 0)
        return false;
    // Methods 3 to 5 collect the separations as planes and convert them to RGB at the end; the
    // other methods render RGB directly.
    const bool spectral = view.method >= 3 && view.method <= 5;
    std::vector<CPageBuffer*> const& buffers = *view.buffers;
    CSpectralConvert* convert = view.convert;

    // The separations on show decide the passes: one per ink order when an
    // opaque ink is among them, else one over everything.
    bool opaque = false;
    int orders = 0, planes = 0;
    for (CPageBuffer* page : buffers)
        for (int s = 0; page != nullptr && s < page->ChannelCount(); ++s)
            if (page->SeparationShown(s)) {
                opaque = opaque || page->OpaqueInk(s);
                // Orders count from 0, so the number of passes is the highest order shown plus 1.
                // With an opaque ink and orders 0, 1 and 2 there are three passes over the pages,
                // so that inks are laid down in their order across pages and not page by page.
                orders = std::max(orders, page->InkOrder(s) + 1);
                ++planes;
            }
    if (spectral && convert != nullptr)
        planes = std::max(planes, convert->InkCount());
    planes = std::clamp(planes, 1, 32);
    const int passes = opaque ? orders : 1;

    CBitMap* rgb = spectral ? nullptr : &m_BandBitmap;
    CBitMap* conversion = spectral ? &m_SeparationsBitmap : nullptr;
    // Planes no separation fills stay empty: the render keeps a block of the
    // same size as it is.
    if (spectral) {
        if (!conversion->Allocate(W, lines, planes))
            return false;
        conversion->ZeroBits();
    }
    SPaperTint tint;
    bool firstCall = true;
    int planeIndex = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const int inkOrder = opaque ? pass : -1;
        for (CPageBuffer* page : buffers) {
            bool takesPart = false;
            for (int s = 0; page != nullptr && s < page->ChannelCount(); ++s)
                takesPart = takesPart || (page->SeparationShown(s) && (inkOrder < 0 || page->InkOrder(s) == inkOrder));
            if (!takesPart)
                continue;
            // The page may be one on view, so what is switched for the render is noted first and
            // put back right after it, before the result is looked at. A setting added to the
            // switched ones needs both halves.
            const bool negative = page->NegativeView(), viewBlack = page->ViewBlack(), trapBlack = page->TrapBlack(),
                       trapColor = page->TrapColor(), aspect = page->PixelAspect();
            const int method = page->ColorMethod(), scale = page->ReductionScale();
            page->DownSampleMode(true);
            page->SetViewNegative(view.negative);
            page->SetViewBlack(false);
            page->SetTrapBlack(false);
            page->SetTrapColor(false);
            page->SetColorMethod(view.method);
            page->SetReductionScale(1);
            page->SetPixelAspect(false);
            bool ok = page->RenderArea(rgb, conversion, 0, y0, W - 1, y0 + lines - 1, &tint, firstCall, view.paper,
                                       inkOrder, nullptr, planes, &planeIndex, nullptr, 0, nullptr);
            page->DownSampleMode(false);
            page->SetViewNegative(negative);
            page->SetViewBlack(viewBlack);
            page->SetTrapBlack(trapBlack);
            page->SetTrapColor(trapColor);
            page->SetColorMethod(method);
            page->SetReductionScale(scale);
            page->SetPixelAspect(aspect);
            if (!ok)
                return false;
            // Still true after the loops when no separation is shown on any page. BeginRender is
            // then called by itself below, so that the band is set up with the paper colour
            // instead of holding the pixels of the band before.
            firstCall = false;
        }
    }

    CPageBuffer* lead = buffers.empty() ? nullptr : buffers[0];
    if (lead == nullptr)
        return false;
    uint8_t const* planeData[3] = {};
    if (spectral) {
        if (firstCall && !lead->BeginRender(nullptr, conversion, 0, y0, W - 1, y0 + lines - 1, &tint, view.paper,
                                            nullptr, planes, nullptr, nullptr))
            return false;
        if (convert == nullptr || !m_PlaneBitmap.Allocate(W, lines, 3)
            || !convert->ConvertBitMap(&m_PlaneBitmap, conversion, false, true))
            return false;
        for (int k = 0; k < 3; ++k)
            planeData[k] = m_PlaneBitmap.Plane(k);
    } else {
        if (firstCall && !lead->BeginRender(rgb, nullptr, 0, y0, W - 1, y0 + lines - 1, &tint, view.paper, nullptr, 0,
                                            nullptr, nullptr))
            return false;
        // The render must be ended before the pixels are split into planes, as the reducers take
        // one plane per channel.
        lead->EndRender(rgb, &tint);
        if (!rgb->PackedToPlanar())
            return false;
        for (int k = 0; k < 3; ++k)
            planeData[k] = rgb->Plane(k);
    }
    // The planes belong to a bitmap that the next render fills again, so these pointers are good
    // for this one band.
    for (SReductionLevel* level = first; level != nullptr; level = level->nextSibling.get())
        for (int k = 0; k < 3; ++k) {
            level->sourceLines[size_t(k)].bandLines = lines;
            level->sourceLines[size_t(k)].data = const_cast<uint8_t*>(planeData[k]);
            level->reducers[size_t(k)]->ResetSrcData();
        }
    return true;
}

// Feeds the band at hand to one level and, whenever that fills a band of its own, passes it on to
// the levels below and to the file. A source band may fill several level bands, or only a part of
// one that the next call continues. The colour source is null for levels that need no dot gain.
bool CDownSampleManager::ReduceBand(SReductionLevel* level, int bands, CPageBuffer* colourSource)
{
    SLevelGeometry const& g = level->geometry;
    const int channels = g.channels;
    // The channels are set up alike and advance together, so the first one answers for all whether
    // lines are left.
    CDownSampleData* lead = level->reducers[0].get();
    do {
        // No room left means that the band before was passed on, or that none was begun yet; the
        // buffer is then laid out for the next.
        if (lead->ExhaustedDstData()) {
            const int lines = level->bandsWritten == g.bandCount - 1 ? g.height - level->bandsWritten * g.bandHeight
                                                                    : g.bandHeight;
            if (level->bandsWritten >= g.bandCount || lines <= 0)
                return false;
            level->bandLines = lines;
            for (int c = 0; c < channels; ++c) {
                SDownSampleBand& dst = level->destinationLines[size_t(c)];
                dst.bandLines = lines;
                // Channels follow one another by the lines of this band, not by the full band
                // height, so a short last band is packed closely. NoteEdges and WriteBand count on
                // that layout.
                dst.data = level->bandBuffer + int64_t(c) * g.bytesInLine * lines;
                level->reducers[size_t(c)]->ResetDstData();
            }
        }
        for (int c = 0; c < channels; ++c) {
            CDotGainLUT const* table = colourSource != nullptr ? colourSource->DotGainTable(c) : nullptr;
            if (!level->reducers[size_t(c)]->DownSample(&level->sourceLines[size_t(c)],
                                                        &level->destinationLines[size_t(c)], table))
                return false;
        }
        if (lead->ExhaustedSrcData())
            ++level->sourceBandsUsed;
        const bool full = lead->ExhaustedDstData();
        // A band also ends when the source is used up before it is full; it then has the lines
        // made so far.
        if (full || (level->sourceBandsUsed == bands && !full)) {
            const int lines = full ? level->bandLines : std::max(lead->DstLines(), 0);
            NoteEdges(level, lines);
            for (SReductionLevel* child = level->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
                for (int c = 0; c < channels; ++c) {
                    child->sourceLines[size_t(c)].bandLines = lines;
                    child->sourceLines[size_t(c)].data = level->destinationLines[size_t(c)].data;
                    child->reducers[size_t(c)]->ResetSrcData();
                }
                // The children use the band before the loop goes on, because the buffer is filled
                // again by the next one. To them this level's bands are the source bands, hence
                // its band count, and no dot gain is applied again.
                if (!ReduceBand(child, g.bandCount, nullptr))
                    return false;
            }
            if (level->file != nullptr) {
                errno = 0;
                if (!level->file->WriteBand(level->bandsWritten, level->bandBuffer, g.bytesInLine * 8,
                                            lines * channels)) {
                    level->writeError = errno; // on the thread that wrote: said by the program's thread
                    return false;
                }
            }
            // Raised only after the edges are noted, the children fed and the file written, as
            // NoteEdges and the number of the band to write use the old value.
            ++level->bandsWritten;
            if (!full)
                break;
        }
    } while (!lead->ExhaustedSrcData());
    return true;
}

// ---- Finishing and dropping --------------------------------------------------------------------

void CDownSampleManager::NoteEdges(SReductionLevel* level, int lines)
{
    // Gathers, band by band, what SourceWeightedSum needs: the sum of the last column over all
    // bands, and the sum and the last pixel of the bottom row from the last band. The corner pixel
    // is part of both sums.
    SLevelGeometry const& g = level->geometry;
    if (lines <= 0 || g.width <= 0)
        return;
    const bool last = level->bandsWritten == g.bandCount - 1;
    for (int c = 0; c < g.channels && size_t(c) < level->lastColumnSums.size(); ++c) {
        uint8_t const* plane = level->bandBuffer + int64_t(c) * g.bytesInLine * lines;
        for (int r = 0; r < lines; ++r)
            level->lastColumnSums[size_t(c)] += plane[int64_t(r) * g.bytesInLine + g.width - 1];
        if (last) {
            uint8_t const* row = plane + int64_t(lines - 1) * g.bytesInLine;
            int64_t sum = 0;
            for (int x = 0; x < g.width; ++x)
                sum += row[x];
            level->lastRowSums[size_t(c)] = sum;
            level->cornerValues[size_t(c)] = row[g.width - 1];
        }
    }
}

int64_t CDownSampleManager::SourceWeightedSum(SReductionLevel const* node, int channel, int64_t sum) const
{
    // Each level pixel is the mean of the source pixels its cell holds; the
    // cells of the last column and row hold fewer, and weigh that much less.
    SLevelGeometry const& g = node->geometry;
    const int64_t F = node->factor, W = m_SourceGeometry.width, H = m_SourceGeometry.height;
    // -1 tells the caller that the cells cannot be weighed: a level made by ratio, or sizes that
    // do not follow from the factor.
    if (node->step == 0 || F < 1 || size_t(channel) >= node->lastColumnSums.size() || g.width != (W + F - 1) / F
        || g.height != (H + F - 1) / F)
        return -1;
    // The source pixels covered by a cell of the last column and row. A source 5 wide and 3 high
    // at factor 2 makes a level of 3 x 2, with ax = 5 - 4 = 1 and ay = 3 - 2 = 1.
    const int64_t ax = W - (g.width - 1) * F, ay = H - (g.height - 1) * F;
    const int64_t C = node->lastColumnSums[size_t(channel)], R = node->lastRowSums[size_t(channel)];
    const int64_t K = node->cornerValues[size_t(channel)];
    // Inner cells, last column, last row and corner, each with its own weight; K is added back
    // because C and R both hold it. In that 3 x 2 level with all pixels at 10 (sum 60, C 20, R 30,
    // K 10) this gives 80 + 20 + 40 + 10 = 150, the sum of the 15 source pixels.
    return (sum - C - R + K) * F * F + (C - K) * ax * F + (R - K) * F * ay + K * ax * ay;
}

bool CDownSampleManager::PatchLevelHeader(SReductionLevel* node)
{
    CPGBFile* file = node->file.get();
    // The small level may have been closed for the view after the last slice.
    if (!file->FileIsOpen() && !file->Reopen())
        return false;
    SLevelGeometry const& g = node->geometry;
    CPageBuffer* source = Composite() ? FirstComposite() : m_Source;
    std::vector<double> coverages(size_t(g.channels));
    for (int c = 0; c < g.channels; ++c) {
        // Sums stored in the node come first; otherwise the reducer's own count, kept since
        // CountBits was switched on in SetUpReducers, is taken.
        int64_t sum = size_t(c) < node->valueSums.size() ? node->valueSums[size_t(c)]
                                                         : node->reducers[size_t(c)]->BitCount();
        const int64_t weighted = SourceWeightedSum(node, c, sum);
        // The page's own pixels where they were counted (a level without dot
        // gain shows them at any factor), else what the level from which this
        // build started recorded, else the level's cells weighed by what they hold.
        const int bands = m_SourceGeometry.bandHeight > 0
                              ? int((int64_t(m_SourceGeometry.height) + m_SourceGeometry.bandHeight - 1)
                                    / m_SourceGeometry.bandHeight)
                              : -1;
        // The page's own count serves only if it is complete, the build began at the page itself,
        // and no dot gain changed the pixels on the way; with dot gain the level is darker or
        // lighter than the page.
        const bool counted = m_Root != nullptr && m_Root->factor == 1 && !Composite() && !m_SourceInkDotGain
                             && m_SourceInkBands == bands && size_t(c) < m_SourceInk.size();
        const double started = m_Root != nullptr && m_Root->factor != 1 && !Composite() && c < source->ChannelCount()
                                   ? source->AreaCoverage(c)
                                   : -1.0;
        // Ink of a 1-bit page is counted in pixels, the other sums in values up to 255, so it is
        // multiplied by 255 to be on the same scale.
        if (counted)
            coverages[size_t(c)] = LevelCoverage(m_SourceInk[size_t(c)] * (source->RasterDepth() == 1 ? 255 : 1),
                                                 m_SourceGeometry.width, m_SourceGeometry.height,
                                                 source->ImageNegate(), source->ColorantFamily());
        else if (started >= 0)
            coverages[size_t(c)] = started;
        else
            coverages[size_t(c)] = weighted >= 0 ? LevelCoverage(weighted, m_SourceGeometry.width, m_SourceGeometry.height,
                                                             source->ImageNegate(), source->ColorantFamily())
                                             : LevelCoverage(sum, g.width, g.height, source->ImageNegate(),
                                                             source->ColorantFamily());
    }
    SPGBHeaderKeyList keys;
    std::vector<SPGBHeaderKeyList> channels(size_t(g.channels));
    // The stamp written here is what FileCurrent later compares with the source, so it must be the
    // one from the start of the build.
    return BuildPatchKeys(&keys, channels.data(), g.channels, coverages.data(), node->headerVersion, m_BuildStamp)
           && file->UpdateHeaderInPlace(&keys, channels.data(), g.channels);
}

bool CDownSampleManager::FinishLevel(SReductionLevel* node, SSourceStamp const& now)
{
    // A level that was only an intermediate step has no file and is no failure.
    if (node->file == nullptr)
        return true;
    // A level made from a source that changed meanwhile would mix two pages.
    bool ok = node->bandsWritten == node->geometry.bandCount && now.Known() && now == m_BuildStamp;
    errno = 0;
    // The header is completed and the file closed before the rename, so a level written aside
    // appears at its final name only when it is whole.
    ok = ok && PatchLevelHeader(node) && node->file->Close(false);
    if (ok && node->writeName != node->fileName)
        ok = RenameOwnFile(node->writeName, node->fileName);
    if (!ok) {
        // The first error counts: a failed write noted earlier says more than what a later step
        // left behind.
        if (node->writeError == 0)
            node->writeError = errno;
        DropLevelFile(node);
        return false;
    }
    // Room enough for a whole level: a disk that fills again is said again.
    gFullDiskTold = false;
    // Released after the rename, so that the file is held by its lock as long as it is still ours
    // to move or delete.
    ReleaseBuilderLock(&node->keeper);
    node->file.reset();
    RemoveBuildFolder(node->writeName);
    if (m_DiskCache != nullptr) {
        // A last use of 0 stands for now. The mark follows at once, before a purge could choose
        // the new file.
        m_DiskCache->AddFile(node->fileName.c_str(), 0);
        m_DiskCache->SetInUse(node->fileName.c_str());
    }
    if (node->index >= 0 && node->index < int(m_DoneFlags.size()) && node->step != 0)
        m_DoneFlags[size_t(node->index)] = 1;
    return true;
}

// With levels made first, this ends only that part and leaves the rest for the next slice;
// otherwise it finishes all the levels of the tree and goes idle. It returns whether every level
// it had to finish was kept.
bool CDownSampleManager::EndDownSample()
{
    if (m_First != nullptr) {
        std::vector<int> made;
        for (SReductionLevel const* node : m_First->written)
            if (node != nullptr)
                made.push_back(node->factor);
        made.push_back(m_First->levelFactor);
        // Compared after the finish: a higher count tells that a disk was found full meanwhile,
        // even when no node recorded the error.
        const unsigned fullBefore = PlatformDiskFullCount();
        const bool finished = m_Status == kDownSampleBandsDone && FinishFirstLevel();
        // A level that could not be written was told once; the build would
        // only fail again the same way: the view tries again when asked again.
        if (!finished && (TellBuildFailure(PlatformDiskFullCount() != fullBefore ? ENOSPC : 0)
                          || m_Status == kDownSampleFailed)) {
            FreeTree();
            ReleaseSource();
            m_Status = kDownSampleFailed;
            return false;
        }
        // The rest of the levels, as the build in its mode makes them, from
        // its next slice on: the view shows the level first.
        FreeTree();
        ReleaseSource();
        m_Status = kDownSampleStarted;
        if (finished)
            m_PieceMade.insert(m_PieceMade.end(), made.begin(), made.end());
        // Set after FreeTree, which clears it. The factors just made were collected before that
        // too, as FreeTree drops the nodes they come from.
        m_RestPending = true;
        return finished;
    }
    bool all = true;
    if (m_Root != nullptr) {
        // Read once, so that all levels are judged by the same state of the source. A level that
        // fails does not stop the others from being finished.
        SSourceStamp now = SourceStamp();
        ForEachLevel(m_Root->firstChild.get(), [&](SReductionLevel* node) {
            if (!FinishLevel(node, now))
                all = false;
        });
        if (!all)
            TellBuildFailure(0);
    }
    FreeTree();
    ReleaseSource();
    m_Status = kDownSampleIdle;
    return all;
}

void CDownSampleManager::TellLevelNotWritten(std::string const& hfsPath, int error)
{
    // The message for a full disk comes once for all managers until some level is finished; other
    // errors are told each time. An error number of 0 is shown as an input/output error.
    const bool full = error == ENOSPC || error == EDQUOT;
    if (full && gFullDiskTold)
        return;
    gFullDiskTold = gFullDiskTold || full;
    WarnLevelNotMade(hfsPath, error != 0 ? error : EIO);
}

bool CDownSampleManager::TellBuildFailure(int error)
{
    // A full disk is said once, with the level it stopped; other failures
    // (a source that changed or went, a read) are the source's to tell.
    std::string path;
    // Looks for the first node stopped by a full disk; without one, the caller's error number
    // decides. Returns whether a full disk was the cause, which EndDownSample uses to give up
    // instead of trying the rest.
    int found = 0;
    if (m_Root != nullptr)
        ForEachLevel(m_Root->firstChild.get(), [&](SReductionLevel* node) {
            if (found == 0 && (node->writeError == ENOSPC || node->writeError == EDQUOT)) {
                found = node->writeError;
                path = node->fileName;
            }
        });
    if (found == 0 && (error == ENOSPC || error == EDQUOT)) {
        found = error;
        if (m_First != nullptr) {
            path = m_First->target->fileName;
            if (path.empty())
                FactorFileName(m_First->levelFactor, &path);
        }
    }
    if (found != 0)
        TellLevelNotWritten(path, found);
    return found != 0;
}

bool CDownSampleManager::FailBuild()
{
    // Nothing of a build that stopped stays: the small level written in
    // place is not left cut short at its own name, nor the others beside it.
    TellBuildFailure(0);
    FreeTree();
    ReleaseSource();
    m_Status = kDownSampleFailed;
    return false;
}

void CDownSampleManager::DropLevelFile(SReductionLevel* node)
{
    // A finished level has given up its file object and its hold, so for it this does nothing and
    // its file stays. Otherwise the file is closed, deleted while the descriptor still proves it
    // ours, and only then released.
    if (node->file != nullptr) {
        if (node->file->FileIsOpen())
            node->file->Close(true);
        node->file.reset();
        DeleteOwnFile(node->writeName, node->keeper);
        RemoveBuildFolder(node->writeName);
    }
    ReleaseBuilderLock(&node->keeper);
}

void CDownSampleManager::FreeTree()
{
    // No thread may still be making the composite's bands into the tree.
    StopBandThread();
    // The workers go before the nodes they write to. The order of this method is threads first,
    // then files, then memory.
    m_Workers.reset();
    if (m_First != nullptr) {
        // No thread of the pool may still be writing into its levels.
        CFirstLevelPool::Get().Remove(m_First.get());
        m_First.reset();
    }
    m_RestPending = false;
    if (m_Root != nullptr)
        ForEachLevel(m_Root->firstChild.get(), [this](SReductionLevel* node) { DropLevelFile(node); });
    m_Root.reset();
    m_SmallLevel = nullptr;
    m_SmallLevelPending = false;
}

void CDownSampleManager::AbortDownSample()
{
    FreeTree();
    ReleaseSource();
    m_Status = kDownSampleIdle;
}

std::vector<CDownSampleManager::SPlannedLevel> CDownSampleManager::Plan() const
{
    // Lists the nodes with a parent before its children and the root left out; no tree gives an
    // empty list. A level without a file that is not wanted is listed as well, marked as not
    // written.
    std::vector<SPlannedLevel> plan;
    if (m_Root == nullptr)
        return plan;
    struct SWalk {
        static void Visit(SReductionLevel const* parent, std::vector<SPlannedLevel>* out)
        {
            for (SReductionLevel const* n = parent->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
                SLevelGeometry const& g = n->geometry;
                out->push_back({n->factor, n->step, parent->factor, n->file != nullptr || n->wanted, n->small, g.width,
                                g.height, g.bandHeight});
                Visit(n, out);
            }
        }
    };
    SWalk::Visit(m_Root.get(), &plan);
    return plan;
}
