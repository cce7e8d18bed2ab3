// libtiff on memory buffers, for cross-checking our codecs and as the
// yardstick of the codec benchmark: 1-bit pages stored one strip per band.
// Header-only; users link libtiff.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qvtiff {

// A growing byte buffer with a file position. Open hands its address to libtiff, so it must stay
// in place until TIFFClose. The bytes remain in data afterwards.
struct MemoryFile {
    std::vector<uint8_t> data;
    uint64_t pos = 0;
};

namespace detail {

inline tsize_t Read(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    // Seek doesn't clamp, so pos may lie beyond the end. This test has to come first, or the
    // unsigned subtraction below would wrap round to a huge count.
    if (f->pos >= f->data.size())
        return 0;
    size_t n = size_t(size);
    // A read across the end is cut short: with 10 bytes and pos at 8, a request for 4 returns 2.
    if (n > f->data.size() - f->pos)
        n = size_t(f->data.size() - f->pos);
    std::memcpy(buf, f->data.data() + f->pos, n);
    f->pos += n;
    return tsize_t(n);
}
inline tsize_t Write(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    // Grows the buffer only when the write passes its end, so going back to patch an earlier
    // offset keeps what follows. After a seek past the end, resize fills the gap with zeros: 8
    // bytes, pos 12 and a write of 4 give 16 bytes, of which 8 to 11 are zero.
    if (f->pos + uint64_t(size) > f->data.size())
        f->data.resize(size_t(f->pos + uint64_t(size)));
    std::memcpy(f->data.data() + f->pos, buf, size_t(size));
    f->pos += uint64_t(size);
    return size;
}
// An offset is unsigned, yet a step backwards works, because the addition wraps round modulo its
// width.
inline toff_t Seek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->data.size() : 0;
    f->pos = base + off;
    return f->pos;
}
// Nothing to release, as the buffer belongs to the caller.
inline int Close(thandle_t) { return 0; }
inline toff_t Size(thandle_t h) { return static_cast<MemoryFile*>(h)->data.size(); }
// Lends out the vector's own storage without a copy, so data must not be resized while the file is
// open for mapped reading. Returning 1 tells libtiff that the mapping succeeded.
inline int Map(thandle_t h, tdata_t* base, toff_t* size)
{
    auto* f = static_cast<MemoryFile*>(h);
    *base = f->data.data();
    *size = f->data.size();
    return 1;
}
inline void Unmap(thandle_t, tdata_t, toff_t) {}

} // namespace detail

// mode "w" to write a new file, "r" (memory-mapped) or "rm" (plain reads).
inline TIFF* Open(MemoryFile& f, const char* mode)
{
    f.pos = 0;
    // The handler is global to libtiff, so this silences warnings for the whole process and not
    // just for this file. Errors are still reported.
    TIFFSetWarningHandler(nullptr);
    return TIFFClientOpen("memory", mode, &f, detail::Read, detail::Write, detail::Seek, detail::Close,
                          detail::Size, detail::Map, detail::Unmap);
}

// Has to run before the first strip is written, because the strip layout and the codec follow from
// these tags. With MINISWHITE a 0 bit is white and a 1 bit black.
inline void SetBilevelPage(TIFF* t, int width, int height, int rowsPerStrip, int compression)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
}

// Packed MSB-first rows (stride ceil(width / 8)) coded by libtiff, one strip
// per rowsPerStrip rows.
inline bool WritePage(MemoryFile& f, const uint8_t* rows, int width, int height, int rowsPerStrip, int compression)
{
    TIFF* t = Open(f, "w");
    if (!t)
        return false;
    SetBilevelPage(t, width, height, rowsPerStrip, compression);
    const size_t stride = (size_t(width) + 7) / 8;
    bool ok = true;
    for (int y = 0, s = 0; y < height && ok; y += rowsPerStrip, ++s) {
        // The last strip may be shorter: 100 rows at 32 a strip make 32, 32, 32 and 4.
        const int n = height - y < rowsPerStrip ? height - y : rowsPerStrip;
        ok = TIFFWriteEncodedStrip(t, uint32_t(s), const_cast<uint8_t*>(rows + size_t(y) * stride),
                                   tmsize_t(stride * size_t(n))) >= 0;
    }
    TIFFClose(t);
    return ok;
}

// Already coded strips stored as they are.
inline bool WriteRawPage(MemoryFile& f, const std::vector<std::vector<uint8_t>>& strips, int width, int height,
                         int rowsPerStrip, int compression)
{
    TIFF* t = Open(f, "w");
    if (!t)
        return false;
    SetBilevelPage(t, width, height, rowsPerStrip, compression);
    bool ok = true;
    // Nothing is coded or checked here, so the strips must already be in the coding named by the
    // compression tag and be cut every rowsPerStrip rows.
    for (size_t s = 0; s < strips.size() && ok; ++s)
        ok = TIFFWriteRawStrip(t, uint32_t(s), const_cast<uint8_t*>(strips[s].data()), tmsize_t(strips[s].size())) >= 0;
    TIFFClose(t);
    return ok;
}

// Returns the strips still coded, in strip order. The list is empty if the file can't be opened.
inline std::vector<std::vector<uint8_t>> ReadRawStrips(MemoryFile& f)
{
    std::vector<std::vector<uint8_t>> strips;
    TIFF* t = Open(f, "rm");
    if (!t)
        return strips;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        std::vector<uint8_t> raw(size_t(TIFFRawStripSize(t, s)));
        tmsize_t n = TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size()));
        // A strip that fails to read stays in the list as an empty one, so that an index still
        // equals its strip number.
        raw.resize(n < 0 ? 0 : size_t(n));
        strips.push_back(std::move(raw));
    }
    TIFFClose(t);
    return strips;
}

// Decodes every strip into packed rows; false on any libtiff error.
inline bool ReadPage(MemoryFile& f, std::vector<uint8_t>* rows)
{
    TIFF* t = Open(f, "r");
    if (!t)
        return false;
    uint32_t width = 0, height = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    const size_t stride = (size_t(width) + 7) / 8;
    rows->assign(stride * height, 0);
    bool ok = true;
    size_t at = 0;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t) && ok; ++s) {
        // Strips are decoded one behind the other, and the size passed is the room left in the
        // buffer, which keeps libtiff from writing past its end.
        tmsize_t n = TIFFReadEncodedStrip(t, s, rows->data() + at, tmsize_t(rows->size() - at));
        ok = n >= 0;
        // After a failure n is -1 and at no longer means anything, but the loop ends on ok before
        // at is used again.
        at += size_t(n);
    }
    TIFFClose(t);
    return ok;
}

} // namespace qvtiff
