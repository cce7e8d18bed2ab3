/*
 * Opening picks one byte source, the file or a block of memory, and later reads go through
 * m_Source at absolute offsets. ReadExact checks the range against the size taken at open, which
 * tells seek failures from read failures. ReadBandBytes skips that check and serves runs of small
 * reads from one window, which opening and closing both empty. Without an open source, reads fail.
 */
#include "inputs/RasterFilePageBuffer.h"

#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Translate.h"
#include "inputs/ImageMissing.h"

#include <climits>
#include <cstring>

namespace {

// Band reads at most this far ahead: a LEN or PDI page reads its lines one by
// one, and one read per 256 KiB keeps that from costing a system call a line.
constexpr int64_t kWindowSize = 262144;

} // namespace

CRasterFilePageBuffer::~CRasterFilePageBuffer()
{
    CloseFile();
    // CloseFile keeps the window's memory for the next file, so it is released here.
    FreeMemory(m_Window);
}

void CRasterFilePageBuffer::UseMemory(void const* data, size_t size)
{
    m_MemoryData = data;
    m_MemorySize = size;
    // Stays set through CloseFile, so each later OpenFile takes the memory and ignores its path.
    m_UseMemory = true;
}

bool CRasterFilePageBuffer::OpenFile(CConnection*, char const* path)
{
    CloseFile();
    if (m_UseMemory) {
        m_Memory.Set(m_MemoryData, m_MemorySize);
        m_Source = &m_Memory;
    } else {
        // 16: the open of a file large against the memory.
        if (path == nullptr || !m_File.File().Open(path, (ModeFlags() & kModeLargeFile) != 0 ? 17 : 1)) {
            return ReportImageMissing(path, true);
        }
        m_Source = &m_File;
    }
    m_Size = m_Source->Size();
    m_WindowFill = 0;
    return true;
}

bool CRasterFilePageBuffer::CloseFile()
{
    if (m_File.File().FileIsOpen())
        m_File.File().Close();
    m_Source = nullptr;
    m_Size = -1;
    m_WindowFill = 0;
    return true;
}

int64_t CRasterFilePageBuffer::SourceSize() { return m_Source != nullptr ? m_Size : -1; }

bool CRasterFilePageBuffer::Report(char const* message) { return ReportError(TranslateMessage(message)); }

bool CRasterFilePageBuffer::ReadFailure(char const* message)
{
    if (ModeFlags() == kModeDownSample)
        return false;
    return Report(message);
}

bool CRasterFilePageBuffer::MemoryFailure()
{
    return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
}

bool CRasterFilePageBuffer::FileMessage(char const* message)
{
    if (ModeFlags() != kModeDownSample)
        Report(message);
    return false;
}

int64_t CRasterFilePageBuffer::ReadSome(int64_t offset, void* buffer, size_t n)
{
    if (m_Source == nullptr || offset < 0)
        return -1;
    size_t done = 0;
    while (done < n) {
        size_t left = n - done;
        // ReadAt returns its count as an int, so one call asks for at most 1 GiB: 2.5 GiB goes as
        // 1, 1 and 0.5.
        unsigned piece = left > size_t(1) << 30 ? 1u << 30 : unsigned(left);
        int r = m_Source->ReadAt(offset + int64_t(done), static_cast<char*>(buffer) + done, piece);
        if (r < 0)
            return -1;
        done += size_t(r);
        // A short piece ends the loop; callers compare the returned count with n.
        if (unsigned(r) < piece)
            break;
    }
    return int64_t(done);
}

bool CRasterFilePageBuffer::CheckRange(int64_t offset, uint64_t n, char const* seekMessage, char const* readMessage)
{
    int64_t size = SourceSize();
    if (offset < 0 || size < 0 || offset > size) {
        FileMessage("File seek error.");
        return seekMessage != nullptr ? Report(seekMessage) : false;
    }
    // Compared by subtraction, as offset + n could overflow with a count read from the file. With
    // size 100 and offset 90, n = 10 passes and 11 fails.
    if (n > uint64_t(size - offset)) {
        FileMessage("File read error.");
        return readMessage != nullptr ? Report(readMessage) : false;
    }
    return true;
}

bool CRasterFilePageBuffer::ReadExact(int64_t offset, void* buffer, size_t n, char const* seekMessage,
                                      char const* readMessage)
{
    if (!CheckRange(offset, n, seekMessage, readMessage))
        return false;
    if (ReadSome(offset, buffer, n) != int64_t(n)) {
        FileMessage("File read error.");
        return readMessage != nullptr ? Report(readMessage) : false;
    }
    return true;
}

bool CRasterFilePageBuffer::ReadBandBytes(int64_t offset, void* dest, size_t n)
{
    if (m_Source == nullptr || offset < 0)
        return ReadFailure("File read error.");
    if (m_Source == &m_Memory) {
        if (ReadSome(offset, dest, n) != int64_t(n))
            return ReadFailure("File read error.");
        return true;
    }
    // Inside the window: a copy.
    if (offset >= m_WindowStart && int64_t(n) <= m_WindowFill && offset - m_WindowStart <= m_WindowFill - int64_t(n)) {
        // With a window from 1000 to 263144, 5000 bytes at 6000 are copied from it; at 261000 they
        // would run past its end, so it is refilled from there.
        std::memcpy(dest, m_Window + (offset - m_WindowStart), n);
        return true;
    }
    if (m_Window == nullptr)
        m_Window = static_cast<uint8_t*>(AllocateMemory(unsigned(kWindowSize)));
    // Large bands, or no window: straight into the destination.
    if (m_Window == nullptr || int64_t(n) > kWindowSize / 2) {
        if (ReadSome(offset, dest, n) != int64_t(n))
            return ReadFailure("File read error.");
        return true;
    }
    // Emptied first, because the read overwrites the buffer: after a failure no stale range may
    // match.
    m_WindowFill = 0;
    int64_t got = ReadSome(offset, m_Window, size_t(kWindowSize));
    // Near the end of the data a partly filled window is normal; only fewer than n bytes is a
    // failure.
    if (got < int64_t(n))
        return ReadFailure("File read error.");
    m_WindowStart = offset;
    m_WindowFill = got;
    std::memcpy(dest, m_Window, n);
    return true;
}
