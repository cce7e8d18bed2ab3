// Expands rows of 1, 2 or 4-bit samples (palette indexes of TIFF images) to
// one byte per sample, with either bit order. The values stay raw (0-1, 0-3,
// 0-15); the caller maps them.
#pragma once

class CPixelUnpacker {
public:
    CPixelUnpacker() = default;
    ~CPixelUnpacker();
    CPixelUnpacker(CPixelUnpacker const&) = delete;
    CPixelUnpacker& operator=(CPixelUnpacker const&) = delete;

    // Rows of `width` samples of `bits` each; msbFirst: the first sample in the
    // high bits of a byte. 1, 2 and 4 bits get a row buffer and an expansion
    // table; the other sizes of 1 to 16 need nothing (8 bits passes rows
    // through, the rest unpack to null). False for a negative width, bits outside 1 to 16, or
    // when the buffers cannot be had; UnpackRow then gives null.
    bool Setup(int width, int bits, bool msbFirst);

    // The row as one byte per sample: for 1, 2 and 4 bits the unpacker's own
    // buffer (valid until the next call), for 8 bits the row itself, else
    // null. Reads only the row's own bytes: (width x bits + 7) / 8 of them.
    unsigned char const* UnpackRow(unsigned char const* row);

    int Width() const { return m_Width; }
    int BitsPerSample() const { return m_Bits; }

private:
    void Release();

    int m_Bits = 0;
    int m_Width = 0;
    unsigned char* m_Row = nullptr;   // width rounded up to 8, plus 56 bytes
    unsigned char* m_Table = nullptr; // 256 entries of 8 / bits bytes
};
