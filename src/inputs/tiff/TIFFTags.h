// Private TIFF tags: the job name some producers store in tag 32781 (or in a
// tag the operator configures per TIFF input) and the opaque block of tag
// 34756. libtiff learns them through a tag extender installed once per
// process, as custom fields that libtiff stores, writes with the directory
// and frees at close like its own.
//
// The configurable tag travels with each open: SetTIFFJobNameTag sets the
// calling thread's tag, and every open on that thread (OpenTIFF, TIFFFile.h)
// records it in its handle, so the scan thread and the main thread can open
// files with different tags at the same time.
#pragma once

#include <tiffio.h>

#include <cstdint>

constexpr uint32_t kTIFFTagJobName = 32781;   // ASCII, the job name
constexpr uint32_t kTIFFTagCreoData = 34756;  // BYTE block, carried over unread
constexpr uint32_t kTIFFTagCMYKEquivalent = 34032; // four BYTEs: cyan, magenta, yellow, black

// The calling thread's job-name tag (0: none) for its next opens. The first
// call in the process installs the tag extender and silences libtiff's
// process-wide message handlers (each open keeps its own messages).
void SetTIFFJobNameTag(int tag);
int GetTIFFJobNameTag();
// Installs the extender and the silent handlers once; SetTIFFJobNameTag and
// every open call it.
void InstallTIFFTagExtension();
// The job-name tag a handle knows: the one recorded at its open for handles
// of OpenTIFF, the thread's tag for any other handle.
uint32_t TIFFHandleJobNameTag(TIFF* tif);

// The text of an ASCII tag of the directory; false when the file lacks it or
// libtiff does not define the tag as text (a configured tag that names a
// numeric field is never read as a text).
bool GetTIFFText(TIFF* tif, uint32_t tag, char const** text);
// The job name: the first text among the handle's job-name tag (when it has
// one), 32781, DocumentName and PageName; *tag (may be null) the tag it came
// from. False when none is there.
bool GetTIFFJobName(TIFF* tif, char const** text, uint32_t* tag);
// The bytes of a tag libtiff holds as an array of 8-bit values (BYTE,
// UNDEFINED or SBYTE, known or read as an unknown tag); false when absent or
// of another type.
bool GetTIFFBytes(TIFF* tif, uint32_t tag, uint8_t const** bytes, uint32_t* count);
