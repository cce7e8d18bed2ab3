// Band access: the geometry of a band, the band cache and the shared
// buffers, and the separations' line buffers.
#include "foundation/ByteOrder.h"
#include "foundation/Memory.h"
#include "foundation/Translate.h"
#include "raster/BandCacheRegistry.h"
#include "raster/BandGeometry.h"
#include "raster/BandWords.h"
#include "raster/ChannelSplit.h"
#include "raster/PageBuffer.h"

#include <climits>
#include <utility>

namespace {

constexpr int64_t kLowMemory = 16ll * 1024 * 1024;     // below this free budget, decode frugally
constexpr int64_t kReclaimRequest = 32ll * 1024 * 1024; // what band access asks the reclaimer for
constexpr int64_t kStillLow = 8ll * 1024 * 1024;        // ask again while the budget stays below this

// A block of n bytes and the spare bytes decoders may write past a band; null
// when it cannot be had (or n is out of the allocator's range).
uint8_t* AllocateBlock(int64_t n)
{
    int64_t total = n + kBandSpare;
    if (n < 0 || total > int64_t(0xFFFFFFFFu))
        return nullptr;
    return static_cast<uint8_t*>(AllocateMemory(unsigned(total)));
}

// Frees *buffer and puts a block of n (+ spare) bytes in its place.
bool RegrowBuffer(uint8_t*& buffer, int& capacity, int n)
{
    // The old block goes first, so both need not fit in memory at once; its contents are lost.
    FreeMemory(buffer);
    buffer = nullptr;
    // With the capacity at 0, a failed allocation leaves an empty buffer that the next request
    // tries to grow again.
    capacity = 0;
    buffer = AllocateBlock(n);
    if (buffer == nullptr)
        return false;
    capacity = n;
    return true;
}

bool IsStyle(int style) { return style >= 1 && style <= 4; }

} // namespace

SBandState::~SBandState()
{
    FreeMemory(DecodeBuffer);
    FreeMemory(BlankBuffer);
    FreeMemory(ReadBuffer);
}

// Gives the band's place in the band table, or -1 when out of range. Style 4 stores each
// separation's bands as a run of their own: with 10 bands, band 3 of separation 2 is entry 3 + 2 *
// 10 = 23. The other styles keep all channels in one band and ignore the separation.
int CPageBuffer::BandIndex(int band, int separation) const
{
    int bands = BandCount();
    if (band < 0 || band >= bands)
        return -1;
    if (m_InterleavingStyle != 4)
        return band;
    if (separation < 0 || separation >= m_ChannelCount)
        return -1;
    return band + separation * bands;
}

void CPageBuffer::SetBandLayout(int band, int separation)
{
    // The same band again keeps the loaded marks, which lets GetBand return at once; a new layout
    // clears them below.
    if (band == m_LayoutBand && separation == m_LayoutSeparation)
        return;
    if (!m_FormatChecked)
        return;
    m_LayoutBand = band;
    m_LayoutSeparation = separation;
    SBandState& st = m_BandState;
    st.LoadedBand = st.LoadedSeparation = st.LoadedEntry = -1;
    st.LineWidth = m_ImageWidth;
    // The last band takes the lines left over: 1000 lines in bands of 300 leave band 3 with 1000 -
    // 3 * 300 = 100.
    st.BandLines = band == BandCount() - 1 ? m_ImageHeight - band * m_BandHeight : m_BandHeight;
    if (st.BandLines > m_ImageHeight)
        st.BandLines = m_ImageHeight;
    // The format check made sure every product below fits an int.
    st.RowBytes = int(StoredRowBytes(m_ImageWidth, m_ChannelCount, m_RasterDepth, m_InterleavingStyle, m_PackingUnit));
    st.RowWords = st.RowBytes / 4;
    st.BandBytes = st.BandLines * st.RowBytes;
    st.BandWords = st.BandBytes / 4;
    // In style 3 BandBytes covers one channel's plane, and the planes follow each other in one
    // buffer, so the buffer needs room for all of them.
    st.BufferBytes = m_InterleavingStyle == 3 ? st.BandBytes * m_ChannelCount : st.BandBytes;
    st.BlankBytes = st.BufferBytes;
}

bool CPageBuffer::AllocateBandCache(int count) { return m_BandCache.Allocate(count); }

