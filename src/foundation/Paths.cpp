/*
 * Turns colon-separated HFS path text into POSIX paths, volume references and folder IDs, and runs
 * file-system queries and changes on the result. Operations on an item usually convert the text
 * through ToPOSIX first, so a null or unconvertible path ends them before the disk is touched.
 * Creating goes through PrepareClassicPath, which makes missing folders level by level. Text
 * results mostly leave through CopyResult, which gives an empty string instead of a cut path. The
 * state kept between calls is the application folder cache and the static buffers behind the
 * getters that return char*.
 */
#include "foundation/Paths.h"

#include "foundation/CoreHelper.h"
#include "foundation/TextEncoding.h"
#include "platform/FileCalls.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counted in bytes without the terminator. It is also the largest count a Pascal string's length
// byte can hold, so a path within it fits both kinds of 256-byte buffer.
constexpr size_t kMaxPath = 255;

// Copies text into a 256-byte result buffer; false (and empty) when too long.
bool CopyResult(char* out, const std::string& text)
{
    if (text.size() > kMaxPath) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Success means only that the text could be converted: CreateEmptyFile converts the path of a file
// not yet made. Callers that need an existing item still have to stat the result.
bool ToPOSIX(char const* path, std::string* posix, int* volume = nullptr)
{
    return path != nullptr && PlatformHFSToPOSIX(path, posix, volume);
}

// Uses stat, so a symbolic link is followed and one with a missing target counts as absent. *posix
// is written only on success.
bool StatPath(char const* path, struct stat* st, std::string* posix = nullptr)
{
    std::string p;
    if (!ToPOSIX(path, &p) || stat(p.c_str(), st) != 0)
        return false;
    if (posix)
        *posix = std::move(p);
    return true;
}

// Catalog information of a file (not a folder).
bool FileCatalogInfo(char const* path, FSCatalogInfo* info, std::string* posix = nullptr)
{
    std::string p;
    // For a folder, info is already filled when false is returned, so callers must go by the
    // result and not by the contents of info.
    if (!ToPOSIX(path, &p) || PlatformGetCatalogInfo(p, info) != 0 || (info->nodeFlags & kCatalogNodeIsFolder))
        return false;
    if (posix)
        *posix = std::move(p);
    return true;
}

// Separates a refusal (rights, or a read-only mount) from other failures. The write tests answer
// false only for a refusal, so a full disk does not make a folder count as unwritable.
bool IsDenied(int err)
{
    return err == EACCES || err == EPERM || err == EROFS;
}

// Makes sure one folder exists: an existing folder is left alone, a missing
// one is made; anything else of that name fails.
bool EnsureFolder(const std::string& folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    int err = PlatformCreateFolder(folder);
    if (err == EEXIST) // made by someone else meanwhile
        return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return err == 0;
}

// Makes sure a POSIX folder exists (creating it and its parents) and returns
// it as an HFS folder path.
bool EnsureFolderAsHFS(const std::string& folder, std::string* hfs)
{
    // Parents come first, since a folder can only be made inside an existing one. Starting at 1
    // skips the leading slash: "/a/b" gives "/a" at p = 2 and "/a/b" at p = 4.
    for (size_t p = 1; p <= folder.size(); ++p)
        if ((p == folder.size() || folder[p] == '/') && !EnsureFolder(folder.substr(0, p)))
            return false;
    char resolved[PATH_MAX];
    // realpath needs an existing folder, so it has to follow the loop. It resolves links, and the
    // HFS path therefore names the folder's real location.
    if (realpath(folder.c_str(), resolved) == nullptr)
        return false;
    return PlatformPOSIXToHFS(resolved, true, hfs);
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; otherwise "/Desktop" and the like would be formed directly
    // under the root.
    return home && *home ? home : "/tmp";
}

// The special folders are recomputed at every call, each in its own buffer.
char* SpecialFolder(char* buffer, const std::string& posix)
{
    std::string hfs;
    // CopyResult empties the buffer only for its own failure. The explicit clearing covers the
    // other two cases, so a failed call never returns the path of an earlier one.
    if (posix.empty() || !EnsureFolderAsHFS(posix, &hfs) || !CopyResult(buffer, hfs))
        buffer[0] = '\0';
    return buffer;
}

// One slot for each kind from 0 to 3. An empty first byte means "not computed yet", which also
// holds at program start because statics are zeroed.
char gApplicationFolders[4][256];

// Host name of a network mount's source ("//host/share", "host:/path",
// "user@host:path"); empty for local file systems.
std::string ServerOfMount(const SPlatformVolume& v)
{
    const std::string& type = v.fsType;
    const std::string& source = v.source;
    if (type == "cifs" || type == "smb3" || type == "smbfs") {
        if (source.compare(0, 2, "//") != 0)
            return "";
        // In "//srv/share" the search from 2 finds the slash at 5, and 5 - 2 = 3 characters give
        // "srv". Without a further slash the whole rest is the host.
        size_t end = source.find('/', 2);
        return source.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    }
    // Only the first three characters are compared for NFS, so "nfs4" matches as well as "nfs".
    if (type.compare(0, 3, "nfs") == 0 || type == "fuse.sshfs") {
        size_t colon = source.find(':');
        if (colon == std::string::npos)
            return "";
        std::string host = source.substr(0, colon);
        // "user@host:/path" is first cut at the colon to "user@host", then after the last "@" to
        // "host".
        size_t at = host.rfind('@');
        return at == std::string::npos ? host : host.substr(at + 1);
    }
    return "";
}

} // namespace

