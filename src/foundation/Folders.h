// Folder listing, copying and moving.
#pragma once

#include <dirent.h>

#include "foundation/CoreHelper.h" // CCoreHelperBase

struct SFileIdentity;

// Lists the items of one folder. Items are fetched 16 at a time and each
// batch is handed out last fetched first. Open once, NextItem until false.
// A symbolic link is handed out as a file (with the link's own date), never
// as a folder, so a listing never leads a caller out of the folder.
class CFolderIterator {
public:
    static constexpr int kBatchSize = 16;

    CFolderIterator();
    ~CFolderIterator();
    CFolderIterator(const CFolderIterator&) = delete;
    CFolderIterator& operator=(const CFolderIterator&) = delete;

    // (folder path, OS result out (0 or an errno value), include folders)
    bool Open(char* folderPath, int* result, bool includeFolders);

    // (name out, is-file out, date out, error flag out, OS result out, size
    // out). The name points into the iterator until the next call. The date
    // is the later of creation and modification (seconds since 1904 UTC); the
    // size the item's logical size in bytes (0 when the catalog could not
    // say); pass null for either to skip asking the catalog. The error flag is
    // set on a failure and left alone otherwise. False at the end or on
    // failure. identity (may be null) gets the item's identity, unknown for
    // a folder or when the catalog could not say.
    bool NextItem(char** name, bool* isFile, long long* date, bool* error, int* result, long long* size = nullptr,
                  SFileIdentity* identity = nullptr);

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

// Deletes, in a folder and its sub-folders, every file whose name `wanted`
// accepts (the name as the iterator hands it out), and every sub-folder that
// is left empty; other items stay, and so do the folders that hold them.
// Passes repeat while one deletes something. The walk goes through
// descriptors relative to the folder given and never leaves it: a symbolic
// link is an item like a file, deleted as the link itself when its name is
// wanted and never followed, and a folder path whose last element is a link
// is not entered. With removeFolder, the folder itself is then deleted when
// it is empty but for a Finder's ".DS_Store". True when something was kept;
// a folder that cannot be opened keeps nothing.
bool PurgeFolder(char const* folderPath, bool (*wanted)(char const* name), bool removeFolder);

// Copies a file over whatever stands at the destination; the source stays.
// The destination is replaced only by a complete copy: an existing
// destination survives a failed copy. Missing folders of the destination's
// path are created.
bool CopyFileTo(char* source, char* destination, CCoreHelperBase* helper);

// Moves a file to the destination path, replacing what stands there. Within
// one file system an atomic rename; across file systems a complete copy, then
// the source is deleted. False leaves the source in place.
bool MoveFileTo(char* source, char* destination, CCoreHelperBase* helper);
