#include "inputs/ClientMarks.h"

#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char const kMarkSuffix[] = ".lock";

// The entry ID of a mark's name ("0000002A.lock"); false for other names.
bool MarkID(char const* name, int* id)
{
    if (std::strlen(name) != 8 + sizeof kMarkSuffix - 1 || std::strcmp(name + 8, kMarkSuffix) != 0)
        return false;
    unsigned value = 0;
    for (int i = 0; i < 8; ++i) {
        char const c = name[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value << 4 | unsigned(digit);
    }
    *id = static_cast<int>(value);
    return true;
}

// The folder itself (never a link to somewhere else), made when missing.
bool FolderReady(std::string const& folder)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    size_t const slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !FolderReady(folder.substr(0, slash)))
        return false;
    int const made = PlatformCreateFolder(folder);
    return made == 0 || made == EEXIST;
}

// Whether the descriptor's file is the one the path names now.
bool PathNames(std::string const& path, int fd)
{
    struct stat named {}, opened {};
    return lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

} // namespace

CClientMarks::~CClientMarks()
{
    for (auto const& held : m_Held)
        PlatformClose(held.second);
    ReleaseClaimed();
}

std::string CClientMarks::MarkPath(int id) const
{
    char name[16];
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(id));
    return m_Folder + "/" + name + kMarkSuffix;
}

bool CClientMarks::Take(int id, bool* taken)
{
    if (taken != nullptr)
        *taken = false;
    if (Holds(id))
        return true;
    if (m_Folder.empty() || !FolderReady(m_Folder))
        return false;
    std::string const path = MarkPath(id);
    // Another instance's sweep may take a temporary between its making and
    // its lock for a dead one: then it is made again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string temporary = m_Folder + "/.mark.XXXXXX";
        int const fd = PlatformMakeTemporary(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        // Locked before it carries the mark's name: nobody sees it unheld.
        bool ok = LockOpenFile(fd, kFileLockExclusive, nullptr) && PathNames(temporary, fd);
        if (ok)
            PlatformShareWithGroup(temporary, false);
        // Never over a mark that stands there: it is another instance's
        // (two that read the same list pick the same next ID), and replacing
        // it would leave that instance's entry without a mark once either
        // lets go.
        int renameError = 0;
        if (ok && PlatformRenameNoReplace(temporary.c_str(), path.c_str()) != 0) {
            renameError = errno;
            ok = false;
        }
        if (ok) {
            m_Held[id] = fd;
            return true;
        }
        if (PathNames(temporary, fd))
            PlatformUnlink(temporary.c_str());
        PlatformClose(fd);
        if (renameError == EEXIST) {
            if (taken != nullptr)
                *taken = true;
            return false;
        }
    }
    return false;
}

void CClientMarks::Release(int id)
{
    auto const held = m_Held.find(id);
    if (held == m_Held.end())
        return;
    // Removed while still held, so that nobody takes it for an orphan first.
    std::string const path = MarkPath(id);
    if (PathNames(path, held->second))
        PlatformUnlink(path.c_str());
    PlatformClose(held->second);
    m_Held.erase(held);
}

void CClientMarks::Abandon(int id)
{
    auto const held = m_Held.find(id);
    if (held == m_Held.end())
        return;
    PlatformClose(held->second);
    m_Held.erase(held);
}

std::vector<int> CClientMarks::ClaimOrphans()
{
    std::vector<int> ids;
    if (m_Folder.empty())
        return ids;
    DIR* dir = opendir(m_Folder.c_str());
    if (dir == nullptr)
        return ids;
    while (dirent* entry = readdir(dir)) {
        int id = 0;
        bool const mark = MarkID(entry->d_name, &id);
        bool const temporary = std::strncmp(entry->d_name, ".mark.", 6) == 0;
        if ((!mark && !temporary) || (mark && (Holds(id) || m_Claimed.count(id) != 0)))
            continue;
        std::string const path = m_Folder + "/" + entry->d_name;
        int const fd = PlatformOpenExisting(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        int error = 0;
        // Held by its owner (or by another instance claiming it): not ours.
        if (!LockOpenFile(fd, kFileLockExclusive, &error) || !PathNames(path, fd)) {
            PlatformClose(fd);
            continue;
        }
        if (temporary) {
            // A mark its maker never named: it died before.
            PlatformUnlink(path.c_str());
            PlatformClose(fd);
            continue;
        }
        m_Claimed[id] = fd;
        ids.push_back(id);
    }
    closedir(dir);
    return ids;
}

void CClientMarks::RemoveClaimed()
{
    for (auto const& claimed : m_Claimed) {
        std::string const path = MarkPath(claimed.first);
        if (PathNames(path, claimed.second))
            PlatformUnlink(path.c_str());
        PlatformClose(claimed.second);
    }
    m_Claimed.clear();
}

void CClientMarks::ReleaseClaimed()
{
    for (auto const& claimed : m_Claimed)
        PlatformClose(claimed.second);
    m_Claimed.clear();
}
