/*
 * Writes a new TIFF from a source TIFF that is already open in a page buffer. Open sets the
 * raster's shape on the new handle first, then walks the source's stored entries, with CopyTag and
 * CopyByDefinition choosing the libtiff call each tag needs. WriteBand then appends rows, as
 * scanlines or through WriteTiles, and moves m_NextRow or m_NextTile forward. Close compares those
 * counters with the output's size and writes the directory only when they reach it. Bands must
 * therefore arrive from the top down after Open: the band number is ignored and position comes
 * from the counters alone.
 */
#include "inputs/tiff/TIFFPageBufferWriter.h"

#include "foundation/Memory.h"
#include "foundation/Strings.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFFile.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "inputs/tiff/TIFFTags.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// A shorter job name is not rebuilt; its tag is then copied like the others.
constexpr int kShortestJobName = 5;
constexpr int kNameCapacity = 1024;
// libtiff keeps the pointer: a static name for carried definitions.
char kCarriedField[] = "Carried";

// kNotCopied passes over the tag and the walk goes on; kUnsupported makes Open fail.
enum CopyResult_Type { kCopied, kNotCopied, kUnsupported };

// Tags the writer sets itself before the copy, or that libtiff makes.
bool SetFirstOrMadeByLibtiff(uint32_t tag)
{
    // Offsets, byte counts and SubIFD positions hold places in the source file, so copying them
    // would make the output point at data it does not have.
    switch (tag) {
    case TIFFTAG_IMAGEWIDTH:
    case TIFFTAG_IMAGELENGTH:
    case TIFFTAG_BITSPERSAMPLE:
    case TIFFTAG_SAMPLESPERPIXEL:
    case TIFFTAG_PHOTOMETRIC:
    case TIFFTAG_PLANARCONFIG:
    case TIFFTAG_COMPRESSION:
    case TIFFTAG_ROWSPERSTRIP:
    case TIFFTAG_TILEWIDTH:
    case TIFFTAG_TILELENGTH:
    case TIFFTAG_STRIPOFFSETS:
    case TIFFTAG_STRIPBYTECOUNTS:
    case TIFFTAG_TILEOFFSETS:
    case TIFFTAG_TILEBYTECOUNTS:
    case TIFFTAG_SUBIFD: return true;
    default: return false;
    }
}

