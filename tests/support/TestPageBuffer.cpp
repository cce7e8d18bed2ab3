/*
 * Plays a page file from memory: tests store band blocks, raw or compressed, and the reader
 * operations hand them out as if read from disk. ParseHeader copies the header into the page
 * buffer's fields and ReadBandTable then makes the table long enough for the page, so both come
 * before the bands are read. BandSize and ReadRawBand deliver an entry's stored bytes, and
 * DecompressBand decodes the compressed ones. Scripted failures are checked inside these
 * operations, and Fail decides for several of them whether an error is reported.
 */
#include "support/TestPageBuffer.h"

#include "foundation/Dialogs.h"
#include "foundation/codecs/PGBCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qvtest {

namespace {

// Grows the list on demand, so an entry needs no setup before it is counted; a negative index is
// ignored. CountOf gives 0 for an entry beyond the list.
void Count(std::vector<int>& counts, int index)
{
    if (index < 0)
        return;
    if (size_t(index) >= counts.size())
        counts.resize(size_t(index) + 1, 0);
    ++counts[size_t(index)];
}

int CountOf(std::vector<int> const& counts, int index)
{
    return index >= 0 && size_t(index) < counts.size() ? counts[size_t(index)] : 0;
}

int Sum(std::vector<int> const& counts)
{
    int n = 0;
    for (int c : counts)
        n += c;
    return n;
}

} // namespace

int TestBandTableEntries(STestPageHeader const& h)
{
    if (h.height <= 0 || h.bandHeight <= 0)
        return 0;
    // Rounds up, in 64 bits: height 70 in bands of 32 gives 101 / 32 = 3, and a height near the
    // int limit cannot overflow the sum.
    int64_t bands = (int64_t(h.height) + h.bandHeight - 1) / h.bandHeight;
    int64_t entries = h.style == 4 ? bands * std::max(h.channels, 0) : bands;
    return entries > (1 << 20) ? 0 : int(entries); // tables of absurd headers are never built
}

CTestPageBuffer::CTestPageBuffer(STestPageHeader const& header)
    : m_Header(header)
    , m_Bands(size_t(TestBandTableEntries(header)))
{
}

STestBand* CTestPageBuffer::Band(int index)
{
    return index >= 0 && size_t(index) < m_Bands.size() ? &m_Bands[size_t(index)] : nullptr;
}

// Needs an index of 0 or more. The reference holds only until the table grows again, which may
// move the entries.
STestBand& CTestPageBuffer::Grow(int index)
{
    if (size_t(index) >= m_Bands.size())
        m_Bands.resize(size_t(index) + 1);
    return m_Bands[size_t(index)];
}

void CTestPageBuffer::SetRawBand(int index, std::vector<uint8_t> bytes)
{
    STestBand& b = Grow(index);
    b.stored = std::move(bytes);
    b.compressed = false;
}

void CTestPageBuffer::SetEmptyBand(int index, bool compressed)
{
    STestBand& b = Grow(index);
    b.stored.clear();
    b.compressed = compressed;
}

