#include "operations/RotateKernels.h"

#include "operations/TileCache.h"
#include "raster/BitMapKernels.h"

#include <cstring>
#include <utility>

namespace {

inline uint32_t Load32(uint8_t const* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t ReverseBits32(uint32_t w)
{
    return uint32_t(BitReverseTable16[w & 0xFFFF]) << 16 | BitReverseTable16[w >> 16];
}

inline uint32_t ReverseBitsOfBytes32(uint32_t w)
{
    return uint32_t(ByteReverseTable16[w >> 16]) << 16 | ByteReverseTable16[w & 0xFFFF];
}

// Applies f to every whole word of the n bytes at p, two words per step.
template <class F> inline void ForEachWord(uint8_t* p, int n, F f)
{
    const int words = n / 4;
    int i = 0;
    for (; i + 2 <= words; i += 2) {
        uint64_t v;
        std::memcpy(&v, p + 4 * i, 8);
        const uint32_t a = f(uint32_t(v)), b = f(uint32_t(v >> 32));
        v = uint64_t(a) | uint64_t(b) << 32;
        std::memcpy(p + 4 * i, &v, 8);
    }
    if (i < words)
        Store32(p + 4 * i, f(Load32(p + 4 * i)));
}

// Entry j of transpose table i as one 64-bit value (memory order).
inline uint64_t Spread(int i, unsigned j)
{
    auto const& e = TransposeTables[i][j];
    return uint64_t(e[0]) | uint64_t(e[1]) << 32;
}

// The 1-bit tile transpose in its five forms.
//
// Eight source lines 8g..8g+7 and one word column c (pixels 32c..32c+31) at a
// time: every non-zero byte of the eight words is spread through the table of
// its line into a collector of eight output bytes, one per pixel of that byte,
// each holding the eight lines' bits (line 8g + i at bit 7 - i, or at bit i
// when reversed). Memory byte m of a word holds pixels 8m.. in the stream
// layout and 8 (3 - m).. in the native one. The byte for output line x goes to
// byte g of the line, or to 4 (g / 4) + 3 - g % 4 when the output position
// lies in the other layout's byte order (see the header).
template <bool kSourceNative, bool kSwapStore, bool kReversed> void TransposeBits(uint8_t const* src, uint8_t* dst)
{
    constexpr int S = kTileLineBytes1;
    std::memset(dst, 0, kTileBytes1);
    for (int g = 0; g < 32; ++g) {
        uint8_t const* lines = src + g * 8 * S;
        const int outByte = kSwapStore ? (g & ~3) + 3 - (g & 3) : g;
        for (int c = 0; c < 8; ++c) {
            uint32_t w[8];
            uint32_t any = 0;
            for (int i = 0; i < 8; ++i) {
                w[i] = Load32(lines + i * S + 4 * c);
                any |= w[i];
            }
            if (any == 0)
                continue;
            uint64_t p[4] = {0, 0, 0, 0};
            for (int i = 0; i < 8; ++i) {
                const uint32_t v = w[i];
                if (v == 0)
                    continue;
                const int table = kReversed ? 7 - i : i;
                p[0] |= Spread(table, v & 0xFF);
                p[1] |= Spread(table, (v >> 8) & 0xFF);
                p[2] |= Spread(table, (v >> 16) & 0xFF);
                p[3] |= Spread(table, v >> 24);
            }
            for (int m = 0; m < 4; ++m) {
                const uint64_t q = p[m];
                if (q == 0)
                    continue;
                // Byte k of q belongs to output line 32c + first + 7 - k.
                const int first = kSourceNative ? 8 * (3 - m) : 8 * m;
                uint8_t* out = dst + (32 * c + first + 7) * S + outByte;
                if (uint32_t(q) != 0)
                    for (int k = 0; k < 4; ++k)
                        out[-k * S] = uint8_t(q >> (8 * k));
                if ((q >> 32) != 0)
                    for (int k = 4; k < 8; ++k)
                        out[-k * S] = uint8_t(q >> (8 * k));
            }
        }
    }
}

template <bool kSourceNative, bool kSwapStore, bool kReversed> void TurnBitTile(CTile* tile, CTile* scratch)
{
    TransposeBits<kSourceNative, kSwapStore, kReversed>(static_cast<uint8_t const*>(tile->data),
                                                        static_cast<uint8_t*>(scratch->data));
    std::swap(tile->data, scratch->data);
}

} // namespace

CLine::CLine(void* start, int length) : m_Line(static_cast<uint8_t*>(start)), m_Length(length) {}

void CLine::ResetLine(unsigned int* start) { m_Line = reinterpret_cast<uint8_t*>(start); }

void CLine::ReverseWordBits()
{
    ForEachWord(m_Line, m_Length, [](uint32_t w) { return w == 0 || w == 0xFFFFFFFFu ? w : ReverseBits32(w); });
}

void CLine::ReverseByteBits()
{
    ForEachWord(m_Line, m_Length,
                [](uint32_t w) { return w == 0 || w == 0xFFFFFFFFu ? w : ReverseBitsOfBytes32(w); });
}

void CLine::SwapWordBytes()
{
    ForEachWord(m_Line, m_Length, [](uint32_t w) { return __builtin_bswap32(w); });
}

void CLine::ReverseWords()
{
    const int words = m_Length / 4;
    for (int i = 0, j = words - 1; i < j; ++i, --j) {
        const uint32_t a = Load32(m_Line + 4 * i);
        Store32(m_Line + 4 * i, Load32(m_Line + 4 * j));
        Store32(m_Line + 4 * j, a);
    }
}

void CLine::ReverseWordsShifted(int shift)
{
    ReverseWords();
    if (shift <= 0 || shift >= 32)
        return;
    const int words = m_Length / 4;
    if (words == 0)
        return;
    // Word i takes the rest of its bits from word i + 1, which is read before
    // it is changed.
    uint32_t cur = Load32(m_Line);
    for (int i = 0; i + 1 < words; ++i) {
        const uint32_t next = Load32(m_Line + 4 * (i + 1));
        Store32(m_Line + 4 * i, cur << shift | next >> (32 - shift));
        cur = next;
    }
    Store32(m_Line + 4 * (words - 1), cur << shift);
}

void CLine::ReverseBytes()
{
    if (m_Length > 1)
        qvbitmap::ReverseBytes(m_Line, size_t(m_Length));
}

void TransposeStream(CTile* tile, CTile* scratch) { TurnBitTile<false, false, false>(tile, scratch); }
void TransposeNative(CTile* tile, CTile* scratch) { TurnBitTile<true, true, false>(tile, scratch); }
void TransposeStreamReversed(CTile* tile, CTile* scratch) { TurnBitTile<false, true, true>(tile, scratch); }
void TransposeStreamToNativeReversed(CTile* tile, CTile* scratch) { TurnBitTile<false, false, true>(tile, scratch); }
void TransposeNativeReversed(CTile* tile, CTile* scratch) { TurnBitTile<true, false, true>(tile, scratch); }

void TransposeBytes(CTile* tile, CTile* scratch)
{
    qvbitmap::TurnBytes(static_cast<uint8_t const*>(tile->data), static_cast<uint8_t*>(scratch->data), kTileSide8,
                        kTileSide8, qvbitmap::Turn::Transpose);
    std::swap(tile->data, scratch->data);
}

void SwapTailGroup(uint8_t* line, int bytes)
{
    if (bytes % 4 == 0)
        return;
    uint8_t* group = line + (bytes & ~3);
    Store32(group, __builtin_bswap32(Load32(group)));
}
