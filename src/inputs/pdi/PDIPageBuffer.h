// CPDIPageBuffer: PDI files (inputs/pdi/PDIFormat.h) as page buffers: one
// channel "Black", one bit, one raw line per band, read straight from the
// file and padded with zero bytes to whole 32-bit words.
//
// The file's length is not compared with its header: a line the file does
// not hold fails when it is read ("File read error."). The extension of a
// PDI file names its separation, so it stays part of the names by which
// separations and their cache levels are told apart (ExtensionMakesUnique).
#pragma once

#include "inputs/RasterFilePageBuffer.h"
#include "inputs/pdi/PDIFormat.h"

class CPDIPageBuffer : public CRasterFilePageBuffer {
public:
    CPDIPageBuffer() = default;
    ~CPDIPageBuffer() override = default;

    CPageBufferWriter* NewPageBufferWriter() override;
    CPageBuffer* NewPageBuffer() override;
    bool ExtensionMakesUnique() override { return true; }

    // The rounded line length for every line.
    int BandSize(int line) override;
    bool ReadRawBand(int line, void* dest, unsigned size) override;
    bool BandCompressed(int) override { return false; }
    bool DecompressBand(void*, int, int, void const*, int, bool, int) override { return false; }
    bool ReadHeader() override;
    bool ParseHeader(bool full) override;
    bool ReadBandTable(bool full) override;

    // For the writer: the 2048 header bytes as read.
    void GetHeaderBlock(uint8_t* header) const;
    int LineLength() const { return m_LineLength; }
    int RoundedLineLength() const { return m_RoundedLength; }

private:
    // Reads a header number into *value, or reports the field's scan or
    // parse error (texts with the field's name) and returns false.
    bool HeaderNumber(int offset, int width, char const* name, int* value, bool* inRange);

    uint8_t m_Header[kPDIHeaderSize] = {};
    int m_LineLength = 0;
    int m_RoundedLength = 0;
};
