/*
 * Reads and writes one file through a descriptor, at a position that the object keeps itself, and
 * sorts failures into a few error classes. Open resolves the path and sets mRefNum, which the
 * transfers and size calls need. Read and Write share Transfer, which passes explicit offsets and
 * so leaves the kernel's own file offset alone. The file operations clear mErrorClass as they
 * start, so the class of an earlier failure doesn't linger.
 */
#include "foundation/FileIO.h"

#include "foundation/CoreHelper.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "foundation/Paths.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int FileManagerErrorClass(short result)
{
    // The numbers returned are the kFileError values: -43 gives 2, kFileErrorNotFound, and -34
    // gives 5, kFileErrorFull.
    switch (result) {
    case -49: case -42: case -38: case -36: case -27:
    case -24: case -23: case -22: case -21: case -20: case -19: case -18: case -17:
        return 1;
    case -124: case -120: case -57: case -56: case -53: case -43: case -35:
        return 2;
    case -61: case -54: case -46: case -45: case -44:
        return 3;
    case -52: case -40:
        return 4;
    case -121: case -41: case -34: case -33:
        return 5;
    default:
        return 6;
    }
}

CFileIO::CFileIO() : mRefNum(-1), mPosition(0), mErrorClass(0) {}

CFileIO::~CFileIO()
{
    // The result is lost here; a caller that must know whether closing worked calls Close itself.
    if (mRefNum != -1)
        Close();
}

bool CFileIO::SetErrorClass(short result)
{
    mErrorClass = FileManagerErrorClass(result);
    return false;
}

bool CFileIO::SetErrorClassFromErrno(int err)
{
    int errorClass = PlatformErrorClass(err);
    // Class 0 means no error, so an errno without a class of its own becomes kFileErrorOther.
    mErrorClass = errorClass == 0 ? kFileErrorOther : errorClass;
    return false;
}

bool CFileIO::Open(const char* path, int mode)
{
    mPosition = 0;
    mErrorClass = 0;
    bool read, write;
    if (mode & kFileReadWrite) {
        read = write = true;
    } else {
        read = (mode & kFileRead) != 0;
        write = (mode & kFileWrite) != 0;
    }
    FSRef ref;
    if (!PathToFileRef(path, &ref))
        return false;
    // Programs that this process starts don't inherit the descriptor.
    int flags = O_CLOEXEC;
    if (read && write)
        flags |= O_RDWR;
    else if (write)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY; // no access bit: reading is the least that can be asked
    int fd;
    do
        fd = PlatformOpenExisting(ref.path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return SetErrorClassFromErrno(errno);
    // Opening a directory for reading succeeds, so it has to be refused here. mRefNum is not set
    // yet, and the object stays closed.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return SetErrorClassFromErrno(EISDIR);
    }
    mRefNum = fd;
    CoreYieldTime();
    if (mode & kFileTruncate) {
        if (PlatformTruncate(fd, 0) != 0)
            return SetErrorClassFromErrno(errno); // stays open: Close releases it
    }
    return true;
}

int CFileIO::Transfer(void* buffer, unsigned n, bool write)
{
    mErrorClass = 0;
    if (mRefNum == -1)
        return -1;
    // The count goes back as an int: a larger request is served in part,
    // as a short transfer, never as a count that looks like a failure.
    if (n > static_cast<unsigned>(INT_MAX))
        n = static_cast<unsigned>(INT_MAX);
    unsigned total = 0;
    unsigned remaining = n;
    while (remaining > 0) {
        // A request for 600000 bytes goes as 262144, 262144 and 75712, with a yield after each of
        // the first two.
        unsigned chunk = remaining > kChunkSize ? kChunkSize : remaining;
        char* at = static_cast<char*>(buffer) + total;
        unsigned done = 0;
        // A chunk may arrive in pieces; only end of file (a read of 0) ends it early.
        while (done < chunk) {
            ssize_t got = write ? PlatformPWrite(mRefNum, at + done, chunk - done, mPosition + done)
                                : pread(mRefNum, at + done, chunk - done, mPosition + done);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                // Gives -1 even when earlier chunks went through; mPosition then stands after the
                // last complete chunk.
                return -1;
            }
            if (got == 0)
                break;
            done += static_cast<unsigned>(got);
        }
        total += done;
        mPosition += done;
        remaining -= done;
        // With 300000 bytes left in the file and 600000 asked for, the second chunk ends after
        // 37856 bytes and the result is 300000.
        if (done < chunk)
            return static_cast<int>(total);
        // No yield after the last chunk, so a transfer of up to kChunkSize bytes runs without one.
        if (remaining > 0)
            CoreYieldTime();
    }
    return static_cast<int>(total);
}

int CFileIO::Read(void* buffer, unsigned n)
{
    return Transfer(buffer, n, false);
}

int CFileIO::Write(const void* buffer, unsigned n)
{
    return Transfer(const_cast<void*>(buffer), n, true);
}

bool CFileIO::SetPosition(long long offset)
{
    // Only recorded: the offset is not checked until a transfer or TruncateAtPosition uses it.
    mPosition = offset;
    mErrorClass = 0;
    return true;
}

long long CFileIO::GetSize()
{
    mErrorClass = 0;
    struct stat st;
    if (mRefNum == -1 || fstat(mRefNum, &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

bool CFileIO::SetSize(long long length)
{
    mErrorClass = 0;
    if (mRefNum == -1)
        return SetErrorClassFromErrno(EBADF);
    if (length < 0)
        return SetErrorClassFromErrno(ESPIPE); // a bad position
    if (PlatformTruncate(mRefNum, length) != 0)
        return SetErrorClassFromErrno(errno);
    return true;
}

bool CFileIO::TruncateAtPosition()
{
    return SetSize(mPosition);
}

bool CFileIO::Close()
{
    mErrorClass = 0;
    int fd = mRefNum;
    // Cleared before closing, so the object counts as closed whatever the result. A second Close
    // can't hit a descriptor number that has since been given to another file.
    mRefNum = -1;
    if (fd == -1)
        return SetErrorClassFromErrno(EBADF);
    // On Linux the descriptor is released even when close reports EINTR, so that counts as closed
    // and must not be tried again.
    if (PlatformClose(fd) != 0 && errno != EINTR)
        return SetErrorClassFromErrno(errno);
    return true;
}
