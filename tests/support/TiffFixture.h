// TIFF files for the TIFF input's tests, fuzz seeds and benchmarks, written
// by libtiff with the input's own definitions of the private tags (and one of
// its own for the CMYK equivalent, which libtiff does not know).
//
//     qvtest::STiffPage page;                 // 1-bit, one strip, no compression
//     page.width = 100; page.height = 70;
//     page.rowsPerStrip = 32;
//     page.compression = COMPRESSION_CCITTFAX4;
//     page.jobName = "Brochure (C)";          // tag 32781
//     page.data = qvtest::PatternRows(page, 7);
//     ASSERT_TRUE(qvtest::WriteTiff(path, page));
//
// Sample data is given plane after plane, row after row, each row at
// libtiff's scanline size (TiffScanline); strips and tiles are cut from it.
// Bits past the width in a row's last byte stay as given.
//
// The IFD helpers read and patch a written file's first directory by hand
// (classic TIFF, either byte order) for the corrupt-file tests.
//
// Header-only: programs that include it link libtiff (qv_inputs does).
#pragma once

#include "inputs/tiff/TIFFTags.h"
#include "support/FilesTestSupport.h"

#include <tiffio.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvtest {

struct STiffText {
    bool set = false;
    std::string text;
    STiffText& operator=(std::string t)
    {
        set = true;
        text = std::move(t);
        return *this;
    }
};

struct STiffPage {
    uint32_t width = 64;
    uint32_t height = 16;
    uint16_t samples = 1;
    uint16_t bits = 1;
    int photometric = PHOTOMETRIC_MINISWHITE; // -1: no tag
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 0;                // 0: no tag (one strip)
    uint32_t tileWidth = 0, tileLength = 0;   // both set: tiled
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    bool bigEndian = false;
    std::vector<uint16_t> extraSamples;
    std::vector<uint16_t> colorMap;           // red, green, blue, 2^bits entries each
    bool resolution = true;
    float xResolution = 2400.0f, yResolution = 2400.0f;
    uint16_t resolutionUnit = RESUNIT_INCH;
    int pageNumber = -1;
    STiffText software, model, make, hostComputer, artist, documentName, pageName, imageDescription;
    STiffText jobName;                        // tag 32781
    uint32_t customTag = 0;                   // a configured job-name tag, written when set
    std::string customText;
    std::vector<uint8_t> creo;                // tag 34756 when not empty
    std::vector<uint8_t> xmp;                 // tag 700 when not empty
    std::vector<uint8_t> photoshop;           // tag 34377 when not empty
    std::vector<uint8_t> cmykEquivalent;      // tag 34032 when not empty
    int inkSet = -1;                          // -1: no tag
    std::string inkNames;                     // NUL-separated, written when not empty
    int numberOfInks = -1;
    std::vector<uint8_t> data;                // planes x height x scanline
};

inline bool TiffTiled(STiffPage const& p) { return p.tileWidth != 0 && p.tileLength != 0; }
inline int TiffPlanes(STiffPage const& p) { return p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1; }
inline size_t TiffScanline(STiffPage const& p)
{
    uint64_t perRow = uint64_t(p.width) * p.bits * (p.planar == PLANARCONFIG_SEPARATE ? 1 : p.samples);
    return size_t((perRow + 7) / 8);
}
inline size_t TiffPlaneBytes(STiffPage const& p) { return TiffScanline(p) * p.height; }
inline uint8_t* TiffRow(STiffPage& p, int plane, uint32_t row)
{
    return p.data.data() + size_t(plane) * TiffPlaneBytes(p) + size_t(row) * TiffScanline(p);
}

