// CRIPPageBufferWriter: a modified separation written as a new PGB file in
// the form of the RIP page buffer it was made from: the source's header with
// the geometry, compression, coverage, colour and job-name values rewritten,
// then freshly compressed bands (raster/PGBFile.h does the file).
//
// All six geometry overrides are honoured. The header says what they say;
// the band tables hold the bands a reader of that header looks for (height
// over band height, times the channels for one band series per channel), so
// that an output whose overrides leave /MaxBand at the source's count stays
// readable.
#pragma once

#include "raster/PGBFile.h"
#include "raster/PageBufferWriter.h"

class CRIPPageBufferWriter : public CPageBufferWriter {
public:
    CRIPPageBufferWriter() = default;
    ~CRIPPageBufferWriter() override = default; // the file object closes itself

    // Creates the file, writes the edited header and the initial tables. The
    // connection's job-name script, when it has one, is the one the new job
    // name is written in. False (nothing left behind) on any failure.
    bool Open(CConnection* connection, char const* path, char const* colorName, CPageBuffer* source) override;
    bool WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit) override;
    // Without abandon: writes the final tables and syncs the file; false
    // unless every band was written and the tables, the sync and the close
    // succeeded. The file is closed either way.
    bool Close(bool abandon) override;

    CPGBFile const& File() const { return m_File; }

private:
    bool Refuse();

    CPGBFile m_File;
    int m_Bands = 0; // band-table entries
    int m_Written = 0; // bands written so far
    bool m_Failed = false; // a step failed: the output is not complete
};
