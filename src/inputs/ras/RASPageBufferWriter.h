// CRASPageBufferWriter: one modified separation of a RAS source written as a
// new one-channel RAS file: the source's header blocks with the new size,
// colour name and job name, the bands coded afresh, and a thumbnail of the
// new raster (reduced as the bands go by, coloured after the separation).
//
// The source must hold one colour record and no RFC records. Of the
// overrides only ImageWidth and ImageHeight shape the file. A colour name
// or job name that does not fit its field is refused at Open, before any
// file is made.
#pragma once

#include "inputs/ras/RASFile.h"
#include "raster/PageBufferWriter.h"
#include "reduction/DownSampleData.h"

class CRASPageBufferWriter : public CPageBufferWriter {
public:
    CRASPageBufferWriter() = default;
    ~CRASPageBufferWriter() override;

    bool Open(CConnection* connection, char const* path, char const* colorName, CPageBuffer* source) override;
    bool WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit) override;
    // Without abandon: the thumbnail, the view table, flush, sync and close;
    // false unless every band was written and all of that succeeded. The file
    // is closed either way.
    bool Close(bool abandon) override;

    CRASFile const& File() const { return m_File; }
    int PreviewWidth() const { return m_PreviewWidth; }
    int PreviewHeight() const { return m_PreviewHeight; }

private:
    bool Refuse();
    void FreePreview();

    CRASFile m_File;
    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    int m_PreviewWidth = 0;
    int m_PreviewHeight = 0;
    uint8_t* m_Preview = nullptr;
    CDownSampleData m_Reducer;
    SDownSampleBand m_PreviewBand;
    bool m_Failed = false;
};
