// CBKWRotate: turns a raster of any size by 0, 90, 180 or 270 degrees
// clockwise, with an optional left-to-right mirror after the turn, holding
// only a bounded part of it in memory. It reads the source band by band and
// writes the output band by band, both through the caller's callbacks; it
// knows nothing of file formats.
//
// Source pixel (x, y) of a W x H source goes to:
//
//   rotation  mirror  output  output pixel
//        0      no    W x H   (x, y)
//        0      yes   W x H   (W-1-x, y)
//       90      no    H x W   (H-1-y, x)
//       90      yes   H x W   (y, x)
//      180      no    W x H   (W-1-x, H-1-y)
//      180      yes   W x H   (x, H-1-y)
//      270      no    H x W   (y, W-1-x)
//      270      yes   H x W   (H-1-y, W-1-x)
//
// 0 and 180 degrees stream whole lines, a bounded group of stored bands
// loaded at a time. 90 and 270 degrees cut the source into square tiles (kept
// raw, compressed or spilled by the tile cache), then build the output one
// row of tiles at a time, each tile turned by a block kernel. Every pad bit
// (or pad byte) of an output line is 0. See RotateKernels.h for the 1-bit
// layouts.
#pragma once

#include "operations/RotateKernels.h"
#include "operations/TileCache.h"

#include <cstdint>

// The caller's description of the source. The flag is the byte order of the
// source's packed words: true reads 1-bit lines in the stream layout.
struct SRotateImage {
    int32_t width = 0;        // pixels per line
    int32_t height = 0;       // lines
    bool highByteFirst = false;
    int32_t depth = 1;        // bits per pixel: 1 or 8
    int32_t packingUnit = 32; // bits: 4, 8, 32 or 64
    int32_t channels = 1;     // must be 1
    int32_t bandHeight = 0;   // lines per source band
    int32_t outBandHeight = 0; // lines per output band
};

// The layout of the source or of the output.
struct SRasterLayout {
    int32_t width = 0;
    int32_t height = 0;
    bool highByteFirst = false;
    int32_t depth = 0;
    int32_t packingUnit = 0;
    int32_t channels = 0;
    int32_t lineWidth = 0; // pixels per line as passed to WriteBand (= width)
    int32_t bandHeight = 0;
    int32_t bandCount = 0;
    int32_t bytesInLine = 0; // width rounded up to the packing unit; / 8 at depth 1
    int32_t bytesInBand = 0; // bytesInLine x bandHeight
};

// The caller's table; every function gets `user` first. Required: GetBand,
// WriteBand, BandSize, LoadBand and ReleaseBand.
struct SRotateCallbacks {
    // Once the layout of the output is known, before the first band is read.
    bool (*OpenOutput)(void* user, SRasterLayout const& output) = nullptr;
    // Source band `band`: its bytesInLine x lines bytes, valid until the next
    // GetBand and never written by the engine; or null with *blank set when
    // the band holds no data (all 0). Null without blank fails the rotation.
    void const* (*GetBand)(void* user, int band, bool* blank) = nullptr;
    // Output band `band` (from 0 in order): `lines` lines of the output's
    // bytesInLine bytes; the receiver may change the bytes.
    bool (*WriteBand)(void* user, int band, void* data, int lineWidth, int lines, int depth,
                      int packingUnit) = nullptr;
    // The engine needs no further file access to the source.
    bool (*SourceDone)(void* user) = nullptr;
    // Every output band was written.
    bool (*OutputDone)(void* user) = nullptr;
    // Stored (compressed) size of a source band in bytes.
    int (*BandSize)(void* user, int band) = nullptr;
    // Keep / drop a source band's stored bytes in memory (0 and 180 degrees).
    bool (*LoadBand)(void* user, int band) = nullptr;
    void (*ReleaseBand)(void* user, int band) = nullptr;
    // Progress; false stops the rotation.
    bool (*Progress)(void* user, int done, int total) = nullptr;
    void* user = nullptr;
};

class CBKWRotate {
public:
    CBKWRotate();
    ~CBKWRotate();
    CBKWRotate(CBKWRotate const&) = delete;
    CBKWRotate& operator=(CBKWRotate const&) = delete;

    // One complete rotation. `spillPath` (HFS; may be null: no spilling) is
    // where a quarter turn may spill tiles; the file exists only while the
    // rotation runs. False on any failure; whatever it held is released and
    // the spill file deleted before it returns. Output bands written before a
    // failure stay written: the caller abandons its output.
    bool Rotate(SRotateImage const& image, SRotateCallbacks const& callbacks, int rotation, bool mirror,
                char const* spillPath);

    // What the last rotation did with its tiles.
    SRotateStatistics const& Statistics() const { return m_Cache.Statistics(); }

    // The layout of an image with the given geometry (bytesInLine, bandCount,
    // bytesInBand derived); false when the sizes are not positive, the
    // packing unit is not 4, 8, 32 or 64, a 1-bit line would hold fewer bits
    // than its width, or the band does not fit 32 bits.
    static bool MakeLayout(int width, int height, bool highByteFirst, int depth, int packingUnit, int bandHeight,
                           SRasterLayout* layout);

private:
    bool Run(SRotateImage const& image, int rotation, bool mirror, char const* spillPath);
    bool BandPath();
    bool CutPhase();
    bool AssemblePhase();
    // Where the output line being filled is built: the line itself, or for
    // 1-bit lines that are not whole words a whole-word copy (with a native
    // line's tail moved into its word).
    uint8_t* WorkingLine() { return m_WorkLine != nullptr ? m_WorkLine : m_Line.Bytes(); }
    // Finishes the output line: the path's line mirror when asked, pad bits
    // cleared, back to its stored form; then the next line, and the band
    // written when it is full.
    bool FinishLine(bool mirrorLine, bool tilePath);
    void MirrorLine(uint8_t* line, bool tilePath);
    void ClearPad(uint8_t* line);
    bool FlushBand();
    void ReleaseBuffers();

    int m_Rotation = 0;
    bool m_Mirror = false;
    SRotateCallbacks m_Callbacks;
    SRasterLayout m_Source;
    SRasterLayout m_Output;
    bool m_StreamLayout = false; // 1-bit lines in the stream layout

    uint8_t* m_OutputBuffer = nullptr; // one output band
    CLine m_Line;                      // the output line in it
    int m_LinesInBand = 0;
    int m_BandsWritten = 0;
    uint8_t* m_WorkLine = nullptr;
    int m_WorkBytes = 0;   // bytes of a line as built (whole words at depth 1)
    int m_MirrorBytes = 0; // bytes the line mirror acts on: the width's words, or the width at depth 8
    int m_Pad = 0;         // unused pixels of the output's last width word

    CTileCache m_Cache;
};
