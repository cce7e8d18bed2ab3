// Resource files in the data fork.
//
// A small resource layer for the settings database: each data file holds its
// records in the published resource-file layout of the classic Resource
// Manager, stored in the file's data fork:
//
//   header (16 bytes, big-endian): offset of the data section, offset of the
//       map, length of the data section, length of the map; then 112 bytes
//       reserved for the system (zeros) and 128 bytes for the application, of
//       which we use the first 12 for the file's generation ("QVgn" and a
//       64-bit big-endian counter; see below), the rest zeros;
//   data section: per resource a 4-byte big-endian length and its bytes, kept
//       exactly as the caller gave them;
//   map: a copy of the header, 4 + 2 reserved bytes, 2 bytes of fork
//       attributes, the offsets of the type list and of the name list (2
//       bytes each, from the start of the map); the type list (count - 1,
//       then per type its 4-character code, its resource count - 1 and the
//       offset of its reference list from the start of the type list); the
//       reference lists (12 bytes per resource: ID, name offset or -1,
//       attributes, 3-byte data offset, 4 reserved bytes); the name list.
//
// Limits of the layout, enforced when a resource is added so that a file that
// cannot be written is refused as a failed put, never written damaged: map
// offsets are signed 16-bit (which holds about 2,700 resources in one file),
// data offsets 24-bit (a data section below 16 MiB). A file is opened only
// when it keeps within the same limits, every range it declares lies inside
// it, and no two references share data or a name: what is refused is refused
// before anything is allocated for it, so opening any file costs time and
// memory in proportion to its size.
//
// An open file is held whole in memory: lookups use a hash of (type, ID).
// Reading takes no lock: a file is only ever replaced whole, so a reader sees
// the old file or the new one.
//
// Several program instances may share the files. Changes reach the disk once,
// when the file is closed, in a write bracket that holds an exclusive lock on
// a lock file beside the data file (".<name>.lock", never replaced, so the
// lock outlives every rename of the data file; platform/FileLock.h):
//   1. take the lock (waiting a bounded time for another instance's write);
//   2. remove a temporary left by a writer that died (".<name>.new": only the
//      lock holder writes one, so under the lock any that exists is stale);
//   3. look at the file as it is now. An image opened from the file applies
//      its own changes (every record it put or removed) to what is there now,
//      so another instance's records written meanwhile are kept. A fresh image
//      (ResFileOpenFresh) replaces the whole file, but when it was given the
//      generation its list was read from and the file has another one now,
//      nothing is written and the close fails with kResConflict;
//   4. write the new file beside it, sync it and rename it over the old one;
//   5. release the lock.
// A crash or a full disk therefore leaves the old file or the new one, never
// a mixture, and a temporary left by a killed writer is removed by the next
// open of the file (when no writer holds the lock) or the next write.
//
// The generation of a file (SResFileStamp) is the counter in its header, which
// every write raises (to at least the time of day in microseconds, so that a
// file deleted and made again does not repeat an old value), together with
// the file's identity, size and modification time.
//
// A data file that is a symbolic link is written through: the new file is
// made beside the link's target and renamed over the target, and the lock is
// the target's. Reading a file never creates or changes one.
//
// Files are named by POSIX paths; the HFS paths of the model are converted by
// the caller. Reference numbers are small positive numbers, -1 for none. Like
// the Resource Manager, the layer keeps a current file; opening a file that is
// already open returns its reference without making it current. The layer is
// safe to call from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Result codes of ResFileError (Resource and File Manager numbers, and two of
// our own below -1000).
enum {
    kResNoErr = 0,
    kResIOErr = -36,        // read or write failed
    kResDiskFullErr = -34,  // no room left
    kResFileNotFound = -43, // no such file (or folder)
    kResFileLocked = -45,   // another writer held the lock past the wait
    kResDupFileErr = -48,   // create: the file exists and is not empty
    kResPermErr = -54,      // no permission to write the file or its folder
    kResMemFullErr = -108,  // out of memory
    kResNotFound = -192,    // no such resource
    kResFileRefErr = -193,  // bad or closed reference
    kResAddFailed = -194,   // the layout cannot hold the resource
    kResMapReadErr = -199,  // the file is not a well-formed resource file
    kResParamErr = -50,     // bad argument
    // The file was changed by someone else since the list was read from it.
    kResConflict = -1001
};