bool CPageBuffer::ReportBandSizeError()
{
    // This compares the whole flag word: the message is left out when kModeDownSample is the sole
    // flag, and reported for any other combination.
    if (m_ModeFlags == kModeDownSample)
        return false;
    return ReportError(TranslateMessage("Corrupt Image (BandSize error)."));
}

// Brings a band's stored bytes into memory without decoding them: into the shared read buffer when
// caching is off, otherwise into the band's cache entry, which then owns the block. A size of 0
// succeeds with nothing read; GetBand turns such a band into a blank one.
bool CPageBuffer::LoadStoredBand(int index)
{
    int size = BandSize(index);
    if (size < 0)
        return ReportBandSizeError();
    if (size == 0)
        return true;
    SBandState& st = m_BandState;
    if (m_ModeFlags & kModeNoCaching) {
        // EnsureReadBuffer takes the wanted size from ReadSize, so it is set first; GetBand later
        // reads it as the number of stored bytes.
        st.ReadSize = size;
        if (!EnsureReadBuffer())
            return false;
        return ReadRawBand(index, st.ReadBuffer, unsigned(size));
    }
    if (m_BandCache.Entries == nullptr) {
        if (!AllocateBandCache(BandTableEntries()))
            return false;
        RegisterBandCache(&m_BandCache);
    }
    SBandCacheEntry& e = m_BandCache.Entries[index];
    if (e.RawSize != 0)
        return true;
    // Spare bytes too: an uncompressed band's block becomes its decoded block,
    // which a later band may take over and decode into.
    e.RawData = AllocateBlock(size);
    if (e.RawData == nullptr)
        return false;
    // The size and the total are recorded before the read, so FreeRaw finds a complete entry to
    // undo if the read fails.
    e.RawSize = size;
    m_BandCache.RawBytes += size;
    e.LastUse = BandCacheStamp(GetTicks());
    if (ReadRawBand(index, e.RawData, unsigned(size)))
        return true;
    // Half-read bytes are no band: the next request reads again.
    m_BandCache.FreeRaw(index);
    return false;
}

void CPageBuffer::DropStoredBand(int index)
{
    if (m_BandCache.Entries != nullptr)
        m_BandCache.FreeRaw(index);
}

// Makes one of two shared buffers big enough for the current layout: the blank buffer, which it
// also fills, or the decode buffer, whose contents are left to the caller. SetBandLayout must have
// set the sizes. Growing discards the old contents.
bool CPageBuffer::EnsureBandBuffer(bool blank, bool paper)
{
    SBandState& st = m_BandState;
    if (!blank) {
        if (st.DecodeCapacity < st.BufferBytes)
            return RegrowBuffer(st.DecodeBuffer, st.DecodeCapacity, st.BufferBytes);
        return true;
    }
    if (st.BlankCapacity < st.BlankBytes) {
        if (!RegrowBuffer(st.BlankBuffer, st.BlankCapacity, st.BlankBytes))
            return false;
        st.BlankIsZero = true;
        FillMemory(st.BlankBuffer, st.BlankCapacity, 0);
    }
    // Blank bands are zero bytes, except that a paper band in an inverted view is 0xFF.
    bool zero = !(paper && m_InvertView);
    // BlankIsZero remembers the current fill, so the buffer is written again just when the wanted
    // value changes.
    if (zero != st.BlankIsZero) {
        // The whole buffer: a shorter band must not leave a longer one half filled.
        st.BlankIsZero = zero;
        FillMemory(st.BlankBuffer, st.BlankCapacity, zero ? 0x00 : 0xFF);
    }
    return true;
}

bool CPageBuffer::EnsureReadBuffer()
{
    SBandState& st = m_BandState;
    if (st.ReadCapacity < st.ReadSize)
        return RegrowBuffer(st.ReadBuffer, st.ReadCapacity, st.ReadSize);
    return true;
}

// Finds the least recently used entry whose decoded block has exactly this size, or -1. A LastUse
// of 0 counts as older than any stamp, and among equals the lowest index wins.
int CPageBuffer::FindReusableBand(int size)
{
    unsigned now = GetTicks();
    int best = -1;
    for (int i = 0; i < m_BandCache.EntryCount; ++i) {
        SBandCacheEntry const& e = m_BandCache.Entries[i];
        if (e.DecodedSize != size)
            continue;
        // An entry stamped at the current tick is still in fresh use and keeps its block.
        if (e.LastUse != 0 && TickDifference(now, e.LastUse) <= 0)
            continue;
        if (best < 0)
            best = i;
        else {
            unsigned b = m_BandCache.Entries[best].LastUse;
            bool older = b != 0 && (e.LastUse == 0 || TickDifference(e.LastUse, b) < 0);
            if (older)
                best = i;
        }
    }
    return best;
}

