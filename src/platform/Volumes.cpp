/*
 * Translates between colon-separated paths that start with a volume name and absolute POSIX paths,
 * by way of a table of volumes. The table is built on first use from configured folders, then "/",
 * then the mounted file systems, and the first volume of a given name wins. A volume reference is
 * a 1-based position in that table, with 0 for not found. Towards POSIX, the text before the first
 * colon selects the volume; in the other direction the longest matching root does. A reload
 * rebuilds the table, so references and pointers obtained earlier do not outlive it.
 */
#include "platform/Volumes.h"

#include "platform/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

struct SVolumeConfig {
    std::string rootName = "Root";
    std::string sharedGroup;
    std::vector<std::pair<std::string, std::string>> extraRoots;
};

std::mutex gVolumeLock;
bool gLoaded = false;
std::vector<SPlatformVolume> gVolumes;
std::vector<SPlatformVolume> gConsidered; // every volume named, before dropping equal names
std::string gSharedGroup;
std::string gRootName;

// Folds only ASCII letters, by adding 32 to A-Z ("A" 65 becomes "a" 97). Other bytes, such as
// accented letters in UTF-8, must match exactly. The length is passed separately because a name
// may be a slice of a longer path.
bool EqualNoCase(const char* a, size_t aLength, const std::string& b)
{
    if (aLength != b.size())
        return false;
    for (size_t i = 0; i < aLength; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Root folders are kept without a trailing "/" (except "/" itself).
std::string CleanRoot(std::string root)
{
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

void AddExtraRoot(SVolumeConfig* config, const std::string& entry)
{
    size_t eq = entry.find('=');
    if (eq == std::string::npos)
        return;
    // Split at the first "=", so the path may contain further ones. "Jobs = /srv/jobs/" gives the
    // name "Jobs" and the root "/srv/jobs".
    std::string name = Trim(entry.substr(0, eq));
    std::string path = Trim(entry.substr(eq + 1));
    // A volume name cannot hold ":"; roots must be absolute.
    if (name.empty() || name.find(':') != std::string::npos || path.empty() || path[0] != '/')
        return;
    config->extraRoots.emplace_back(name, CleanRoot(path));
}

SVolumeConfig ReadConfiguration()
{
    SVolumeConfig config;
    std::ifstream file(PlatformDataRoot() + "volumes.conf");
    std::string line;
    while (file && std::getline(file, line)) {
        // A "#" starts a comment anywhere on the line, so names and paths in this file cannot
        // contain one.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        // Tested before the general key split, because these lines contain "=" as well.
        if (line.compare(0, 7, "volume ") == 0) {
            AddExtraRoot(&config, line.substr(7));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "root" && !value.empty() && value.find(':') == std::string::npos)
            config.rootName = value;
        else if (key == "group")
            config.sharedGroup = value;
    }
    if (const char* env = std::getenv("QUARRYVIEW_ROOT_VOLUME"); env && *env && !std::strchr(env, ':'))
        config.rootName = env;
    // Taken even when set but empty, which clears the group from the file. An empty root volume
    // name, by contrast, is ignored.
    if (const char* env = std::getenv("QUARRYVIEW_SHARED_GROUP"))
        config.sharedGroup = env;
    if (const char* env = std::getenv("QUARRYVIEW_VOLUMES"); env && *env) {
        // The variable replaces the file's list instead of adding to it.
        config.extraRoots.clear();
        std::string all = env;
        size_t start = 0;
        // For "A=/a;B=/b" (size 9) the pieces end at 4 and 9, and start then becomes 10, which
        // ends the loop. Empty pieces contain no "=" and are ignored by AddExtraRoot.
        while (start <= all.size()) {
            size_t end = all.find_first_of(";\n", start);
            if (end == std::string::npos)
                end = all.size();
            AddExtraRoot(&config, all.substr(start, end - start));
            start = end + 1;
        }
    }
    return config;
}

// The mount table escapes blanks, tabs, newlines and backslashes as \ooo.
std::string DecodeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 so that the value fits a byte (\377 is 255). "\040" gives 4
        // << 3 = 32, a blank. A backslash that starts no full escape is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Rejects by type first, then by location. The prefixes match whole path components: "/sys" and
// "/sys/fs" are refused, but "/system" is not, since "t" follows the prefix instead of "/".
bool IsPseudoFileSystem(const std::string& type, const std::string& mountPoint)
{
    static const char* const kPseudo[] = {
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "mqueue", "securityfs",
        "debugfs", "tracefs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs",
        "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "overlay"};
    for (const char* p : kPseudo)
        if (type == p)
            return true;
    // Kernel and runtime trees are no place for jobs.
    for (const char* prefix : {"/proc", "/sys", "/run"})
        if (mountPoint.compare(0, std::strlen(prefix), prefix) == 0 &&
            (mountPoint.size() == std::strlen(prefix) || mountPoint[std::strlen(prefix)] == '/'))
            return true;
    return false;
}

void AddVolume(SPlatformVolume volume)
{
    if (volume.name.empty())
        return;
    // Recorded before the name check, so the list also shows volumes that lost their name to an
    // earlier one.
    gConsidered.push_back(volume);
    // A later volume of the same name could never be reached by its name.
    for (const SPlatformVolume& v : gVolumes)
        if (EqualNoCase(volume.name.data(), volume.name.size(), v.name))
            return;
    gVolumes.push_back(std::move(volume));
}

// Must be called with gVolumeLock held. The order of the AddVolume calls sets both priority and
// numbering: with two differently named configured folders, "/" becomes volume 3 if its own name
// is still free.
void Load()
{
    SVolumeConfig config = ReadConfiguration();
    gVolumes.clear();
    gConsidered.clear();
    gSharedGroup = config.sharedGroup;
    gRootName = config.rootName;
    for (const auto& [name, root] : config.extraRoots) {
        SPlatformVolume v;
        v.name = name;
        v.root = root;
        v.configured = true;
        AddVolume(std::move(v));
    }
    SPlatformVolume rootVolume;
    rootVolume.name = config.rootName;
    rootVolume.root = "/";
    AddVolume(rootVolume);

    if (FILE* mounts = std::fopen("/proc/self/mounts", "re")) {
        char line[4096];
        while (std::fgets(line, sizeof line, mounts)) {
            char source[1024], target[1024], type[256];
            // Blanks inside a field are escaped in the table, so splitting at blanks is correct,
            // and decoding has to wait until afterwards. The widths leave room for each
            // terminator.
            if (std::sscanf(line, "%1023s %1023s %255s", source, target, type) != 3)
                continue;
            std::string mountPoint = DecodeMountField(target);
            // "/" was added above under its configured name; here it would get an empty one.
            if (mountPoint == "/" || IsPseudoFileSystem(type, mountPoint))
                continue;
            SPlatformVolume v;
            size_t slash = mountPoint.rfind('/');
            // The volume is named after the last path component, with ":" turned into "/":
            // "/media/My:Disk" becomes "My/Disk".
            v.name = PlatformPOSIXNameToHFS(mountPoint.data() + slash + 1, mountPoint.size() - slash - 1);
            v.root = CleanRoot(mountPoint);
            v.fsType = type;
            v.source = DecodeMountField(source);
            AddVolume(std::move(v));
        }
        std::fclose(mounts);
    }
    gLoaded = true;
}

void EnsureLoaded()
{
    std::lock_guard<std::mutex> lock(gVolumeLock);
    if (!gLoaded)
        Load();
}

bool IsDotName(const char* name, size_t length)
{
    return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

} // namespace

void PlatformReloadVolumes()
{
    std::lock_guard<std::mutex> lock(gVolumeLock);
    Load();
}

std::vector<SPlatformVolume> PlatformConsideredVolumes()
{
    // EnsureLoaded takes and frees the same mutex, which is not recursive, so it must be called
    // before locking here.
    EnsureLoaded();
    std::lock_guard<std::mutex> lock(gVolumeLock);
    return gConsidered;
}

int PlatformVolumeCount()
{
    EnsureLoaded();
    return static_cast<int>(gVolumes.size());
}

const SPlatformVolume* PlatformGetVolume(int ref)
{
    EnsureLoaded();
    if (ref < 1 || ref > static_cast<int>(gVolumes.size()))
        return nullptr;
    // Points into the table itself, so it is valid only until the next reload.
    return &gVolumes[ref - 1];
}

int PlatformFindVolume(const char* name, size_t length)
{
    EnsureLoaded();
    // Names in the table are unique regardless of case, so at most one entry can match.
    for (size_t i = 0; i < gVolumes.size(); ++i)
        if (EqualNoCase(name, length, gVolumes[i].name))
            return static_cast<int>(i) + 1;
    return 0;
}

std::string PlatformSharedGroup()
{
    EnsureLoaded();
    return gSharedGroup;
}

std::string PlatformRootVolumeName()
{
    EnsureLoaded();
    return gRootName;
}

namespace {

// Each path style reserves the character the other allows inside a name. A component never
// contains its own style's separator, so the two conversions undo each other: "a/b" becomes "a:b"
// and back.
std::string Swapped(const char* name, size_t length, char from, char to)
{
    std::string out(name, length);
    for (char& c : out)
        if (c == from)
            c = to;
    return out;
}

} // namespace

std::string PlatformHFSNameToPOSIX(const char* name, size_t length)
{
    return Swapped(name, length, '/', ':');
}

std::string PlatformPOSIXNameToHFS(const char* name, size_t length)
{
    return Swapped(name, length, ':', '/');
}

// Works on the text alone and does not look at the disk. The outputs are written only on success.
bool PlatformHFSToPOSIX(const char* hfs, std::string* posix, int* volume)
{
    if (hfs == nullptr)
        return false;
    const char* colon = std::strchr(hfs, ':');
    if (colon == nullptr)
        return false;
    // A path starting with ":" gives an empty name, which no volume has, so it fails here.
    int ref = PlatformFindVolume(hfs, static_cast<size_t>(colon - hfs));
    if (ref == 0)
        return false;
    std::string out = gVolumes[ref - 1].root;
    // Each component below brings its own "/", so keeping the root would double it. "A/B:C" on
    // this volume becomes "/A:B/C", and the bare volume name with its colon still gives "/"
    // through the trailing-slash rule.
    if (out == "/")
        out.clear();
    const char* p = colon + 1;
    while (*p != '\0') {
        const char* end = std::strchr(p, ':');
        size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // Refuses "A::B" as well as "." and "..", so no component can step up out of the volume's
        // root.
        if (length == 0 || IsDotName(p, length))
            return false;
        out += '/';
        out += PlatformHFSNameToPOSIX(p, length);
        if (end == nullptr)
            break;
        p = end + 1;
    }
    // A folder path ("Disk:A:" or "Disk:") keeps a trailing "/".
    if (hfs[std::strlen(hfs) - 1] == ':')
        out += '/';
    *posix = std::move(out);
    if (volume)
        *volume = ref;
    return true;
}

bool PlatformPOSIXToHFS(const std::string& posix, bool asFolder, std::string* hfs)
{
    if (posix.empty() || posix[0] != '/')
        return false;
    // Collapse repeated slashes and drop a trailing one.
    std::string path;
    for (char c : posix)
        if (!(c == '/' && !path.empty() && path.back() == '/'))
            path += c;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();

    EnsureLoaded();
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < gVolumes.size(); ++i) {
        const std::string& root = gVolumes[i].root;
        // The character after the root must be "/" or the end, so a root "/srv/job" does not claim
        // "/srv/jobs".
        bool matches = root == "/" ||
                       (path.compare(0, root.size(), root) == 0 &&
                        (path.size() == root.size() || path[root.size()] == '/'));
        // The longest root wins: "/srv/jobs/x" goes to "/srv/jobs" before "/". Of equal roots the
        // earlier entry stays, which puts configured folders ahead of mounts.
        if (matches && (best < 0 || root.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    // Possible when a configured folder took the root volume's name, since "/" is then not in the
    // table.
    if (best < 0)
        return false;
    const std::string& root = gVolumes[best].root;
    std::string out = gVolumes[best].name + ":";
    // Skips the root and the slash after it. With "/srv/jobs" (9 characters) p is 10, and
    // "/srv/jobs/a/b" continues with "a" and "b". For the root folder itself p lies past the end
    // and no component is added.
    size_t p = root == "/" ? 1 : root.size() + 1;
    bool any = false;
    while (p < path.size()) {
        size_t slash = path.find('/', p);
        if (slash == std::string::npos)
            slash = path.size();
        if (any)
            out += ':';
        out += PlatformPOSIXNameToHFS(path.data() + p, slash - p);
        any = true;
        p = slash + 1;
    }
    // Without components the text already ends in the colon after the volume name, and a second
    // one would make an empty component.
    if (asFolder && any)
        out += ':';
    *hfs = std::move(out);
    return true;
}

bool PlatformCanonicalFolderPath(const std::string& typed, std::string* hfs)
{
    // A folder's name may begin or end with a blank: the text is the path
    // as typed. Only the line end that a pasted line brings along goes.
    std::string text = typed;
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with('\n'))
        text.pop_back();
    if (text.empty())
        return false;
    // Only "~" alone or before "/" is expanded: with HOME set to "/home/u", "~/x" becomes
    // "/home/u/x". A form like "~name" passes on unchanged to the checks below.
    if (text[0] == '~' && (text.size() == 1 || text[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return false;
        text = std::string(home) + text.substr(1);
    }
    if (text[0] == '/') {
        // "." and ".." would make the stored path name another folder than
        // the one its HFS form reads as.
        size_t p = 0;
        // The leading slash and repeated slashes give pieces of length 0, which are not dot names
        // and pass; PlatformPOSIXToHFS collapses them later.
        while (p < text.size()) {
            size_t slash = text.find('/', p);
            if (slash == std::string::npos)
                slash = text.size();
            if (IsDotName(text.data() + p, slash - p))
                return false;
            p = slash + 1;
        }
        return PlatformPOSIXToHFS(text, true, hfs);
    }
    if (text.find(':') == std::string::npos)
        return false;
    // Added before the check so that the stored text has the folder form: "Disk:A" becomes
    // "Disk:A:".
    if (text.back() != ':')
        text += ':';
    // It must name a folder the table can reach; the volume's own spelling
    // is kept as typed (names compare without regard to case).
    std::string posix;
    // Only the verdict counts and the converted path is dropped. It shows that the volume is known
    // and the components are well formed, not that the folder exists.
    if (!PlatformHFSToPOSIX(text.c_str(), &posix))
        return false;
    *hfs = std::move(text);
    return true;
}
