// Line kernels of region rendering: the current band's lines of one
// separation into its line buffer, one byte per pixel. 1-bit lines are
// expanded to 0 and 255 or passed through the separation's dot-gain table by
// each pixel's 3 x 3 or 5 x 5 neighbourhood; 8-bit lines are copied or taken
// out of pixel-interleaved rows.
//
// The 1-bit kernels read the band's words in their stored byte order through
// a loader, so one kernel serves both orders. A region starts `bitOffset`
// bits into its first word; its k-th 32 pixels are the words k and k + 1
// shifted together.
//
// The dot-gain filters first turn every window line into a "shifted line":
// the region's pixels in whole host-order words, one word in front holding
// the 32 pixels left of the region and one behind holding those right of its
// last whole word, with every pixel of a word that may not be read cleared.
// Each line is shifted once and kept in a ring while the 3 or 5 output lines
// that need it are made; the reduction engine's row filters then read the
// ring like their own window (same margin-word layout, same fast paths for
// uniform words).
#include "foundation/Memory.h"
#include "raster/BandWords.h"
#include "raster/ChannelSplit.h"
#include "raster/PageBuffer.h"

#include <cstring>

namespace {

struct HostOrder {
    static uint32_t Load(uint32_t const* p) { return *p; }
};

struct OtherOrder {
    static uint32_t Load(uint32_t const* p) { return SwapWord32(*p); }
};

// Index, relative to the region's first word, of the word that holds its last pixel.
inline int LastWord(int bitOffset, int width)
{
    return (bitOffset + width - 1) >> 5;
}

// 32 pixels at 1 byte each.
inline void Expand32(uint32_t v, uint8_t* out, uint8_t const (*table)[8])
{
    if (v == 0) {
        std::memset(out, 0, 32);
        return;
    }
    if (v == 0xFFFFFFFFu) {
        std::memset(out, 0xFF, 32);
        return;
    }
    std::memcpy(out, table[v >> 24], 8);
    std::memcpy(out + 8, table[(v >> 16) & 0xFF], 8);
    std::memcpy(out + 16, table[(v >> 8) & 0xFF], 8);
    std::memcpy(out + 24, table[v & 0xFF], 8);
}

// One window line, shifted: out[k + 1] = region pixels 32k .. 32k + 31 for
// k = -1 .. words, read from the words first .. last (relative to the
// region's first word at p) and blank outside them.
template <class Order> void ShiftLine(uint32_t const* p, int first, int last, int bitOffset, int words, uint32_t* out)
{
    auto word = [&](int j) -> uint32_t { return j >= first && j <= last ? Order::Load(p + j) : 0u; };
    if (bitOffset == 0) {
        for (int k = -1; k <= words; ++k)
            out[k + 1] = word(k);
        return;
    }
    const int a = bitOffset;
    uint32_t prev = word(-1);
    int k = -1;
    // Inside the readable words no test is needed.
    for (; k <= words && k < first; ++k) {
        uint32_t next = word(k + 1);
        out[k + 1] = (prev << a) | (next >> (32 - a));
        prev = next;
    }
    for (; k <= words && k + 1 <= last; ++k) {
        uint32_t next = Order::Load(p + k + 1);
        out[k + 1] = (prev << a) | (next >> (32 - a));
        prev = next;
    }
    for (; k <= words; ++k) {
        uint32_t next = word(k + 1);
        out[k + 1] = (prev << a) | (next >> (32 - a));
        prev = next;
    }
}

} // namespace

uint32_t CPageBuffer::BlankWord() const
{
    bool storesLight = m_ColorantFamily == kFamilyRGB && m_RasterDepth != 1 && m_InterleavingStyle != 4;
    return storesLight ? 0xFFFFFFFFu : 0u;
}

// ---- Expansion ----------------------------------------------------------------------

