// CRIPPageBuffer: the page buffers of RIP inputs, PGB files read from the
// RIP's page-buffer folder (and the down-sample cache's levels, which are
// PGB files too). The header search, the keys, the band tables and the bands
// are the PGB reader's (raster/PGBPageBuffer.h); this class opens the file,
// makes writers of its own format and new page buffers of its kind.
//
// While its file is open it holds a shared lock on it between program
// instances (platform/FileLock.h): a workstation that wants to delete the
// file probes with an exclusive lock first and leaves a file being read
// alone. The lock is advisory: a file whose lock cannot be had (a file system
// without locks, a probe at that very moment) opens all the same.
#pragma once

#include "raster/PGBPageBuffer.h"

// Byte ranges of the locks on PGB files. Readers hold [0, kPGBEditLockAt)
// shared while open; an edit of a header in place holds the byte at
// kPGBEditLockAt exclusively, so edits exclude each other but not readers.
// A whole-file exclusive lock conflicts with both.
constexpr long long kPGBEditLockAt = 1LL << 62;

class CRIPPageBuffer : public CPGBPageBuffer {
public:
    CRIPPageBuffer() = default;
    ~CRIPPageBuffer() override;

    // Opens the file for reading ("Image doesn't exist!" when it cannot, once a
    // file for the page on view, naming it) and takes the readers' shared
    // lock when it can.
    bool OpenFile(CConnection* connection, char const* path) override;
    bool CloseFile() override;
    // A CRIPPageBufferWriter.
    CPageBufferWriter* NewPageBufferWriter() override;
    // A new, unopened CRIPPageBuffer.
    CPageBuffer* NewPageBuffer() override;

    // Whether the open file carries the readers' lock.
    bool ReaderLockHeld() const { return m_Locked; }

protected:
    CPGBSource* Source() override;

private:
    CPGBFileSource m_Source;
    bool m_Locked = false;
};
