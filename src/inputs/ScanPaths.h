// The folders a job can lie in. Every job record keeps its location, a scan
// path type; BuildScanPath turns a location and a base folder (normally the
// input folder, always ending in ":") into the folder of that place. The job,
// page view, thumbnail and down-sampling managers derive from CScanPaths.
#pragma once

#include <string>

// Scan path types (job locations).
enum ScanPath_Type {
    kScanPathPageBuffers = 0, // the RIP's page-buffer folder: base
    kScanPathInput = 1,       // a folder input's input folder: base
    kScanPathMediaSaving = 2, // base + "MediaSavingDir:"
    kScanPathHold = 3,        // base + "BKWHold:"
    kScanPathNone = 4,        // no location
    kScanPathOutput = 5,      // a folder input's output folder (passed as base)
    kScanPathApproved = 6,    // base + "BKWApproved:"
    kScanPathRejected = 7,    // base + "BKWRejected:"
    kScanPathBackup = 8       // base + "BKWBackup:"
};

class CScanPaths {
public:
    // The folder of a location into *path. Locations 4 and any outside 0..8
    // leave *path as it was.
    static void BuildScanPath(int type, std::string const& base, std::string* path);
};
