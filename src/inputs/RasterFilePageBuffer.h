// CRasterFilePageBuffer: what the page buffers of the watched-folder formats
// with fixed binary layouts (LEN, PDI, RAS) share: the file they read, reads
// at absolute offsets that report failures the same way, and a read-ahead
// window for bands that follow each other in the file.
//
// A read past the end of the data is a seek failure ("File seek error."); a
// read that finds fewer bytes than asked is a read failure ("File read
// error."). Either is reported, then the step's own message; down-sampling
// (open mode 39) keeps the two file messages silent, never the step's.
//
// The bytes may also come from memory (UseMemory), for fuzzers and for
// measuring a reader without the file system.
#pragma once

#include "raster/PGBPageBuffer.h"
#include "raster/PageBuffer.h"

#include <cstddef>
#include <cstdint>

class CRasterFilePageBuffer : public CPageBuffer {
public:
    CRasterFilePageBuffer() = default;
    ~CRasterFilePageBuffer() override;

    // Opens the file for reading; "Image doesn't exist!" (silent warning, once
    // a file for the page on view, naming it) and false when it cannot. With
    // UseMemory, takes those bytes instead.
    bool OpenFile(CConnection* connection, char const* path) override;
    bool CloseFile() override;

    // The next OpenFile reads these bytes (kept alive by the caller) instead of the file.
    void UseMemory(void const* data, size_t size);
    bool FileOpen() const { return m_Source != nullptr; }

protected:
    // Length of the data; -1 when it cannot be had.
    int64_t SourceSize();
    // Exactly n bytes at offset. On failure reports the file message (silent
    // in mode 39), then seekMessage for an offset outside the data or
    // readMessage for a short read (either may be null), and returns false.
    bool ReadExact(int64_t offset, void* buffer, size_t n, char const* seekMessage, char const* readMessage);
    // Whether n bytes at offset lie in the data, reported as ReadExact would
    // report them missing; for counts read from the file, before anything
    // is allocated for them.
    bool CheckRange(int64_t offset, uint64_t n, char const* seekMessage, char const* readMessage);
    // Band bytes: exactly n bytes at offset through the read-ahead window;
    // false after a silent-or-reported "File read error.".
    bool ReadBandBytes(int64_t offset, void* dest, size_t n);
    // The message translated, with the file name.
    bool Report(char const* message);
    // A band failure: silent in mode 39.
    bool ReadFailure(char const* message);
    bool MemoryFailure();

private:
    // Up to n bytes at offset from the source; -1 on a failure.
    int64_t ReadSome(int64_t offset, void* buffer, size_t n);
    bool FileMessage(char const* message);

    CPGBFileSource m_File;
    CPGBMemorySource m_Memory;
    CPGBSource* m_Source = nullptr;
    void const* m_MemoryData = nullptr;
    size_t m_MemorySize = 0;
    bool m_UseMemory = false;
    int64_t m_Size = -1;
    // Read-ahead: the bytes of [m_WindowStart, m_WindowStart + m_WindowFill).
    uint8_t* m_Window = nullptr;
    int64_t m_WindowStart = 0;
    int64_t m_WindowFill = 0;
};
