#include "foundation/Folders.h"

#include "foundation/CoreHelper.h"
#include "foundation/FileIdentity.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

unsigned long long LaterDate(const struct statx& st)
{
    long long seconds = st.stx_mtime.tv_sec;
    if ((st.stx_mask & STATX_BTIME) && st.stx_btime.tv_sec > seconds)
        seconds = st.stx_btime.tv_sec;
    return static_cast<unsigned long long>(seconds + kSecondsFrom1904To1970);
}

struct SCopyProgress {
    CCoreHelperBase* helper;
    unsigned deadline;
};

// Progress and idle time at most every 15 ticks, as the spinning copy did.
void ReportCopyProgress(void* context, long long done, long long size)
{
    auto* progress = static_cast<SCopyProgress*>(context);
    unsigned now = GetTicks();
    if (static_cast<int>(now - progress->deadline) <= 0)
        return;
    progress->deadline = now + 15;
    if (progress->helper != nullptr) {
        long long percent = size > 0 ? done * 100 / size : 100;
        progress->helper->Progress(false, static_cast<int>(percent > 100 ? 100 : percent), 100);
    }
    GiveIdleTime();
}

// Resolves the source (which must exist) and prepares the destination
// (creating missing folders of its path).
bool ResolveTransfer(char* source, char* destination, std::string* from, std::string* to)
{
    if (source == nullptr || destination == nullptr || std::strchr(source, ':') == nullptr ||
        std::strchr(destination, ':') == nullptr)
        return false;
    FSRef ref;
    if (!PathToFileRef(source, &ref))
        return false;
    *from = ref.path;
    return PrepareClassicPath(destination, nullptr, nullptr, nullptr, false) &&
           PlatformHFSToPOSIX(destination, to);
}

} // namespace

CFolderIterator::CFolderIterator()
{
    mName[0] = '\0';
}

CFolderIterator::~CFolderIterator()
{
    if (mDir != nullptr)
        closedir(mDir);
}

bool CFolderIterator::Open(char* folderPath, int* result, bool includeFolders)
{
    *result = 0;
    mIncludeFolders = includeFolders;
    mCount = 0;
    mDone = true;
    if (mDir != nullptr) {
        closedir(mDir);
        mDir = nullptr;
    }
    std::string posix;
    if (!PlatformHFSToPOSIX(folderPath, &posix)) {
        *result = ENOENT;
        return false;
    }
    mDir = opendir(posix.c_str());
    if (mDir == nullptr) {
        *result = errno;
        return false;
    }
    mDone = false;
    return true;
}

