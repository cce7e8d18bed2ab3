#include "operations/RotateKernels.h"

#include "operations/TileCache.h"
#include "raster/BitMapKernels.h"

#include <atomic>
#include <cstring>
#include <immintrin.h>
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

// ---- Whole lines, eight words per step where the processor has AVX2 ----------

bool HasAVX2()
{
    static bool const avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

__attribute__((target("avx2"))) inline __m256i WordByteOrder()
{
    return _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, //
                            3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
}

// Reverses the bits of every byte (through nibble look-ups), then, when
// asked, the bytes of every word: together a bit reversal of the word.
// Returns the words done.
__attribute__((target("avx2"))) int ReverseBitsAVX2(uint8_t* p, int words, bool wholeWords)
{
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i reversedLow = _mm256_setr_epi8(0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E, 0x01, 0x09, 0x05,
                                                 0x0D, 0x03, 0x0B, 0x07, 0x0F, 0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A,
                                                 0x06, 0x0E, 0x01, 0x09, 0x05, 0x0D, 0x03, 0x0B, 0x07, 0x0F);
    const __m256i reversedHigh = _mm256_slli_epi16(reversedLow, 4);
    const __m256i order = WordByteOrder();
    int i = 0;
    for (; i + 8 <= words; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(p + 4 * i);
        const __m256i v = _mm256_loadu_si256(at);
        const __m256i lo = _mm256_and_si256(v, low), hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
        __m256i r = _mm256_or_si256(_mm256_shuffle_epi8(reversedHigh, lo), _mm256_shuffle_epi8(reversedLow, hi));
        if (wholeWords)
            r = _mm256_shuffle_epi8(r, order);
        _mm256_storeu_si256(at, r);
    }
    return i;
}

__attribute__((target("avx2"))) int SwapBytesAVX2(uint8_t* p, int words)
{
    const __m256i order = WordByteOrder();
    int i = 0;
    for (; i + 8 <= words; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(p + 4 * i);
        _mm256_storeu_si256(at, _mm256_shuffle_epi8(_mm256_loadu_si256(at), order));
    }
    return i;
}

// Word i becomes (w[i] << s) | (w[i + 1] >> (32 - s)) while word i + 8 still
// exists; both inputs are read before the eight words are stored, and the
// next step reads only words not yet stored.
__attribute__((target("avx2"))) int ShiftWordsAVX2(uint8_t* p, int words, int s)
{
    const __m128i left = _mm_cvtsi32_si128(s), right = _mm_cvtsi32_si128(32 - s);
    int i = 0;
    for (; i + 9 <= words; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(p + 4 * i);
        const __m256i a = _mm256_loadu_si256(at);
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(p + 4 * (i + 1)));
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_sll_epi32(a, left), _mm256_srl_epi32(b, right)));
    }
    return i;
}

