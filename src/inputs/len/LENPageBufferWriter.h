// CLENPageBufferWriter: a modified LEN separation written as a new LEN file
// with its source's LFH, second block and authentication: the compression
// and byte order of the source, and, when the source carries an MD5 block,
// the digest of the new raster.
//
// Of the overrides only ImageWidth and ImageHeight shape the file. A LEN
// file holds one line per band: WriteBand codes the first row it is given
// as line `band`, so the caller writes bands of one line (band height 1,
// as a LEN source reads).
#pragma once

#include "inputs/len/LENFile.h"
#include "raster/PageBufferWriter.h"

class CLENPageBufferWriter : public CPageBufferWriter {
public:
    CLENPageBufferWriter() = default;
    ~CLENPageBufferWriter() override;

    // The source must be an open LEN page buffer. False, no file left
    // behind, when it is not, the size is not one a LEN file can hold, or the
    // file cannot be made.
    bool Open(CConnection* connection, char const* path, char const* colorName, CPageBuffer* source) override;
    bool WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit) override;
    // Without abandon: false unless every line was written and the tables,
    // the flush and the close succeeded. The file is closed either way.
    bool Close(bool abandon) override;

    CLENFile const& File() const { return m_File; }

private:
    bool Refuse();

    CLENFile m_File;
    uint32_t* m_Aligned = nullptr; // a row copied to whole words when the caller's rows are narrower
    int m_Width = 0;
    int m_Height = 0;
    bool m_Failed = false;
};
