// CRASPageBuffer: RAS (EWF) files (inputs/ras/RASFormat.h) as page buffers:
// one band series per channel (interleaving 4; 1 for one channel), bands
// coded with the bit-run band codec.
//
// Every block is read and checked before the header is parsed; every count,
// offset and size the file gives is checked against the file's length
// before it sizes anything, and the view tables must rise inside their
// views. A band is stored with the byte before its codes (the last table
// byte or the previous band's end byte), which decoding skips.
#pragma once

#include "inputs/RasterFilePageBuffer.h"
#include "inputs/ras/RASFormat.h"

#include <vector>

// What a writer takes of its source: copies of the blocks (file bytes) and
// the header extension and thumbnail where the source keeps them.
struct SRASHeaderBlocks {
    uint8_t RFH[kRFHSize] = {};
    uint8_t NPHI[kNPHISize] = {};
    uint8_t NRFP[kNRFPSize] = {};
    std::vector<uint8_t> CInfo; // records of 72 bytes
    std::vector<uint8_t> RFC;   // records of 84 bytes
    uint8_t const* Extension = nullptr; // opaque
    int ExtensionSize = 0;
    uint8_t const* Thumbnail = nullptr; // width x height x 3 bytes
    int64_t ThumbnailSize = 0;
};

// A block of counted memory.
class CRASBytes {
public:
    CRASBytes() = default;
    ~CRASBytes();
    CRASBytes(CRASBytes const&) = delete;
    CRASBytes& operator=(CRASBytes const&) = delete;
    // n bytes (none for 0); false when memory runs out or n is too large.
    bool Allocate(uint64_t n);
    void Release();
    uint8_t* Data() const { return m_Data; }
    uint64_t Size() const { return m_Size; }

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
};

class CRASPageBuffer : public CRasterFilePageBuffer {
public:
    CRASPageBuffer() = default;
    ~CRASPageBuffer() override;

    CPageBufferWriter* NewPageBufferWriter() override;
    CPageBuffer* NewPageBuffer() override;

    // Stored size, or 0 for a band whose codes are too short to be anything
    // but paper.
    int BandSize(int index) override;
    bool ReadRawBand(int index, void* dest, unsigned size) override;
    bool BandCompressed(int index) override { return BandSize(index) != 0; }
    bool DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize, bool highByteFirst,
                        int index) override;
    bool ReadHeader() override;
    bool ParseHeader(bool full) override;
    bool ReadBandTable(bool full) override;

    // Copies of the blocks; false when the file's CInfo or RFC count is not
    // the one asked for.
    bool GetHeaderBlocks(SRASHeaderBlocks* blocks, int cinfoCount, int rfcCount) const;
    // The view header of a channel (32 bytes, file order) with its view's
    // size and offset, checked; with check also against the page's band
    // height and the view table's length.
    bool ReadViewHeader(int channel, uint8_t* header, int64_t* size, int64_t* offset, bool check);

    uint8_t const* RFHBytes() const { return m_RFH; }
    int ThumbnailWidth() const;
    int ThumbnailHeight() const;
    uint8_t const* Thumbnail() const { return m_Thumbnail.Data(); }
    int64_t StoredOffset(int index) const;
    uint32_t StoredSize(int index) const;

private:
    int Channels() const;
    void ReleaseTables();

    uint8_t m_RFH[kRFHSize] = {};
    uint8_t m_NPHI[kNPHISize] = {};
    uint8_t m_NRFP[kNRFPSize] = {};
    CRASBytes m_CInfo;
    CRASBytes m_RFC;
    CRASBytes m_CImage;
    CRASBytes m_Extension;
    CRASBytes m_Thumbnail;
    int64_t* m_BandOffsets = nullptr; // counted blocks, m_Entries each
    uint32_t* m_BandSizes = nullptr;
    int m_Entries = 0;
};
