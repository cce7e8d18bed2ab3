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
    // The defaults, all from the source.
    SWriterGeometry g;
    g.ImageWidth = source.ImageWidth(true);
    g.ImageHeight = source.ImageHeight(true);
    g.BandHeight = source.BandHeight();
    g.BandCount = g.BandHeight > 0 ? (g.ImageHeight + g.BandHeight - 1) / g.BandHeight : 0;
    g.BytesInLine = RowBytes(g.ImageWidth, source.RasterDepth(), source.PackingUnit());
    g.BytesInBand = g.BytesInLine * g.BandHeight;
    // Then what the caller gave.
    if (ImageWidth != -1)
        g.ImageWidth = ImageWidth;
    if (ImageHeight != -1)
        g.ImageHeight = ImageHeight;
    if (BytesInBand != -1)
        g.BytesInBand = BytesInBand;
    if (BandHeight != -1)
        g.BandHeight = BandHeight;
    if (BandCount != -1)
        g.BandCount = BandCount;
    if (BytesInLine != -1)
        g.BytesInLine = BytesInLine;
    return g;
}
