/*
 * Writes a one-channel RAS file from front to back, then goes back to fill in what was not known
 * at first. The steps run in the order Create, WriteHeaders, WriteBand from band 0 upwards,
 * WritePreview, Close. They share the arrays of band offsets and sizes: a band starts where the
 * one before it ended, the preview starts where the last band ended, and Close turns the same ends
 * into the view table. A band added after the preview would therefore land on top of it.
 */
#include "inputs/ras/RASFile.h"

#include "foundation/Memory.h"
#include "foundation/codecs/RASCodec.h"

#include <climits>
#include <cstring>

namespace {

// Block, band and preview positions are stored in 32-bit fields, so nothing may be placed beyond
// this.
constexpr int64_t kLargestOffset = int64_t(0xFFFFFFFFu);

} // namespace

CRASFile::~CRASFile() { FreeBlocks(); }

// The pointers are cleared because this runs from Create as well as from the destructor, and a
// block must not be freed twice.
void CRASFile::FreeBlocks()
{
    FreeMemory(m_Sizes);
    FreeMemory(m_Offsets);
    FreeMemory(m_Coded);
    m_Sizes = nullptr;
    m_Offsets = nullptr;
    m_Coded = nullptr;
}

// The sizes are worked out in 64 bits and checked before the file is made, so refused arguments
// create nothing. If a buffer cannot be had afterwards, the new file is abandoned.
bool CRASFile::Create(char const* path, int width, int height, int depth, int packingUnit, int bandHeight)
{
    if (FileIsOpen() || width <= 0 || height <= 0 || bandHeight <= 0 || bandHeight > 32767 ||
        (depth != 1 && depth != 8) || packingUnit <= 0)
        return false;
    // For example, 1001 pixels at depth 1 with a packing unit of 32 pad to 1024 pixels, or 128
    // bytes a line; at depth 8 they take 1024 bytes.
    int64_t padded = (int64_t(width) + packingUnit - 1) / packingUnit * packingUnit;
    int64_t bytesPerLine = depth == 1 ? (padded + 7) / 8 : padded;
    // Entries count full bands only, while the band count takes in a short last one: 1000 lines in
    // bands of 256 give 3 entries and 4 bands.
    int64_t entries = RASViewEntries(height, bandHeight);
    int64_t bands = (int64_t(height) + bandHeight - 1) / bandHeight;
    // The codec is told of this much room; the buffer gets one byte more, for the end byte
    // WriteBand may add after the codes.
    int64_t coded = int64_t(bandHeight) * (bytesPerLine + 4) + 8192;
    if (bytesPerLine % 4 != 0 || bytesPerLine * 8 > INT_MAX || bytesPerLine / 4 > kRASMaxWordsPerRow ||
        entries > 32767 || coded + 1 > INT_MAX - 256)
        return false;
    if (!CreateFile(path))
        return false;
    FreeBlocks();
    // The slot past the last band is needed by WriteViewTable, which stores there the offset at
    // which the written bands end.
    m_Sizes = static_cast<uint32_t*>(AllocateMemory(unsigned(bands + 1) * 4u));
    m_Offsets = static_cast<int64_t*>(AllocateMemory(unsigned(bands + 1) * 8u));
    m_Coded = static_cast<uint8_t*>(AllocateMemory(unsigned(coded + 1)));
    if (m_Sizes == nullptr || m_Offsets == nullptr || m_Coded == nullptr) {
        FreeBlocks();
        CloseFile(true);
        return false;
    }
    std::memset(m_Sizes, 0, size_t(bands + 1) * 4);
    std::memset(m_Offsets, 0, size_t(bands + 1) * 8);
    m_CodedCapacity = int(coded);
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Bands = int(bands);
    m_BandHeight = bandHeight;
    m_BytesPerLine = int(bytesPerLine);
    m_Entries = int(entries);
    m_NextBand = 0;
    m_HeadersWritten = false;
    MakeRASViewHeader(m_View, depth, uint32_t(bytesPerLine), m_Entries, bandHeight, uint32_t(height));
    return true;
}

