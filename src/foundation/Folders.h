// Folder listing, copying and moving.
#pragma once

#include <dirent.h>

#include "foundation/CoreHelper.h" // CCoreHelperBase

// Lists the items of one folder. Items are fetched 16 at a time and each
// batch is handed out last fetched first. Open once, NextItem until false.
class CFolderIterator {
public:
    static constexpr int kBatchSize = 16;

    CFolderIterator();
    ~CFolderIterator();
    CFolderIterator(const CFolderIterator&) = delete;
    CFolderIterator& operator=(const CFolderIterator&) = delete;

    // (folder path, OS result out (0 or an errno value), include folders)
    bool Open(char* folderPath, int* result, bool includeFolders);

    // (name out, is-file out, date out, error flag out, OS result out).
    // The name points into the iterator until the next call. The date is the
    // later of creation and modification (seconds since 1904 UTC); pass null
    // to skip asking the catalog for it. The error flag is set on a failure
    // and left alone otherwise. False at the end or on failure.
    bool NextItem(char** name, bool* isFile, long long* date, bool* error, int* result);

private:
    bool FetchBatch(int* result);

    bool mIncludeFolders = false;
    char mName[256];
    int mCount = 0;
    bool mDone = true;
    DIR* mDir = nullptr;
    struct SItem {
        char name[256];
        unsigned char type; // DT_* value, DT_UNKNOWN when the listing did not say
    } mBatch[kBatchSize];
};

// Copies a file over whatever stands at the destination; the source stays.
// The destination is replaced only by a complete copy: an existing
// destination survives a failed copy. Missing folders of the destination's
// path are created.
bool CopyFileTo(char* source, char* destination, CCoreHelperBase* helper);

// Moves a file to the destination path, replacing what stands there. Within
// one file system an atomic rename; across file systems a complete copy, then
// the source is deleted. False leaves the source in place.
bool MoveFileTo(char* source, char* destination, CCoreHelperBase* helper);
