// CPDIPageBufferWriter: a modified PDI separation written as a new PDI file
// with its source's header, the line length and last mark rewritten when
// the size changes. Of the overrides only ImageWidth and ImageHeight shape
// the file. Rows reach the file as they are given (bytes in file order,
// as the source reads them without a byte swap).
#pragma once

#include "inputs/pdi/PDIFile.h"
#include "raster/PageBufferWriter.h"

class CPDIPageBufferWriter : public CPageBufferWriter {
public:
    CPDIPageBufferWriter() = default;
    ~CPDIPageBufferWriter() override = default;

    // The source must be an open PDI page buffer. False, no file left
    // behind, when it is not, a new width needs a line length of more than
    // six digits, or the file cannot be made.
    bool Open(CConnection* connection, char const* path, char const* colorName, CPageBuffer* source) override;
    bool WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit) override;
    // Without abandon: false unless every line was written and the flush and
    // close succeeded. The file is closed either way.
    bool Close(bool abandon) override;

    CPDIFile const& File() const { return m_File; }

private:
    bool Refuse();

    CPDIFile m_File;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Failed = false;
};
