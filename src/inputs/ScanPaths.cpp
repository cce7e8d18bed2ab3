/*
 * Maps a location number to a folder by appending a fixed sub-folder name to the base, or nothing
 * for the three locations that are the base itself. The parts are joined without adding a
 * separator.
 */
#include "inputs/ScanPaths.h"

void CScanPaths::BuildScanPath(int type, std::string const& base, std::string* path)
{
    if (path == nullptr)
        return;
    switch (type) {
    case kScanPathPageBuffers:
    case kScanPathInput:
    case kScanPathOutput:
        *path = base;
        break;
    case kScanPathMediaSaving:
        *path = base + "MediaSavingDir:";
        break;
    case kScanPathHold:
        *path = base + "BKWHold:";
        break;
    case kScanPathApproved:
        *path = base + "BKWApproved:";
        break;
    case kScanPathRejected:
        *path = base + "BKWRejected:";
        break;
    case kScanPathBackup:
        *path = base + "BKWBackup:";
        break;
    default:
        break;
    }
}
