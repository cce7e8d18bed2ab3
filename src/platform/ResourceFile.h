// Resource files in the data fork.
//
// A small resource layer for the settings database: each data file holds its
// records in the published resource-file layout of the classic Resource
// Manager, stored in the file's data fork:
//
//   header (16 bytes, big-endian): offset of the data section, offset of the
//       map, length of the data section, length of the map; then 240 bytes
//       reserved for the system and the application (written as zeros);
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
// data offsets 24-bit (a data section below 16 MiB).
//
// An open file is held whole in memory: lookups use a hash of (type, ID), and
// changes reach the disk once, when the file is closed, by writing a new file
// beside it, syncing it and renaming it over the old one. A crash or a full
// disk therefore leaves the old file or the new one, never a mixture.
//
// Files are named by POSIX paths; the HFS paths of the model are converted by
// the caller. Reference numbers are small positive numbers, -1 for none. Like
// the Resource Manager, the layer keeps a current file; opening a file that is
// already open returns its reference without making it current. The layer is
// safe to call from several threads.
#pragma once

#include <cstdint>
#include <string>

// Result codes of ResFileError (Resource and File Manager numbers).
enum {
    kResNoErr = 0,
    kResIOErr = -36,        // read or write failed
    kResDiskFullErr = -34,  // no room left
    kResFileNotFound = -43, // no such file
    kResDupFileErr = -48,   // create: the file exists and is not empty
    kResMemFullErr = -108,  // out of memory
    kResNotFound = -192,    // no such resource
    kResFileRefErr = -193,  // bad or closed reference
    kResAddFailed = -194,   // the layout cannot hold the resource
    kResMapReadErr = -199,  // the file is not a well-formed resource file
    kResParamErr = -50      // bad argument
};

// Opens the resource file at a path for reading and writing. A file already
// open is returned as it is (not made current); a file opened now becomes the
// current file. -1 on failure (ResFileError tells why).
short ResFileOpen(const std::string& path);

// Opens an empty image for the file at path that replaces the file when it is
// closed with ResFileClose (ResFileDiscard keeps the old file). The image
// becomes current. Fails when the file is open already.
short ResFileOpenFresh(const std::string& path);

// Gives a missing or empty file an empty resource map (written atomically).
// A file that already holds data is left alone: kResDupFileErr.
bool ResFileCreate(const std::string& path);

// Writes the changes (when there are any) and closes. False when the new file
// could not be written; the file on disk is then as it was before the open.
bool ResFileClose(short ref);
// Closes without writing any change.
bool ResFileDiscard(short ref);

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
