// CFileIO: one open file with a 64-bit position and the class of its last
// error. Thin on purpose: no buffering, no virtual operations; page-buffer
// writers derive from it.
//
// Transfers are cut into 256 KiB chunks at absolute offsets (pread/pwrite),
// with a CoreYieldTime between chunks so that a long read on the background
// thread hands time back to the main thread.
#pragma once

#include <cstddef>

// Open modes (bit flags).
enum {
    kFileRead = 1,
    kFileWrite = 2,
    kFileTruncate = 4,
    kFileReadWrite = 8
};

// Error classes of CFileIO::GetErrorClass.
enum {
    kFileErrorNone = 0,
    kFileErrorIO = 1,
    kFileErrorNotFound = 2,
    kFileErrorLocked = 3,
    kFileErrorPosition = 4,
    kFileErrorFull = 5,
    kFileErrorOther = 6
};

class CFileIO {
public:
    static constexpr unsigned kChunkSize = 262144;

    CFileIO();
    ~CFileIO();
    CFileIO(const CFileIO&) = delete;
    CFileIO& operator=(const CFileIO&) = delete;

    bool FileIsOpen() const { return mRefNum != -1; }

    // Opens the file at an HFS path. Does not create files (CreateEmptyFile
    // first). An unresolvable path gives false with error class 0. A failure
    // of the truncation of mode 4 gives false but leaves the file open.
    bool Open(const char* path, int mode);

    // Up to n bytes at the position; the count transferred (short at end of
    // file), or -1 on a failure.
    int Read(void* buffer, unsigned n);
    int Write(const void* buffer, unsigned n);

    bool SetPosition(long long offset);
    long long GetPosition() const { return mPosition; }

    // Length of the open file, or -1. Clears the error class.
    long long GetSize();
    bool SetSize(long long length);
    bool TruncateAtPosition();

    bool Close();

    // Records the class of a classic File Manager result code (0 and codes
    // outside the table give 6) and returns false.
    bool SetErrorClass(short result);
    // Records the class of an errno value and returns false.
    bool SetErrorClassFromErrno(int err);

    int GetErrorClass() const { return mErrorClass; }
    int GetRefNum() const { return mRefNum; }

protected:
    int mRefNum;          // file descriptor, -1 when closed
    long long mPosition;  // offset of the next read or write
    int mErrorClass;      // class of the last classified failure

private:
    int Transfer(void* buffer, unsigned n, bool write);
};

// Class of a classic File Manager result code (the table the stored format of
// old callers relies on); 6 for anything else, 0 never.
int FileManagerErrorClass(short result);
