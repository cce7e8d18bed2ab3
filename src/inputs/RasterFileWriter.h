// CRasterFileWriter: the file layer under the LEN, PDI and RAS writers: a
// created file written at absolute positions through a 128 KiB buffer, so
// that lines and bands that follow each other become large sequential
// writes, and headers rewritten at the start cost one extra write.
//
// A write at the position where the buffered bytes end extends the buffer;
// anywhere else flushes first. A flush fails unless every buffered byte
// reaches the file, and the failure reaches the write that caused it.
#pragma once

#include "foundation/FileIO.h"

#include <cstdint>

class CRasterFileWriter : public CFileIO {
public:
    static constexpr int kBufferSize = 131072;
    static constexpr int kPathSize = 256; // 255 bytes and the terminator

    CRasterFileWriter() = default;
    // Closes an open file without flushing (an unfinished file).
    ~CRasterFileWriter();
    CRasterFileWriter(CRasterFileWriter const&) = delete;
    CRasterFileWriter& operator=(CRasterFileWriter const&) = delete;

    // Creates the file (and missing folders), opens it for writing, cut to
    // length 0, and allocates the buffer. "File open error" (warning) when the
    // path is too long or the file cannot be created or opened; false too
    // when the buffer cannot be had or a file is already open.
    bool CreateFile(char const* path);
    // Buffered write of n bytes at position.
    bool WriteAt(int64_t position, void const* data, int64_t n);
    bool Flush();
    // One past the last byte written so far.
    int64_t End() const { return m_End; }
    // Without abandon: flushes, has the system write the file to disk and
    // closes; false when any of that fails (the file is closed all the same).
    // With abandon: drops the buffered bytes and closes. True when not open.
    bool CloseFile(bool abandon);
    char const* Path() const { return m_Path; }

private:
    void FreeBuffer();

    uint8_t* m_Buffer = nullptr;
    int64_t m_BufferPosition = 0;
    int m_BufferFill = 0;
    int64_t m_End = 0;
    char m_Path[kPathSize] = {};
};
