// CRASFile: writes a one-channel RAS (EWF) file (inputs/ras/RASFormat.h).
//
//     CRASFile file;
//     file.Create(path, width, height, depth, packingUnit, bandHeight);
//     file.WriteHeaders(blocks);               // RFH, ext, NPHI, NRFP, CInfo, RFC, CImage, view
//     file.WriteBand(0, rows, bitsPerLine, lines); ...   // in order
//     file.WritePreview(pw, ph, pixels);       // the thumbnail; rewrites the RFH
//     file.Close(false);                       // view table, CImage entry
//
// The blocks go one after the other from offset 0 in that order; the view
// table follows the view header and is filled in at the end. Offsets in the
// file are 32-bit: a band or preview that would start or end past 4 GiB
// fails.
#pragma once

#include "inputs/RasterFileWriter.h"
#include "inputs/ras/RASPageBuffer.h"

class CRASFile : public CRasterFileWriter {
public:
    CRASFile() = default;
    ~CRASFile();

    // Depth 1 or 8; rows of width pixels padded to packingUnit pixels (whole
    // 32-bit words, as the codec reads them); bandHeight below 32768 and
    // height / bandHeight too (the view header's 16-bit fields).
    bool Create(char const* path, int width, int height, int depth, int packingUnit, int bandHeight);
    // Lays the blocks out and writes them, with the view header and an empty
    // view table. The RFH, NPHI and NRFP given are changed only in their
    // offset fields; extension at most 65535 bytes.
    bool WriteHeaders(SRASHeaderBlocks const& blocks);
    // Band `band` (the next one) of `lines` rows of bitsPerLine bits (the
    // band height, or what is left for the last band).
    bool WriteBand(int band, uint32_t const* rows, int bitsPerLine, int lines);
    // The thumbnail of pw x ph coverage values (0 paper, 255 full ink),
    // coloured after the RFH colour name, at the end of the file; its place
    // goes into the RFH, which is written again.
    bool WritePreview(int previewWidth, int previewHeight, uint8_t const* pixels);
    // The view table and CImage entry, then a flush when asked.
    bool WriteViewTable(bool flush);
    // Without abandon: WriteViewTable, flush, sync, close; with abandon
    // closes at once.
    bool Close(bool abandon);

    uint8_t const* RFH() const { return m_RFH; }
    int BandsWritten() const { return m_NextBand; }
    int BandCount() const { return m_Bands; }
    int BytesPerLine() const { return m_BytesPerLine; }
    int64_t ViewHeaderPosition() const { return m_ViewPosition; }

private:
    void FreeBlocks();

    uint8_t m_RFH[kRFHSize] = {};
    uint8_t m_View[kViewHeaderSize] = {};
    int64_t m_TablePosition = 0;
    int64_t m_ViewPosition = 0;
    int64_t m_CImagePosition = 0;
    int m_Entries = 0; // n
    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    int m_Bands = 0;
    int m_BandHeight = 0;
    int m_BytesPerLine = 0;
    int m_NextBand = 0;
    bool m_HeadersWritten = false;
    uint32_t* m_Sizes = nullptr;  // bands + 1
    int64_t* m_Offsets = nullptr; // bands + 1
    uint8_t* m_Coded = nullptr;
    int m_CodedCapacity = 0;
};
