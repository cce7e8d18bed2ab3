// CPageBufferWriter: the base of the writers that store a modified
// separation in the format of its input (one per input kind, with the
// inputs). Page buffers hand out writers of their own format
// (CPageBuffer::NewPageBufferWriter), so a caller never names a format.
//
// A caller sets the geometry overrides it needs (-1, the default, takes the
// value from the source page buffer; any other value, 0 included, is used as
// given), then drives the writer in a fixed order:
//
//     CPageBufferWriter* writer = source->NewPageBufferWriter();
//     writer->ImageWidth = cropWidth;                       // optional
//     writer->Open(connection, tempPath, colorName, source);
//     writer->WriteBand(0, rows, width, lines, depth, unit); // 0, 1, ... each once
//     ...
//     bool written = writer->Close(false);                   // true: abandon
//     delete writer;
//
// A false Open means no WriteBand; a false WriteBand ends the output with
// Close(true); a false Close(false) means the output was not written. Each
// writer owns its file object and releases it when deleted.
#pragma once

#include <cstdint>

class CConnection;
class CPageBuffer;

// The geometry of an output: each value the override, or its default. Width,
// height and band height default to the source's; the values that follow
// from them default to what the output's own width, height and band height
// give, so that a header never describes rows or bands other than those
// written (a crop's narrower rows under the source's line length).
struct SWriterGeometry {
    int64_t ImageWidth = 0;  // pixels: source ImageWidth(true)
    int64_t ImageHeight = 0; // lines: source ImageHeight(true)
    int64_t BytesInBand = 0; // BytesInLine x BandHeight
    int64_t BandHeight = 0;  // source BandHeight()
    int64_t BandCount = 0;   // ImageHeight / BandHeight, rounded up
    int64_t BytesInLine = 0; // ImageWidth rounded up to the source's packing unit, /8 at depth 1
};

class CPageBufferWriter {
public:
    CPageBufferWriter() = default;
    virtual ~CPageBufferWriter() = default;
    CPageBufferWriter(CPageBufferWriter const&) = delete;
    CPageBufferWriter& operator=(CPageBufferWriter const&) = delete;

    // Creates the file at path (an existing one is replaced) and writes what
    // precedes the band data; colorName is the separation's colour; source
    // the open page buffer being modified. False on any failure.
    virtual bool Open(CConnection* connection, char const* path, char const* colorName, CPageBuffer* source) = 0;
    // Band `band` (ascending from 0, each once): `lines` rows of `width`
    // pixels at `depth` bits, each row padded to `packingUnit` pixels. The
    // writer may change the rows in place.
    virtual bool WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit) = 0;
    // Without abandon finishes and closes the file and says whether the
    // output is complete; with abandon only closes (the caller deletes it).
    virtual bool Close(bool abandon) = 0;

    // The output geometry for this source.
    SWriterGeometry Geometry(CPageBuffer const& source) const;
    // Bytes of a row of width pixels padded to packingUnit pixels (an eighth
    // of that at depth 1, rounded up); -1 for a negative width or a unit below 1.
    static int64_t RowBytes(int64_t width, int depth, int packingUnit);

    // A name ending in " (<mark>)" with the mark replaced by the colour
    // (C, M, Y, K for Cyan, Magenta, Yellow, Black; any other colour whole)
    // into out (capacity bytes, terminator included). True when the result
    // differs from the name. False, with nothing written, when the name has no
    // such ending or the result does not fit.
    static bool MakeSeparationName(char const* name, char const* colorName, char* out, int capacity);
    // The mark a colour has in a job name: "C", "M", "Y", "K" for Cyan,
    // Magenta, Yellow and Black (exactly), else the colour name itself.
    static char const* SeparationMark(char const* colorName);

    // ---- Overrides (-1: from the source) ---------------------------------------
    int ImageWidth = -1;
    int ImageHeight = -1;
    int BytesInBand = -1;
    int BandHeight = -1;
    int BandCount = -1;
    int BytesInLine = -1;
};