// Makes a band the current one and notes in m_BandSource where its decoded bytes lie: 0 or more is
// a cache entry, other values name the shared decode or blank buffer. BandPointer reads that note,
// so its result holds until the next GetBand. The steps are: fetch the stored bytes, then use a
// decoded block at hand, a blank fill, a decode, or the stored bytes as they are.
bool CPageBuffer::GetBand(int band, int separation)
{
    int index = BandIndex(band, separation);
    if (index < 0)
        return false;
    SetBandLayout(band, separation);
    SBandState& st = m_BandState;
    bool caching = (m_ModeFlags & kModeNoCaching) == 0;
    if (caching) {
        if (m_BandCache.Entries == nullptr) {
            if (!AllocateBandCache(BandTableEntries()))
                return false;
            RegisterBandCache(&m_BandCache);
        }
        m_BandCache.Entries[index].LastUse = BandCacheStamp(GetTicks());
    }

    // The band loaded last can be served again if its bytes are still there. Shared buffers still
    // hold it, but a cache entry may have lost its decoded block since, for example to another
    // band that took it over.
    if (band == st.LoadedBand && separation == st.LoadedSeparation) {
        if (m_BandSource < 0)
            return true;
        if (m_BandCache.Entries != nullptr && m_BandCache.Entries[m_BandSource].DecodedSize != 0)
            return true;
    }
    // Cleared before anything can fail, so a request that breaks off halfway is not taken for a
    // loaded band next time.
    st.LoadedBand = st.LoadedSeparation = st.LoadedEntry = -1;

    // With caching off there may still be a cache, since LoadRawBand fills one whatever the mode;
    // a band held there is used without reading it again.
    SBandCacheEntry* e = m_BandCache.Entries != nullptr ? &m_BandCache.Entries[index] : nullptr;
    bool lowMemory = false;
    if (!caching) {
        if ((e == nullptr || !e->Holds()) && !LoadStoredBand(index))
            return false;
    } else {
        if (!e->Holds() && !LoadStoredBand(index))
            return false;
        lowMemory = GetFreeMemoryBudget() < kLowMemory;
        // Asks at least once, then repeats until the budget reaches kStillLow or the reclaimer has
        // nothing more to give. The flag stays set even if that freed enough, so this band is
        // still decoded frugally.
        if (lowMemory)
            while (ReclaimMemory(kReclaimRequest) && GetFreeMemoryBudget() < kStillLow) {
            }
    }

    int size = BandSize(index);
    if (size < 0)
        return ReportBandSizeError();
    // The stored bytes at hand: held by the entry, or just read into the read buffer.
    bool held = e != nullptr && e->RawSize != 0;
    uint8_t* stored = held ? static_cast<uint8_t*>(e->RawData) : st.ReadBuffer;
    int storedSize = held ? e->RawSize : st.ReadSize;

    if (e != nullptr && e->DecodedSize != 0) {
        m_BandSource = index;
    } else if (size == 0) {
        // A band with no stored bytes is blank. Its compression flag decides whether it counts as
        // paper, which matters for the fill in an inverted view.
        m_BandSource = BandCompressed(index) ? kBandBlankCompressed : kBandBlank;
        if (!EnsureBandBuffer(true, m_BandSource == kBandBlankCompressed))
            return false;
    } else if (BandCompressed(index)) {
        // The decoder works in rows of bits. Style 3 decodes all planes in one run: 64 lines of 3
        // channels make 192 rows.
        int bits = st.RowBytes * 8;
        int lines = m_InterleavingStyle == 3 ? st.BandLines * m_ChannelCount : st.BandLines;
        // Under memory pressure a cached band takes over an older band's
        // block of the same size (that band keeps its stored bytes), or else
        // is decoded into the shared buffer and not kept.
        int reuse = caching && lowMemory ? FindReusableBand(st.BlankBytes) : -1;
        uint8_t* dest = nullptr;
        if (!caching || (lowMemory && reuse < 0)) {
            m_BandSource = kBandInDecodeBuffer;
            if (!EnsureBandBuffer(false, false))
                return false;
            dest = st.DecodeBuffer;
        } else {
            m_BandSource = index;
            if (reuse >= 0) {
                SBandCacheEntry& r = m_BandCache.Entries[reuse];
                // The block changes owner and the older entry is emptied, so it is freed once.
                // DecodedBytes stays as it is because the total held by the cache has not changed.
                e->DecodedData = r.DecodedData;
                e->DecodedSize = r.DecodedSize;
                r.DecodedData = nullptr;
                r.DecodedSize = 0;
            } else {
                e->DecodedData = AllocateBlock(st.BufferBytes);
                if (e->DecodedData == nullptr)
                    return false;
                e->DecodedSize = st.BufferBytes;
                m_BandCache.DecodedBytes += st.BufferBytes;
            }
            dest = static_cast<uint8_t*>(e->DecodedData);
        }
        if (!DecompressBand(dest, bits, lines, stored, storedSize, m_HighByteFirst, index)) {
            // A failed decode is no band: the next request decodes again.
            if (m_BandSource >= 0)
                m_BandCache.FreeDecoded(index);
            return false;
        }
    } else {
        // Stored uncompressed: the stored bytes are the band and must cover it.
        if (storedSize < st.BufferBytes)
            return ReportBandSizeError();
        if (!caching) {
            m_BandSource = kBandInDecodeBuffer;
            if (held) {
                // The entry keeps its bytes: copy, so they stay this band's.
                if (!EnsureBandBuffer(false, false))
                    return false;
                MoveMemory(st.DecodeBuffer, stored, st.BufferBytes);
            } else {
                // The bytes just read become the decoded band without a copy. The capacities must
                // move with their buffers, or a later growth check would trust the wrong size.
                std::swap(st.ReadBuffer, st.DecodeBuffer);
                std::swap(st.ReadCapacity, st.DecodeCapacity);
            }
        } else {
            m_BandSource = index;
            // The stored block itself becomes the decoded block. The byte totals move with it and
            // the raw fields are cleared, so one block is neither counted nor freed twice.
            e->DecodedSize = e->RawSize;
            e->DecodedData = e->RawData;
            m_BandCache.DecodedBytes += e->RawSize;
            m_BandCache.RawBytes -= e->RawSize;
            e->RawSize = 0;
            e->RawData = nullptr;
        }
    }

    if (caching)
        SetBandCacheProtection(&m_BandCache, e->LastUse);
    // Recorded last, once the bytes are in place; the early return above relies on these marks.
    st.LoadedBand = band;
    st.LoadedSeparation = separation;
    st.LoadedEntry = index;
    return true;
}