// Applies f to every whole word of the n bytes at p from word `from` on, two
// words per step.
template <class F> inline void ForEachWord(uint8_t* p, int n, F f, int from = 0)
{
    const int words = n / 4;
    int i = from;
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

// The same transpose with AVX2, 32 source lines and 16 bytes of them at a
// time: the 32 x 16 bytes are transposed (two 16 x 16 byte transposes, one
// per 128-bit lane, four rounds of byte interleaving) so that register j
// holds byte column j of all 32 lines; each movemask then takes one pixel of
// that column from every line (the most significant bits first, and the
// register is doubled for the next pixel) and gives the 32 bits of an output
// line for those source lines, stored as one word.
//
// The order in which the lines go into the lanes puts every bit at its place
// in that word:
//   stream out:           bytes 4g..4g+3 hold lines 32g.. in order, each
//                         byte most significant bit first;
//   native out:           byte 4g+3 holds lines 32g..32g+7, 4g+2 the next
//                         eight, each most significant bit first;
//   stream out, reversed: byte 4g+3 holds lines 32g..32g+7, each least
//                         significant bit first (r(y) reverses the 32);
//   native out, reversed: byte 4g holds lines 32g..32g+7, least significant
//                         bit first.
template <bool kSourceNative, bool kSwapStore, bool kReversed>
__attribute__((target("avx2"))) void TransposeBitsAVX2(uint8_t const* src, uint8_t* dst)
{
    constexpr int S = kTileLineBytes1;
    // Source line (within the 32) that goes into lane byte i of the word's
    // bytes: movemask bit i ends up at bit i % 8 of byte i / 8.
    auto lineOf = [](int i) {
        const int byte = i / 8, bit = i % 8;
        if (!kReversed)
            return kSwapStore ? 8 * (3 - byte) + 7 - bit : 8 * byte + 7 - bit;
        return kSwapStore ? 8 * (3 - byte) + bit : 8 * byte + bit;
    };
    std::memset(dst, 0, kTileBytes1);
    for (int g = 0; g < 8; ++g) {
        uint8_t const* lines = src + g * 32 * S;
        for (int half = 0; half < 2; ++half) {
            __m256i r[16];
            __m256i any = _mm256_setzero_si256();
            for (int i = 0; i < 16; ++i) {
                const __m128i lo = _mm_loadu_si128(reinterpret_cast<__m128i const*>(lines + lineOf(i) * S + 16 * half));
                const __m128i hi =
                    _mm_loadu_si128(reinterpret_cast<__m128i const*>(lines + lineOf(16 + i) * S + 16 * half));
                r[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
                any = _mm256_or_si256(any, r[i]);
            }
            if (_mm256_testz_si256(any, any))
                continue;
            __m256i t[16];
            for (int round = 0; round < 4; ++round) {
                __m256i const* in = round % 2 ? t : r;
                __m256i* out = round % 2 ? r : t;
                for (int i = 0; i < 8; ++i) {
                    out[2 * i] = _mm256_unpacklo_epi8(in[i], in[i + 8]);
                    out[2 * i + 1] = _mm256_unpackhi_epi8(in[i], in[i + 8]);
                }
            }
            for (int j = 0; j < 16; ++j) {
                const int byte = 16 * half + j;
                const int first = kSourceNative ? 8 * (4 * (byte / 4) + 3 - byte % 4) : 8 * byte;
                uint8_t* out = dst + first * S + 4 * g;
                __m256i v = r[j];
                for (int k = 0; k < 8; ++k) {
                    const uint32_t bits = uint32_t(_mm256_movemask_epi8(v));
                    std::memcpy(out + k * S, &bits, 4);
                    v = _mm256_add_epi8(v, v);
                }
            }
        }
    }
}

std::atomic<bool> sPortableKernels{false};

template <bool kSourceNative, bool kSwapStore, bool kReversed> void TurnBitTile(CTile* tile, CTile* scratch)
{
    auto const* src = static_cast<uint8_t const*>(tile->data);
    auto* dst = static_cast<uint8_t*>(scratch->data);
    if (HasAVX2() && !sPortableKernels.load(std::memory_order_relaxed))
        TransposeBitsAVX2<kSourceNative, kSwapStore, kReversed>(src, dst);
    else
        TransposeBits<kSourceNative, kSwapStore, kReversed>(src, dst);
    std::swap(tile->data, scratch->data);
}

} // namespace

CLine::CLine(void* start, int length) : m_Line(static_cast<uint8_t*>(start)), m_Length(length) {}

void CLine::ResetLine(unsigned int* start) { m_Line = reinterpret_cast<uint8_t*>(start); }

void CLine::ReverseWordBits()
{
    const int done = HasAVX2() ? ReverseBitsAVX2(m_Line, m_Length / 4, true) : 0;
    ForEachWord(
        m_Line, m_Length, [](uint32_t w) { return w == 0 || w == 0xFFFFFFFFu ? w : ReverseBits32(w); }, done);
}

void CLine::ReverseByteBits()
{
    const int done = HasAVX2() ? ReverseBitsAVX2(m_Line, m_Length / 4, false) : 0;
    ForEachWord(
        m_Line, m_Length, [](uint32_t w) { return w == 0 || w == 0xFFFFFFFFu ? w : ReverseBitsOfBytes32(w); }, done);
}

void CLine::SwapWordBytes()
{
    const int done = HasAVX2() ? SwapBytesAVX2(m_Line, m_Length / 4) : 0;
    ForEachWord(m_Line, m_Length, [](uint32_t w) { return __builtin_bswap32(w); }, done);
}

void CLine::ReverseWords()
{
    const int words = m_Length / 4;
    if (reinterpret_cast<uintptr_t>(m_Line) % alignof(uint32_t) == 0) {
        qvbitmap::ReverseWords(reinterpret_cast<uint32_t*>(m_Line), size_t(words));
        return;
    }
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
    const int done = HasAVX2() ? ShiftWordsAVX2(m_Line, words, shift) : 0;
    uint32_t cur = Load32(m_Line + 4 * done);
    for (int i = done; i + 1 < words; ++i) {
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

void SetPortableTileKernelsForTesting(bool portable) { sPortableKernels = portable; }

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