// Deterministic rows that change at every byte; rows in [blankFrom, blankTo)
// of every plane are 0. Bits past the width stay 0.
inline std::vector<uint8_t> PatternRows(STiffPage const& p, uint32_t seed, uint32_t blankFrom = 0,
                                        uint32_t blankTo = 0)
{
    size_t line = TiffScanline(p);
    std::vector<uint8_t> out(line * p.height * size_t(TiffPlanes(p)));
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    uint64_t usedBits = uint64_t(p.width) * p.bits * (p.planar == PLANARCONFIG_SEPARATE ? 1 : p.samples);
    for (int plane = 0; plane < TiffPlanes(p); ++plane)
        for (uint32_t r = 0; r < p.height; ++r) {
            uint8_t* row = out.data() + (size_t(plane) * p.height + r) * line;
            if (r >= blankFrom && r < blankTo)
                continue;
            for (size_t i = 0; i < line; ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                row[i] = uint8_t(x >> 24);
            }
            if (usedBits % 8 != 0)
                row[line - 1] &= uint8_t(0xFF << (8 - usedBits % 8));
        }
    return out;
}

// A colour map of 2^bits entries whose values differ in every entry and
// component (16-bit values, or byte values when small is set).
inline std::vector<uint16_t> PatternColorMap(int bits, bool small = false)
{
    size_t n = size_t(1) << bits;
    std::vector<uint16_t> map(3 * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < 3; ++c) {
            uint32_t v = uint32_t((i * 2654435761u + c * 40503u + 17u) & 0xFFFF);
            map[c * n + i] = uint16_t(small ? v & 0xFF : v | 0x100);
        }
    return map;
}

namespace detail {

inline void SetText(TIFF* t, uint32_t tag, STiffText const& v)
{
    if (v.set)
        TIFFSetField(t, tag, v.text.c_str());
}

inline TIFFFieldInfo const* EquivalentField()
{
    static char name[] = "CMYKEquivalent";
    static TIFFFieldInfo const info = {kTIFFTagCMYKEquivalent, -3, -3, TIFF_BYTE, FIELD_CUSTOM, 1, 1, name};
    return &info;
}

} // namespace detail

