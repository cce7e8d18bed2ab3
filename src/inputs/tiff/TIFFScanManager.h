// CTIFFScanManager: the scan of one folder of a TIFF input (see ScanManager.h
// for the walk). It takes a file whose name ends in "." and the input's file
// extension, "tif" or "tiff" (letters of either case; the extension "*" takes
// every file), once the file has rested the input's stable time and opens
// for writing (no producer is still writing it); headers are read through
// CTIFFPageBuffer.
//
// The name and stability rules are those of every folder input; they live
// here until the folder inputs share a base class.
#pragma once

#include "inputs/ScanManager.h"

class CTIFFScanManager : public CScanManager {
public:
    bool AcceptFileName(char const* name, char const* extension) override;
    // A file dated within the last StableTime seconds (and not in the
    // future) is not stable; any other must open for reading and writing and
    // close again.
    bool StableFile(CConnection* connection, char const* path, long long date) override;
    CPageBuffer* NewPageBuffer() override;

    // The kind's own extensions, lower case.
    static char const* Extension3() { return "tif"; }
    static char const* Extension4() { return "tiff"; }
};
