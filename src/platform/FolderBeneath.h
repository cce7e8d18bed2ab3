// Items reached below a folder held open, so that what is acted on is
// decided at the moment of the act and never by an earlier look at a path:
// a folder on the way that another user swapped for a symbolic link (or for
// anything else that leads out) makes the open fail, never reach outside.
//
//     int const input = PlatformOpenFolder(inputPosix);
//     int const folder = PlatformOpenBeneath(input, "Sub/Deeper", O_RDONLY | O_DIRECTORY);
//     PlatformUnlinkAt(folder, "Page.tif", 0);
#pragma once

#include <string>

// Opens a folder the operator named (links in it followed: it is theirs to
// give); -1 with errno on failure.
int PlatformOpenFolder(std::string const& posix);

// Opens relative ("a/b/c", "" for the folder itself) below the folder open
// as folderFd with flags, following no symbolic link on the way or at the
// end and refusing "..": openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS,
// or one O_NOFOLLOW | O_DIRECTORY open per folder where the kernel has no
// openat2. O_CLOEXEC is always added; O_CREAT is not allowed. -1 with errno.
int PlatformOpenBeneath(int folderFd, std::string const& relative, int flags);

// Opens the folder holding relative's last name below folderFd (as above,
// O_RDONLY | O_DIRECTORY) and gives that name in *leaf; -1 with errno.
int PlatformOpenParentBeneath(int folderFd, std::string const& relative, std::string* leaf);

// Opens a regular file below folderFd for reading (or with writable, for
// reading and writing) without waiting on a FIFO or device: -1 with errno,
// EINVAL for anything that is not a regular file, EFBIG above maxBytes
// (negative: no bound). *size gets its size when given.
int PlatformOpenRegularBeneath(int folderFd, std::string const& relative, bool writable, long long maxBytes,
                               long long* size = nullptr);
