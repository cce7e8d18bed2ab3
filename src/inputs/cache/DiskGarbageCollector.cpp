#include "inputs/cache/DiskGarbageCollector.h"

#include "foundation/DateTime.h"
#include "foundation/Dialogs.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/InputPaths.h"
#include "inputs/cache/CachePaths.h"
#include "inputs/cache/LevelFiles.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool Warn(char const* text)
{
    CWarningDialog::DisplayWarning(TranslateMessage(text));
    return false;
}

unsigned long long Now() { return DateToUTCSeconds(0, 0, 0, 0, 0); }

int64_t KiB(int64_t bytes) { return bytes < 0 ? 0 : (bytes + 1023) / 1024; }

// A ".PGB" name: at least five characters ending in ".PGB", letters in either case.
bool IsCacheFileName(char const* name)
{
    size_t n = std::strlen(name);
    if (n < 5)
        return false;
    char const* e = name + n - 4;
    return e[0] == '.' && (e[1] == 'P' || e[1] == 'p') && (e[2] == 'G' || e[2] == 'g') && (e[3] == 'B' || e[3] == 'b');
}

struct SItem {
    std::string name;
    bool isFile = false;
    unsigned long long date = 0; // content modification, seconds since 1904
    long long size = -1;
};

// The items of a folder, read before anything is changed in it, with the
// size and modification date of each file (the content's: the date a touch
// sets; a file whose details cannot be had gets size -1 and date 0). False
// when the folder cannot be listed; a folder that is gone has no items.
bool ListFolder(std::string const& folder, std::vector<SItem>* items)
{
    std::string posixFolder;
    if (!PlatformHFSToPOSIX(folder.c_str(), &posixFolder))
        return false;
    if (posixFolder.empty() || posixFolder.back() != '/')
        posixFolder += '/';
    CFolderIterator it;
    int result = 0;
    std::string path = folder;
    // A folder gone meanwhile (another instance's build folder once its
    // levels are in place) holds nothing.
    if (!it.Open(path.data(), &result, true))
        return result == ENOENT;
    char* name = nullptr;
    bool isFile = false, error = false;
    while (it.NextItem(&name, &isFile, nullptr, &error, &result, nullptr)) {
        SItem item;
        item.name = name;
        item.isFile = isFile;
        FSCatalogInfo info;
        if (isFile && PlatformGetCatalogInfo(posixFolder + PlatformHFSNameToPOSIX(name, std::strlen(name)), &info) == 0) {
            item.size = info.dataLogicalSize;
            item.date = info.contentModDate;
        }
        items->push_back(std::move(item));
    }
    return !error;
}

bool PathExists(std::string const& folder)
{
    std::string copy = folder;
    return FolderExists(copy.data());
}

// Removes a folder that was found empty. Another instance on the same
// workspace may have written into it (a level, its hidden build folder) or
// removed it meanwhile: that is its work, no failure, even when its build
// folder is gone again by the time one could look. *othersWork tells that the
// folder stays for that reason. Any other refusal is a failure.
bool RemoveEmptiedFolder(std::string const& folder, bool* othersWork)
{
    std::string posix;
    if (!PlatformHFSToPOSIX(folder.c_str(), &posix))
        return false;
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    PlatformDelete(posix + "/.DS_Store"); // a Finder's, no content
    int const err = PlatformDelete(posix);
    if (err == 0 || err == ENOENT)
        return true;
    if (err == ENOTEMPTY || err == EEXIST) {
        *othersWork = true;
        return true;
    }
    return false;
}

// The POSIX form of a folder with every existing part resolved, ending in "/".
bool ResolvedFolder(std::string const& hfs, std::string* out)
{
    std::string posix;
    if (!PlatformHFSToPOSIX(hfs.c_str(), &posix))
        return false;
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    std::string rest;
    for (;;) {
        if (char* real = realpath(posix.c_str(), nullptr)) {
            std::string r = real;
            std::free(real);
            if (r.back() != '/')
                r += '/';
            *out = r + rest;
            return true;
        }
        size_t slash = posix.rfind('/');
        if (slash == std::string::npos)
            return false;
        rest = posix.substr(slash + 1) + "/" + rest;
        posix.erase(slash);
        if (posix.empty())
            posix = "/";
    }
}

} // namespace

bool FoldersNest(std::string const& a, std::string const& b)
{
    std::string ra, rb;
    if (a.empty() || b.empty() || !ResolvedFolder(a, &ra) || !ResolvedFolder(b, &rb))
        return false;
    return ra.compare(0, rb.size(), rb) == 0 || rb.compare(0, ra.size(), ra) == 0;
}

// ---- The list ------------------------------------------------------------------------------

std::vector<CDiskGarbageCollector::SCacheFile> CDiskGarbageCollector::Files() const
{
    std::vector<SCacheFile> files;
    files.reserve(m_Files.size());
    for (auto const& entry : m_Files)
        files.push_back(entry.second);
    return files;
}

