/*
 * Finds a display profile on disk by its description and opens profile files. One walk serves both
 * the lookup and the listing: it passes each candidate path to a visitor, whose return value stops
 * or continues it, while the context pointer carries the visitor's inputs and results. No result
 * is kept between calls, so each call reads the folders and opens the candidates again. The
 * library set-up has to come before the first profile is opened, so the walk and OpenProfileFile
 * both start with it.
 */
#include "measure/colour/ProfileLookup.h"

#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Deep enough for any vendor's folder layout, shallow enough that a tree of
// links inside the folder cannot keep the search going.
constexpr int kMaxFolderDepth = 12;

void IgnoreLibraryError(cmsContext, cmsUInt32Number, char const*) {}

// A variable set to an empty string counts as unset.
std::string EnvOr(char const* name, char const* fallback)
{
    char const* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
}

// With under "/icc", the list "/a/:b::/c" gives "/a/icc" and "/c/icc": "b" is relative and the
// piece between the two colons is empty.
void AddAbsoluteFolders(std::vector<std::string>* out, std::string const& list, char const* under)
{
    size_t start = 0;
    // The bound includes size() so that an empty last piece is still taken, and dropped below;
    // start then becomes size() + 1 and the loop ends before substr could throw.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string dir = list.substr(start, end - start);
        // Relative entries would depend on the working folder: not a place
        // profiles are installed in.
        if (!dir.empty() && dir[0] == '/') {
            // The size test keeps a lone "/" from being emptied.
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            if (under != nullptr)
                dir += under;
            out->push_back(dir);
        }
        start = end + 1;
    }
}

bool HasProfileExtension(char const* name)
{
    size_t n = std::strlen(name);
    // At least one character must precede the extension, so a file named just ".icc" (n = 4) is
    // refused; the test also keeps name + n - 4 inside the string.
    return n > 4 && (strcasecmp(name + n - 4, ".icc") == 0 || strcasecmp(name + n - 4, ".icm") == 0);
}

// The English (US) description of a display profile of RGB data; false for
// any other file.
bool DisplayDescription(std::string const& path, std::string* description)
{
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    if (h == nullptr)
        return false;
    // The description is read only after class and colour space match, so *description stays
    // unchanged when the result is false.
    bool ok = cmsGetDeviceClass(h) == cmsSigDisplayClass && cmsGetColorSpace(h) == cmsSigRgbData;
    if (ok)
        *description = ProfileDescription(h);
    cmsCloseProfile(h);
    return ok;
}

// Called with each profile file's path (links resolved) in the search order;
// true ends the walk.
using ProfileVisitor = bool (*)(std::string const& path, void* context);

// Depth-first walk of one folder. Links may not leave the resolved folder
// the walk started from, whose path (ending in "/") is inside.
bool WalkFolder(std::string const& folder, std::string const& inside, int depth, ProfileVisitor visit, void* context)
{
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return false;
    // The names are collected and the folder closed before any recursion, so a deep tree does not
    // hold one open folder per level.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end()); // byte order

    for (std::string const& name : names) {
        std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat st;
        // lstat describes the link itself, so a link to a folder does not count as a directory
        // here and is not entered.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < kMaxFolderDepth && WalkFolder(path, inside, depth + 1, visit, context))
                return true;
            continue;
        }
        // For a link, its own name must carry the extension; the target's name is not tested.
        if (!HasProfileExtension(name.c_str()))
            continue;
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (realpath(path.c_str(), resolved) == nullptr)
                continue;
            std::string target(resolved);
            // The "/" ending inside matters: "/p/icc/" does not match "/p/icc2/x.icc", while
            // "/p/icc" would. The stat call refills st, so the regular-file test below sees the
            // target instead of the link.
            if (target.compare(0, inside.size(), inside) != 0 || stat(resolved, &st) != 0)
                continue;
            path = target;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        if (visit(path, context))
            return true;
    }
    return false;
}

// Every folder of the search in order; true when the visitor ended the walk.
bool WalkProfiles(ProfileVisitor visit, void* context)
{
    PrepareColourLibrary();
    for (std::string const& folder : MonitorProfileFolders()) {
        char resolved[PATH_MAX];
        if (realpath(folder.c_str(), resolved) == nullptr)
            continue;
        // Link targets are compared as resolved paths, so the root must be resolved too; otherwise
        // a search folder reached through a link would reject links to its own files.
        std::string root(resolved);
        std::string inside = root.back() == '/' ? root : root + "/";
        if (WalkFolder(root, inside, 0, visit, context))
            return true;
    }
    return false;
}

} // namespace

void PrepareColourLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        cmsSetLogErrorHandler(IgnoreLibraryError);
        cmsSetAdaptationState(1.0);
    });
}

std::vector<std::string> MonitorProfileFolders()
{
    std::vector<std::string> out;
    char const* icc = std::getenv("QUARRYVIEW_ICC_PATH");
    if (icc != nullptr)
        AddAbsoluteFolders(&out, icc, nullptr);
    std::string home = EnvOr("HOME", "");
    std::string dataHome = EnvOr("XDG_DATA_HOME", "");
    // A relative XDG_DATA_HOME is treated like an unset one and gives way to the folder under
    // HOME.
    if (dataHome.empty() || dataHome[0] != '/')
        dataHome = home.empty() ? std::string() : home + "/.local/share";
    if (!dataHome.empty())
        AddAbsoluteFolders(&out, dataHome, "/icc");
    if (!home.empty())
        AddAbsoluteFolders(&out, home, "/.color/icc");
    AddAbsoluteFolders(&out, EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), "/color/icc");
    out.push_back("/var/lib/colord/icc");
    return out;
}

bool FindMonitorProfileFile(char const* profileName, std::string* posixPath)
{
    // An empty name must be refused here, because it would equal the empty description of a
    // profile that has none.
    if (profileName == nullptr || *profileName == '\0' || posixPath == nullptr)
        return false;
    struct SFind {
        char const* name;
        std::string* found;
    } find{profileName, posixPath};
    // ProfileVisitor is a plain function pointer, so the lambda cannot capture; the name and the
    // result travel through find.
    return WalkProfiles(
        [](std::string const& path, void* context) {
            auto* f = static_cast<SFind*>(context);
            std::string description;
            if (!DisplayDescription(path, &description) || description != f->name)
                return false;
            *f->found = path;
            return true;
        },
        &find);
}

std::vector<std::string> ListMonitorProfiles()
{
    std::vector<std::string> names;
    WalkProfiles(
        [](std::string const& path, void* context) {
            auto* list = static_cast<std::vector<std::string>*>(context);
            std::string description;
            // A profile without a description cannot be found by name; of
            // equal descriptions the lookup takes the first.
            if (DisplayDescription(path, &description) && !description.empty() &&
                std::find(list->begin(), list->end(), description) == list->end())
                list->push_back(description);
            // Returning false even after adding a name keeps the walk going through all folders.
            return false;
        },
        &names);
    return names;
}

bool FindMonitorProfilePath(char const* profileName, std::string* hfsPath)
{
    // The local string keeps *hfsPath untouched when the lookup fails.
    std::string posix;
    if (hfsPath == nullptr || !FindMonitorProfileFile(profileName, &posix))
        return false;
    return PlatformPOSIXToHFS(posix, false, hfsPath);
}

cmsHPROFILE OpenProfileFile(char const* hfsPath)
{
    PrepareColourLibrary();
    CFileIO file;
    if (hfsPath == nullptr || !file.Open(hfsPath, kFileRead))
        return nullptr;
    cmsHPROFILE profile = nullptr;
    long long size = file.GetSize();
    // The upper limit, 67108864 bytes, also makes the narrowing of size to unsigned lossless.
    if (size > 0 && size <= kMaxProfileFileSize) {
        void* data = AllocateMemory(unsigned(size));
        if (data != nullptr) {
            int got = file.Read(data, unsigned(size));
            // The library is given the count actually read, not the file size; a read that returns
            // zero or less leaves profile null.
            if (got > 0)
                profile = cmsOpenProfileFromMem(data, cmsUInt32Number(got));
            FreeMemory(data);
        }
    }
    file.Close();
    return profile;
}

std::string ProfileDescription(cmsHPROFILE profile)
{
    // With no buffer the call returns the size needed, terminator included.
    cmsUInt32Number n = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (n == 0)
        return std::string();
    std::string text(n, '\0');
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), n);
    // Cuts the terminator off: "sRGB" gives n = 5 and ends as 4 characters. Left in, it would make
    // the comparison with the wanted name fail.
    text.resize(std::strlen(text.c_str()));
    return text;
}
