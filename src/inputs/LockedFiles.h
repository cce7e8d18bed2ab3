// Files that workstations sharing a folder use as locks between them (a job's
// notes file, the RIP's lock file), and files written in such folders.
//
// The lock is an open-file-description write lock (F_OFD_SETLK) taken on the
// file once it is open read-write: it belongs to the open file, so it lasts
// exactly as long as the caller's CFileIO keeps the file open, and the kernel
// drops it when the holder dies however it dies. The file's existence is not
// the lock: a file left behind by a crashed workstation blocks nobody.
//
// Nothing here follows a symbolic link: the folder is shared, and anybody
// may have put a link where the file is expected.
#pragma once

#include <cstddef>
#include <string>

class CFileIO;

// Creates the file (and the folders of its path) when it is missing. A path
// the file layer refuses (an empty or ".." name) makes nothing, not even its
// first folders; a failure shows as a failed open.
void CreateFileIfMissing(std::string const& path);
// Opens the regular file at the path itself with a CFileIO mode (truncation
// is not taken: set the size once the file is open); false, with nothing
// open, when the path names a link or something else than a regular file.
bool OpenFileInPlace(std::string const& path, int mode, CFileIO* file);
// Takes the write lock on an open file without waiting; false closes it.
bool LockOpenedFile(CFileIO* file);
// One attempt: opens the file in place (mode must allow writing) and takes
// the write lock without waiting; false leaves nothing open. A file renamed
// over the path between the open and the lock is a new, unlocked file: the
// lock is only kept when the path still names the file locked, otherwise
// the path is opened again.
bool TryLockFile(std::string const& path, int mode, CFileIO* file);
// Whether the path names the file open in file (not a link, not another
// file renamed over it since).
bool PathNamesOpenFile(std::string const& path, CFileIO* file);
// Opens the file read-write under the lock, creating it when missing. While
// another holds it, tries again with idle time between attempts; once
// retryTicks have passed without it, asks the question (Yes/No, translated
// whole): No gives false, Yes re-creates a file that has gone meanwhile and
// waits another retryTicks.
bool WaitForLockedFile(std::string const& path, CFileIO* file, std::string const& question, unsigned retryTicks);