std::string PathShown(std::string const& hfs)
{
    std::string posix;
    if (!ToPOSIX(hfs.c_str(), &posix))
        return hfs;
    // A file reached through a folder's descriptor is handed on by its
    // descriptor's own path: the operator is shown the file it names.
    if (posix.rfind("/proc/self/fd/", 0) == 0) {
        char target[4096];
        // readlink writes no terminator, so the string is built from the returned length. A
        // descriptor that is no file reads as text like "pipe:[7]", without a leading slash, and
        // falls back to the plain POSIX path.
        ssize_t const n = readlink(posix.c_str(), target, sizeof target - 1);
        if (n > 0 && target[0] == '/')
            return std::string(target, static_cast<size_t>(n));
    }
    return posix;
}

// --- Path text and names ----------------------------------------------------

int FindCharacter(char const* text, char c)
{
    if (text == nullptr || *text == '\0')
        return -1;
    const char* found = std::strchr(text, c);
    // strchr also finds the terminator when asked for '\0', so that character is ruled out
    // separately.
    if (found == nullptr || c == '\0')
        return -1;
    return static_cast<int>(found - text) + 1;
}

// Writes no terminator and silently cuts at 255 bytes, the most the length byte can express. dst
// may need 256 bytes and src must not be null. Callers that cannot accept a cut name check the
// length beforehand.
void CToPascalString(unsigned char* dst, char const* src)
{
    size_t n = std::strlen(src);
    if (n > 255)
        n = 255;
    dst[0] = static_cast<unsigned char>(n);
    std::memcpy(dst + 1, src, n);
}

void PascalToCString(char* dst, unsigned char const* src)
{
    std::memmove(dst, src + 1, src[0]);
    dst[src[0]] = '\0';
}

char* PascalToCStringN(char* dst, unsigned char const* src, int n)
{
    // Read before the move, because the move overwrites the length byte when dst and src are the
    // same buffer. A length of 5 with n = 3 copies 3 bytes, a negative n copies none, and the
    // terminator needs one byte more.
    int count = src[0];
    if (count > n)
        count = n < 0 ? 0 : n;
    std::memmove(dst, src + 1, static_cast<size_t>(count));
    dst[count] = '\0';
    return dst;
}

