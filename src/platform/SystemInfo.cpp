/*
 * Works out installed and available memory from the kernel's figures and the limits of the control
 * groups the process belongs to, and supplies a 60-per-second tick count. Both memory queries take
 * the same path: a meminfo field, then the sysinfo call as a fallback, then a pass over the
 * control group levels that lowers a known figure or fills in a missing one. The parsers report
 * unusable text as -1, which has to be tested before any arithmetic. Nothing is cached, so every
 * memory query reads the files again.
 */
#include "platform/SystemInfo.h"

#include <sys/sysinfo.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Limits at or above this are "no limit" sentinels (cgroup v1 writes
// LONG_MAX rounded down to a page).
constexpr int64_t kNoLimitThreshold = int64_t(1) << 62;

// Copies until end of file instead of asking for a size first, which suits /proc files that report
// a length of zero. If the file cannot be opened, text keeps its former content.
bool ReadSmallFile(std::string const& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// A decimal count at the start of text (after blanks); -1 when there is none
// or it overflows.
int64_t ParseCount(char const* text, char const** end)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return -1;
    int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        int digit = *text - '0';
        // Checked before multiplying, because signed overflow is undefined. At 922337203685477580
        // a further digit 7 still fits and gives INT64_MAX, while an 8 is refused.
        if (value > (INT64_MAX - digit) / 10)
            return -1;
        value = value * 10 + digit;
        ++text;
    }
    // Written only on success, so a caller must look for -1 before using its end pointer.
    if (end)
        *end = text;
    return value;
}

// One cgroup level's limit and current use; -1 where a figure is missing.
struct SCgroupLevel {
    int64_t limit = -1;
    int64_t usage = -1;
};

// The levels from our own control group up to the hierarchy's root, whose
// limits all apply to us.
std::vector<SCgroupLevel> CgroupLevels(SSystemInfoPaths const& paths)
{
    std::vector<SCgroupLevel> levels;
    std::string table;
    if (!ReadSmallFile(paths.selfCgroup, table))
        return levels;

    // "hierarchy:controllers:path" lines: v2 has one "0::path" line, v1 one
    // line per hierarchy, of which the memory controller's counts.
    std::string base, limitFile, usageFile, groupPath;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first two colons separate fields; later ones belong to the path.
        // "4:cpu,memory:/a:b" gives the controllers "cpu,memory" and the path "/a:b".
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        bool v1Memory = false;
        std::istringstream list(controllers);
        std::string name;
        while (std::getline(list, name, ','))
            v1Memory = v1Memory || name == "memory";
        if (v1Memory) {
            base = paths.cgroupRoot + "/memory";
            limitFile = "memory.limit_in_bytes";
            usageFile = "memory.usage_in_bytes";
            groupPath = path;
            break;
        }
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            base = paths.cgroupRoot;
            limitFile = "memory.max";
            usageFile = "memory.current";
            groupPath = path;
            // Keep looking: a hybrid system's v1 memory line takes precedence.
        }
    }
    // The walk below shortens the path at its last slash until "/" is left, so it relies on a
    // leading slash.
    if (base.empty() || groupPath.empty() || groupPath[0] != '/')
        return levels;
    // Such a path would lead out of the directory tree under base.
    if (groupPath.find("/..") != std::string::npos)
        return levels;

    // For "/a/b" this reads the files in base/a/b, then base/a, then base itself.
    for (;;) {
        std::string dir = base + (groupPath == "/" ? std::string() : groupPath);
        std::string text;
        SCgroupLevel level;
        if (ReadSmallFile(dir + "/" + limitFile, text))
            level.limit = ParseCgroupLimit(text.c_str());
        if (ReadSmallFile(dir + "/" + usageFile, text))
            level.usage = ParseCount(text.c_str(), nullptr);
        // Levels without a usable limit are left out, so callers can rely on limit being positive.
        // usage may still be -1.
        if (level.limit > 0)
            levels.push_back(level);
        if (groupPath == "/")
            break;
        size_t slash = groupPath.rfind('/');
        // "/a" has its only slash at 0 and must become "/"; an empty string would never meet the
        // loop's exit test.
        groupPath = slash == 0 ? std::string("/") : groupPath.substr(0, slash);
    }
    return levels;
}

