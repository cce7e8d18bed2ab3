// CTIFFPageBufferWriter: a modified separation of a TIFF input written as a
// new TIFF file through libtiff, in the source's own form.
//
// The new file's directory is the source's, tag for tag (offsets, counts and
// sub-directories aside: libtiff makes its own), with four changes: the
// image size and rows per strip from the geometry overrides (ImageWidth,
// ImageHeight, BandHeight), the job name rebuilt for the separation's colour
// where the name carries one, and ImageDescription, which becomes the colour
// name where the source has one. Rows go out with the source's compression,
// into strips, or into tiles when the source is tiled. Tags libtiff does not
// know are carried over with the definition the source was read with.
//
// Open fails when the tags that shape the raster (size, samples, bits,
// photometric, planar configuration, compression, rows per strip or tile
// size) cannot be set; other tags libtiff refuses are passed over. A palette
// source cannot be written: its reader shows it as RGB.
#pragma once

#include "raster/PageBufferWriter.h"

#include <cstdint>
#include <memory>

class CTIFFFile;

class CTIFFPageBufferWriter : public CPageBufferWriter {
public:
    CTIFFPageBufferWriter();
    // An output still open is closed without its directory.
    ~CTIFFPageBufferWriter() override;

    bool Open(CConnection* connection, char const* path, char const* colorName, CPageBuffer* source) override;
    // Rows of width pixels at depth bits, each padded to packingUnit pixels;
    // false when they are shorter than the output's rows or libtiff refuses them.
    bool WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit) override;
    // Without abandon false, and no directory written, unless every row of
    // the output was written.
    bool Close(bool abandon) override;

private:
    bool WriteTiles(uint8_t const* data, int64_t stride, int width, int lines);

    std::unique_ptr<CTIFFFile> m_File;
    bool m_Tiled = false;
    uint8_t* m_TileBuffer = nullptr;
    uint32_t m_TileWidth = 0;
    int32_t m_TileLength = 0;
    uint32_t m_TileSize = 0;
    int m_NextRow = 0;
    int m_NextTile = 0;
};