// Gives the address of a byte offset within the band GetBand loaded last. The cache or buffer
// keeps ownership of the memory.
uint8_t* CPageBuffer::BandPointer(int offset)
{
    if (m_BandSource >= 0)
        return static_cast<uint8_t*>(m_BandCache.Entries[m_BandSource].DecodedData) + offset;
    if (m_BandSource == kBandInDecodeBuffer)
        return m_BandState.DecodeBuffer + offset;
    return m_BandState.BlankBuffer + offset;
}

// Copies one band's worth of bytes into a separation's line buffer, which EnsureSeparationBuffers
// must have made large enough.
void CPageBuffer::CopySeparationWords(int separation, uint8_t const* band, bool swap)
{
    uint8_t* lines = m_ColorEntries[separation]->LineBuffer;
    int bytes = m_BandState.BandBytes;
    if (!swap) {
        MoveMemory(lines, band, bytes);
        return;
    }
    // One pass: copy and bring the words to host order.
    CopySwappedWords(lines, band, bytes / 4);
}

// Grows every channel's line buffer and work areas. A size of 0 means the size the current layout
// needs, so SetBandLayout comes first. Sizes are worked out in 64 bits and refused above INT_MAX
// before they are narrowed.
bool CPageBuffer::EnsureSeparationBuffers(int size, int width)
{
    SBandState const& st = m_BandState;
    if (size < 0 || width < 0)
        return false;
    int64_t lineBytes = size;
    // Style 2 line buffers hold one channel with its rows padded: a width of 1001 and a packing
    // unit of 4 give 1004 bytes per line.
    if (size == 0)
        lineBytes = m_InterleavingStyle == 2 ? RoundUpTo(st.LineWidth, m_PackingUnit) * st.BandLines : st.BandBytes;
    int64_t sideWords = SideRowWords(width);
    int64_t sideBytes = sideWords * 20;
    int64_t reduceBytes = int64_t(width) * 4;
    if (lineBytes > INT_MAX || sideBytes > INT_MAX || reduceBytes > INT_MAX)
        return false;
    for (int i = 0; i < m_ChannelCount; ++i) {
        CRIPColorEntry* c = m_ColorEntries[i];
        if (!c->GrowLineBuffer(int(lineBytes)))
            return false;
        c->RunRecordCount = int(sideWords);
        if (!c->GrowRunRecords(int(sideBytes)) || !c->GrowReduceTemp(int(reduceBytes)))
            return false;
    }
    return true;
}

