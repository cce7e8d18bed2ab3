// The scan of one folder of a folder input (see ScanManager.h for the walk):
// which files are the kind's page buffers, and when a new file may be read.
//
// Names: with the input's file extension, "*" takes every name, another
// extension the names ending in "." and it (letters of either case); the
// kind's own three-letter extension (and four-letter one when it has one) is
// always taken the same way.
//
// Stability: a file dated within the last StableTime seconds (not in the
// future) is still being written and waits for a later scan. Any other file
// must open for reading and be free of another's write lock: a producer or
// another workstation that holds an open-file-description or record lock
// for writing keeps it out of the list until it lets go. (On a share that
// offers no lock support only the date rule tells; give such folders a
// stable time of a few seconds.)
#pragma once

#include "inputs/ScanManager.h"

class CSTDScanManager : public CScanManager {
public:
    CSTDScanManager();
    ~CSTDScanManager() override;

    bool AcceptFileName(char const* name, char const* extension) override;
    bool StableFile(CConnection* connection, char const* path, long long date) override;
    CPageBuffer* NewPageBuffer() override = 0;
    // The kind's three-letter extension, lower case.
    virtual char const* Extension3() const = 0;
    // The kind's four-letter extension, lower case; none (null) here.
    virtual char const* Extension4() const;

protected:
    // The stability rule with "now" given (seconds since 1904).
    static bool StableAt(CConnection* connection, char const* path, long long date, long long now);
    // Whether the file opens for reading and nobody holds a write lock on it.
    static bool FileFree(char const* path);
};