bool CRASFile::WriteHeaders(SRASHeaderBlocks const& blocks)
{
    if (!FileIsOpen() || m_Sizes == nullptr || blocks.ExtensionSize < 0 || blocks.ExtensionSize > 0xFFFF ||
        blocks.CInfo.size() % kCInfoSize != 0 || blocks.RFC.size() % kRFCSize != 0)
        return false;
    // The main header is kept in the object because WritePreview reads its colour name and writes
    // it again. The other two are patched in local copies, so the caller's blocks stay as they
    // were.
    std::memcpy(m_RFH, blocks.RFH, kRFHSize);
    uint8_t nphi[kNPHISize];
    uint8_t nrfp[kNRFPSize];
    std::memcpy(nphi, blocks.NPHI, kNPHISize);
    std::memcpy(nrfp, blocks.NRFP, kNRFPSize);

    // One block after the other.
    int64_t const extension = kRFHSize;
    // With no extension, one CInfo record and no RFC records, NPHI lands at 484, NRFP at 600,
    // CInfo at 728, CImage at 800, the view header at 808 and the table at 840.
    int64_t const nphiAt = extension + blocks.ExtensionSize;
    int64_t const nrfpAt = nphiAt + kNPHISize;
    int64_t const cinfoAt = nrfpAt + kNRFPSize;
    int64_t const rfcAt = cinfoAt + int64_t(blocks.CInfo.size());
    int64_t const cimageAt = rfcAt + int64_t(blocks.RFC.size());
    int64_t const viewAt = cimageAt + kCImageSize;
    int64_t const tableAt = viewAt + kViewHeaderSize;
    if (tableAt + 4 * int64_t(m_Entries) > kLargestOffset)
        return false;
    PutLE16(m_RFH + RFH::kExtensionOffset, uint32_t(extension));
    PutLE16(m_RFH + RFH::kExtensionSize, uint32_t(blocks.ExtensionSize));
    PutLE32(m_RFH + RFH::kNPHIOffset, uint32_t(nphiAt));
    PutLE32(nphi + NPHI::kNRFPOffset, uint32_t(nrfpAt));
    PutLE32(nphi + NPHI::kCInfoOffset, uint32_t(cinfoAt));
    PutLE32(nphi + NPHI::kCImageOffset, uint32_t(cimageAt));
    PutLE32(nrfp + NRFP::kRFCOffset, blocks.RFC.empty() ? 0u : uint32_t(rfcAt));
    uint8_t cimage[kCImageSize];
    // The view size is not known yet; WriteViewTable replaces this zero.
    PutLE32(cimage, 0);
    PutLE32(cimage + 4, uint32_t(viewAt));

    bool ok = WriteAt(0, m_RFH, kRFHSize) &&
              (blocks.ExtensionSize == 0 || WriteAt(extension, blocks.Extension, blocks.ExtensionSize)) &&
              WriteAt(nphiAt, nphi, kNPHISize) && WriteAt(nrfpAt, nrfp, kNRFPSize) &&
              (blocks.CInfo.empty() || WriteAt(cinfoAt, blocks.CInfo.data(), int64_t(blocks.CInfo.size()))) &&
              (blocks.RFC.empty() || WriteAt(rfcAt, blocks.RFC.data(), int64_t(blocks.RFC.size()))) &&
              WriteAt(cimageAt, cimage, kCImageSize) && WriteAt(viewAt, m_View, kViewHeaderSize);
    // The table's room; its entries come at the end.
    uint8_t zeros[256] = {};
    // The room must really be written: band 0 is placed at the end of the file, and without these
    // zeros it would fall where the table belongs.
    for (int64_t left = 4 * int64_t(m_Entries), at = tableAt; ok && left > 0;) {
        int64_t k = left < int64_t(sizeof zeros) ? left : int64_t(sizeof zeros);
        ok = WriteAt(at, zeros, k);
        at += k;
        left -= k;
    }
    if (!ok)
        return false;
    m_CImagePosition = cimageAt;
    m_ViewPosition = viewAt;
    m_TablePosition = tableAt;
    m_HeadersWritten = true;
    return true;
}

bool CRASFile::WriteBand(int band, uint32_t const* rows, int bitsPerLine, int lines)
{
    if (!m_HeadersWritten || !FileIsOpen() || rows == nullptr || band != m_NextBand || band >= m_Bands ||
        bitsPerLine != m_BytesPerLine * 8)
        return false;
    // With 1000 lines in 4 bands of 256, the last one must have 1000 - 768 = 232 lines.
    int expected = band < m_Bands - 1 ? m_BandHeight : m_Height - m_BandHeight * (m_Bands - 1);
    if (lines != expected)
        return false;
    int64_t offset = band == 0 ? End() : m_Offsets[band - 1] + m_Sizes[band - 1];
    int n = CompressRASBand(rows, bitsPerLine, lines, m_Coded, m_CodedCapacity, nullptr);
    if (n <= 0)
        return false;
    // A last band that happens to be full gets the end byte too, since it has a table entry that
    // must point at one.
    if (lines == m_BandHeight)
        m_Coded[n++] = kRASBandEnd;
    if (offset + n > kLargestOffset || !WriteAt(offset, m_Coded, n))
        return false;
    // The band is recorded only after its bytes are written, so a failed write does not count as a
    // band.
    m_Offsets[band] = offset;
    m_Sizes[band] = uint32_t(n);
    ++m_NextBand;
    return true;
}

