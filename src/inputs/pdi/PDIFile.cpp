/*
 * Writes the header and the raster lines at computed offsets; Create must come first, since it
 * sets the line length and the position that WriteLines advances.
 */
#include "inputs/pdi/PDIFile.h"

bool CPDIFile::Create(char const* path, int width, int height)
{
    if (FileIsOpen() || width <= 0 || height <= 0)
        return false;
    if (!CreateFile(path))
        return false;
    m_Width = width;
    m_Height = height;
    m_LineLength = int((int64_t(width) + 7) / 8);
    // Rounds up to a multiple of four: width 33 gives 5 bytes a line and a stride of 8.
    m_RowStride = (m_LineLength + 3) & ~3;
    m_NextLine = kPDIHeaderSize;
    m_LinesWritten = 0;
    return true;
}

bool CPDIFile::WriteHeader(uint8_t const* header)
{
    return FileIsOpen() && header != nullptr && WriteAt(0, header, kPDIHeaderSize);
}

bool CPDIFile::WriteLines(void const* rows, int count, int64_t stride)
{
    if (!FileIsOpen() || rows == nullptr || count < 0 || stride < m_LineLength || count > m_Height - m_LinesWritten)
        return false;
    auto const* row = static_cast<uint8_t const*>(rows);
    for (int i = 0; i < count; ++i, row += stride) {
        if (!WriteAt(m_NextLine, row, m_LineLength))
            return false;
        // Moved on only after a successful write, so m_LinesWritten still counts the complete
        // lines when a later row fails.
        m_NextLine += m_LineLength;
        ++m_LinesWritten;
    }
    return true;
}