// Writes the page (first directory only) to a POSIX path; false when libtiff
// refuses something.
inline bool WriteTiff(std::string const& path, STiffPage const& p)
{
    SetTIFFJobNameTag(int(p.customTag));
    TIFF* t = TIFFOpen(path.c_str(), p.bigEndian ? "wb" : "wl");
    if (t == nullptr)
        return false;
    if (!p.cmykEquivalent.empty())
        TIFFMergeFieldInfo(t, detail::EquivalentField(), 1);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
    if (p.photometric >= 0)
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, p.planar);
    TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(t, TIFFTAG_FILLORDER, p.fillOrder);
    if (!p.extraSamples.empty())
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(p.extraSamples.size()), p.extraSamples.data());
    if (!p.colorMap.empty()) {
        size_t n = p.colorMap.size() / 3;
        TIFFSetField(t, TIFFTAG_COLORMAP, p.colorMap.data(), p.colorMap.data() + n, p.colorMap.data() + 2 * n);
    }
    if (p.resolution) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, p.xResolution);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, p.yResolution);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
    }
    if (p.pageNumber >= 0)
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(p.pageNumber), uint16_t(0));
    detail::SetText(t, TIFFTAG_SOFTWARE, p.software);
    detail::SetText(t, TIFFTAG_MODEL, p.model);
    detail::SetText(t, TIFFTAG_MAKE, p.make);
    detail::SetText(t, TIFFTAG_HOSTCOMPUTER, p.hostComputer);
    detail::SetText(t, TIFFTAG_ARTIST, p.artist);
    detail::SetText(t, TIFFTAG_DOCUMENTNAME, p.documentName);
    detail::SetText(t, TIFFTAG_PAGENAME, p.pageName);
    detail::SetText(t, TIFFTAG_IMAGEDESCRIPTION, p.imageDescription);
    detail::SetText(t, kTIFFTagJobName, p.jobName);
    if (p.customTag != 0)
        TIFFSetField(t, p.customTag, p.customText.c_str());
    if (!p.creo.empty())
        TIFFSetField(t, kTIFFTagCreoData, uint16_t(p.creo.size()), p.creo.data());
    if (!p.xmp.empty())
        TIFFSetField(t, TIFFTAG_XMLPACKET, uint32_t(p.xmp.size()), p.xmp.data());
    if (!p.photoshop.empty())
        TIFFSetField(t, TIFFTAG_PHOTOSHOP, uint32_t(p.photoshop.size()), p.photoshop.data());
    if (!p.cmykEquivalent.empty())
        TIFFSetField(t, kTIFFTagCMYKEquivalent, uint32_t(p.cmykEquivalent.size()), p.cmykEquivalent.data());
    if (p.inkSet >= 0)
        TIFFSetField(t, TIFFTAG_INKSET, uint16_t(p.inkSet));
    if (p.numberOfInks >= 0)
        TIFFSetField(t, TIFFTAG_NUMBEROFINKS, uint16_t(p.numberOfInks));
    if (!p.inkNames.empty())
        TIFFSetField(t, TIFFTAG_INKNAMES, uint16_t(p.inkNames.size()), p.inkNames.data());

    // libtiff swaps 16-bit samples of a byte-swapped file in the buffer it
    // is given: it gets a copy.
    STiffPage page = p;
    size_t line = TiffScanline(p);
    bool ok = page.data.size() >= TiffPlaneBytes(p) * size_t(TiffPlanes(p));
    if (ok && TiffTiled(p)) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, p.tileWidth);
        TIFFSetField(t, TIFFTAG_TILELENGTH, p.tileLength);
        tmsize_t tileBytes = TIFFTileSize(t);
        size_t tileRow = size_t(TIFFTileRowSize(t));
        std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
        uint32_t tile_index = 0;
        for (int plane = 0; plane < TiffPlanes(p) && ok; ++plane)
            for (uint32_t y = 0; y < p.height && ok; y += p.tileLength)
                for (uint32_t x = 0; x < p.width && ok; x += p.tileWidth) {
                    std::fill(tile.begin(), tile.end(), uint8_t(0));
                    size_t from = size_t(x / p.tileWidth) * tileRow;
                    for (uint32_t r = 0; r < p.tileLength && y + r < p.height; ++r) {
                        size_t n = from < line ? std::min(tileRow, line - from) : 0;
                        std::memcpy(tile.data() + r * tileRow, TiffRow(page, plane, y + r) + from, n);
                    }
                    ok = TIFFWriteEncodedTile(t, tile_index++, tile.data(), tileBytes) >= 0;
                }
    } else if (ok) {
        uint32_t rows = p.rowsPerStrip != 0 ? p.rowsPerStrip : p.height;
        if (p.rowsPerStrip != 0)
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip);
        uint32_t strip = 0;
        for (int plane = 0; plane < TiffPlanes(p) && ok; ++plane)
            for (uint32_t y = 0; y < p.height && ok; y += rows) {
                uint32_t n = std::min(rows, p.height - y);
                std::vector<uint8_t> bytes(TiffRow(page, plane, y), TiffRow(page, plane, y) + n * line);
                ok = TIFFWriteEncodedStrip(t, strip++, bytes.data(), tmsize_t(bytes.size())) >= 0;
            }
    }
    ok = ok && TIFFWriteDirectory(t);
    TIFFClose(t);
    return ok;
}

inline std::string ReadFileBytes(std::string const& path)
{
    return ReadWholeFile(path);
}

inline void WriteFileBytes(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// ---- The first directory of a classic TIFF, read and patched by hand ---------------------------

struct SIfdEntry {
    bool found = false;
    size_t at = 0;       // offset of the 12-byte entry in the file
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;  // the value/offset field as a 32-bit number
};

inline bool TiffBigEndian(std::string const& f) { return f.size() >= 2 && f[0] == 'M'; }

inline uint32_t TiffGet(std::string const& f, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        uint32_t b = uint8_t(f[at + size_t(i)]);
        v |= TiffBigEndian(f) ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    return v;
}

inline void TiffPut(std::string& f, size_t at, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i) {
        int shift = TiffBigEndian(f) ? 8 * (bytes - 1 - i) : 8 * i;
        f[at + size_t(i)] = char((v >> shift) & 0xFF);
    }
}