bool CRASFile::WritePreview(int previewWidth, int previewHeight, uint8_t const* pixels)
{
    if (!m_HeadersWritten || !FileIsOpen() || previewWidth < 0 || previewHeight < 0 || previewWidth > 0xFFFF ||
        previewHeight > 0xFFFF || (pixels == nullptr && previewWidth * previewHeight > 0))
        return false;
    // Blue, green, red: a process colour shows in the byte of its opposite.
    std::string name = RASFieldText(m_RFH + RFH::kColorName, RFH::kColorNameSize);
    int index = name == "Yellow" ? 0 : name == "Magenta" ? 1 : name == "Cyan" ? 2 : -1;
    int64_t const at = m_NextBand > 0 ? m_Offsets[m_NextBand - 1] + m_Sizes[m_NextBand - 1] : End();
    int64_t const rowBytes = int64_t(previewWidth) * 3;
    if (at + rowBytes * previewHeight > kLargestOffset)
        return false;
    // Holds 12291 bytes, which is 4097 whole pixels; a longer row goes out in several pieces, and
    // no pixel is split between two.
    uint8_t row[0x10000 * 3 / 16 + 3];
    // Rows from the bottom up, a piece of a row at a time.
    int64_t position = at;
    for (int y = previewHeight - 1; y >= 0; --y) {
        uint8_t const* source = pixels + int64_t(y) * previewWidth;
        for (int x = 0; x < previewWidth;) {
            int count = 0;
            for (; x < previewWidth && count + 3 <= int(sizeof row); ++x) {
                // Coverage is inverted into light: full ink (255) gives 0, so a solid Cyan pixel
                // is stored as 255, 255, 0 and a solid pixel of an unlisted colour as 0, 0, 0.
                uint8_t v = uint8_t(255 - source[x]);
                uint8_t* p = row + count;
                if (index < 0) {
                    p[0] = p[1] = p[2] = v;
                } else {
                    p[0] = p[1] = p[2] = 255;
                    p[index] = v;
                }
                count += 3;
            }
            if (!WriteAt(position, row, count))
                return false;
            position += count;
        }
    }
    // The header is pointed at the preview only once its pixels are all written.
    PutLE32(m_RFH + RFH::kThumbnailOffset, uint32_t(at));
    PutLE16(m_RFH + RFH::kThumbnailWidth, uint32_t(previewWidth));
    PutLE16(m_RFH + RFH::kThumbnailHeight, uint32_t(previewHeight));
    return WriteAt(0, m_RFH, kRFHSize);
}

bool CRASFile::WriteViewTable(bool flush)
{
    if (!m_HeadersWritten || !FileIsOpen())
        return false;
    int const written = m_NextBand;
    // This extra offset closes the last written band, so the loop below can take every band's end
    // from the offset after it. With no bands the view ends right after its table.
    m_Offsets[written] = written > 0 ? m_Offsets[written - 1] + m_Sizes[written - 1] : m_TablePosition + 4 * int64_t(m_Entries);
    int64_t const viewSize = m_Offsets[written] - m_ViewPosition;
    if (viewSize > kLargestOffset)
        return false;
    // With the view at 808 and 3 entries, band 0 starts at 852; if it takes 100 bytes, the next
    // offset is 952 and entry 0 becomes 952 - 1 - 808 = 143.
    for (int i = 0; i < m_Entries; ++i) {
        // The end byte of full band i; bands not written point at the view's end.
        int64_t end = i + 1 <= written ? m_Offsets[i + 1] - 1 - m_ViewPosition : viewSize - 1;
        uint8_t word[4];
        PutLE32(word, uint32_t(end));
        if (!WriteAt(m_TablePosition + 4 * int64_t(i), word, 4))
            return false;
    }
    uint8_t cimage[kCImageSize];
    PutLE32(cimage, uint32_t(viewSize));
    PutLE32(cimage + 4, uint32_t(m_ViewPosition));
    if (!WriteAt(m_CImagePosition, cimage, kCImageSize))
        return false;
    return !flush || Flush();
}

bool CRASFile::Close(bool abandon)
{
    if (!FileIsOpen())
        return true;
    if (abandon)
        return CloseFile(true);
    bool table = WriteViewTable(true);
    // When the table could not be written the close becomes an abandon, and the result is false
    // whatever the close returns.
    bool closed = CloseFile(!table);
    return table && closed;
}
