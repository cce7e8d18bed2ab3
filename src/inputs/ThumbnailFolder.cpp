/*
 * Deletes thumbnail files from a folder and, when asked, the folder as well. DeleteThumbnailFolder
 * first deals with a folder that is a link, then has DeleteThumbnailFiles empty it, then removes
 * it. The files are listed, checked and unlinked through one open descriptor, so renaming or
 * replacing the folder meanwhile does not redirect the deletions.
 */
#include "inputs/ThumbnailFolder.h"

#include "foundation/Strings.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool FolderPosix(char const* folder, std::string* posix)
{
    if (folder == nullptr || !PlatformHFSToPOSIX(folder, posix))
        return false;
    // A trailing slash would make the later lstat and O_NOFOLLOW open go through a final link.
    while (posix->size() > 1 && posix->back() == '/')
        posix->pop_back();
    return true;
}

// The names in an open folder, without "." and "..".
bool ListNames(int folderFd, std::vector<std::string>* names)
{
    // closedir closes the descriptor it works on, so it gets a duplicate and the caller's stays
    // open.
    int listing = dup(folderFd);
    if (listing < 0)
        return false;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return false;
    }
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->push_back(entry->d_name);
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
    }
    bool ok = errno == 0;
    closedir(dir);
    return ok;
}

} // namespace

bool ParseThumbnailFileName(char const* name, int* id)
{
    // The length test comes first, so name + 8 lies inside the string. "TID0002B.TMB" has its
    // digits at 3 to 7 and gives 43.
    if (name == nullptr || std::strlen(name) != 12 || std::strncmp(name, "TID", 3) != 0 ||
        std::strcmp(name + 8, ".TMB") != 0)
        return false;
    int value;
    if (!ParseHex5(name + 3, &value))
        return false;
    if (id != nullptr)
        *id = value;
    return true;
}

bool DeleteThumbnailFiles(char const* folder, bool* leftover)
{
    std::string posix;
    if (!FolderPosix(folder, &posix))
        return false;
    int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<std::string> names;
    // When the listing breaks off, the names read so far are still handled, but the result is
    // false.
    bool ok = ListNames(fd, &names);
    for (std::string const& name : names) {
        struct stat st;
        bool file = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
        if (file && ParseThumbnailFileName(name.c_str(), nullptr)) {
            // A file that has already gone counts as deleted.
            if (PlatformUnlinkAt(fd, name.c_str(), 0) != 0 && errno != ENOENT)
                ok = false;
        } else if (leftover != nullptr) {
            *leftover = true;
        }
    }
    close(fd);
    return ok;
}

bool DeleteThumbnailFolder(char const* folder, bool* leftover)
{
    std::string posix;
    if (!FolderPosix(folder, &posix))
        return false;
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return PlatformUnlink(posix.c_str()) == 0;
    // DeleteThumbnailFiles only ever sets its flag to true; starting from a local false lets
    // *leftover be written either way.
    bool others = false;
    bool filesGone = DeleteThumbnailFiles(folder, &others);
    if (leftover != nullptr)
        *leftover = others;
    bool folderGone = PlatformDelete(posix) == 0;
    return filesGone && folderGone;
}
