/*
 * Collects written bytes in one buffer and sends them to the file when it fills, when a write
 * lands elsewhere, or at closing. The buffer stands for the m_BufferFill bytes of the file that
 * start at m_BufferPosition. CreateFile must succeed before WriteAt, and CloseFile(false) must end
 * a finished file, since the destructor drops what is still buffered.
 */
#include "inputs/RasterFileWriter.h"

#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "platform/FileCalls.h"

#include <cstring>

CRasterFileWriter::~CRasterFileWriter()
{
    if (FileIsOpen())
        CFileIO::Close();
    FreeBuffer();
}

void CRasterFileWriter::FreeBuffer()
{
    FreeMemory(m_Buffer);
    m_Buffer = nullptr;
    m_BufferFill = 0;
}

bool CRasterFileWriter::CreateFile(char const* path)
{
    if (FileIsOpen() || path == nullptr)
        return false;
    // A path cut to fit would name another file.
    if (StringLength(path) >= kPathSize)
        return CWarningDialog::DisplayWarning(TranslateMessage("File open error"));
    CopyStringField(m_Path, path, kPathSize);
    if (!CreateEmptyFile(m_Path) || !Open(m_Path, kFileWrite | kFileTruncate)) {
        if (FileIsOpen())
            CFileIO::Close();
        return CWarningDialog::DisplayWarning(TranslateMessage("File open error"));
    }
    // CloseFile leaves the buffer allocated, so one from an earlier file is dropped here.
    FreeBuffer();
    m_Buffer = static_cast<uint8_t*>(AllocateMemory(kBufferSize));
    m_BufferPosition = 0;
    m_BufferFill = 0;
    m_End = 0;
    if (m_Buffer == nullptr) {
        CFileIO::Close();
        return false;
    }
    return true;
}

bool CRasterFileWriter::Flush()
{
    if (m_BufferFill == 0)
        return true;
    if (!FileIsOpen() || !SetPosition(m_BufferPosition))
        return false;
    if (Write(m_Buffer, unsigned(m_BufferFill)) != m_BufferFill)
        return false;
    // Moved on only after a full write, so a failed flush keeps its bytes and position.
    m_BufferPosition += m_BufferFill;
    m_BufferFill = 0;
    return true;
}

bool CRasterFileWriter::WriteAt(int64_t position, void const* data, int64_t n)
{
    if (m_Buffer == nullptr || !FileIsOpen() || position < 0 || n < 0)
        return false;
    if (position != m_BufferPosition + m_BufferFill) {
        if (!Flush())
            return false;
        // The buffer is empty after the flush, so its start can move.
        m_BufferPosition = position;
    }
    auto const* bytes = static_cast<uint8_t const*>(data);
    while (n > 0) {
        // Whole buffers of a large write go straight to the file.
        if (m_BufferFill == 0 && n >= kBufferSize) {
            // Rounded down to whole buffers: of 300000 bytes, 262144 are written directly and the
            // last 37856 are buffered.
            int64_t k = n / kBufferSize * kBufferSize;
            while (k > 0) {
                unsigned piece = k > (int64_t(1) << 30) ? 1u << 30 : unsigned(k);
                if (!SetPosition(m_BufferPosition) || Write(bytes, piece) != int(piece))
                    return false;
                m_BufferPosition += piece;
                bytes += piece;
                n -= piece;
                k -= piece;
            }
            continue;
        }
        int64_t room = kBufferSize - m_BufferFill;
        int64_t k = n < room ? n : room;
        std::memcpy(m_Buffer + m_BufferFill, bytes, size_t(k));
        m_BufferFill += int(k);
        bytes += k;
        n -= k;
        // A full buffer is emptied at once, so the next pass has room.
        if (m_BufferFill == kBufferSize && !Flush())
            return false;
    }
    // Counts buffered bytes too; a header rewritten at the start does not lower m_End.
    int64_t end = m_BufferPosition + m_BufferFill;
    if (end > m_End)
        m_End = end;
    return true;
}

bool CRasterFileWriter::CloseFile(bool abandon)
{
    if (!FileIsOpen())
        return true;
    if (abandon) {
        m_BufferFill = 0;
        CFileIO::Close();
        return true;
    }
    // The sync is tried only once the flush has succeeded.
    bool written = Flush() && PlatformSync(GetRefNum()) == 0;
    m_BufferFill = 0;
    bool closed = CFileIO::Close();
    return written && closed;
}