template <class Order> void CPageBuffer::ExpandLines(int separation, int src, int bitOffset)
{
    const int width = m_RenderWidth, lines = m_RenderLines, a = bitOffset & 31;
    if (width <= 0 || lines <= 0)
        return;
    uint8_t const(*table)[8] = BitExpandTable();
    uint8_t* out = m_ColorEntries[separation]->LineBuffer;
    uint32_t const* line = reinterpret_cast<uint32_t const*>(BandPointer(src));
    const int stride = m_BandState.RowWords;
    const int full = width >> 5, tail = width & 31;
    for (int i = 0; i < lines; ++i, line += stride, out += width) {
        if (a == 0) {
            for (int k = 0; k < full; ++k)
                Expand32(Order::Load(line + k), out + 32 * k, table);
        } else {
            uint32_t prev = Order::Load(line);
            for (int k = 0; k < full; ++k) {
                uint32_t next = Order::Load(line + k + 1);
                Expand32((prev << a) | (next >> (32 - a)), out + 32 * k, table);
                prev = next;
            }
        }
        if (tail == 0)
            continue;
        // The tail reads the next word only when its pixels reach into it.
        uint32_t v = Order::Load(line + full) << a;
        if (a != 0 && a + tail > 32)
            v |= Order::Load(line + full + 1) >> (32 - a);
        uint8_t* o = out + 32 * full;
        int bytes = tail >> 3;
        for (int b = 0; b < bytes; ++b)
            std::memcpy(o + 8 * b, table[(v >> (24 - 8 * b)) & 0xFF], 8);
        if (tail & 7)
            std::memcpy(o + 8 * bytes, table[(v >> (24 - 8 * bytes)) & 0xFF], size_t(tail & 7));
    }
}

void CPageBuffer::ExpandBits(int separation, int src, int bitOffset)
{
    ExpandLines<HostOrder>(separation, src, bitOffset);
}

void CPageBuffer::ExpandBitsSwapped(int separation, int src, int bitOffset)
{
    ExpandLines<OtherOrder>(separation, src, bitOffset);
}

// ---- Side rows ------------------------------------------------------------------------

void CPageBuffer::FillSideRow(int separation, int position)
{
    CRIPColorEntry* e = m_ColorEntries[separation];
    const int words = LastWord(31, m_RenderWidth) + 3; // the most a region of this width spans, and both ends
    if (e->RunRecords == nullptr || m_RenderWidth <= 0 || e->RunRecordCount < words || position < 0 || position > 4)
        return;
    uint32_t* row = e->RunRecords + size_t(position) * size_t(e->RunRecordCount);
    const uint32_t blank = BlankWord();
    for (int j = 0; j < words; ++j)
        row[j] = blank;
}

void CPageBuffer::CopySideRow(
    int separation, int src, int bitOffset, bool leftAvailable, bool rightAvailable, int position)
{
    CRIPColorEntry* e = m_ColorEntries[separation];
    const int last = LastWord(bitOffset & 31, m_RenderWidth);
    if (e->RunRecords == nullptr || m_RenderWidth <= 0 || e->RunRecordCount < last + 3 || position < 0 || position > 4)
        return;
    // Addressed from its second word: the guard is word -1.
    uint32_t* row = e->RunRecords + size_t(position) * size_t(e->RunRecordCount) + 1;
    uint32_t const* line = reinterpret_cast<uint32_t const*>(BandPointer(src));
    const uint32_t blank = BlankWord();
    row[-1] = leftAvailable ? line[-1] : blank;
    std::memcpy(row, line, size_t(last + 1) * 4);
    row[last + 1] = rightAvailable ? line[last + 1] : blank;
}

// ---- Dot-gain filters -------------------------------------------------------------------