// Loads a band for all separations and copies it to their line buffers where the data must be
// split, swapped, inverted or kept. Where none of that applies, styles 1 and 3 stay in the band
// itself. BandData then tells where each separation lies.
bool CPageBuffer::ReadBand(int band, bool swap, bool copy)
{
    int style = m_InterleavingStyle;
    if (!IsStyle(style))
        return false;
    SetBandLayout(band, 0);
    if (!GetBand(band, 0) || !EnsureSeparationBuffers(0, 0))
        return false;
    SBandState const& st = m_BandState;
    // Swapping is needed when file and host byte order differ: high byte first on a little-endian
    // host, or low byte first on a big-endian one.
    bool doSwap = m_HighByteFirst == HostIsLittleEndian() && m_RasterDepth == 1 && swap;
    bool invert = m_ColorantFamily == kFamilyRGB && (m_RasterDepth == 1 || style == 4);
    bool anyInvert = false;
    for (int s = 0; s < m_ChannelCount; ++s)
        anyInvert |= m_ColorEntries[s]->Invert;
    bool fill = doSwap || invert || anyInvert || copy;
    int filled = m_ChannelCount; // separations whose line buffers now hold the band

    switch (style) {
        case 1:
            // Style 1 has a single plane to copy, so at most separation 0 is filled.
            filled = fill ? 1 : 0;
            if (fill) {
                CopySeparationWords(0, BandPointer(0), doSwap);
            }
            break;
        case 2:
            // Interleaved pixels have to be split whatever fill says, so all line buffers are
            // written.
            for (int s = 0; s < m_ChannelCount; ++s) {
                if (m_ChannelCount == 4)
                    SplitPixels4(s);
                else if (m_ChannelCount == 3)
                    SplitPixels3(s);
                else
                    SplitPixels(s);
            }
            break;
        case 3:
            if (!fill) {
                filled = 0;
                break;
            }
            for (int s = 0; s < m_ChannelCount; ++s) {
                CopySeparationWords(s, BandPointer(s * st.BandBytes), doSwap);
            }
            break;
        case 4:
            // Each separation is a stored band of its own. It is copied before the next GetBand,
            // which may reuse the shared buffer and moves m_BandSource.
            for (int s = 0; s < m_ChannelCount; ++s) {
                SetBandLayout(band, s);
                if (!GetBand(band, s))
                    return false;
                CopySeparationWords(s, BandPointer(0), doSwap);
            }
            break;
    }

    // Split rows hold one channel: shorter than the interleaved band.
    int lineBytes = style == 2 ? int(RoundUpTo(st.LineWidth, m_PackingUnit)) * st.BandLines : st.BandBytes;
    // The two inversions cancel out: a channel marked Invert is left alone when the colour family
    // inverts too, and changed when just one of them applies.
    if (invert || anyInvert)
        for (int s = 0; s < filled; ++s)
            if (m_ColorEntries[s]->Invert != invert)
                InvertWords(reinterpret_cast<uint32_t*>(m_ColorEntries[s]->LineBuffer), lineBytes / 4);
    return true;
}