// Copies one value as libtiff defines the tag (in the source): texts, counted
// arrays, fixed arrays and single values by their type.
CopyResult_Type CopyByDefinition(TIFF* src, TIFF* dst, uint32_t tag)
{
    TIFFField const* f = TIFFFindField(src, tag, TIFF_ANY);
    if (f == nullptr)
        return kNotCopied;
    // The output must know a tag before it can be set. The definition repeats the source's counts,
    // type and pass-count flag, so the variadic calls below take the same arguments on both
    // handles. It can live on the stack because libtiff copies all of it but the name.
    if (TIFFFindField(dst, tag, TIFF_ANY) == nullptr) {
        TIFFFieldInfo info = {tag,
                              short(TIFFFieldReadCount(f)),
                              short(TIFFFieldWriteCount(f)),
                              TIFFFieldDataType(f),
                              FIELD_CUSTOM,
                              1,
                              static_cast<unsigned char>(TIFFFieldPassCount(f)),
                              kCarriedField};
        TIFFMergeFieldInfo(dst, &info, 1);
    }
    int const type = TIFFFieldDataType(f); // a number: a file may give a type code outside the enumeration
    int readCount = TIFFFieldReadCount(f);
    if (type == TIFF_ASCII && !TIFFFieldPassCount(f)) {
        char* text = nullptr;
        if (TIFFGetField(src, tag, &text) != 1 || text == nullptr)
            return kNotCopied;
        TIFFSetField(dst, tag, text);
        return kCopied;
    }
    // The count's width has to match the definition: libtiff stores a uint32_t for TIFF_VARIABLE2
    // and a uint16_t otherwise. The wrong variable would be overrun or only partly filled.
    if (TIFFFieldPassCount(f)) {
        void* data = nullptr;
        if (readCount == TIFF_VARIABLE2) {
            uint32_t n = 0;
            if (TIFFGetField(src, tag, &n, &data) != 1)
                return kNotCopied;
            TIFFSetField(dst, tag, n, data);
        } else {
            uint16_t n = 0;
            if (TIFFGetField(src, tag, &n, &data) != 1)
                return kNotCopied;
            TIFFSetField(dst, tag, int(n), data);
        }
        return kCopied;
    }
    // No count is passed here because the definition implies it: a fixed number, or
    // SamplesPerPixel for TIFF_SPP. Open sets SamplesPerPixel on the output before the walk, so
    // both sides agree on that length.
    if (readCount > 1 || readCount == TIFF_VARIABLE || readCount == TIFF_SPP) {
        void* data = nullptr;
        if (TIFFGetField(src, tag, &data) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, data);
        return kCopied;
    }
    // One value.
    if (type == TIFF_UNDEFINED || int(type) > 12)
        return kUnsupported;
    // This is the size libtiff stores through the pointer, not the size in the file: a RATIONAL
    // takes 8 bytes in the file but may come back as a 4-byte float. Each branch below offers a
    // variable of exactly that size.
    int size = TIFFFieldSetGetSize(f);
    bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    if (real && size == 8) {
        double v = 0;
        if (TIFFGetField(src, tag, &v) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, v);
    } else if (real) {
        float v = 0;
        if (TIFFGetField(src, tag, &v) != 1)
            return kNotCopied;
        // Variadic arguments promote float to double and narrow integers to int; the casts here
        // and below spell that out.
        TIFFSetField(dst, tag, double(v));
    } else if (size == 1) {
        uint8_t v = 0;
        if (TIFFGetField(src, tag, &v) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, int(v));
    } else if (size == 2) {
        uint16_t v = 0;
        if (TIFFGetField(src, tag, &v) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, int(v));
    } else if (size == 4) {
        uint32_t v = 0;
        if (TIFFGetField(src, tag, &v) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, v);
    } else if (size == 8) {
        uint64_t v = 0;
        if (TIFFGetField(src, tag, &v) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, v);
    } else {
        // No variable here fits such a size, so nothing is read.
        return kUnsupported;
    }
    return kCopied;
}

// Copies one tag of the source: the tags whose values libtiff gives in a
// form of their own, then everything else by definition.
CopyResult_Type CopyTag(TIFF* src, TIFF* dst, uint32_t tag)
{
    switch (tag) {
    case TIFFTAG_PAGENUMBER:
    case TIFFTAG_HALFTONEHINTS:
    case TIFFTAG_YCBCRSUBSAMPLING:
    case TIFFTAG_DOTRANGE: {
        // libtiff gives these as two separate numbers. By definition they count as an array of
        // two, and that path would pass one pointer where two are expected.
        uint16_t a = 0, b = 0;
        if (TIFFGetField(src, tag, &a, &b) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, int(a), int(b));
        return kCopied;
    }
    case TIFFTAG_TRANSFERFUNCTION:
    case TIFFTAG_COLORMAP: {
        // Up to three separate tables come back. For a one-channel transfer function libtiff fills
        // only the first, and the others stay null.
        uint16_t* r = nullptr;
        uint16_t* g = nullptr;
        uint16_t* b = nullptr;
        if (TIFFGetField(src, tag, &r, &g, &b) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, r, g, b);
        return kCopied;
    }
    case TIFFTAG_MINSAMPLEVALUE:
    case TIFFTAG_MAXSAMPLEVALUE:
    case TIFFTAG_SAMPLEFORMAT:
    case TIFFTAG_DATATYPE: {
        // The file may hold one number per sample, but libtiff keeps a single uint16_t. The
        // definition's count would lead to the array path, which expects a pointer.
        uint16_t v = 0;
        if (TIFFGetField(src, tag, &v) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, int(v));
        return kCopied;
    }
    case TIFFTAG_SMINSAMPLEVALUE:
    case TIFFTAG_SMAXSAMPLEVALUE: {
        // libtiff hands these over as a double, whatever number type the file uses.
        double v = 0;
        if (TIFFGetField(src, tag, &v) != 1)
            return kNotCopied;
        TIFFSetField(dst, tag, v);
        return kCopied;
    }
    case TIFFTAG_INKNAMES: {
        // libtiff gives the names without their length; it keeps them only
        // when NumberOfInks of them end within the tag.
        char* names = nullptr;
        uint16_t inks = 0;
        if (TIFFGetField(src, tag, &names) != 1 || names == nullptr ||
            TIFFGetFieldDefaulted(src, TIFFTAG_NUMBEROFINKS, &inks) != 1 || inks == 0)
            return kNotCopied;
        size_t length = 0;
        // Adds up each name with its closing null: two inks "Red" and "Blue" give 4 + 5 = 9 bytes.
        for (uint16_t i = 0; i < inks; ++i)
            length += std::strlen(names + length) + 1;
        // libtiff takes this length as a 16-bit number, so a longer one would be cut.
        if (length > 0xFFFF)
            return kNotCopied;
        TIFFSetField(dst, tag, int(length), names);
        return kCopied;
    }
    default: return CopyByDefinition(src, dst, tag);
    }
}

} // namespace

