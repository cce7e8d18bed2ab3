// CTIFFPageBuffer: a TIFF file as a page buffer (one file, one page; its
// samples are the separations), read through libtiff on our file layer.
//
// The first directory becomes the header fields; a band is one strip, or one
// row of tiles, of the file. Bands reach the band cache as the file stores
// them (a row of tiles as, per tile, its byte count in host order and its
// bytes) and are decoded on demand from memory with the file's own codec
// (TIFFReadFromUserBuffer), so a cached band is never read from disk twice.
// Decoded rows are padded to whole 32-bit words; palette images are expanded
// to 8-bit RGB. Once one band has decoded blank (all samples 0), its stored
// bytes (up to 16 KiB) are kept: a band stored with the same bytes is blank
// without decoding, and its BandSize is then 0 so band access skips it.
//
// Names and colours of the channels come from SetupColorants
// (TIFFColorants.cpp), the last step of ParseHeader.
#pragma once

#include "raster/PageBuffer.h"
#include "raster/PixelUnpacker.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTIFFFile;

class CTIFFPageBuffer : public CPageBuffer {
public:
    CTIFFPageBuffer();
    ~CTIFFPageBuffer() override;

    // ---- Format operations ---------------------------------------------------------------
    // Registers the connection's job-name tag (a TIFF input's; 0 without one)
    // for this thread's open, then opens the file; "Image doesn't exist!"
    // (silent, once a file for the page on view, naming it) when it cannot.
    bool OpenFile(CConnection* connection, char const* path) override;
    bool CloseFile() override;
    CPageBufferWriter* NewPageBufferWriter() override;
    CPageBuffer* NewPageBuffer() override;
    int BandSize(int index) override;
    bool ReadRawBand(int index, void* dest, unsigned size) override;
    bool BandCompressed(int index) override;
    bool DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize, bool highByteFirst,
                        int index) override;
    // Strips of a bilevel or grey file decode on the render's workers, each
    // through a libtiff handle of its own on the same file (libtiff's codec
    // state lives in the handle); tiles and palettes decode here.
    bool DecodesOnWorkers() const override;
    bool PrepareWorkerDecoding(int workers) override;
    bool DecompressBandQuietly(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                               bool highByteFirst, int index) override;
    // Strips that decode on the workers are read there too, each worker
    // through its own handle, strips that follow one another in one read.
    bool ReadsOnWorkers() const override { return DecodesOnWorkers(); }
    bool ReadRawBandsQuietly(int const* indexes, int const* sizes, int count, void* dest) override;
    // Fax-coded bilevel strips hand their runs over as spans (libtiff's
    // fill routine of the workers' handles swapped for one that keeps them).
    bool DecodesSpans() const override;
    bool DecompressBandSpansQuietly(void* dest, int bitsPerLine, int lines, void const* src, int srcSize, int index,
                                    SBandSpans* spans) override;
    bool ReadHeader() override { return true; }
    bool ParseHeader(bool full) override;
    bool ReadBandTable(bool full) override;

    // Names and colours the channels (ColorantFamily, ChannelCount and the
    // open directory known), given ExtraSamples' count. False after a
    // reported failure.
    bool SetupColorants(int extraSamples);

    // The open file's handle (null when closed): the writer copies its directory.
    TIFF* TIFFDescriptor() const;

    // ---- What the reader found ------------------------------------------------------------
    bool Tiled() const { return m_Tiled; }
    bool Palette() const { return m_Palette; }
    bool Decode() const { return m_Decode; }
    int RowPadding() const { return m_RowPadding; }
    int TileWidth() const { return m_TileWidth; }
    int TileLength() const { return m_TileLength; }
    // Whether a band is blank: 255 not known yet, 0 blank, 1 holds data; 255
    // outside the table.
    int BlankState(int index) const;
    int BlankBandSize() const { return m_BlankSize; }

    static constexpr int kBandUnknown = 255;

private:
    // The band's strips or tiles: its first strile and how many.
    uint32_t FirstStrile(int index) const;
    int StrilesInBand() const { return m_Tiled ? m_TilesAcross : 1; }
    bool Report(char const* message);
    // A strip's stored bytes from the read-ahead block; false when it
    // cannot serve them (the caller reads them the plain way).
    bool ReadStripAhead(int index, uint8_t* out, unsigned size);
    bool ReadFailure(char const* message);
    // A strip decoded on a worker's handle; with spans, as spans where it can.
    bool DecodeOnWorker(void* dest, int lines, void const* src, int srcSize, int index, SBandSpans* spans);
    // A Group 4 strip as spans through our own T.6 decoder; false, and
    // nothing added, for a stream it does not read whole.
    bool DecodeSpansOwnT6(void* dest, int lines, void const* src, int srcSize, SBandSpans* spans);
    CTIFFFile* TakeDecoder();
    void GiveBackDecoder(CTIFFFile* file);
    bool BandBytesFit();
    // Makes the buffers decoding needs, once; false after the message.
    bool PrepareDecoding();
    // Decodes strile bytes from memory into out (outSize bytes).
    bool DecodeStrile(uint32_t strile, uint8_t const* in, int64_t inSize, uint8_t* out, int64_t outSize);
    void ClearLastBytes(uint8_t* rows, int lines, int64_t stride);
    bool LayOutTiles(uint8_t* rows, int lines, uint8_t const* src, int64_t srcSize, int index);
    // Index rows (at the scanline size; swapped: 16-bit indexes in the
    // other byte order) into padded RGB rows.
    void ExpandPalette(uint8_t* dest, uint8_t const* rows, int lines, bool swapped);
    void PadRows(uint8_t* rows, int lines);
    void NoteBlank(uint8_t const* rows, int lines, void const* raw, int rawSize, int index);
    void ReleaseBuffers();

    std::unique_ptr<CTIFFFile> m_File;
    std::string m_Path;
    static constexpr int kReadAhead = 256 * 1024;
    std::vector<uint8_t> m_Ahead;
    int64_t m_AheadStart = 0, m_AheadBytes = 0;
    uint32_t m_JobNameTag = 0;
    // The workers' handles (opened on the caller's thread, kept until the
    // file closes) and those not in use.
    std::mutex m_DecoderLock;
    std::vector<std::unique_ptr<CTIFFFile>> m_Decoders;
    std::vector<CTIFFFile*> m_FreeDecoders;
    int64_t m_FileSize = 0;
    uint8_t* m_BandStates = nullptr;
    int32_t* m_BandSizes = nullptr; // stored size of each band (blank or not)
    int m_BandCount = 0;
    int m_BlankSize = -1;
    uint8_t* m_BlankCopy = nullptr;
    bool m_Tiled = false;
    uint8_t* m_TileBuffer = nullptr;
    int64_t m_TileBytes = 0;
    int m_TileWidth = 0;
    int m_TileLength = 0;
    int m_TilesAcross = 0;
    int64_t m_TileRowBytes = 0;
    bool m_Palette = false;
    uint8_t* m_ExpansionBuffer = nullptr;
    int m_PaletteBits = 0;
    unsigned m_PaletteShift = 0;
    uint16_t* m_ColorMap[3] = {};
    CPixelUnpacker m_Unpacker;
    bool m_Decode = false;
    int m_RowPadding = 0;
    int64_t m_ScanlineBytes = 0;
    bool m_ReverseBits = false; // raw bytes of an uncompressed file come in the other bit order
};