// Returns a separation's data after ReadBand, or null for an unknown style. It repeats ReadBand's
// choice between line buffer and band, so swap and copy must be the values given there, and a
// change to one method's conditions must be made in both.
uint8_t* CPageBuffer::BandData(int separation, bool swap, bool copy)
{
    int style = m_InterleavingStyle;
    if (!IsStyle(style))
        return nullptr;
    bool doSwap = m_HighByteFirst == HostIsLittleEndian() && m_RasterDepth == 1 && swap;
    bool invert = m_ColorantFamily == kFamilyRGB && (m_RasterDepth == 1 || style == 4);
    // ReadBand inverted an Invert channel in its line buffer: the data is there.
    bool anyInvert = false;
    for (int s = 0; s < m_ChannelCount; ++s)
        anyInvert |= m_ColorEntries[s]->Invert;
    bool inLines = doSwap || invert || anyInvert || copy;
    uint8_t* lines = m_ColorEntries[separation]->LineBuffer;
    if (style == 1)
        return inLines ? lines : BandPointer(0);
    // Without a copy, the planes lie one after the other: separation 2 starts 2 * BandBytes into
    // the band.
    if (style == 3)
        return inLines ? lines : BandPointer(separation * m_BandState.BandBytes);
    // Styles 2 and 4 fill the line buffers on every ReadBand.
    return lines;
}

// ---- De-interleaving of pixel-interleaved bands --------------------------------------

void CPageBuffer::SplitPixels4(int channel)
{
    SBandState const& st = m_BandState;
    // The source starts at the channel's own byte of the first pixel and steps 4 bytes per pixel.
    // Source rows are RowBytes apart, the split rows a padded width apart.
    SplitChannelRows<4>(BandPointer(channel), m_ColorEntries[channel]->LineBuffer, st.BandLines, st.LineWidth,
                        st.RowBytes, RoundUpTo(st.LineWidth, m_PackingUnit), 4);
}

void CPageBuffer::SplitPixels3(int channel)
{
    SBandState const& st = m_BandState;
    SplitChannelRows<3>(BandPointer(channel), m_ColorEntries[channel]->LineBuffer, st.BandLines, st.LineWidth,
                        st.RowBytes, RoundUpTo(st.LineWidth, m_PackingUnit), 3);
}

void CPageBuffer::SplitPixels(int channel)
{
    SBandState const& st = m_BandState;
    // Here the pixel step is the channel count known at run time, passed as the last argument.
    SplitChannelRows<0>(BandPointer(channel), m_ColorEntries[channel]->LineBuffer, st.BandLines, st.LineWidth,
                        st.RowBytes, RoundUpTo(st.LineWidth, m_PackingUnit), m_ChannelCount);
}

// ---- Stored bands without decoding, and preparation ---------------------------------

int CPageBuffer::RawBandSize(int band, int separation)
{
    if (!IsStyle(m_InterleavingStyle))
        return 0;
    int index = BandIndex(band, separation);
    return index < 0 ? 0 : BandSize(index);
}

bool CPageBuffer::LoadRawBand(int band, int separation)
{
    if (!IsStyle(m_InterleavingStyle))
        return false;
    int index = BandIndex(band, separation);
    if (index < 0)
        return false;
    int saved = m_ModeFlags;
    // Caching is switched on for this one call so the bytes go to the band's cache entry, where
    // they outlast the next read. The flags are put back whether it succeeds or not.
    m_ModeFlags &= ~kModeNoCaching;
    bool ok = LoadStoredBand(index);
    m_ModeFlags = saved;
    return ok;
}

void CPageBuffer::DropRawBand(int band, int separation)
{
    if (!IsStyle(m_InterleavingStyle))
        return;
    int index = BandIndex(band, separation);
    if (index >= 0)
        DropStoredBand(index);
}

// Allocates the cache table, the shared buffers and the separation buffers in advance, so later
// reads seldom need to grow them. The format must have been checked.
bool CPageBuffer::PrepareBandAccess()
{
    if (!m_FormatChecked)
        return false;
    // Not registered: who prepares in advance manages the memory itself.
    if (m_BandCache.Entries == nullptr && !AllocateBandCache(BandTableEntries()))
        return false;
    // Band 0 stands for all bands here, as no band has more lines than the first.
    SetBandLayout(0, 0);
    if (!EnsureBandBuffer(true, false) || !EnsureBandBuffer(false, false))
        return false;
    int largest = 0;
    int entries = BandTableEntries();
    for (int i = 0; i < entries; ++i) {
        // The read buffer is sized for the largest stored band; negative sizes, which mark a bad
        // entry, do not count.
        int size = BandSize(i);
        if (size > largest)
            largest = size;
    }
    m_BandState.ReadSize = largest;
    return EnsureReadBuffer() && EnsureSeparationBuffers(0, 0);
}
