// Records of transfers and commits written by hand in the data root's folder
// of records, as a writer killed at that point leaves them, and what the
// tests of their recovery look at (header-only; needs qv_inputs).
#pragma once

#include "inputs/folders/TransferRecovery.h"
#include "platform/FileSystem.h"

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qvtest::handrecords {

// A record's field: "<length>:<bytes>\n".
inline std::string Field(std::string const& value)
{
    return std::to_string(value.size()) + ":" + value + "\n";
}

inline void WriteBytes(std::string const& posix, std::string const& bytes)
{
    std::ofstream(posix, std::ios::binary) << bytes;
}

// Whether anything stands at the name (a link itself too).
inline bool Present(std::string const& posix)
{
    struct stat st;
    return lstat(posix.c_str(), &st) == 0;
}

// How many lines hold the words.
inline int Mentions(std::vector<std::string> const& lines, std::string const& what)
{
    int n = 0;
    for (std::string const& line : lines)
        n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// The tail of a name of ours: "<pid>-<n>-<host>-<boot>.tmp".
inline std::string Tail(long pid, int n)
{
    return std::to_string(pid) + "-" + std::to_string(n) + "-" + PlatformHostTag() + "-" + PlatformBootTag() + ".tmp";
}

// Where a record of a writer that died lies (the program's own folder of records).
inline std::string RecordOf(long pid, int n)
{
    return CTransferRecovery::RecordsFolder() + "/.qvtransfer~qv" + Tail(pid, n);
}

} // namespace qvtest::handrecords
