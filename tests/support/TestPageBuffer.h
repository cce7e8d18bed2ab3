// An in-memory page buffer for the tests and benchmarks of band access,
// rendering, bitmaps, page files and operations.
//
// It implements every reader operation over band blocks the test gives: each
// band-table entry is a block of stored bytes, raw or compressed (method 7,
// CompressPGBBand), or empty. The header comes from STestPageHeader and is
// copied into the page buffer's fields by ParseHeader. Failures are scripted
// (open, header read, parse, band table, reads of one entry, decodes) and
// every call is counted.
//
//     qvtest::STestPageHeader h;                // 1-bit, one channel, 64 x 64, bands of 32
//     qvtest::CTestPageBuffer page(h);
//     page.SetRawBand(0, bytes);                // entry 0 stored uncompressed
//     page.SetCompressedBand(1, bytes);         // entry 1 as method 7
//     ASSERT_TRUE(page.Open(nullptr, "Vol:page", kModeView, true, true));
//
// Entries are indexed as band + separation x band count for style 4, else by
// band. Stored blocks are the test's bytes as they are in memory (a 1-bit row
// is written in the header's byte order by the test).
//
// Benchmarks include TestPageBuffer.cpp directly (they have no support library).
#pragma once

#include "raster/PageBuffer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct STestPageHeader {
    int width = 64;
    int height = 64;
    int depth = 1;
    int channels = 1;
    int style = 1;
    int bandHeight = 32;
    int packing = 0; // 0: the format check's default
    int family = kFamilyOther;
    bool highByteFirst = false;
    bool imageNegate = false;
    int xResolution = 2400;
    int yResolution = 2400;
    double xResFrac = 0.0;
    double yResFrac = 0.0;
    // Per channel; missing names stay "(missing colorant)", missing colours 0, 0, 0.
    std::vector<std::string> colorNames;
    std::vector<std::array<uint8_t, 3>> inkRGB;
    std::vector<bool> invert;
};

struct STestBand {
    std::vector<uint8_t> stored; // what ReadRawBand delivers
    bool compressed = false;
    int sizeOverride = -1;       // >= 0: BandSize reports this instead of stored.size()
};

// Band-table entries of a header: ceil(height / bandHeight), times the
// channels for style 4 (0 for a header without bands).
int TestBandTableEntries(STestPageHeader const& h);

class CTestPageBuffer : public CPageBuffer {
public:
    explicit CTestPageBuffer(STestPageHeader const& header = STestPageHeader());
    ~CTestPageBuffer() override = default;

    STestPageHeader& Header() { return m_Header; }
    std::vector<STestBand>& Bands() { return m_Bands; }

    // ---- Band blocks (the table grows to reach index) --------------------------
    void SetRawBand(int index, std::vector<uint8_t> bytes);
    void SetEmptyBand(int index, bool compressed);
    // Codes `band` (rows of rowBytes, no gap) with method 7 in the header's
    // byte order; an all-zero band becomes an empty band marked compressed.
    void SetCompressedBand(int index, std::vector<uint8_t> const& band, int rowBytes);
    // Method 7 of a band (empty when it is all zero).
    static std::vector<uint8_t> CompressBand(std::vector<uint8_t> const& band, int rowBytes, bool highByteFirst);

    // ---- Scripted failures ----------------------------------------------------
    bool failOpenFile = false;
    bool failReadHeader = false;
    bool failParseHeader = false;
    bool failReadBandTable = false;
    // The next `count` reads of entry `index` fail (reported as a read error).
    void FailReads(int index, int count);
    // Decodes of entry `index` fail while this is set (-1: none).
    int failDecodeIndex = -1;
    // Offers the decoder to worker threads (decodes there are not counted).
    bool workerDecode = false;

    // ---- Call counts and what was passed --------------------------------------
    int openFileCalls = 0;
    int closeFileCalls = 0;
    int readHeaderCalls = 0;
    int parseHeaderCalls = 0;
    int readBandTableCalls = 0;
    int bandSizeCalls = 0;
    CConnection* openedConnection = nullptr;
    std::string openedPath;
    int ReadCalls(int index) const;
    int DecodeCalls(int index) const;
    int TotalReadCalls() const;
    int TotalDecodeCalls() const;

    // ---- The reader operations ------------------------------------------------
    bool OpenFile(CConnection* connection, char const* path) override;
    bool CloseFile() override;
    CPageBufferWriter* NewPageBufferWriter() override { return nullptr; }
    CPageBuffer* NewPageBuffer() override;
    int BandSize(int index) override;
    bool ReadRawBand(int index, void* dest, unsigned size) override;
    bool BandCompressed(int index) override;
    bool DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize, bool highByteFirst,
                        int index) override;
    bool DecodesOnWorkers() const override { return workerDecode; }
    bool DecompressBandQuietly(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                               bool highByteFirst, int index) override;
    bool ReadHeader() override;
    bool ParseHeader(bool full) override;
    bool ReadBandTable(bool full) override;

private:
    STestBand* Band(int index);
    STestBand& Grow(int index);
    // Reader failures are silent for down-sampling, as the file readers' are.
    bool Fail(char const* message);

    STestPageHeader m_Header;
    std::vector<STestBand> m_Bands;
    std::vector<int> m_FailReads;
    std::vector<int> m_ReadCalls;
    std::vector<int> m_DecodeCalls;
};

} // namespace qvtest
