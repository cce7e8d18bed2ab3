// libtiff on our file layer: a TIFF handle over a CFileIO at an HFS path, so
// that TIFF files follow the volume table, the error classes and the
// fault-injecting hook like every other file. Each handle keeps libtiff's
// last error and warning for itself; nothing is printed.
//
// Three ways to open:
//   kTIFFRead    reads the first directory;
//   kTIFFCreate  creates the file (and its folders) or empties it, to write;
//   kTIFFUpdate  reads the first directory to change tags in place
//                (TIFFRewriteDirectory). The edit is all or nothing: the new
//                directory goes after the end of the file and the header's
//                pointer to it is written last, after the rest is on disk, by
//                Close. A failed edit, or one that would overwrite bytes of the
//                file, leaves the old directory in force and the file's old
//                length.
// A path that does not open as given is tried once more with its last name
// spelled as the folder stores it (letter case).
#pragma once

#include "foundation/FileIO.h"

#include <tiffio.h>

#include <cstdint>
#include <vector>

enum TIFFOpen_Type { kTIFFRead, kTIFFCreate, kTIFFUpdate };

class CTIFFFile {
public:
    CTIFFFile() = default;
    ~CTIFFFile();
    CTIFFFile(CTIFFFile const&) = delete;
    CTIFFFile& operator=(CTIFFFile const&) = delete;

    // Opens path with the calling thread's job-name tag (SetTIFFJobNameTag);
    // false when the file cannot be opened or libtiff refuses it.
    bool Open(char const* path, TIFFOpen_Type how);
    // Closes the handle. Writing: flushes what libtiff holds and syncs the
    // file (a file abandoned is not synced); updating: commits a successful
    // TIFFRewriteDirectory. True when all of it worked (reading: always).
    bool Close();
    // Updating: the edit failed, Close must leave the file as it was.
    void AbandonUpdate() { m_Abandoned = true; }

    TIFF* Handle() const { return m_TIFF; }
    bool IsOpen() const { return m_TIFF != nullptr; }
    // The tag the handle's directory knows as a job-name tag.
    uint32_t JobNameTag() const { return m_JobNameTag; }
    // Size of the file at open (reading: the bytes every count is bounded by).
    int64_t FileSize() const { return m_OpenSize; }
    // Whether both handles are open on one file (device and inode): a path
    // opened again may name another file put in its place since.
    bool SameFileAs(CTIFFFile const& other) const;
    // libtiff's last messages for this handle ("" when none).
    char const* LastError() const { return m_LastError; }
    char const* LastWarning() const { return m_LastWarning; }

    // Reads `rows` rows of rowBytes bytes stored one after the other at
    // offset into dest, one every stride bytes, in as few calls as the
    // system allows; false unless every byte was read.
    bool ReadRows(int64_t offset, uint8_t* dest, int rows, int64_t rowBytes, int64_t stride);
    // Tells the system that bytes at offset will be read soon (it may read
    // them in the background); nothing when it cannot.
    void WillRead(int64_t offset, int64_t bytes);

    // The current directory's entries as the file stores them (tag and
    // count, in file order); libtiff may have adjusted, added or dropped
    // values. False when the directory cannot be read.
    struct SStoredEntry {
        uint16_t tag;
        uint64_t count;
    };
    bool StoredEntries(std::vector<SStoredEntry>* entries);
    // The count of the stored entry for tag; false when there is none.
    bool StoredEntryCount(uint16_t tag, uint64_t* count);

    // The CTIFFFile behind a handle; null for a handle opened elsewhere.
    static CTIFFFile* OfHandle(TIFF* tif);

private:
    bool OpenAt(char const* path, TIFFOpen_Type how);
    bool CommitUpdate();

    static tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n);
    static tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t n);
    static toff_t SeekProc(thandle_t h, toff_t offset, int whence);
    static int CloseProc(thandle_t h);
    static toff_t SizeProc(thandle_t h);
    static int MapProc(thandle_t h, void** base, toff_t* size);
    static void UnmapProc(thandle_t h, void* base, toff_t size);
    static int ErrorProc(TIFF* tif, void* user, char const* module, char const* format, va_list args);
    static int WarningProc(TIFF* tif, void* user, char const* module, char const* format, va_list args);

    static constexpr int kHeaderBytes = 16; // a classic or BigTIFF header
    static constexpr int kMessageSize = 256;

    CFileIO m_File;
    TIFF* m_TIFF = nullptr;
    TIFFOpen_Type m_How = kTIFFRead;
    uint32_t m_JobNameTag = 0;
    int64_t m_Position = 0;
    int64_t m_OpenSize = 0;
    bool m_WriteFailed = false;
    bool m_Abandoned = false;
    // Updating: the header as libtiff last wrote it, put on disk by Close.
    uint8_t m_Header[kHeaderBytes] = {};
    uint8_t m_OldHeader[kHeaderBytes] = {};
    int m_HeaderLength = 0;
    char m_LastError[kMessageSize] = {};
    char m_LastWarning[kMessageSize] = {};
};
