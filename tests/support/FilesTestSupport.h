// Helpers for the file-layer tests: a scratch folder under the test data root
// (or another base, e.g. /dev/shm) named both ways, and whole-file I/O.
#pragma once

#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {

// A file's bytes, read in large pieces (the fault loops compare whole trees
// of files again at every step: a character at a time, under the
// sanitizers, that reading was a good part of their run); empty when it
// cannot be read.
inline std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    int const fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        ssize_t const n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    close(fd);
    return bytes;
}

// A settings data file's bytes without its generation counter (bytes 128 to
// 139 of the header), which every save raises: two saves of the same records
// compare equal.
inline std::string DataFileRecords(std::string bytes)
{
    for (size_t i = 128; i < 140 && i < bytes.size(); ++i)
        bytes[i] = 0;
    return bytes;
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Deterministic bytes that differ at every offset of a 256-byte cycle.
inline std::string PatternBytes(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

inline std::string HFSOf(const std::string& posix, bool asFolder)
{
    std::string hfs;
    EXPECT_TRUE(PlatformPOSIXToHFS(posix, asFolder, &hfs)) << posix;
    return hfs;
}

// A fresh folder, removed with everything in it at the end of the test.
class CScratchFolder {
public:
    explicit CScratchFolder(const std::string& base = "")
    {
        std::string root = base.empty() ? std::string(std::getenv("QUARRYVIEW_HOME")) : base;
        std::string tmpl = root + "/scratch-XXXXXX";
        char* made = mkdtemp(tmpl.data());
        if (made != nullptr) {
            char resolved[PATH_MAX];
            mPosix = realpath(made, resolved) ? resolved : made;
        }
    }
    ~CScratchFolder()
    {
        if (!mPosix.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(mPosix, ec);
        }
    }
    bool Valid() const { return !mPosix.empty(); }
    // POSIX path of an item inside (no trailing "/"); "" gives the folder.
    std::string Posix(const std::string& name = "") const { return name.empty() ? mPosix : mPosix + "/" + name; }
    // HFS path of the folder itself ("...:"), or of a file inside it.
    std::string HFS(const std::string& hfsName = "") const { return HFSOf(mPosix, true) + hfsName; }

private:
    std::string mPosix;
};

inline bool SameFileSystem(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

} // namespace qvtest
