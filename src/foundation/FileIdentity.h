// What tells one file's content from another's without reading it: the
// size, the modification and status-change times to the nanosecond, and the
// inode on its device. A date in whole seconds misses a file rewritten
// within the second, and a copy that keeps its date (cp -p, rsync -t, a
// restore) does not move the date at all; any rewrite or rename over the
// path changes at least one of these.
#pragma once

#include <cstdint>

struct statx;

struct SFileIdentity {
    int64_t size = -1;
    int64_t modifiedNs = 0; // content modification, nanoseconds since 1970
    int64_t changedNs = 0;  // status change, nanoseconds since 1970
    uint64_t inode = 0;
    uint64_t device = 0;

    // Unknown when the file could not be asked (or, for records read back
    // from a stored list, was never asked): an unknown identity matches none.
    bool Known() const { return size >= 0 && inode != 0; }
    bool operator==(SFileIdentity const&) const = default;
};

// Both known and equal in every field.
bool SameFileIdentity(SFileIdentity const& a, SFileIdentity const& b);

// The identity a statx result gives (it must hold type, size, mtime, ctime
// and inode).
SFileIdentity FileIdentityOf(struct statx const& st);

// The identity of the item at an HFS path, a symbolic link being the link
// itself; unknown when it is missing, a folder, or cannot be asked.
SFileIdentity FileIdentity(char const* hfsPath);