// What a data file was at one moment (see above). known is false for "never
// looked at": such a stamp checks nothing.
struct SResFileStamp {
    bool known = false;
    bool exists = false;
    uint64_t counter = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
};
// Same file state: both missing, or the same counter, identity, size and
// modification time. A stamp that is not known equals nothing.
bool ResFileSameStamp(SResFileStamp const& a, SResFileStamp const& b);

// Opens the resource file at a path for reading and writing. A file already
// open is returned as it is (not made current); a file opened now becomes the
// current file. A 0-byte file opens as one without resources; so does a
// missing file when missingIsEmpty is true (nothing is created: the file
// appears when a change is closed). -1 on failure (ResFileError tells why).
short ResFileOpen(const std::string& path, bool missingIsEmpty = false);

// Opens an empty image for the file at path that replaces the file when it is
// closed with ResFileClose (ResFileDiscard keeps the old file). The image
// becomes current. Fails when the file is open already. With expected, the
// close writes only when the file is still in that state (kResConflict).
short ResFileOpenFresh(const std::string& path, SResFileStamp const* expected = nullptr);

// Gives a missing or empty file an empty resource map (written atomically,
// under the lock). A file that already holds data is left alone:
// kResDupFileErr.
bool ResFileCreate(const std::string& path);

// Writes the changes (when there are any) and closes. False when the new file
// could not be written; the file on disk is then as it was before the open.
// written (when given) receives the file's state after the close: the new
// file's, or the state it was opened in when nothing was written. A put that
// was refused while the file was open leaves its error for ResFileError to
// report after a close that wrote the rest.
bool ResFileClose(short ref, SResFileStamp* written = nullptr);
// Closes without writing any change.
bool ResFileDiscard(short ref);
// Whether closing would write (a change was made, or a fresh image).
bool ResFileIsDirty(short ref);
// The state of the file when it was opened.
bool ResFileGetStamp(short ref, SResFileStamp* stamp);

// The state of the file at path now (reads its header); known is false when
// it cannot be looked at.
SResFileStamp ResFileStampOf(const std::string& path);

// Deletes the file at path (the name itself when it is a symbolic link) under
// the file's lock; true when it is missing. With ifUnchanged, only when the
// file is still in that state (kResConflict otherwise).
bool ResFileDelete(const std::string& path, SResFileStamp const* ifUnchanged = nullptr);

// The lock file and the temporary of a data file (beside the file, or beside
// its target when it is a symbolic link).
std::string ResFileLockPath(const std::string& path);
std::string ResFileTemporaryPath(const std::string& path);
// Whether name is one of the store's own companions of a data file: its lock
// file, its temporary, or a temporary ".<name>.XXXXXX" of earlier versions.
bool ResFileIsCompanionName(const char* name);

// The current file, -1 when none; making a file current (-1 clears it).
short ResFileCurrent();
bool ResFileUse(short ref);

// The result of the last operation of the calling thread.
int ResFileError();

// Stored size of (type, id) in an open file, -1 when missing.
long ResFileGetSize(short ref, uint32_t type, int16_t id);
// Copies the resource's bytes when its stored size equals size; the buffer is
// untouched otherwise.
bool ResFileGet(short ref, uint32_t type, int16_t id, void* buffer, long size);
// Adds (type, id) or replaces its bytes, new size included. Refused, with the
// file unchanged, when the layout could not hold the result.
bool ResFilePut(short ref, uint32_t type, int16_t id, void const* bytes, long size);
bool ResFileRemove(short ref, uint32_t type, int16_t id);
// Number of resources in an open file.
long ResFileCount(short ref);

// The most resources one file can hold when they use `types` distinct types
// and carry no names.
long ResFileMaxResources(int types);

// Parses an image in memory as ResFileOpen parses a file: the number of
// resources it holds, or -1 (ResFileError tells why). rebuilt (when given)
// receives the image laid out again from what was parsed, with its
// generation. For checking the parser (fuzzing, tests).
long ResFileParseImage(void const* bytes, size_t size, std::vector<uint8_t>* rebuilt);

// How long a close waits for another instance's lock (milliseconds).
void ResFileSetLockWait(int ms);
// Writes without taking the lock: for measuring what the lock costs only.
void ResFileSetLocking(bool on);