int64_t MeminfoField(SSystemInfoPaths const& paths, char const* key)
{
    std::string text;
    if (!ReadSmallFile(paths.meminfo, text))
        return -1;
    return ParseMeminfoField(text.c_str(), key);
}

// Guards the sysinfo fallback: with a substituted meminfo path, the real machine's figures must
// not slip in.
bool IsDefault(SSystemInfoPaths const& paths)
{
    SSystemInfoPaths standard;
    return paths.meminfo == standard.meminfo;
}

} // namespace

int64_t ParseMeminfoField(char const* text, char const* key)
{
    if (text == nullptr || key == nullptr || *key == '\0')
        return -1;
    size_t keyLength = std::strlen(key);
    for (char const* line = text; line && *line;) {
        // The colon must follow the key directly, so "Mem" does not match "MemTotal:". For the key
        // "MemFree", the line "MemFree:  2048 kB" yields 2048 * 1024 = 2097152; without "kB" the
        // number is returned unscaled.
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            char const* end = nullptr;
            int64_t value = ParseCount(line + keyLength + 1, &end);
            if (value < 0)
                return -1;
            while (*end == ' ')
                ++end;
            if (std::strncmp(end, "kB", 2) == 0) {
                if (value > INT64_MAX / 1024)
                    return -1;
                value *= 1024;
            }
            return value;
        }
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return -1;
}

int64_t ParseCgroupLimit(char const* text)
{
    if (text == nullptr)
        return -1;
    char const* end = nullptr;
    int64_t value = ParseCount(text, &end);
    if (value < 0 || value >= kNoLimitThreshold)
        return -1;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    // Only blanks and line ends may follow the number: "4096\n" gives 4096, "4096 x" gives -1.
    // "max" was already turned away above, as it has no digit.
    return *end == '\0' ? value : -1;
}

int64_t InstalledMemoryBytes(SSystemInfoPaths const& paths)
{
    int64_t installed = MeminfoField(paths, "MemTotal");
    if (installed <= 0 && IsDefault(paths)) {
        struct sysinfo info {};
        // totalram counts units of mem_unit bytes. It is widened first so that the product is
        // formed in 64 bits.
        if (sysinfo(&info) == 0)
            installed = int64_t(info.totalram) * info.mem_unit;
    }
    // The tightest level wins: 16 GiB installed with limits of 8 and 4 GiB gives 4 GiB. With no
    // figure so far, the first limit is taken and later ones can lower it.
    for (SCgroupLevel const& level : CgroupLevels(paths))
        if (installed <= 0 || level.limit < installed)
            installed = level.limit;
    return installed > 0 ? installed : -1;
}

int64_t InstalledMemoryBytes()
{
    return InstalledMemoryBytes(SSystemInfoPaths());
}

int64_t AvailableMemoryBytes(SSystemInfoPaths const& paths)
{
    int64_t available = MeminfoField(paths, "MemAvailable");
    if (available < 0)
        available = MeminfoField(paths, "MemFree");
    // Zero is a valid answer here, unlike for installed memory, so only a negative figure triggers
    // the fallback.
    if (available < 0 && IsDefault(paths)) {
        struct sysinfo info {};
        if (sysinfo(&info) == 0)
            available = int64_t(info.freeram) * info.mem_unit;
    }
    for (SCgroupLevel const& level : CgroupLevels(paths)) {
        if (level.usage < 0)
            continue;
        // Use can stand above the limit, for instance after the limit was lowered; that counts as
        // nothing left, not as a negative figure that would read as unknown.
        int64_t left = level.limit > level.usage ? level.limit - level.usage : 0;
        if (available < 0 || left < available)
            available = left;
    }
    return available;
}

int64_t AvailableMemoryBytes()
{
    return AvailableMemoryBytes(SSystemInfoPaths());
}

uint32_t MonotonicTicks()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // At 10.5 seconds this is 600 + 30 = 630. The nanosecond product needs 64 bits. The cast below
    // keeps the low 32 bits, so elapsed time should be computed by unsigned 32-bit subtraction,
    // which stays right across one wrap.
    uint64_t ticks = uint64_t(now.tv_sec) * 60 + uint64_t(now.tv_nsec) * 60 / 1000000000;
    return static_cast<uint32_t>(ticks);
}