bool TextToHFSName(HFSUniStr255* name, char const* text)
{
    int count = 0;
    if (text == nullptr || !UTF8ToUTF16(text, name->unicode, 255, &count))
        return false;
    name->length = static_cast<uint16_t>(count);
    return true;
}

bool HFSNameToText(char* text, HFSUniStr255 const* name, FSCatalogInfo const* /*info*/)
{
    std::string out;
    // The input limit counts UTF-16 units, the output limit bytes: 200 characters of three bytes
    // each make 600 bytes and fail. text is left untouched on failure.
    if (!UTF16ToUTF8(name->unicode, name->length > 255 ? 255 : name->length, &out) || out.size() > 255)
        return false;
    std::memcpy(text, out.c_str(), out.size() + 1);
    return true;
}

// "Disk:Jobs:a" gives "Disk:Jobs:" and "a"; "Disk:Jobs:" gives "Disk:" and "Jobs". Files and
// folders thus split alike.
bool SplitLastName(char const* path, std::string* parent, std::string* name)
{
    if (path == nullptr || std::strchr(path, ':') == nullptr)
        return false;
    std::string text = path;
    if (text.back() == ':')
        text.pop_back();
    size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false; // a volume's root has no parent
    *parent = text.substr(0, colon + 1);
    *name = text.substr(colon + 1);
    // "Disk::" loses one colon and leaves an empty name, which is refused. Both outputs have been
    // written by then, so they mean nothing after false.
    return !name->empty();
}

// The item must exist, whether file or folder. ref is filled only after both checks, so a failure
// leaves it as it was.
bool PathToFileRef(char const* path, FSRef* ref)
{
    std::string posix;
    int volume = 0;
    struct stat st;
    if (!ToPOSIX(path, &posix, &volume) || stat(posix.c_str(), &st) != 0)
        return false;
    ref->path = std::move(posix);
    ref->volume = volume;
    return true;
}

bool PathToParentRefAndName(char const* path, FSRef* parent, HFSUniStr255* name)
{
    std::string parentPath, last;
    // Only the parent has to exist. The order matters: the split supplies the text for both later
    // steps, and parent may already be filled when the name conversion fails.
    return SplitLastName(path, &parentPath, &last) && PathToFileRef(parentPath.c_str(), parent) &&
           TextToHFSName(name, last.c_str());
}

bool GetExactPath(char* path, char* out)
{
    // Linux file systems store names exactly as given, so an existing item's
    // exact path is the path itself.
    FSRef ref;
    return PathToFileRef(path, &ref) && CopyResult(out, path);
}

bool GetLongName(char* path, char* out)
{
    std::string parent, name;
    FSRef ref;
    return SplitLastName(path, &parent, &name) && PathToFileRef(path, &ref) && CopyResult(out, name);
}

