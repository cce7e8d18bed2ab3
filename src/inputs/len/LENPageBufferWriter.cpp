/*
 * Writes a separation as a new LEN file, using the header blocks of the open LEN page buffer it
 * came from. Open checks the source and the size, creates the file and writes the header;
 * WriteBand passes one row per call to m_File as 32-bit words; Close without abandon can succeed
 * only when the line count matches the height. A refusal sets m_Failed, which makes later
 * WriteBand calls and such a Close return false until another Open succeeds.
 */
#include "inputs/len/LENPageBufferWriter.h"

#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "inputs/len/LENPageBuffer.h"

#include <cstring>

CLENPageBufferWriter::~CLENPageBufferWriter() { FreeMemory(m_Aligned); }

bool CLENPageBufferWriter::Refuse()
{
    m_Failed = true;
    return false;
}

bool CLENPageBufferWriter::Open(CConnection*, char const* path, char const*, CPageBuffer* source)
{
    auto* len = dynamic_cast<CLENPageBuffer*>(source);
    if (m_File.FileIsOpen() || len == nullptr || path == nullptr)
        return Refuse();
    SWriterGeometry const g = Geometry(*source);
    if (g.ImageWidth <= 0 || g.ImageWidth > kLENMaxWidth || g.ImageHeight <= 0 || g.ImageHeight > INT32_MAX)
        return Refuse();
    SLENHeaderBlocks blocks;
    len->GetHeaderBlocks(&blocks);
    // Checked before Create, so a source with an unknown compression leaves no file.
    if (!LENCompressionKnown(blocks.LFH[kLFHCompression]))
        return Refuse();
    m_Width = int(g.ImageWidth);
    m_Height = int(g.ImageHeight);
    FreeMemory(m_Aligned);
    // One row in whole words: a width of 33 needs (33 + 31) / 32 = 2 words, 8 bytes.
    m_Aligned = static_cast<uint32_t*>(AllocateMemory(unsigned((m_Width + 31) / 32) * 4u));
    if (m_Aligned == nullptr)
        return Refuse();
    if (!m_File.Create(path, m_Width, m_Height, 1, 1))
        return Refuse();
    if (!m_File.WriteHeader(blocks)) {
        m_File.Close(true);
        DeletePath(path);
        return Refuse();
    }
    m_Failed = false;
    return true;
}

bool CLENPageBufferWriter::WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit)
{
    if (!m_File.FileIsOpen() || m_Failed || data == nullptr || lines < 1 || depth != 1 || width != m_Width)
        return Refuse();
    int64_t rowBytes = RowBytes(width, depth, packingUnit);
    if (rowBytes < (width + 7) / 8)
        return Refuse();
    auto const* row = static_cast<uint32_t const*>(data);
    // Rows packed in bytes (leftmost pixel in the high bit of the first
    // byte) become the words the codec reads.
    if (rowBytes % 4 != 0) {
        auto const* bytes = static_cast<uint8_t const*>(data);
        // For width 33, n is 5: word 0 takes bytes 0 to 3, word 1 has byte 4 in its top eight bits
        // and zeros below, and nothing past the fifth byte is read.
        int const n = (width + 7) / 8;
        for (int w = 0; w < (width + 31) / 32; ++w) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k)
                v |= uint32_t(4 * w + k < n ? bytes[4 * w + k] : 0) << (24 - 8 * k);
            m_Aligned[w] = v;
        }
        row = m_Aligned;
    }
    if (!m_File.WriteLine(band, row))
        return Refuse();
    return true;
}

bool CLENPageBufferWriter::Close(bool abandon)
{
    if (abandon)
        return m_File.Close(true);
    if (!m_File.FileIsOpen())
        return false;
    bool complete = !m_Failed && m_File.LinesWritten() == m_Height;
    if (!complete) {
        m_File.Close(true);
        return false;
    }
    return m_File.Close(false);
}
