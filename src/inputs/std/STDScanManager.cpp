/*
 * Decides which file names a folder scan takes and whether a file is ready to read. Readiness
 * tests the date before the lock, so a file that is too fresh is turned away without being opened.
 */
#include "inputs/std/STDScanManager.h"

#include "foundation/DateTime.h"
#include "foundation/Strings.h"
#include "inputs/std/STDConnection.h"
#include "platform/Volumes.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// name ends in "." and the extension, letters of either case (".tif" alone
// counts, as a name of four characters).
bool EndsWithExtension(char const* name, char const* extension)
{
    // The length test keeps the dot's index in range: for "a.tif" and "tif", n is 5, e is 3 and
    // the dot is looked for at index 1.
    size_t const n = std::strlen(name), e = std::strlen(extension);
    if (e == 0 || n < e + 1 || name[n - e - 1] != '.')
        return false;
    return CompareStrings(name + n - e, extension, true) == 0;
}

} // namespace

CSTDScanManager::CSTDScanManager() = default;

CSTDScanManager::~CSTDScanManager() = default;

char const* CSTDScanManager::Extension4() const
{
    return nullptr;
}

bool CSTDScanManager::AcceptFileName(char const* name, char const* extension)
{
    if (name == nullptr)
        return false;
    if (extension != nullptr && extension[0] != 0) {
        if (std::strcmp(extension, "*") == 0)
            return true;
        if (EndsWithExtension(name, extension))
            return true;
    }
    // Reached also when the input's own extension did not match, so that extension adds names and
    // never shuts out the kind's.
    char const* three = Extension3();
    if (three != nullptr && std::strlen(three) == 3 && EndsWithExtension(name, three))
        return true;
    char const* four = Extension4();
    return four != nullptr && std::strlen(four) == 4 && EndsWithExtension(name, four);
}

bool CSTDScanManager::StableFile(CConnection* connection, char const* path, long long date)
{
    return StableAt(connection, path, date, static_cast<long long>(DateToUTCSeconds(0, 0, 0, 0, 0)));
}

bool CSTDScanManager::StableAt(CConnection* connection, char const* path, long long date, long long now)
{
    auto const* input = dynamic_cast<CSTDConnection const*>(connection);
    long long const stable = input != nullptr ? input->StableTime() : 0;
    // With stable 10 and now 1000, dates 991 to 1000 wait, while 990 and 1001 go on to the lock
    // probe. A stable time of 0 leaves the range empty.
    if (date > now - stable && date <= now)
        return false;
    return FileFree(path);
}

bool CSTDScanManager::FileFree(char const* path)
{
    std::string posix;
    if (path == nullptr || !PlatformHFSToPOSIX(path, &posix))
        return false;
    // Reading only: the probe changes nothing and needs no write access.
    int const fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Would a read lock be granted? Not while anybody holds a write lock.
    struct flock probe = {};
    // Start 0 with length 0 covers the whole file, whatever its size.
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    // The call only asks and takes no lock: l_type comes back as F_UNLCK when nothing conflicts. A
    // failed call counts as not free.
    bool const free = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
    close(fd);
    return free;
}
