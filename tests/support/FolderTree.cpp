/*
 * Builds a tree of files and folders below one root and reads it back as a map that tests can
 * compare. The building methods take paths relative to the root, turn them into full ones through
 * Posix, and return the tree so that calls chain. A step that fails throws through Require, so a
 * test does not go on with half a fixture. Order matters for dates: writing a file again, or
 * adding an item to a folder, renews the modification date, so Date and Age come last.
 */
#include "support/FolderTree.h"

#include "platform/Volumes.h"
#include "support/FilesTestSupport.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The name is hashed into a seed (FNV-1a) that starts a linear congruential generator, so the same
// name and size give the same bytes in every run.
std::string PatternFor(std::string const& name, size_t size)
{
    unsigned seed = 2166136261u;
    for (unsigned char c : name)
        seed = (seed ^ c) * 16777619u;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after short
        // cycles.
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

void Require(bool ok, std::string const& what)
{
    if (!ok)
        throw std::runtime_error("folder tree: cannot " + what);
}

} // namespace

CFolderTree::CFolderTree(std::string posixRoot) : m_Root(std::move(posixRoot))
{
    while (m_Root.size() > 1 && m_Root.back() == '/')
        m_Root.pop_back();
    std::error_code ec;
    fs::create_directories(m_Root, ec);
    // The error code is passed over and the outcome tested instead: a root that already exists is
    // as good as a new one.
    Require(fs::is_directory(m_Root), "make " + m_Root);
}

std::string CFolderTree::Posix(std::string const& relative) const
{
    return relative.empty() ? m_Root : m_Root + "/" + relative;
}

std::string CFolderTree::HFS(std::string const& relative) const
{
    std::string posix = Posix(relative);
    std::string hfs;
    // The disk decides whether the item is a folder, so a folder must be made before its HFS path
    // is asked for; a missing item is named as a file.
    bool folder = relative.empty() || fs::is_directory(posix);
    Require(PlatformPOSIXToHFS(posix, folder, &hfs), "name " + posix + " in HFS");
    return hfs;
}

CFolderTree& CFolderTree::Folder(std::string const& relative)
{
    std::error_code ec;
    fs::create_directories(Posix(relative), ec);
    Require(fs::is_directory(Posix(relative)), "make " + relative);
    return *this;
}

CFolderTree& CFolderTree::File(std::string const& relative, size_t size)
{
    return File(relative, PatternFor(relative, size));
}

CFolderTree& CFolderTree::File(std::string const& relative, std::string const& bytes)
{
    fs::path path = Posix(relative);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so a write that fails only then still shows in the check below.
    out.close();
    Require(out.good(), "write " + relative);
    return *this;
}

CFolderTree& CFolderTree::Strays(std::string const& folder)
{
    std::string prefix = folder.empty() ? "" : folder + "/";
    // The bytes start with nulls, so the length is given; without it the string would end up
    // empty.
    File(prefix + ".DS_Store", std::string("\0\0\0\1Bud1", 8));
    return File(prefix + "Read Me.txt", "Files for the proofing station.\n");
}

CFolderTree& CFolderTree::Date(std::string const& relative, long long unixSeconds)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[1].tv_nsec = 0;
    // The access time is left alone, and a symbolic link is dated itself, not its target.
    Require(utimensat(AT_FDCWD, Posix(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, "date " + relative);
    return *this;
}

CFolderTree& CFolderTree::Age(std::string const& relative, long long seconds)
{
    return Date(relative, static_cast<long long>(std::time(nullptr)) - seconds);
}

std::map<std::string, std::string> CFolderTree::Snapshot() const
{
    std::map<std::string, std::string> items;
    // The entries' paths begin with the root as given: cut off, not worked
    // out anew (fs::relative resolves both paths, a link look-up per part,
    // for every entry of every snapshot of the fault loops).
    std::string root = m_Root;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    for (auto const& entry : fs::recursive_directory_iterator(m_Root)) {
        std::string const path = entry.path().string();
        std::string relative = path.compare(0, root.size(), root) == 0 && path.size() > root.size() && path[root.size()] == '/'
                                   ? path.substr(root.size() + 1)
                                   : fs::relative(entry.path(), m_Root).string();
        // Links are tested first because is_directory follows them, and a link to a folder would
        // be listed as a folder.
        if (entry.is_symlink()) {
            items[relative + "@"] = fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            items[relative + "/"] = "";
        } else {
            items[relative] = qvtest::ReadWholeFile(entry.path().string());
        }
    }
    return items;
}