bool CFolderIterator::FetchBatch(int* result)
{
    mCount = 0;
    while (mCount < kBatchSize) {
        errno = 0;
        struct dirent* entry = readdir(mDir);
        if (entry == nullptr) {
            // The folder stays open until this last batch is handed out: its
            // items are still asked about through it.
            *result = errno;
            mDone = true;
            return *result == 0;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        SItem& item = mBatch[mCount++];
        size_t length = std::strlen(name);
        if (length > 255)
            length = 255;
        std::memcpy(item.name, name, length);
        item.name[length] = '\0';
        item.type = entry->d_type;
    }
    return true;
}

bool CFolderIterator::NextItem(char** name, bool* isFile, long long* date, bool* error, int* result, long long* size,
                               SFileIdentity* identity)
{
    bool const details = date != nullptr || size != nullptr || identity != nullptr;
    *result = 0;
    for (;;) {
        if (mCount == 0) {
            if (mDone || mDir == nullptr) {
                if (mDir != nullptr) {
                    closedir(mDir);
                    mDir = nullptr;
                }
                return false;
            }
            bool ok = FetchBatch(result);
            CoreYieldTime();
            if (!ok) {
                mCount = 0;
                closedir(mDir);
                mDir = nullptr;
                *error = true;
                return false;
            }
            if (mCount == 0)
                continue;
        }
        const SItem& item = mBatch[--mCount];
        bool folder = item.type == DT_DIR;
        bool needStat = item.type == DT_UNKNOWN || (details && (mIncludeFolders || !folder));
        struct statx st;
        bool haveStat = false;
        // The item itself, never what a link points to: a link to a folder
        // must not pass for a folder a caller would descend into.
        if (needStat)
            haveStat = statx(dirfd(mDir), item.name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW,
                             STATX_TYPE | STATX_MTIME | STATX_BTIME | STATX_SIZE
                                 | (identity != nullptr ? STATX_CTIME | STATX_INO : 0u),
                             &st) == 0;
        if (haveStat)
            folder = S_ISDIR(st.stx_mode);
        if (folder && !mIncludeFolders)
            continue;
        for (size_t i = 0;; ++i) {
            char c = item.name[i];
            mName[i] = c == ':' ? '/' : c;
            if (c == '\0')
                break;
        }
        *name = mName;
        *isFile = !folder;
        if (date != nullptr)
            *date = haveStat ? static_cast<long long>(LaterDate(st)) : 0;
        if (size != nullptr)
            *size = haveStat && (st.stx_mask & STATX_SIZE) ? static_cast<long long>(st.stx_size) : 0;
        if (identity != nullptr)
            *identity = haveStat ? FileIdentityOf(st) : SFileIdentity();
        return true;
    }
}

namespace {

// Deeper trees than this are kept whole: the stored data goes three levels
// deep, and every level holds one descriptor open.
constexpr int kMaxPurgeDepth = 32;

// One item of a folder read through its descriptor.
struct SPurgeItem {
    std::string name;
    bool folder;
};

// The folder's items, "." and ".." left out; false when the listing failed.
// Takes the listing whole before anything is deleted, so deleting never
// disturbs the reading.
bool ListAt(int folder, std::vector<SPurgeItem>* items)
{
    int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return false;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return false;
    }
    // The copy shares the folder's reading position: start from the top.
    rewinddir(dir);
    items->clear();
    bool ok = true;
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        char const* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder = fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        try {
            items->push_back({name, isFolder});
        } catch (std::bad_alloc const&) {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok;
}

bool PurgeAt(int folder, bool (*wanted)(char const*), int depth)
{
    bool kept = false;
    std::vector<SPurgeItem> items;
    for (;;) {
        bool error = !ListAt(folder, &items);
        CoreYieldTime();
        bool deleted = false;
        for (SPurgeItem const& item : items) {
            char const* name = item.name.c_str();
            if (!item.folder) {
                // Files and links alike: a link goes as the link itself.
                std::string hfsName = PlatformPOSIXNameToHFS(name, item.name.size());
                if (wanted(hfsName.c_str()) && PlatformUnlinkAt(folder, name, 0) == 0)
                    deleted = true;
                else
                    kept = true;
                CoreYieldTime();
                continue;
            }
            // O_NOFOLLOW: a folder swapped for a link since the listing is not entered.
            int sub = depth < kMaxPurgeDepth
                ? openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                : -1;
            if (sub < 0) {
                kept = true;
                continue;
            }
            bool subKept = PurgeAt(sub, wanted, depth + 1);
            close(sub);
            if (!subKept && PlatformUnlinkAt(folder, name, AT_REMOVEDIR) == 0)
                deleted = true;
            else
                kept = true;
        }
        if (!deleted || error)
            return kept;
        kept = false;
    }
}

using PlatformTransfer = int (*)(const std::string&, const std::string&, PlatformCopyProgress, void*);

bool Transfer(PlatformTransfer transfer, char* source, char* destination, CCoreHelperBase* helper)
{
    std::string from, to;
    if (!ResolveTransfer(source, destination, &from, &to))
        return false;
    SCopyProgress progress{helper, GetTicks() + 15};
    return transfer(from, to, ReportCopyProgress, &progress) == 0;
}

} // namespace

bool PurgeFolder(char const* folderPath, bool (*wanted)(char const* name), bool removeFolder)
{
    std::string posix;
    if (folderPath == nullptr || wanted == nullptr || !PlatformHFSToPOSIX(folderPath, &posix))
        return false;
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    // O_NOFOLLOW refuses a folder path whose last element is a link.
    int folder = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    bool kept = PurgeAt(folder, wanted, 0);
    if (removeFolder) {
        PlatformUnlinkAt(folder, ".DS_Store", 0);
        // rmdir never follows a link either: a folder swapped for one stays.
        PlatformRemoveFolder(posix.c_str());
    }
    close(folder);
    return kept;
}

bool CopyFileTo(char* source, char* destination, CCoreHelperBase* helper)
{
    return Transfer(PlatformCopyFile, source, destination, helper);
}

bool MoveFileTo(char* source, char* destination, CCoreHelperBase* helper)
{
    return Transfer(PlatformMoveFile, source, destination, helper);
}
