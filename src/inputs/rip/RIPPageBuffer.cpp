/*
 * Ties one file handle to its shared reader lock: opening replaces whatever was open, closing ends
 * both, and the band source is offered only in between.
 */
#include "inputs/rip/RIPPageBuffer.h"

#include "inputs/ImageMissing.h"
#include "inputs/rip/RIPPageBufferWriter.h"
#include "platform/FileLock.h"

#include <new>

CRIPPageBuffer::~CRIPPageBuffer()
{
    // Called from a destructor, this runs this class's own version, never a derived override.
    CloseFile();
}

bool CRIPPageBuffer::OpenFile(CConnection*, char const* path)
{
    CFileIO& file = m_Source.File();
    // Closing first means a failed open below leaves m_Locked false.
    if (file.FileIsOpen())
        CloseFile();
    // 16: the open of a file large against the memory.
    if (!file.Open(path, (ModeFlags() & kModeLargeFile) != 0 ? 17 : 1))
        return ReportImageMissing(path, false);
    m_Locked = LockOpenFileRange(file.GetRefNum(), kFileLockShared, 0, kPGBEditLockAt, 0, nullptr);
    return true;
}

bool CRIPPageBuffer::CloseFile()
{
    CFileIO& file = m_Source.File();
    if (file.FileIsOpen())
        file.Close(); // the lock goes with the descriptor
    m_Locked = false;
    return true;
}

CPageBufferWriter* CRIPPageBuffer::NewPageBufferWriter()
{
    // Null when memory runs out, so callers must check.
    return new (std::nothrow) CRIPPageBufferWriter;
}

CPageBuffer* CRIPPageBuffer::NewPageBuffer()
{
    return new (std::nothrow) CRIPPageBuffer;
}

CPGBSource* CRIPPageBuffer::Source()
{
    return m_Source.File().FileIsOpen() ? &m_Source : nullptr;
}