CTIFFPageBufferWriter::CTIFFPageBufferWriter() = default;

CTIFFPageBufferWriter::~CTIFFPageBufferWriter()
{
    // Reached when Close was never called, also after an Open that failed halfway.
    if (m_File != nullptr && m_File->IsOpen()) {
        m_File->AbandonUpdate();
        m_File->Close();
    }
    FreeMemory(m_TileBuffer);
}

bool CTIFFPageBufferWriter::Open(CConnection* connection, char const* path, char const* colorName,
                                 CPageBuffer* source)
{
    auto* tiff = dynamic_cast<CTIFFPageBuffer*>(source);
    TIFF* src = tiff != nullptr ? tiff->TIFFDescriptor() : nullptr;
    // A writer serves one output: once m_File is set, even by an Open that failed, another Open is
    // refused.
    if (m_File != nullptr || src == nullptr || colorName == nullptr)
        return false;
    // The reader shows a palette image as RGB: a copy of its directory would not describe it.
    uint16_t photometric = 0;
    if (TIFFGetField(src, TIFFTAG_PHOTOMETRIC, &photometric) == 1 && photometric == PHOTOMETRIC_PALETTE)
        return false;

    auto* input = dynamic_cast<CTIFFConnection*>(connection);
    // Set before the file is opened, because libtiff runs the tag extender during opening and the
    // extender asks for this tag. 0 means no configured tag.
    SetTIFFJobNameTag(input != nullptr ? input->JobNameTag() : 0);
    m_File.reset(new (std::nothrow) CTIFFFile);
    if (m_File == nullptr || !m_File->Open(path, kTIFFCreate))
        return false;
    TIFF* dst = m_File->Handle();

    m_Tiled = TIFFIsTiled(src) != 0;
    if (m_Tiled) {
        uint32_t length = 0;
        if (TIFFGetField(src, TIFFTAG_TILEWIDTH, &m_TileWidth) != 1 ||
            TIFFGetField(src, TIFFTAG_TILELENGTH, &length) != 1 || length > uint32_t(INT_MAX))
            return false;
        m_TileLength = int32_t(length);
        // One buffer of a whole source tile serves every tile written; WriteTiles checks that the
        // output's tile fits it.
        tmsize_t size = TIFFTileSize(src);
        if (size <= 0 || size > tmsize_t(INT_MAX))
            return false;
        m_TileSize = uint32_t(size);
        m_TileBuffer = static_cast<uint8_t*>(AllocateMemory(m_TileSize));
        if (m_TileBuffer == nullptr)
            return false;
    }

    // The raster's shape first; libtiff must take every one of these.
    uint32_t width = 0, length = 0, rows = 0;
    uint16_t bits = 0, samples = 0, planar = 0, compression = 0;
    TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(src, TIFFTAG_IMAGELENGTH, &length);
    // The defaulted getter supplies the standard value for a tag the source leaves out, such as 1
    // bit and 1 sample, where the plain one would leave 0.
    TIFFGetFieldDefaulted(src, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(src, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(src, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(src, TIFFTAG_ROWSPERSTRIP, &rows);
    if (TIFFGetField(src, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        photometric = samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    // An override of -1 means none, and the source's number stands. Compression has to be set
    // before the walk, since a codec brings its own tags: Predictor, for one, is defined by LZW
    // and Deflate.
    bool shaped = TIFFSetField(dst, TIFFTAG_IMAGEWIDTH, ImageWidth != -1 ? uint32_t(ImageWidth) : width) == 1 &&
                  TIFFSetField(dst, TIFFTAG_IMAGELENGTH, ImageHeight != -1 ? uint32_t(ImageHeight) : length) == 1 &&
                  TIFFSetField(dst, TIFFTAG_BITSPERSAMPLE, int(bits)) == 1 &&
                  TIFFSetField(dst, TIFFTAG_SAMPLESPERPIXEL, int(samples)) == 1 &&
                  TIFFSetField(dst, TIFFTAG_PHOTOMETRIC, int(photometric)) == 1 &&
                  TIFFSetField(dst, TIFFTAG_PLANARCONFIG, int(planar)) == 1 &&
                  TIFFSetField(dst, TIFFTAG_COMPRESSION, int(compression)) == 1;
    if (shaped && m_Tiled)
        shaped = TIFFSetField(dst, TIFFTAG_TILEWIDTH, m_TileWidth) == 1 &&
                 TIFFSetField(dst, TIFFTAG_TILELENGTH, uint32_t(m_TileLength)) == 1;
    else if (shaped)
        shaped = TIFFSetField(dst, TIFFTAG_ROWSPERSTRIP, BandHeight != -1 ? uint32_t(BandHeight) : rows) == 1;
    if (!shaped)
        return false;

    // The job name rebuilt for this colour, in the tag it came from.
    char const* name = nullptr;
    uint32_t renameTag = 0;
    char renamed[kNameCapacity];
    // GetTIFFJobName may already have filled renameTag when a later test fails; back at 0, it lets
    // the walk copy the name unchanged.
    if (!GetTIFFJobName(src, &name, &renameTag) || StringLength(name) < kShortestJobName ||
        !MakeSeparationName(name, colorName, renamed, kNameCapacity))
        renameTag = 0;

    // Then the source's directory, tag for tag, as the file stores it.
    CTIFFFile* sourceFile = CTIFFFile::OfHandle(src);
    std::vector<CTIFFFile::SStoredEntry> entries;
    if (sourceFile == nullptr || !sourceFile->StoredEntries(&entries))
        return false;
    // Above every 16-bit tag, so the first entry is not mistaken for a repeat.
    uint32_t last = 0x10000;
    for (CTIFFFile::SStoredEntry const& e : entries) {
        uint32_t tag = e.tag;
        // Of neighbouring entries with the same tag only the first is handled: 270, 270, 305 sets
        // 270 once.
        if (tag == last || SetFirstOrMadeByLibtiff(tag))
            continue;
        last = tag;
        // Tested before renameTag, so the colour name wins when ImageDescription is also the
        // job-name tag. The text read is only a test of presence.
        if (tag == TIFFTAG_IMAGEDESCRIPTION) {
            char const* text = nullptr;
            if (GetTIFFText(src, tag, &text))
                TIFFSetField(dst, tag, colorName);
        } else if (renameTag != 0 && tag == renameTag) {
            TIFFSetField(dst, tag, renamed);
        } else if (CopyTag(src, dst, tag) == kUnsupported) {
            return false;
        }
    }
    m_NextRow = 0;
    m_NextTile = 0;
    return true;
}

bool CTIFFPageBufferWriter::WriteBand(int, void* data, int width, int lines, int depth, int packingUnit)
{
    TIFF* dst = m_File != nullptr ? m_File->Handle() : nullptr;
    int64_t stride = RowBytes(width, depth, packingUnit);
    // Rows shorter than the output's would be read past their end.
    if (dst == nullptr || data == nullptr || lines < 0 || stride < 0 || stride < int64_t(TIFFScanlineSize64(dst)))
        return false;
    auto* rows = static_cast<uint8_t*>(data);
    if (m_Tiled)
        return WriteTiles(rows, stride, width, lines);
    for (int r = 0; r < lines; ++r) {
        // The offset is worked out in 64 bits: 50000 rows of 50000 bytes come to 2500000000, more
        // than an int holds. Row numbers run on across bands, so two bands of 100 lines fill rows
        // 0 to 99 and 100 to 199.
        if (TIFFWriteScanline(dst, rows + int64_t(r) * stride, uint32_t(m_NextRow), 0) != 1)
            return false;
        ++m_NextRow;
    }
    return true;
}

bool CTIFFPageBufferWriter::WriteTiles(uint8_t const* data, int64_t stride, int width, int lines)
{
    TIFF* dst = m_File->Handle();
    int64_t tileRow = TIFFTileRowSize64(dst);
    int64_t scanline = TIFFScanlineSize64(dst);
    // Each call starts a new row of tiles, so a band may not be taller than one tile, and only the
    // last may be shorter: 600 rows in tiles of 256 arrive as 256, 256 and 88.
    if (lines > m_TileLength || tileRow <= 0 || tileRow * m_TileLength > int64_t(m_TileSize))
        return false;
    // Rows below a short band would otherwise keep the previous band's pixels. Clearing once is
    // enough, as the loop writes only the first lines rows.
    if (lines < m_TileLength)
        std::memset(m_TileBuffer, 0, m_TileSize);
    // Rounds up: a width of 1000 with tiles of 256 gives 1255 / 256 = 4 tiles.
    int64_t across = (int64_t(width) + m_TileWidth - 1) / m_TileWidth;
    for (int64_t t = 0; t < across; ++t) {
        int64_t from = t * tileRow;
        // The last tile gets what is left of the scanline. With 1000 one-byte pixels, tile 3
        // starts at 768, copies 232 bytes and zeroes 24.
        int64_t n = scanline - from < tileRow ? scanline - from : tileRow;
        // A band wider than the output can start a tile past the scanline's end; that tile is all
        // zeros, and no negative size reaches memcpy.
        if (n < 0)
            n = 0;
        for (int r = 0; r < lines; ++r) {
            uint8_t* out = m_TileBuffer + int64_t(r) * tileRow;
            std::memcpy(out, data + int64_t(r) * stride + from, size_t(n));
            std::memset(out + n, 0, size_t(tileRow - n));
        }
        if (TIFFWriteEncodedTile(dst, uint32_t(m_NextTile), m_TileBuffer, tmsize_t(m_TileSize)) < 0)
            return false;
        ++m_NextTile;
    }
    return true;
}

bool CTIFFPageBufferWriter::Close(bool abandon)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return false;
    // A directory over rows never written would read as blank rows.
    TIFF* dst = m_File->Handle();
    uint32_t height = 0;
    TIFFGetField(dst, TIFFTAG_IMAGELENGTH, &height);
    // A tiled output is counted in tiles: 1000 by 600 in tiles of 256 needs 4 * 3 = 12.
    bool complete = m_Tiled ? uint32_t(m_NextTile) >= TIFFNumberOfTiles(dst) : uint32_t(m_NextRow) >= height;
    bool ok = !abandon && complete && TIFFWriteDirectory(dst) == 1;
    if (!ok)
        m_File->AbandonUpdate();
    bool closed = m_File->Close();
    // An abandoned output returns false even when the file closed well.
    return ok && closed;
}
