// CLENPageBuffer: LEN files (inputs/len/LENFormat.h) as page buffers: one
// channel, one bit, one line per band.
//
// Reading checks the LFH (either byte order), the second block and the
// authentication chain; parsing fills the header fields (resolutions to
// 0.1 dpi, one colour entry "Black"); the line table becomes one band per
// line. Everything a count or offset of the file would size is checked
// against the file first: the line table must lie in the file after the
// LFH, its stored lines inside the line data in increasing order, and the
// width within kLENMaxWidth.
//
// 16-bit run codes are read in the file's byte order; a line whose codes do
// not describe exactly its width that way is tried in the other order, so
// files written by programs with the other habit stay readable.
#pragma once

#include "inputs/RasterFilePageBuffer.h"
#include "inputs/len/LENFormat.h"

struct z_stream_s;

class CLENPageBuffer : public CRasterFilePageBuffer {
public:
    CLENPageBuffer() = default;
    ~CLENPageBuffer() override;

    CPageBufferWriter* NewPageBufferWriter() override;
    CPageBuffer* NewPageBuffer() override;

    int BandSize(int line) override;
    bool ReadRawBand(int line, void* dest, unsigned size) override;
    bool BandCompressed(int line) override;
    bool DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize, bool highByteFirst,
                        int line) override;
    bool ReadHeader() override;
    bool ParseHeader(bool full) override;
    bool ReadBandTable(bool full) override;

    // For the writer: copies of the LFH, the second block and the MD5 block.
    void GetHeaderBlocks(SLENHeaderBlocks* blocks) const;

    SLFH const& LFH() const { return m_LFH; }
    // After ReadHeader: whether an MD5 block was found, and its digest.
    bool HasDigest() const { return m_LFH[kLFHAuthOffset] != 0; }
    uint8_t const* Digest() const { return m_MD5Block + kLENDigestOffset; }
    // After ReadBandTable: the line's offset (-1 when not stored).
    int64_t LineOffset(int line) const;
    // Lines decoded only in the byte order opposite to the file's.
    int OtherOrderLines() const { return m_OtherOrderLines; }

private:
    bool ReadAuthenticationChain();
    bool DecodeCodes(uint32_t* dest, uint8_t const* codes, int length, bool otherOrder, bool exact);
    void ReleaseTables();

    SLFH m_LFH;
    uint8_t m_SecondBlock[kLENSecondBlockSize] = {};
    uint32_t m_AuthLength = 0;
    uint8_t m_MD5Block[kLENMD5BlockSize] = {};
    int64_t* m_LineOffsets = nullptr; // counted blocks, m_Entries each
    uint32_t* m_LineSizes = nullptr;
    int m_Entries = 0;
    int32_t* m_Work = nullptr;      // decoder's change list
    uint8_t* m_Codes = nullptr;     // zlib output, and codes in swapped pairs
    int m_CodesCapacity = 0;
    z_stream_s* m_Inflate = nullptr;
    bool m_InflateReady = false;
    int m_OtherOrderLines = 0;
};
