// Locks between program instances that share a data folder.
//
// A CFileLock holds an open-file-description lock (fcntl F_OFD_SETLK) on a
// whole file. Such a lock belongs to the open file description, not to the
// process: two CFileLock objects exclude each other whether they live in two
// processes or in two threads of one, a lock is released when its object
// goes (or the process dies, however it dies), and closing some other
// descriptor of the same file does not drop it, as it would a POSIX record
// lock.
//
// Two ways to use it:
//   - a lock file of its own (Lock): the file is never replaced, so the lock
//     stays meaningful while the data it guards is rewritten and renamed over;
//   - a descriptor the caller holds (LockDescriptor): a file locked in place,
//     e.g. a shared lock that keeps writers away while it is read.
//
// Waits are bounded: a lock held elsewhere is tried again with growing pauses
// (a fraction of a millisecond at first, a few milliseconds at most) until it
// is free or the wait runs out, so a stuck holder costs its waiters a clear
// failure rather than a hang. A wait of 0 only probes.
#pragma once

#include <string>

enum FileLock_Type { kFileLockShared, kFileLockExclusive };

// How long the settings database waits for another instance's write.
constexpr int kFileLockDefaultWaitMs = 10000;

class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock();
    CFileLock(CFileLock const&) = delete;
    CFileLock& operator=(CFileLock const&) = delete;

    // Opens the lock file at a POSIX path (creating it, with the shared
    // group's rights when one is configured, when create is true and it is
    // missing; a symbolic link is never followed) and takes the lock, waiting
    // at most waitMs milliseconds (0: a probe). False with Error() set when
    // the file cannot be opened or the lock is not had in time; an object
    // that held a lock releases it first.
    bool Lock(std::string const& path, FileLock_Type type, int waitMs, bool create);
    // Takes the lock on a descriptor the caller keeps open and closes itself
    // (open for reading for a shared lock, for writing for an exclusive one).
    bool LockDescriptor(int fd, FileLock_Type type, int waitMs);
    // Releases the lock (and closes the lock file Lock opened).
    void Unlock();

    bool Held() const { return m_Held; }
    // The errno value of the last failure: EWOULDBLOCK when a probe found the
    // lock taken, ETIMEDOUT when a wait ran out, else that of the open or the
    // fcntl call.
    int Error() const { return m_Error; }
    int Descriptor() const { return m_Fd; }

private:
    bool Take(FileLock_Type type, int waitMs);

    int m_Fd = -1;
    bool m_OwnsFd = false;
    bool m_Held = false;
    int m_Error = 0;
};

// Whether another open file description holds a lock on the file at path
// that conflicts with type: false when the file is missing or nobody holds
// one. Takes nothing.
bool FileLockIsHeld(std::string const& path, FileLock_Type type);

// Takes a lock on the open file description behind fd, without waiting, and
// leaves it with the description rather than with an object: it lasts until
// the last descriptor of that description closes (or the process holding it
// dies), whoever owns the descriptor. For a file that is itself the lock and
// that its owner closes, e.g. a job's notes file shared between workstations.
// False when it is not had; *error (may be null) then holds EWOULDBLOCK when
// another open file description holds a conflicting lock, else the errno
// value of the fcntl call.
bool LockOpenFile(int fd, FileLock_Type type, int* error);

// The same for the bytes [start, start + length) of the file (length 0: from
// start on, without end; a range may lie beyond the end of the file), waiting
// as CFileLock does at most waitMs milliseconds (0: one try). Ranges let two
// kinds of user of one file share it: e.g. readers of a page buffer hold one
// range shared while edits of its header exclude each other on another, and a
// whole-file lock conflicts with both. *error (may be null) as for
// LockOpenFile, ETIMEDOUT when a wait ran out.
bool LockOpenFileRange(int fd, FileLock_Type type, long long start, long long length, int waitMs, int* error);
