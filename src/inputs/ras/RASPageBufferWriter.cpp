/*
 * Writes one colour separation of an open RAS source as a new file and builds its thumbnail on the
 * way. Open takes the source's header blocks, edits the names and size in that copy, sets up the
 * reducer and only then creates the file. WriteBand codes each band and feeds the same rows to the
 * reducer; Close adds the thumbnail and finishes the file. The calls share m_Failed: once a step
 * refuses, later bands are refused too and the file can't be completed.
 */
#include "inputs/ras/RASPageBufferWriter.h"

#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/ras/RASPageBuffer.h"

#include <cstring>
#include <string>

CRASPageBufferWriter::~CRASPageBufferWriter() { FreePreview(); }

void CRASPageBufferWriter::FreePreview()
{
    FreeMemory(m_Preview);
    m_Preview = nullptr;
}

// The mark outlives the call: until a later Open succeeds, WriteBand takes nothing more and a
// Close without abandon reports false, so one bad band spoils the whole file.
bool CRASPageBufferWriter::Refuse()
{
    m_Failed = true;
    return false;
}

bool CRASPageBufferWriter::Open(CConnection*, char const* path, char const* colorName, CPageBuffer* source)
{
    auto* ras = dynamic_cast<CRASPageBuffer*>(source);
    if (m_File.FileIsOpen() || ras == nullptr || path == nullptr)
        return Refuse();
    SWriterGeometry const g = Geometry(*source);
    if (g.ImageWidth <= 0 || g.ImageHeight <= 0 || g.ImageWidth > INT32_MAX || g.ImageHeight > INT32_MAX)
        return Refuse();
    int const width = int(g.ImageWidth);
    int const height = int(g.ImageHeight);
    int const depth = source->RasterDepth();
    int const packing = source->PackingUnit();
    int const bandHeight = source->BandHeight();

    // Everything the file will say is settled before the file is made.
    SRASHeaderBlocks blocks;
    if (!ras->GetHeaderBlocks(&blocks, 1, 0) || blocks.CInfo.size() != size_t(kCInfoSize))
        return Refuse();
    char const* color = colorName != nullptr ? colorName : "";
    uint8_t* rfh = blocks.RFH;
    if (!SetRASFieldText(rfh + RFH::kColorName, RFH::kColorNameSize, color) ||
        !SetRASFieldText(blocks.CInfo.data() + CInfo::kName, CInfo::kNameSize, color))
        return Refuse();
    std::string job = RASFieldText(rfh + RFH::kJobName, RFH::kJobNameSize);
    // Room for the job name, the colour name and 8 bytes more, so a 10-character job with a
    // 5-character colour gets 23. When no separation name can be made, the job name stays as the
    // source had it.
    std::string renamed(job.size() + std::strlen(color) + 8, '\0');
    if (MakeSeparationName(job.c_str(), color, renamed.data(), int(renamed.size())) &&
        !SetRASFieldText(rfh + RFH::kJobName, RFH::kJobNameSize, renamed.c_str()))
        return Refuse();
    // The header describes the bands written: the new size (an override, or
    // a source read at a reduction) replaces the old one.
    if (uint32_t(width) != GetLE32(rfh + RFH::kWidth)) {
        // The line length is stored in bits, hence the times 8. It is recomputed only for a
        // changed width; otherwise the source's own value stays.
        int64_t rowBytes = RowBytes(width, depth, packing);
        PutLE32(rfh + RFH::kLineLength, uint32_t(rowBytes * 8));
    }
    PutLE32(rfh + RFH::kWidth, uint32_t(width));
    PutLE32(rfh + RFH::kHeight, uint32_t(height));

    // The thumbnail, reduced from the bands as they are written.
    RASPreviewSize(width, height, &m_PreviewWidth, &m_PreviewHeight);
    FreePreview();
    m_Preview = static_cast<uint8_t*>(AllocateMemory(unsigned(int64_t(m_PreviewWidth) * m_PreviewHeight)));
    if (m_Preview == nullptr ||
        !m_Reducer.SetParameters(0, width, height, depth, m_PreviewWidth, m_PreviewHeight, 8)) {
        FreePreview();
        CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
        return Refuse();
    }
    std::memset(m_Preview, 0, size_t(m_PreviewWidth) * size_t(m_PreviewHeight));
    m_Reducer.CompleteSetup();
    m_Reducer.ResetDstData();
    // The whole thumbnail is described as a single band, one byte a pixel with no row padding. The
    // target is reset once here and the source before each band in WriteBand, so the rows of
    // successive bands gather in one picture.
    m_PreviewBand = SDownSampleBand{};
    m_PreviewBand.width = m_PreviewWidth;
    m_PreviewBand.bandLines = m_PreviewHeight;
    m_PreviewBand.totalLines = m_PreviewHeight;
    m_PreviewBand.depth = 8;
    m_PreviewBand.rowBytes = m_PreviewWidth;
    m_PreviewBand.data = m_Preview;

    if (!m_File.Create(path, width, height, depth, packing, bandHeight))
        return Refuse();
    blocks.ExtensionSize = blocks.Extension != nullptr ? blocks.ExtensionSize : 0;
    if (!m_File.WriteHeaders(blocks)) {
        m_File.Close(true);
        DeletePath(path);
        return Refuse();
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Failed = false;
    return true;
}

bool CRASPageBufferWriter::WriteBand(int band, void* data, int width, int lines, int depth, int packingUnit)
{
    if (!m_File.FileIsOpen() || m_Failed || data == nullptr || width != m_Width || depth != m_Depth)
        return Refuse();
    int64_t rowBytes = RowBytes(width, depth, packingUnit);
    if (rowBytes != m_File.BytesPerLine())
        return Refuse();
    if (!m_File.WriteBand(band, static_cast<uint32_t const*>(data), int(rowBytes * 8), lines))
        return Refuse();
    SDownSampleBand rows;
    rows.width = width;
    rows.bandLines = lines;
    rows.totalLines = m_Height;
    rows.depth = depth;
    rows.rowBytes = int(rowBytes);
    rows.data = static_cast<uint8_t*>(data);
    m_Reducer.ResetSrcData();
    if (!m_Reducer.DownSample(&rows, &m_PreviewBand, nullptr))
        return Refuse();
    return true;
}

bool CRASPageBufferWriter::Close(bool abandon)
{
    if (abandon) {
        FreePreview();
        return m_File.Close(true);
    }
    if (!m_File.FileIsOpen())
        return false;
    // The tests run left to right, so the thumbnail is written only if no step failed and the band
    // count is complete; a file short of one band is closed as abandoned.
    if (m_Failed || m_File.BandsWritten() != m_File.BandCount() ||
        !m_File.WritePreview(m_PreviewWidth, m_PreviewHeight, m_Preview)) {
        m_File.Close(true);
        FreePreview();
        return false;
    }
    FreePreview();
    return m_File.Close(false);
}