bool CDiskGarbageCollector::InCache(std::string const& path) const
{
    if (m_WorkSpace.empty() || path.size() <= m_WorkSpace.size() || path.compare(0, m_WorkSpace.size(), m_WorkSpace) != 0)
        return false;
    size_t kindEnd = path.find(':', m_WorkSpace.size());
    if (kindEnd == std::string::npos || path.back() == ':')
        return false;
    if (!IsCacheKindFolder(path.substr(m_WorkSpace.size(), kindEnd - m_WorkSpace.size()).c_str()))
        return false;
    // No empty name inside: "::" would climb out of the folder.
    return path.find("::", m_WorkSpace.size()) == std::string::npos;
}

bool CDiskGarbageCollector::Register(std::string const& path, unsigned long long lastUse, int64_t sizeBytes)
{
    SCacheFile file;
    file.path = path;
    file.lastUse = lastUse;
    file.sizeKB = KiB(sizeBytes);
    // Entries of one time stay in the order they came: a new one goes after them.
    auto at = m_Files.emplace_hint(m_Files.upper_bound(lastUse), lastUse, std::move(file));
    m_ByPath.emplace(path, at);
    m_Total += at->second.sizeKB;
    return true;
}

void CDiskGarbageCollector::Drop(Order::iterator at)
{
    m_Total -= at->second.sizeKB;
    m_ByPath.erase(at->second.path);
    m_Files.erase(at);
}

bool CDiskGarbageCollector::AddFile(char const* path, unsigned long long lastUse)
{
    if (path == nullptr || !InCache(path))
        return false;
    std::string p = path;
    std::string copy = p;
    auto listed = m_ByPath.find(p);
    if (listed != m_ByPath.end()) {
        // A touch: the file becomes the newest, and a file written again
        // counts with its new size.
        SCacheFile file = listed->second->second;
        Drop(listed->second);
        unsigned long long now = Now();
        Register(p, now, GetFileSize(copy.data(), false));
        m_ByPath[p]->second.inUse = file.inUse;
        return SetModificationDate(copy.data(), now);
    }
    return Register(p, lastUse == 0 ? Now() : lastUse, GetFileSize(copy.data(), false));
}

void CDiskGarbageCollector::SetInUse(char const* path)
{
    auto listed = path != nullptr ? m_ByPath.find(path) : m_ByPath.end();
    if (listed != m_ByPath.end())
        listed->second->second.inUse = true;
}

void CDiskGarbageCollector::ClearInUse(char const* path)
{
    auto listed = path != nullptr ? m_ByPath.find(path) : m_ByPath.end();
    if (listed != m_ByPath.end())
        listed->second->second.inUse = false;
}

bool CDiskGarbageCollector::Purge()
{
    auto at = m_Files.begin();
    while (m_Total > m_Limit) {
        while (at != m_Files.end() && at->second.inUse)
            ++at;
        if (at == m_Files.end())
            return false;
        if (DeleteCacheFile(at->second.path.c_str()) != 0 && FileExists(at->second.path.c_str()))
            return false;
        auto next = std::next(at);
        Drop(at);
        at = next;
    }
    return true;
}

bool CDiskGarbageCollector::RemoveFile(char const* path)
{
    auto listed = path != nullptr ? m_ByPath.find(path) : m_ByPath.end();
    if (listed == m_ByPath.end())
        return false;
    if (DeleteCacheFile(path) != 0 && FileExists(path))
        return false;
    Drop(listed->second);
    return true;
}

// ---- Folders ---------------------------------------------------------------------------------

bool CDiskGarbageCollector::ScanCacheFolder(std::string const& folder, bool* notEmpty)
{
    std::vector<SItem> items;
    if (!ListFolder(folder, &items))
        return false;
    for (SItem const& item : items) {
        if (item.isFile) {
            *notEmpty = true;
            std::string path = folder + item.name;
            if (IsCacheFileName(item.name.c_str()) && m_ByPath.count(path) == 0)
                Register(path, item.date, item.size);
            continue;
        }
        std::string sub = folder + item.name + ":";
        bool subNotEmpty = false;
        if (!ScanCacheFolder(sub, &subNotEmpty))
            return false;
        if (subNotEmpty)
            *notEmpty = true;
        else if (!RemoveEmptiedFolder(sub, notEmpty))
            return false;
    }
    return true;
}

bool CDiskGarbageCollector::ScanWorkSpace()
{
    if (m_WorkSpace.empty() || !PathExists(m_WorkSpace))
        return true;
    for (char const* kind : kCacheKindFolders) {
        std::string folder = m_WorkSpace + kind + ":";
        if (!PathExists(folder))
            continue;
        bool notEmpty = false;
        if (!ScanCacheFolder(folder, &notEmpty) || (!notEmpty && !RemoveEmptiedFolder(folder, &notEmpty)))
            return Warn("Error in scanning WorkSpace");
    }
    return true;
}