template <class Order, int Radius>
bool CPageBuffer::FilterLines(int separation, int src, int bitOffset, int const* lineStates, bool left, bool right)
{
    const int width = m_RenderWidth, lines = m_RenderLines, a = bitOffset & 31;
    CDotGainTable const* table = DotGainTable(separation);
    if (table == nullptr || table->radius != Radius || (Radius == 2 && table->table5x5 == nullptr))
        return false;
    if (width <= 0 || lines <= 0)
        return true;
    CRIPColorEntry* e = m_ColorEntries[separation];
    const int last = LastWord(a, width);
    if (e->RunRecords == nullptr || e->RunRecordCount < last + 3)
        return false;

    // The ring of shifted lines.
    constexpr int kRing = 2 * Radius + 1;
    const int words = (width + 31) >> 5;
    const int lineWords = words + 2;
    const int64_t ringBytes = int64_t(lineWords) * kRing * 4;
    SRenderScratch& scratch = m_RenderScratch;
    if (scratch.FilterCapacity < ringBytes) {
        if (ringBytes > INT32_MAX)
            return false;
        void* grown = AllocateMemory(unsigned(ringBytes));
        if (grown == nullptr)
            return false;
        FreeMemory(scratch.FilterRows);
        scratch.FilterRows = static_cast<uint32_t*>(grown);
        scratch.FilterCapacity = int(ringBytes);
    }

    uint32_t const* band = reinterpret_cast<uint32_t const*>(BandPointer(src));
    const int64_t stride = m_BandState.RowWords;
    const int first = left ? -1 : 0, lastRead = right ? last + 1 : last;
    // Window line j (0 .. lines - 1 is the band part): from the band, or from
    // its side row when it lies in another band or beyond the image.
    auto shift = [&](int j) {
        uint32_t* out = scratch.FilterRows + size_t((j + Radius) % kRing) * size_t(lineWords);
        int position = j < 0 ? 2 + j : j >= lines ? 3 + (j - lines) : 2;
        if (position == 2 || lineStates[position] == kLineInBand) {
            ShiftLine<Order>(band + j * stride, first, lastRead, a, words, out);
        } else {
            uint32_t const* side = e->RunRecords + size_t(position) * size_t(e->RunRecordCount) + 1;
            ShiftLine<Order>(side, -1, last + 1, a, words, out);
        }
    };
    for (int j = -Radius; j < Radius; ++j)
        shift(j);
    uint8_t* out = e->LineBuffer;
    uint32_t const* window[kRing];
    for (int i = 0; i < lines; ++i, out += width) {
        shift(i + Radius);
        for (int m = 0; m < kRing; ++m)
            window[m] = scratch.FilterRows + size_t((i + m) % kRing) * size_t(lineWords);
        if constexpr (Radius == 1)
            CDownSampleData::FilterLine3x3(window, *table, out, width);
        else
            CDownSampleData::FilterLine5x5(window, *table, out, width);
    }
    return true;
}

bool CPageBuffer::DotGainLines3x3(
    int separation, int src, int bitOffset, int const* lineStates, bool leftAvailable, bool rightAvailable)
{
    return FilterLines<HostOrder, 1>(separation, src, bitOffset, lineStates, leftAvailable, rightAvailable);
}

bool CPageBuffer::DotGainLines3x3Swapped(
    int separation, int src, int bitOffset, int const* lineStates, bool leftAvailable, bool rightAvailable)
{
    return FilterLines<OtherOrder, 1>(separation, src, bitOffset, lineStates, leftAvailable, rightAvailable);
}

bool CPageBuffer::DotGainLines5x5(
    int separation, int src, int bitOffset, int const* lineStates, bool leftAvailable, bool rightAvailable)
{
    return FilterLines<HostOrder, 2>(separation, src, bitOffset, lineStates, leftAvailable, rightAvailable);
}

bool CPageBuffer::DotGainLines5x5Swapped(
    int separation, int src, int bitOffset, int const* lineStates, bool leftAvailable, bool rightAvailable)
{
    return FilterLines<OtherOrder, 2>(separation, src, bitOffset, lineStates, leftAvailable, rightAvailable);
}

// ---- 8-bit lines ----------------------------------------------------------------------------

void CPageBuffer::CopyLines(int separation, int src)
{
    const int width = m_RenderWidth, lines = m_RenderLines;
    if (width <= 0 || lines <= 0)
        return;
    uint8_t const* line = BandPointer(src);
    uint8_t* out = m_ColorEntries[separation]->LineBuffer;
    for (int i = 0; i < lines; ++i, line += m_BandState.RowBytes, out += width)
        std::memcpy(out, line, size_t(width));
}

void CPageBuffer::ExtractChannel4(int separation, int src)
{
    if (m_RenderWidth > 0 && m_RenderLines > 0)
        SplitChannelRows<4>(BandPointer(src), m_ColorEntries[separation]->LineBuffer, m_RenderLines, m_RenderWidth,
            m_BandState.RowBytes, m_RenderWidth, 4);
}

void CPageBuffer::ExtractChannel3(int separation, int src)
{
    if (m_RenderWidth > 0 && m_RenderLines > 0)
        SplitChannelRows<3>(BandPointer(src), m_ColorEntries[separation]->LineBuffer, m_RenderLines, m_RenderWidth,
            m_BandState.RowBytes, m_RenderWidth, 3);
}

void CPageBuffer::ExtractChannel(int separation, int src)
{
    if (m_RenderWidth > 0 && m_RenderLines > 0)
        SplitChannelRows<0>(BandPointer(src), m_ColorEntries[separation]->LineBuffer, m_RenderLines, m_RenderWidth,
            m_BandState.RowBytes, m_RenderWidth, m_ChannelCount);
}
