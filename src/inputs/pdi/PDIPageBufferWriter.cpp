/*
 * Copies a PDI separation to a new file, starting from the source's own header bytes. Open patches
 * the size fields where needed and writes the header before any line; WriteBand appends rows;
 * Close without abandon can succeed only when the number of rows equals the height set by Open. A
 * refusal sets m_Failed, and bands are then refused until another Open succeeds.
 */
#include "inputs/pdi/PDIPageBufferWriter.h"

#include "foundation/Paths.h"
#include "inputs/pdi/PDIPageBuffer.h"

bool CPDIPageBufferWriter::Refuse()
{
    m_Failed = true;
    return false;
}

bool CPDIPageBufferWriter::Open(CConnection*, char const* path, char const*, CPageBuffer* source)
{
    auto* pdi = dynamic_cast<CPDIPageBuffer*>(source);
    if (m_File.FileIsOpen() || pdi == nullptr || path == nullptr)
        return Refuse();
    SWriterGeometry const g = Geometry(*source);
    if (g.ImageWidth <= 0 || g.ImageHeight <= 0 || g.ImageHeight > INT32_MAX)
        return Refuse();
    int64_t lineLength = (g.ImageWidth + 7) / 8;
    uint8_t header[kPDIHeaderSize];
    pdi->GetHeaderBlock(header);
    // The fields hold what the file holds: a size of another page (an
    // override, or a reduced source) is written into them; a line length
    // of more than six digits would run into the next field.
    if (ImageWidth != -1 || g.ImageWidth != source->ImageWidth(false)) {
        if (lineLength > kPDIMaxLineLength || !WritePDILineLength(header, int(lineLength)))
            return Refuse();
    }
    // The result needs no test: the height is known to be positive here, and WritePDILastMark
    // refuses only negative values.
    if (ImageHeight != -1 || g.ImageHeight != source->ImageHeight(false))
        WritePDILastMark(header, int(g.ImageHeight));
    m_Width = int(g.ImageWidth);
    m_Height = int(g.ImageHeight);
    if (!m_File.Create(path, m_Width, m_Height))
        return Refuse();
    if (!m_File.WriteHeader(header)) {
        // Closed and then deleted, so that a failed header write does not leave a partial file.
        m_File.Close(true);
        DeletePath(path);
        return Refuse();
    }
    m_Failed = false;
    return true;
}

// The band number is ignored: rows go after those already written, so bands must come in order
// from the top.
bool CPDIPageBufferWriter::WriteBand(int, void* data, int width, int lines, int depth, int packingUnit)
{
    if (!m_File.FileIsOpen() || m_Failed || data == nullptr || lines < 0 || depth != 1 || width != m_Width)
        return Refuse();
    int64_t stride = RowBytes(width, depth, packingUnit);
    if (stride < m_File.LineLength() || !m_File.WriteLines(data, lines, stride))
        return Refuse();
    return true;
}

bool CPDIPageBufferWriter::Close(bool abandon)
{
    if (abandon)
        return m_File.Close(true);
    if (!m_File.FileIsOpen())
        return false;
    if (m_Failed || m_File.LinesWritten() != m_Height) {
        m_File.Close(true);
        return false;
    }
    return m_File.Close(false);
}