bool CDiskGarbageCollector::DeleteFolderFiles(std::string const& folder, SLeftOver* left)
{
    std::vector<SItem> items;
    if (!ListFolder(folder, &items))
        return false;
    for (SItem const& item : items) {
        if (item.isFile) {
            std::string const path = folder + item.name;
            if (!IsCacheFileName(item.name.c_str())) {
                left->foreign = true;
                continue;
            }
            auto listed = m_ByPath.find(path);
            if (listed == m_ByPath.end()) {
                // Not listed here: written since this instance looked, by
                // another instance on the same workspace. Its files are its own.
                left->othersWork = true;
                continue;
            }
            int const err = DeleteCacheFile(path.c_str());
            if (err == 0 || !FileExists(path.c_str())) {
                Drop(listed->second);
                continue;
            }
            // Held by a reader or a build: in use, by another instance when
            // it is not marked so here. It stays, listed.
            if (err == EWOULDBLOCK) {
                left->othersWork = true;
                continue;
            }
            return false;
        }
        std::string sub = folder + item.name + ":";
        SLeftOver subLeft;
        if (!DeleteFolderFiles(sub, &subLeft))
            return false;
        left->foreign = left->foreign || subLeft.foreign;
        left->othersWork = left->othersWork || subLeft.othersWork;
        if (!subLeft.foreign && !subLeft.othersWork && !RemoveEmptiedFolder(sub, &left->othersWork))
            return false;
    }
    return true;
}

bool CDiskGarbageCollector::DeleteCacheFolder(std::string const& folder)
{
    if (!PathExists(folder))
        return true;
    SLeftOver left;
    if (!DeleteFolderFiles(folder, &left) || left.foreign)
        return Warn("Error in deleting WorkSpace");
    bool othersWork = left.othersWork;
    if (!othersWork && !RemoveEmptiedFolder(folder, &othersWork))
        return Warn("Error in deleting WorkSpace");
    return true;
}

bool CDiskGarbageCollector::DeleteJobFiles(char const* kind, int connectionID, int jobNumber)
{
    if (m_WorkSpace.empty() || !IsCacheKindFolder(kind))
        return m_WorkSpace.empty();
    return DeleteCacheFolder(m_WorkSpace + kind + ":CID" + HexID5(connectionID) + ":JID" + HexID5(jobNumber) + ":");
}

bool CDiskGarbageCollector::DeleteConnectionFiles(char const* kind, int connectionID)
{
    if (m_WorkSpace.empty() || !IsCacheKindFolder(kind))
        return m_WorkSpace.empty();
    return DeleteCacheFolder(m_WorkSpace + kind + ":CID" + HexID5(connectionID) + ":");
}

bool CDiskGarbageCollector::DeleteWorkSpace()
{
    if (m_WorkSpace.empty() || !PathExists(m_WorkSpace))
        return true;
    for (char const* kind : kCacheKindFolders) {
        std::string folder = m_WorkSpace + kind + ":";
        if (!PathExists(folder))
            continue;
        SLeftOver left;
        if (!DeleteFolderFiles(folder, &left) ||
            (!left.foreign && !left.othersWork && !RemoveEmptiedFolder(folder, &left.othersWork)))
            return Warn("Error in deleting WorkSpace");
    }
    return true;
}

// ---- The workspace ---------------------------------------------------------------------------

bool CDiskGarbageCollector::NestsWithInput(std::string const& workspace) const
{
    for (std::string const& folder : m_InputFolders)
        if (FoldersNest(workspace, folder))
            return true;
    return false;
}

bool CDiskGarbageCollector::SetWorkSpace(char const* path, int limitKB)
{
    std::string folder = path != nullptr ? path : "";
    if (!folder.empty() && folder.back() != ':')
        folder += ':';
    if (!m_WorkSpace.empty() && folder == m_WorkSpace) {
        m_Limit = limitKB;
        return true;
    }
    if (!folder.empty() && NestsWithInput(folder))
        return Warn("Invalid WorkSpace Folder. It must not be, hold or lie inside a folder of an input.");
    if (!m_WorkSpace.empty() && !DeleteWorkSpace())
        return false;
    m_Files.clear();
    m_ByPath.clear();
    m_Total = 0;
    m_Limit = limitKB;
    m_WorkSpace = folder;
    return ScanWorkSpace();
}

bool CDiskGarbageCollector::SetInputFolders(std::vector<std::string> folders)
{
    m_InputFolders = std::move(folders);
    if (m_WorkSpace.empty() || !NestsWithInput(m_WorkSpace))
        return true;
    m_Files.clear();
    m_ByPath.clear();
    m_Total = 0;
    m_WorkSpace.clear();
    return false;
}
