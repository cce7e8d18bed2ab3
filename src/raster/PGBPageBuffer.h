// CPGBPageBuffer: the reading of PGB page-buffer files, for the page buffers
// that read them (the RIP input's reader and the down-sample cache levels).
//
// It implements the format operations of CPageBuffer: the header search,
// the header keys, the channel dictionaries, the band tables and the bands.
// Opening and closing the file, writers and new page buffers are the
// subclass's: it hands the reader a positioned-read source (an open file, or
// bytes in memory) through Source().
//
// Every failure is reported once through ReportError with its message and
// returns false; band seek and read failures are silent for down-sampling
// (mode flags 39), as every file reader's are.
#pragma once

#include "foundation/FileIO.h"
#include "raster/PageBuffer.h"

#include <cstddef>
#include <cstdint>

// Reads at absolute offsets.
class CPGBSource {
public:
    virtual ~CPGBSource() = default;
    // Up to n bytes at offset; the count read (short at the end), -1 on a failure.
    virtual int ReadAt(int64_t offset, void* buffer, unsigned n) = 0;
    // Length of the data, -1 when it cannot be had.
    virtual int64_t Size() = 0;
};

// A source over a CFileIO the owner opens and closes.
class CPGBFileSource final : public CPGBSource {
public:
    CFileIO& File() { return m_File; }
    int ReadAt(int64_t offset, void* buffer, unsigned n) override;
    int64_t Size() override;

private:
    CFileIO m_File;
};

// A source over bytes the owner keeps alive.
class CPGBMemorySource final : public CPGBSource {
public:
    CPGBMemorySource() = default;
    CPGBMemorySource(void const* data, size_t size) : m_Data(static_cast<uint8_t const*>(data)), m_Size(size) {}
    void Set(void const* data, size_t size)
    {
        m_Data = static_cast<uint8_t const*>(data);
        m_Size = size;
    }
    int ReadAt(int64_t offset, void* buffer, unsigned n) override;
    int64_t Size() override { return int64_t(m_Size); }

private:
    uint8_t const* m_Data = nullptr;
    size_t m_Size = 0;
};

class CPGBPageBuffer : public CPageBuffer {
public:
    CPGBPageBuffer() = default;
    ~CPGBPageBuffer() override;

    // ---- Format operations ------------------------------------------------
    bool ReadHeader() override;
    bool ParseHeader(bool full) override;
    bool ReadBandTable(bool full) override;
    // Stored bytes of an entry (the size word without its compressed bit); 0 for an empty band.
    int BandSize(int index) override;
    bool BandCompressed(int index) override;
    bool ReadRawBand(int index, void* dest, unsigned size) override;
    bool DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize, bool highByteFirst,
                        int index) override;
    bool DecodesOnWorkers() const override { return true; }
    bool DecompressBandQuietly(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                               bool highByteFirst, int index) override;

    // ---- What the file says besides the page buffer's fields ----------------
    // Where the band tables start (just past the end-of-header marker).
    int DataOffset() const { return m_DataOffset; }
    int ColorType() const { return m_ColorType; }         // -1 when absent
    bool CompressedFlag() const { return m_Compressed; }  // /Compressed present and not -1
    int RasterFormat() const { return m_RasterFormat; }
    int BytesInLine() const { return m_BytesInLine; }
    int BytesInBand() const { return m_BytesInBand; }
    int DataWidth() const { return m_DataWidth; }
    int MaxBand() const { return m_MaxBand; }            // per channel for style 4
    int MediaWidth() const { return m_MediaWidth; }
    int MediaHeight() const { return m_MediaHeight; }
    int TrimStart() const { return m_TrimStart; }
    int TrimEnd() const { return m_TrimEnd; }
    bool Plugin32() const { return m_Plugin32; }          // written by a 32-bit plug-in
    // The band tables as read (after ReadBandTable).
    int TableEntries() const { return m_TableEntries; }
    uint32_t StoredSize(int index) const;   // the size word, compressed bit included
    uint64_t BandOffset(int index) const;

protected:
    // The open file or memory the reader reads; null when there is none.
    virtual CPGBSource* Source() = 0;
    // Frees the band tables (a subclass closing its file may call it).
    void ReleaseBandTables();

private:
    bool ReadAt(int64_t offset, void* buffer, unsigned n, int* got);
    bool ParseError(char const* name);
    bool RangeError(char const* name);
    bool Report(char const* message);
    // A band seek or read failure: silent for down-sampling.
    bool ReadFailure(char const* message);
    bool ParseKeys();
    bool ParseColorants(char* cursor);
    bool ParseOldColorKeys();
    bool ExchangesUnits() const;

    int m_DataOffset = 0;
    int m_ColorType = -1;
    bool m_Compressed = false;
    int m_RasterFormat = 0;
    int m_BytesInLine = 0;
    int m_BytesInBand = 0;
    int m_DataWidth = 0;
    int m_MaxBand = 0;
    int m_MediaWidth = 0;
    int m_MediaHeight = 0;
    int m_TrimStart = 0;
    int m_TrimEnd = 0;
    bool m_Plugin32 = false;
    int m_TableEntries = 0;
    uint32_t* m_BandSizes = nullptr;   // counted blocks
    uint64_t* m_BandOffsets = nullptr;
};
