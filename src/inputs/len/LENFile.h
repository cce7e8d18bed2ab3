// CLENFile: writes a LEN file (inputs/len/LENFormat.h) line by line.
//
//     CLENFile file;
//     file.Create(path, width, height, 1, 1);
//     file.WriteHeader(blocks);          // the source's LFH, second block, MD5 block
//     file.WriteLine(0, row); ...        // every line in order, host-order words
//     file.Close(false);                 // line table, second block, digest, LFH
//
// Lines are coded as the LFH's compression says, in its byte order. While
// the authentication block is kept (LFH word 27 not 0) the MD5 of the
// raster is formed as the lines go by and stored at the end. Offsets are
// 32-bit words: a line that would push the table or the blocks after it
// past 4 GiB fails instead of storing offsets that wrap.
#pragma once

#include "foundation/MD5.h"
#include "inputs/RasterFileWriter.h"
#include "inputs/len/LENFormat.h"

struct z_stream_s;

class CLENFile : public CRasterFileWriter {
public:
    CLENFile() = default;
    ~CLENFile();

    // Creates the file for width x height one-bit pixels (depth must be 1;
    // the band height is not used: a LEN file has one line per band).
    bool Create(char const* path, int width, int height, int depth, int bandHeight);
    // Keeps the three blocks (the LFH's width and height as given to
    // Create) and writes the LFH at offset 0 in the file's order.
    bool WriteHeader(SLENHeaderBlocks const& blocks);
    // Line `line` (the next one) from a row of host-order words, first
    // pixel in the high bit, at least ceil(width / 32) words.
    bool WriteLine(int line, uint32_t const* row);
    // Line table, second block, authentication block and the final LFH.
    bool WriteTables(bool flush);
    // Without abandon: WriteTables, then closes (false when either fails).
    // With abandon: closes at once.
    bool Close(bool abandon);

    SLFH const& LFH() const { return m_Blocks.LFH; }
    int LinesWritten() const { return m_NextLine; }
    int64_t LineOffset(int line) const { return m_Offsets[line]; }
    uint32_t LineSize(int line) const { return m_Sizes[line]; }
    CMD5 const& Digest() const { return m_MD5; }

private:
    void FreeBlocks();
    bool Deflate(uint8_t const* codes, int length, int* written);

    SLENHeaderBlocks m_Blocks;
    bool m_HeaderWritten = false;
    CMD5 m_MD5;
    int m_Width = 0;
    int m_Height = 0;
    int m_NextLine = 0;
    uint8_t* m_Row = nullptr;      // MD5 input of a line; the encoder's work area
    uint32_t* m_Sizes = nullptr;   // per line
    int64_t* m_Offsets = nullptr;  // per line
    uint8_t* m_Coded = nullptr;    // a line's codes
    uint8_t* m_Zlib = nullptr;     // their zlib stream
    int m_CodedCapacity = 0;
    z_stream_s* m_Deflate = nullptr;
    bool m_DeflateReady = false;
};
