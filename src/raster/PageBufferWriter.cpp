#include "raster/PageBufferWriter.h"

#include "raster/PageBuffer.h"

int64_t CPageBufferWriter::RowBytes(int64_t width, int depth, int packingUnit)
{
    if (width < 0 || packingUnit < 1)
        return -1;
    int64_t padded = (width + packingUnit - 1) / packingUnit * packingUnit;
    return depth == 1 ? (padded + 7) / 8 : padded;
}

SWriterGeometry CPageBufferWriter::Geometry(CPageBuffer const& source) const
{
    // The page's own values: what the caller gave, else the source's.
    SWriterGeometry g;
    g.ImageWidth = ImageWidth != -1 ? ImageWidth : source.ImageWidth(true);
    g.ImageHeight = ImageHeight != -1 ? ImageHeight : source.ImageHeight(true);
    g.BandHeight = BandHeight != -1 ? BandHeight : source.BandHeight();
    // The values that follow from them, unless given: taken from the source
    // alone they would describe rows and bands the file does not hold (a
    // crop's narrower rows under the source's line length).
    g.BytesInLine = BytesInLine != -1 ? BytesInLine
                                      : RowBytes(g.ImageWidth, source.RasterDepth(), source.PackingUnit());
    g.BytesInBand = BytesInBand != -1 ? BytesInBand : g.BytesInLine * g.BandHeight;
    if (BandCount != -1)
        g.BandCount = BandCount;
    else
        g.BandCount = g.BandHeight > 0 ? (g.ImageHeight + g.BandHeight - 1) / g.BandHeight : 0;
    return g;
}