std::vector<uint8_t> CTestPageBuffer::CompressBand(std::vector<uint8_t> const& band, int rowBytes, bool highByteFirst)
{
    int lines = rowBytes > 0 ? int(band.size() / size_t(rowBytes)) : 0;
    // The coder takes 32-bit words, so the bytes are copied into whole, aligned ones: 10 bytes
    // become 3 words, with the last 2 bytes zero.
    std::vector<uint32_t> words((band.size() + 3) / 4, 0);
    std::memcpy(words.data(), band.data(), band.size());
    std::vector<uint8_t> out(band.size() * 2 + 64);
    int n = CompressPGBBand(words.data(), rowBytes * 8, lines, out.data(), int(out.size()), highByteFirst);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

void CTestPageBuffer::SetCompressedBand(int index, std::vector<uint8_t> const& band, int rowBytes)
{
    STestBand& b = Grow(index);
    b.stored = CompressBand(band, rowBytes, m_Header.highByteFirst);
    b.compressed = true;
}

// Sets the number of failures still to come rather than adding to it, so a count of 0 cancels
// them. The index must not be negative.
void CTestPageBuffer::FailReads(int index, int count)
{
    if (size_t(index) >= m_FailReads.size())
        m_FailReads.resize(size_t(index) + 1, 0);
    m_FailReads[size_t(index)] = count;
}

int CTestPageBuffer::ReadCalls(int index) const { return CountOf(m_ReadCalls, index); }
int CTestPageBuffer::DecodeCalls(int index) const { return CountOf(m_DecodeCalls, index); }
int CTestPageBuffer::TotalReadCalls() const { return Sum(m_ReadCalls); }
int CTestPageBuffer::TotalDecodeCalls() const { return Sum(m_DecodeCalls); }

bool CTestPageBuffer::Fail(char const* message)
{
    if (ModeFlags() == kModeDownSample)
        return false;
    return ReportError(message);
}

bool CTestPageBuffer::OpenFile(CConnection* connection, char const* path)
{
    ++openFileCalls;
    openedConnection = connection;
    openedPath = path;
    if (failOpenFile)
        return CWarningDialog::SilentWarning("Image doesn't exist!");
    return true;
}

bool CTestPageBuffer::CloseFile()
{
    ++closeFileCalls;
    return true;
}

CPageBuffer* CTestPageBuffer::NewPageBuffer()
{
    // The new page gets the header and its own copy of the bands, but none of the scripted
    // failures, and its call counts start at zero.
    auto* page = new (std::nothrow) CTestPageBuffer(m_Header);
    if (page != nullptr)
        page->m_Bands = m_Bands;
    return page;
}

int CTestPageBuffer::BandSize(int index)
{
    ++bandSizeCalls;
    STestBand const* b = Band(index);
    if (b == nullptr)
        return 0;
    // An override lets the reported size differ from the stored one: with 100 reported and 60
    // stored, a read of 100 bytes fails in ReadRawBand.
    return b->sizeOverride >= 0 ? b->sizeOverride : int(b->stored.size());
}

bool CTestPageBuffer::ReadRawBand(int index, void* dest, unsigned size)
{
    // Counted before the checks, so failed reads are included.
    Count(m_ReadCalls, index);
    STestBand const* b = Band(index);
    if (index >= 0 && size_t(index) < m_FailReads.size() && m_FailReads[size_t(index)] > 0) {
        --m_FailReads[size_t(index)];
        // Half a band arrives before the failure, as from a short file.
        if (b != nullptr)
            std::memcpy(dest, b->stored.data(), std::min<size_t>(size / 2, b->stored.size()));
        return Fail("File read error.");
    }
    // Asking for less than is stored is allowed and gives the first bytes of the block.
    if (b == nullptr || size > b->stored.size())
        return Fail("File read error.");
    std::memcpy(dest, b->stored.data(), size);
    return true;
}

bool CTestPageBuffer::BandCompressed(int index)
{
    STestBand const* b = Band(index);
    return b != nullptr && b->compressed;
}

bool CTestPageBuffer::DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                                     bool highByteFirst, int index)
{
    Count(m_DecodeCalls, index);
    if (index == failDecodeIndex)
        return Fail("Corrupt Image (Decompress error).");
    int n = DecompressPGBBand(static_cast<uint32_t*>(dest), bitsPerLine, lines, static_cast<uint8_t const*>(src),
                              srcSize, highByteFirst);
    if (n < 0)
        return Fail("Corrupt Image (Decompress error).");
    return true;
}

// May run on several worker threads, so it leaves the call counts alone, which are plain vectors
// without a lock, and reports nothing. The scripted decode failure still applies.
bool CTestPageBuffer::DecompressBandQuietly(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                                            bool highByteFirst, int index)
{
    if (index == failDecodeIndex)
        return false;
    return DecompressPGBBand(static_cast<uint32_t*>(dest), bitsPerLine, lines, static_cast<uint8_t const*>(src),
                             srcSize, highByteFirst) >= 0;
}

bool CTestPageBuffer::ReadHeader()
{
    ++readHeaderCalls;
    if (failReadHeader)
        return Fail("Corrupt Image (Header Read error).");
    return true;
}

bool CTestPageBuffer::ParseHeader(bool)
{
    ++parseHeaderCalls;
    // Checked before the copying starts, so a scripted failure leaves the page buffer's fields as
    // they were.
    if (failParseHeader)
        return Fail("Corrupt Image (Header Parse error).");
    STestPageHeader const& h = m_Header;
    m_ImageWidth = h.width;
    m_ImageHeight = h.height;
    m_RasterDepth = h.depth;
    m_ChannelCount = h.channels;
    m_InterleavingStyle = h.style;
    m_BandHeight = h.bandHeight;
    m_PackingUnit = h.packing;
    m_ColorantFamily = h.family;
    m_HighByteFirst = h.highByteFirst;
    m_ImageNegate = h.imageNegate;
    m_XResolution = h.xResolution;
    m_YResolution = h.yResolution;
    m_XResFrac = h.xResFrac;
    m_YResFrac = h.yResFrac;
    if (!CreateColorEntries())
        return false;
    for (int i = 0; i < h.channels; ++i) {
        CRIPColorEntry* e = ColorEntry(i);
        // The lists may be shorter than the channel count; channels past their end keep what
        // CreateColorEntries gave them.
        if (size_t(i) < h.colorNames.size() && !e->SetColorName(h.colorNames[size_t(i)].c_str()))
            return false;
        if (size_t(i) < h.inkRGB.size())
            std::copy(h.inkRGB[size_t(i)].begin(), h.inkRGB[size_t(i)].end(), e->InkRGB);
        if (size_t(i) < h.invert.size())
            e->SetInvert(h.invert[size_t(i)]);
    }
    return true;
}

bool CTestPageBuffer::ReadBandTable(bool)
{
    ++readBandTableCalls;
    if (failReadBandTable)
        return Fail("Corrupt Image (Band Table error).");
    // Every entry of the page exists; those the test did not give are empty.
    size_t entries = size_t(BandTableEntries());
    // The table only grows here, so blocks stored past the page's last entry stay.
    if (m_Bands.size() < entries)
        m_Bands.resize(entries);
    return true;
}

} // namespace qvtest