bool MakeFSSpec(char const* path, FSSpec* item)
{
    std::string parent, name, posixParent;
    int volume = 0;
    struct stat st;
    // The name length is checked here because CToPascalString would cut a longer name without a
    // word and so name a different item.
    if (!SplitLastName(path, &parent, &name) || name.size() > 255 ||
        !ToPOSIX(parent.c_str(), &posixParent, &volume) || stat(posixParent.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return false;
    item->vRefNum = static_cast<short>(volume);
    const SPlatformVolume* v = PlatformGetVolume(volume);
    std::string folder = posixParent;
    // Trailing slashes would make the comparison with the volume's root fail; a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // ID 2 stands for the volume's own root folder, so "Disk:a" gets parID 2. BuildFolderPath
    // turns it back into the volume's name.
    item->parID = v != nullptr && v->root == folder ? 2 : PlatformFolderID(folder);
    CToPascalString(item->name, name.c_str());
    return true;
}

bool FSSpecToLongName(FSSpec const* item, char* out)
{
    // The path is built only to test that the item exists. It overwrites FSSpecToPath's static
    // buffer, so a pointer kept from an earlier call now shows this item's path.
    char* path = FSSpecToPath(item, false);
    FSRef ref;
    if (*path == '\0' || !PathToFileRef(path, &ref))
        return false;
    PascalToCString(out, item->name);
    return true;
}

void BuildFolderPath(char* out, short volume, long folderID, int skip)
{
    // Emptied first, so that each early return below reports failure as an empty path.
    out[0] = '\0';
    std::string hfs;
    // The volume counts only for ID 2, which says nothing about which root is meant. Other IDs are
    // looked up on their own.
    if (folderID == 2) {
        const SPlatformVolume* v = PlatformGetVolume(volume);
        if (v == nullptr)
            return;
        hfs = v->name + ":";
    } else {
        std::string folder;
        if (!PlatformFolderPathOfID(folderID, &folder) || !PlatformPOSIXToHFS(folder, true, &hfs))
            return;
    }
    // Each step drops the last folder: "Disk:a:b:" becomes "Disk:a:" for skip 1 and "Disk:" for
    // skip 2, while skip 3 leaves out empty.
    for (int i = 0; i < skip; ++i) {
        std::string parent, name;
        if (!SplitLastName(hfs.c_str(), &parent, &name))
            return; // above a volume's root
        hfs = parent;
    }
    CopyResult(out, hfs);
}

char* FSSpecToPath(FSSpec const* item, bool asFolder)
{
    static char buffer[256];
    char folder[256];
    BuildFolderPath(folder, item->vRefNum, item->parID, 0);
    char name[256];
    PascalToCString(name, item->name);
    std::string path = std::string(folder) + name + (asFolder ? ":" : "");
    // Without the test for an empty folder, an unknown folder ID would yield the bare name as if
    // it were a path.
    if (folder[0] == '\0' || !CopyResult(buffer, path))
        buffer[0] = '\0';
    return buffer;
}

bool PathToPOSIXPath(char* path, char* out)
{
    FSRef ref;
    if (!PathToFileRef(path, &ref))
        return false;
    std::string posix = ref.path;
    // The slash is added for files too and counts towards the 255 bytes, so a 255-byte path
    // without one fails.
    if (posix.empty() || posix.back() != '/')
        posix += '/';
    return CopyResult(out, posix);
}

bool PathToVolumeAndName(char const* path, short* volume, long* folderID, unsigned char* name)
{
    const char* colon = path ? std::strchr(path, ':') : nullptr;
    // Checked before anything is stored, since CToPascalString would cut a longer path.
    if (colon == nullptr || std::strlen(path) > kMaxPath)
        return false;
    int ref = PlatformFindVolume(path, static_cast<size_t>(colon - path));
    if (ref == 0)
        return false;
    *volume = static_cast<short>(ref);
    *folderID = 0;
    // The whole path goes into name, with folder ID 0, where MakeFSSpec splits off the last name.
    // Only the volume is looked up; the item itself may be missing.
    CToPascalString(name, path);
    return true;
}

short FindMountedVolume(unsigned char const* name, short* volume)
{
    // A Pascal string carries no terminator, so its bytes are passed with the length from its
    // first byte.
    int ref = PlatformFindVolume(reinterpret_cast<const char*>(name + 1), name[0]);
    if (ref == 0)
        return -35; // no such volume
    *volume = static_cast<short>(ref);
    return 0;
}

// --- Catalog queries and changes ---------------------------------------------

bool FileExists(char const* path)
{
    struct stat st;
    // Whatever is not a folder counts as a file here, devices and sockets included.
    return StatPath(path, &st) && !S_ISDIR(st.st_mode);
}

bool FolderExists(char* path)
{
    struct stat st;
    return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

long long GetFileSize(char* path, bool allocated)
{
    FSCatalogInfo info;
    // -1 covers both a missing item and a folder, which keeps 0 for a file that is really empty.
    if (!FileCatalogInfo(path, &info))
        return -1;
    // A sparse file can occupy less than its length, and then the length is returned. With 5000
    // bytes in 8192 allocated the answer is 8192; with 1000000 bytes in 4096 it is 1000000.
    if (allocated && info.dataPhysicalSize > info.dataLogicalSize)
        return info.dataPhysicalSize;
    return info.dataLogicalSize;
}

unsigned long long GetModificationDate(char* path)
{
    FSCatalogInfo info;
    bool ok = FileCatalogInfo(path, &info);
    CoreYieldTime();
    if (!ok)
        return 0;
    // The later date wins: a file created at 200 with contents dated 100 reports 200. The 0 above
    // means no such file.
    return info.createDate > info.contentModDate ? info.createDate : info.contentModDate;
}

bool SetModificationDate(char* path, unsigned long long seconds)
{
    FSCatalogInfo info;
    std::string posix;
    return FileCatalogInfo(path, &info, &posix) && PlatformSetModificationDate(posix, seconds) == 0;
}

bool SetFileVisible(char* path, bool visible)
{
    FSCatalogInfo info;
    std::string posix;
    if (!FileCatalogInfo(path, &info, &posix))
        return false;
    // The flags to set come first, the flags to clear second, so showing a file passes the
    // invisible flag in the second place.
    return PlatformChangeFinderFlags(posix, visible ? 0 : kFinderFlagInvisible,
                                     visible ? kFinderFlagInvisible : 0) == 0;
}

bool SetNameLocked(char* path, bool locked)
{
    FSCatalogInfo info;
    std::string posix;
    if (!FileCatalogInfo(path, &info, &posix))
        return false;
    return PlatformChangeFinderFlags(posix, locked ? kFinderFlagNameLocked : 0,
                                     locked ? 0 : kFinderFlagNameLocked) == 0;
}

bool IsSystemFolder(char const*)
{
    return false;
}

bool IsFolderWritable(char* path)
{
    std::string folder;
    if (path == nullptr || !ToPOSIX(path, &folder))
        return false;
    if (folder.back() != '/')
        folder += '/';
    std::string testFile = folder + "testa.file";
    // O_EXCL refuses a "testa.file" that is already there, so its contents stay untouched. That
    // failure is no denial and the test goes on; only a file made here is removed below.
    int fd = PlatformOpenCreate(testFile.c_str(), O_WRONLY | O_EXCL | O_CLOEXEC, 0666);
    // Saved at once, because CoreYieldTime may change errno before it is examined.
    int err = fd < 0 ? errno : 0;
    CoreYieldTime();
    if (fd >= 0) {
        PlatformClose(fd);
        int rc = PlatformUnlink(testFile.c_str());
        err = rc == 0 ? 0 : errno;
        CoreYieldTime();
        // A folder where items can be made but not removed counts as not writable.
        if (rc != 0 && IsDenied(err))
            return false;
    } else if (IsDenied(err)) {
        return false;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return true; // nothing to test against, as when the folder cannot be reached
    std::string testFolder = folder + "testadir";
    if (PlatformMakeFolder(testFolder.c_str(), 0777) == 0) {
        CoreYieldTime();
        if (PlatformRemoveFolder(testFolder.c_str()) != 0 && IsDenied(errno))
            return false;
    } else if (IsDenied(errno)) {
        return false;
    }
    CoreYieldTime();
    return true;
}

bool FolderAllowsWriting(char const* path)
{
    std::string folder;
    if (path == nullptr || !ToPOSIX(path, &folder))
        return false;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // An unnamed file of the folder's, gone with its descriptor: the system
    // answers as it would for a name made there, and no name ever appears.
    // (The folder's own path is the operator's to give: a link there is followed.)
    int const fd = PlatformOpenTemporary(folder.c_str(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd); // nothing of it reaches a name
        return true;
    }
    int err = errno;
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
        // A file system without unnamed files: the rights to make and remove
        // an item (writing and searching the folder), asked on its descriptor.
        int const dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return !IsDenied(errno);
        // Adding an entry takes both write and search rights. AT_EACCESS asks for the effective
        // user and group, which are the ones that count when a file is really made.
        err = faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
        close(dir);
    }
    // Other errors give true: a missing folder (ENOENT) or a full disk (ENOSPC) is not a refusal.
    return !IsDenied(err); // as the making of a test file answered
}

bool DeletePath(char const* path)
{
    std::string posix;
    if (!ToPOSIX(path, &posix))
        return false;
    int err = PlatformDelete(posix);
    CoreYieldTime();
    return err == 0;
}

bool DeleteFolder(char* path)
{
    if (path == nullptr || std::strchr(path, ':') == nullptr)
        return false;
    std::string folder = path;
    if (folder.back() != ':')
        folder += ':';
    // The result is ignored, as this file is often absent; the deletion of the folder itself
    // decides the answer.
    DeletePath((folder + ".DS_Store").c_str());
    return DeletePath(path);
}

// For "Disk:a:b:f" the loop ensures "Disk:a:" and then "Disk:a:b:", and p ends at "f". Folders
// made before a later failure stay. The outputs are written only after the checks on the path have
// passed.
bool PrepareClassicPath(char const* path, short* volume, long* folderID, unsigned char* name,
                        bool asFolder)
{
    const char* colon = path ? std::strchr(path, ':') : nullptr;
    if (colon == nullptr)
        return false;
    int ref = PlatformFindVolume(path, static_cast<size_t>(colon - path));
    if (ref == 0)
        return false;
    std::string hfs(path, static_cast<size_t>(colon - path) + 1);
    std::string folder;
    const char* p = colon + 1;
    for (;;) {
        const char* end = std::strchr(p, ':');
        if (end == nullptr)
            break;
        hfs.append(p, static_cast<size_t>(end - p) + 1);
        if (!ToPOSIX(hfs.c_str(), &folder))
            return false;
        bool ok = EnsureFolder(folder);
        // Why a folder could not be made stays for the caller (a full disk is told apart).
        int const why = errno;
        CoreYieldTime();
        errno = why;
        if (!ok)
            return false;
        p = end + 1;
    }
    // p now stands behind the last colon. Nothing there means a folder path, anything else a file
    // name, and this has to agree with asFolder.
    if (*p == '\0') {
        if (!asFolder)
            return false;
    } else {
        if (asFolder)
            return false;
        hfs += p;
    }
    if (name != nullptr) {
        // The limit applies only when the caller wants the Pascal string; without it longer paths
        // are accepted.
        if (hfs.size() > kMaxPath)
            return false;
        CToPascalString(name, hfs.c_str());
    }
    if (volume)
        *volume = static_cast<short>(ref);
    if (folderID) {
        std::string parent, last;
        std::string posixParent;
        // The ID is that of the folder holding the last item: for "Disk:a:b:" it is the ID of
        // "Disk:a:". A bare "Disk:" cannot be split and gets 2, the root.
        if (SplitLastName(hfs.c_str(), &parent, &last) && ToPOSIX(parent.c_str(), &posixParent)) {
            while (posixParent.size() > 1 && posixParent.back() == '/')
                posixParent.pop_back();
            const SPlatformVolume* v = PlatformGetVolume(ref);
            *folderID = v && v->root == posixParent ? 2 : PlatformFolderID(posixParent);
        } else {
            *folderID = 2;
        }
    }
    return true;
}

bool CreateFolder(char* path)
{
    // Succeeds only for text ending in ":". "Disk:Jobs" ends in a name, gets false here and is
    // handled below.
    if (PrepareClassicPath(path, nullptr, nullptr, nullptr, true))
        return true;
    // A folder path written without its trailing ":": only the last folder is
    // made, and its parent must exist.
    std::string parent, name, posix;
    FSRef parentRef;
    if (!SplitLastName(path, &parent, &name) || !PathToFileRef(parent.c_str(), &parentRef) ||
        !ToPOSIX(path, &posix))
        return false;
    bool ok = EnsureFolder(posix);
    CoreYieldTime();
    return ok;
}

bool CreateEmptyFile(char* path)
{
    std::string posix;
    if (!PrepareClassicPath(path, nullptr, nullptr, nullptr, false) || !ToPOSIX(path, &posix))
        return false;
    int err = PlatformCreateFile(posix);
    CoreYieldTime();
    // An item already there is a success unless it is a folder, which could not serve as the file.
    if (err == EEXIST) {
        struct stat st;
        return stat(posix.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }
    return err == 0;
}

void SetOpenPermissions(short volume, long folderID, char* name, bool isFolder)
{
    if (name == nullptr)
        return;
    std::string posix;
    // A name with a colon is a whole path, and volume and folderID are then not looked at. A bare
    // name is joined to the folder they describe.
    if (std::strchr(name, ':') != nullptr) {
        if (!ToPOSIX(name, &posix))
            return;
    } else {
        std::string folder;
        if (folderID == 2) {
            const SPlatformVolume* v = PlatformGetVolume(volume);
            if (v == nullptr)
                return;
            folder = v->root;
        } else if (!PlatformFolderPathOfID(folderID, &folder)) {
            return;
        }
        // The slash is added only where the folder lacks one, as "/" itself already ends in it.
        posix = folder + (folder.back() == '/' ? "" : "/") + PlatformHFSNameToPOSIX(name, std::strlen(name));
    }
    // Items are never opened to everyone: the umask decides, and the shared
    // group (when one is configured) gets group write.
    PlatformShareWithGroup(posix, isFolder);
    CoreYieldTime();
}

// --- Folders of the application and of the system -----------------------------

char* GetApplicationFolder(int kind)
{
    if (kind < 0 || kind > 3)
        kind = 0;
    char* buffer = gApplicationFolders[kind];
    // A filled slot is returned without looking at the disk or the environment again. A failed
    // attempt leaves the slot empty, so the next call tries anew.
    if (buffer[0] != '\0')
        return buffer;
    std::string hfs;
    if (kind == 0) {
        if (!EnsureFolderAsHFS(PlatformDataRoot(), &hfs))
            return buffer;
    } else {
        // The installation's folders are read-only: never created here.
        std::string folder = PlatformResourceFolder();
        char resolved[PATH_MAX];
        if (realpath(folder.c_str(), resolved) == nullptr ||
            !PlatformPOSIXToHFS(resolved, true, &hfs))
            return buffer;
        // The subfolder names are only appended; nothing checks that these folders exist.
        if (kind == 2)
            hfs += "Data:";
        else if (kind == 3)
            hfs += "Frameworks:";
    }
    CopyResult(buffer, hfs);
    return buffer;
}

// Pointers handed out earlier refer to these same buffers, so they read as empty until
// GetApplicationFolder fills that kind again.
void ResetApplicationFolders()
{
    for (auto& buffer : gApplicationFolders)
        buffer[0] = '\0';
}

char* GetFontsFolder()
{
    static char buffer[256];
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base = xdg && *xdg ? std::string(xdg) : HomeFolder() + "/.local/share";
    // With HOME set to "/home/u" and no XDG_DATA_HOME this is "/home/u/.local/share/fonts".
    // SpecialFolder creates it, parents included, when it is missing.
    return SpecialFolder(buffer, base + "/fonts");
}

char* GetDesktopFolder()
{
    static char buffer[256];
    const char* desktop = std::getenv("XDG_DESKTOP_DIR");
    return SpecialFolder(buffer, desktop && *desktop ? std::string(desktop) : HomeFolder() + "/Desktop");
}

char* GetExtensionsFolder()
{
    // Linux has no folder of system extensions.
    static char buffer[256];
    // Callers get an empty string and not a null pointer, the same sign the other folder getters
    // give for failure.
    buffer[0] = '\0';
    return buffer;
}

char* GetSystemFolder()
{
    static char buffer[256];
    std::string hfs;
    if (!PlatformPOSIXToHFS("/etc", true, &hfs) || !CopyResult(buffer, hfs))
        buffer[0] = '\0';
    return buffer;
}

char* GetSystemVolume()
{
    static char buffer[256];
    std::string hfs;
    if (!PlatformPOSIXToHFS("/etc", true, &hfs))
        hfs = ":";
    // Keeps the text up to and including the first colon: "Disk:etc:" becomes "Disk:". The
    // fallback ":" above passes through unchanged.
    CopyResult(buffer, hfs.substr(0, hfs.find(':') + 1));
    return buffer;
}

unsigned long long GetSystemVolumeCreationDate()
{
    FSCatalogInfo info;
    if (PlatformGetCatalogInfo("/", &info) != 0)
        return 0;
    // localtime_r counts from 1970 and the catalog from 1904, so the difference is taken off
    // first. Signed arithmetic keeps dates before 1970 valid as negative values.
    time_t unixSeconds = static_cast<time_t>(static_cast<long long>(info.createDate) - kSecondsFrom1904To1970);
    std::tm local;
    localtime_r(&unixSeconds, &local);
    // Shifts the date to local time with the offset in force on that date: 3600 is added for one
    // hour east of UTC. A negative offset wraps in the unsigned sum and so subtracts correctly.
    return info.createDate + static_cast<unsigned long long>(local.tm_gmtoff);
}

// --- Volumes ------------------------------------------------------------------

unsigned long long GetVolumeFreeSpace(char const* path)
{
    const char* colon = path ? std::strchr(path, ':') : nullptr;
    if (colon == nullptr)
        return 0;
    const SPlatformVolume* v = PlatformGetVolume(PlatformFindVolume(path, static_cast<size_t>(colon - path)));
    // 0 stands for an unknown volume as well as for a full one, so callers cannot tell the two
    // apart.
    return v ? PlatformFreeSpace(v->root) : 0;
}

bool IsSameVolume(char const* path1, char const* path2)
{
    // Named roots are folders of some file system: two volume names are the
    // same volume when their roots lie on the same device.
    const SPlatformVolume* volumes[2] = {nullptr, nullptr};
    char const* paths[2] = {path1, path2};
    for (int i = 0; i < 2; ++i) {
        const char* colon = paths[i] ? std::strchr(paths[i], ':') : nullptr;
        // A path without a volume gives false, as does an unknown volume, so false does not prove
        // that two volumes differ.
        if (colon == nullptr)
            return false;
        volumes[i] = PlatformGetVolume(PlatformFindVolume(paths[i], static_cast<size_t>(colon - paths[i])));
        if (volumes[i] == nullptr)
            return false;
    }
    struct stat a, b;
    return stat(volumes[0]->root.c_str(), &a) == 0 && stat(volumes[1]->root.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev;
}

bool GetVolumeServer(char const* path, int /*port*/, char* name, char* machine)
{
    const char* colon = path ? std::strchr(path, ':') : nullptr;
    if (colon == nullptr)
        return false;
    const SPlatformVolume* v = PlatformGetVolume(PlatformFindVolume(path, static_cast<size_t>(colon - path)));
    if (v == nullptr)
        return false;
    std::string server = ServerOfMount(*v);
    // A network volume reports its host in both outputs; each buffer must hold 256 bytes.
    if (!server.empty())
        return CopyResult(name, server) && CopyResult(machine, server);
    // Local: the innermost folder name of the path (the volume name for "Disk:").
    std::string text = path;
    size_t last = text.rfind(':');
    // With the colon at 0, last - 1 would wrap round and search the whole text, so that case is
    // set apart.
    size_t before = last == 0 ? std::string::npos : text.rfind(':', last - 1);
    // "Disk:Jobs:a" has its colons at 4 and 9, so 4 characters from 5 give "Jobs". For "Disk:"
    // there is no earlier colon and the result is "Disk".
    std::string folder = before == std::string::npos ? text.substr(0, last) : text.substr(before + 1, last - before - 1);
    return CopyResult(name, folder) && CopyResult(machine, "localhost");
}
