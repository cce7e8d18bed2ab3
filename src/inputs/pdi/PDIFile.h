// CPDIFile: writes a PDI file (inputs/pdi/PDIFormat.h): the header at 0,
// then the lines one after the other, (width + 7) / 8 bytes each.
//
//     CPDIFile file;
//     file.Create(path, width, height);
//     file.WriteHeader(header);               // 2048 bytes
//     file.WriteLines(rows, count, stride);   // as often as needed
//     file.Close(false);
//
// Nothing is rewritten at the end: the header says everything before the
// first line.
#pragma once

#include "inputs/RasterFileWriter.h"
#include "inputs/pdi/PDIFormat.h"

class CPDIFile : public CRasterFileWriter {
public:
    CPDIFile() = default;

    bool Create(char const* path, int width, int height);
    bool WriteHeader(uint8_t const* header);
    // count rows, each starting stride bytes after the one before (at least
    // the line length); false past the height.
    bool WriteLines(void const* rows, int count, int64_t stride);
    // Without abandon: flushes, syncs and closes; with abandon closes at once.
    bool Close(bool abandon) { return CloseFile(abandon); }

    int LineLength() const { return m_LineLength; }
    int RowStride() const { return m_RowStride; }
    int LinesWritten() const { return m_LinesWritten; }

private:
    int m_Width = 0;
    int m_Height = 0;
    int m_LineLength = 0;
    int m_RowStride = 0;
    int64_t m_NextLine = kPDIHeaderSize;
    int m_LinesWritten = 0;
};