inline SIfdEntry FindIfdEntry(std::string const& f, uint16_t tag)
{
    SIfdEntry e;
    size_t ifd = TiffGet(f, 4, 4);
    if (ifd + 2 > f.size())
        return e;
    uint32_t n = TiffGet(f, ifd, 2);
    for (uint32_t i = 0; i < n; ++i) {
        size_t at = ifd + 2 + 12 * size_t(i);
        if (at + 12 > f.size())
            break;
        if (TiffGet(f, at, 2) != tag)
            continue;
        e.found = true;
        e.at = at;
        e.type = uint16_t(TiffGet(f, at + 2, 2));
        e.count = TiffGet(f, at + 4, 4);
        e.value = TiffGet(f, at + 8, 4);
        return e;
    }
    return e;
}

// The count of an entry; the value field of a one-value SHORT or LONG entry.
inline void PatchIfdCount(std::string& f, SIfdEntry const& e, uint32_t count) { TiffPut(f, e.at + 4, 4, count); }
inline void PatchIfdValue(std::string& f, SIfdEntry const& e, uint32_t value)
{
    TiffPut(f, e.at + 8, e.type == TIFF_SHORT ? 2 : 4, value);
}
// Changes the tag number of an entry (a tag made to vanish or to appear as another).
inline void PatchIfdTag(std::string& f, SIfdEntry const& e, uint16_t tag) { TiffPut(f, e.at, 2, tag); }

// A little-endian bilevel tiled TIFF built byte by byte, for the tile sizes
// libtiff refuses to write (a width that is no multiple of 16). Tiles are
// cut from rows at the scanline size (width / 8 rounded up), uncompressed.
inline std::string HandMadeTiledTiff(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileLength,
                                     std::vector<uint8_t> const& rows)
{
    uint32_t across = (width + tileWidth - 1) / tileWidth, down = (height + tileLength - 1) / tileLength;
    uint32_t tiles = across * down, line = (width + 7) / 8, tileRow = (tileWidth + 7) / 8;
    std::string f(8, '\0');
    f[0] = 'I';
    f[1] = 'I';
    TiffPut(f, 2, 2, 42);
    struct SEntry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<SEntry> entries = {{256, 4, 1, width},     {257, 4, 1, height},      {258, 3, 1, 1},
                                   {259, 3, 1, 1},         {262, 3, 1, 0},           {277, 3, 1, 1},
                                   {322, 4, 1, tileWidth}, {323, 4, 1, tileLength},  {324, 4, tiles, 0},
                                   {325, 4, tiles, 0}};
    size_t ifd = 8, arrays = ifd + 2 + 12 * entries.size() + 4, data = arrays + 8 * size_t(tiles);
    entries[8].value = uint32_t(arrays);
    entries[9].value = uint32_t(arrays + 4 * tiles);
    f.resize(data, '\0');
    TiffPut(f, 4, 4, uint32_t(ifd));
    TiffPut(f, ifd, 2, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t at = ifd + 2 + 12 * i;
        TiffPut(f, at, 2, entries[i].tag);
        TiffPut(f, at + 2, 2, entries[i].type);
        TiffPut(f, at + 4, 4, entries[i].count);
        TiffPut(f, at + 8, entries[i].type == 3 ? 2 : 4, entries[i].value);
    }
    for (uint32_t t = 0; t < tiles; ++t) {
        uint32_t x0 = (t % across) * tileRow, y0 = (t / across) * tileLength;
        TiffPut(f, arrays + 4 * t, 4, uint32_t(f.size()));
        TiffPut(f, arrays + 4 * (tiles + t), 4, tileRow * tileLength);
        for (uint32_t r = 0; r < tileLength; ++r)
            for (uint32_t b = 0; b < tileRow; ++b) {
                bool inside = y0 + r < height && x0 + b < line;
                f.push_back(inside ? char(rows[size_t(y0 + r) * line + x0 + b]) : '\0');
            }
    }
    return f;
}

} // namespace qvtest
