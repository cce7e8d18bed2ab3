// Files that workstations sharing a folder use as locks between them (a job's
// notes file, the RIP's lock file), once the folder layer has opened them.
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

class CFileIO;

// Takes the write lock on an open file without waiting; false closes it.
bool LockOpenedFile(CFileIO* file);
