// Whole destination rows of the power-of-two equal factors on a 1-bit source.
//
// When a band holds all k lines of a destination row, the row is made in one
// go: each cell's set bits are summed down the k lines while they are held
// in registers, and only the finished, scaled byte is stored. That saves the
// line-by-line path's read-modify-write of the partial sums (k stores per
// destination byte) and its separate scaling pass. The results are those of
// the count tables, byte for byte.
//
// On processors with AVX2 the bits are counted 32 bytes at a time: a nibble
// table lookup (pshufb) gives each byte's count, the counts of the k lines are
// added as bytes, and the bytes of a cell are then gathered by a byte shuffle
// and widening adds. Elsewhere, and for the words the vectors leave over (the
// last, partial word included), portable code counts bit fields of words.
#include "reduction/DownSampleData.h"

#include "reduction/BitFields.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_REDUCE_X86 1
#endif

namespace {

inline uint32_t Load32(uint8_t const* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Words [from, ceil(width / 32)) of the row.
template <int K> void RowsPortable(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width, int from)
{
    const int words = (width + 31) >> 5;
    const int full = width >> 5;
    const int cells = (width + K - 1) / K;
    uint8_t const* table = CDownSampleData::CountTable(K);
    for (int w = from; w < words; ++w) {
        // Bits past the last pixel never count.
        const uint32_t mask = w < full ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (width & 31));
        uint8_t const* p = src + int64_t(w) * 4;
        constexpr int perWord = 32 / K;
        const int first = w * perWord;
        const int n = cells - first < perWord ? cells - first : perWord;
        if constexpr (K <= 4) {
            // K lines overflow a K-bit field: alternate fields are summed
            // apart in slots of 2K bits.
            constexpr uint32_t slots = K == 2 ? 0x33333333u : 0x0F0F0F0Fu;
            uint32_t even = 0, odd = 0;
            for (int l = 0; l < K; ++l, p += rowBytes) {
                const uint32_t c = qvreduce::FieldCounts<K>(Load32(p) & mask);
                even += c & slots;
                odd += (c >> K) & slots;
            }
            for (int f = 0; f < n; ++f) {
                const int shift = 32 - K * (f + 1);
                const uint32_t count = (shift / K) % 2 == 0 ? even >> shift : odd >> (shift - K);
                dst[first + f] = table[count & ((1u << 2 * K) - 1)];
            }
        } else {
            uint32_t c = 0; // fields hold at most 64, 256 or 1024
            for (int l = 0; l < K; ++l, p += rowBytes)
                c += qvreduce::FieldCounts<K>(Load32(p) & mask);
            for (int f = 0; f < n; ++f) {
                if constexpr (K == 32)
                    dst[first] = table[c / 4]; // T16 of a quarter of the count
                else
                    dst[first + f] = table[(c >> (32 - K * (f + 1))) & ((1u << K) - 1)];
            }
        }
    }
}

#ifdef QV_REDUCE_X86

// Byte counts of 32 bytes, by nibble lookups.
__attribute__((target("avx2"))) inline __m256i ByteCounts(__m256i v)
{
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                                           2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_and_si256(v, low);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, lo), _mm256_shuffle_epi8(table, hi));
}

// Byte counts of 32 bytes summed over n lines (n * 8 at most 255).
__attribute__((target("avx2"))) inline __m256i SumLines(uint8_t const* p, int64_t rowBytes, int n)
{
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
    int l = 0;
    for (; l + 2 <= n; l += 2, p += 2 * rowBytes) {
        a = _mm256_add_epi8(a, ByteCounts(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(p))));
        b = _mm256_add_epi8(b, ByteCounts(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(p + rowBytes))));
    }
    if (l < n)
        a = _mm256_add_epi8(a, ByteCounts(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(p))));
    return _mm256_add_epi8(a, b);
}

// Bytes of each word in pixel order (the word's high byte holds its first pixels).
__attribute__((target("avx2"))) inline __m256i PixelOrder(__m256i v)
{
    const __m256i order =
        _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15,
                         14, 13, 12);
    return _mm256_shuffle_epi8(v, order);
}

// x * 255 + add, shifted right, in 16-bit lanes (x * 255 + add below 65536).
__attribute__((target("avx2"))) inline __m256i Scale16(__m256i x, __m256i add, int shift)
{
    const __m256i y = _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(x, 8), x), add);
    return _mm256_srl_epi16(y, _mm_cvtsi32_si128(shift));
}

// Byte pairs (a[i], b[i]) of 32 bytes each, in order, as 64 bytes (u8) or
// element pairs of 16-bit elements as 64 bytes (u16).
template <bool Wide> __attribute__((target("avx2"))) inline void Interleave(__m256i a, __m256i b, uint8_t* dst)
{
    const __m256i lo = Wide ? _mm256_unpacklo_epi16(a, b) : _mm256_unpacklo_epi8(a, b);
    const __m256i hi = Wide ? _mm256_unpackhi_epi16(a, b) : _mm256_unpackhi_epi8(a, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

__attribute__((target("avx2"))) inline __m256i Load(uint8_t const* p)
{
    return _mm256_loadu_si256(reinterpret_cast<__m256i const*>(p));
}

// Factor 2: 8 words of 2 lines give 128 destination bytes. Each byte holds
// four cells; their counts (at most 4) are looked up in the count table
// and the four planes are interleaved back into pixel order.
__attribute__((target("avx2"))) void Rows2(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width)
{
    const int groups = (width >> 5) >> 3;
    const __m256i m55 = _mm256_set1_epi8(0x55), m33 = _mm256_set1_epi8(0x33), m0F = _mm256_set1_epi8(0x0F);
    const __m256i table = _mm256_setr_epi8(0, 64, char(128), char(191), char(255), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64,
                                           char(128), char(191), char(255), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int g = 0; g < groups; ++g) {
        const __m256i a = PixelOrder(Load(src + 32 * int64_t(g)));
        const __m256i b = PixelOrder(Load(src + 32 * int64_t(g) + rowBytes));
        // Two-bit counts of each line, then the sums of the even and odd
        // fields in nibbles.
        const __m256i ca = _mm256_sub_epi8(a, _mm256_and_si256(_mm256_srli_epi16(a, 1), m55));
        const __m256i cb = _mm256_sub_epi8(b, _mm256_and_si256(_mm256_srli_epi16(b, 1), m55));
        const __m256i odd = _mm256_add_epi8(_mm256_and_si256(ca, m33), _mm256_and_si256(cb, m33));
        const __m256i even = _mm256_add_epi8(_mm256_and_si256(_mm256_srli_epi16(ca, 2), m33),
                                             _mm256_and_si256(_mm256_srli_epi16(cb, 2), m33));
        // Cell 0 is the byte's top two bits.
        const __m256i c0 = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(even, 4), m0F));
        const __m256i c1 = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(odd, 4), m0F));
        const __m256i c2 = _mm256_shuffle_epi8(table, _mm256_and_si256(even, m0F));
        const __m256i c3 = _mm256_shuffle_epi8(table, _mm256_and_si256(odd, m0F));
        alignas(32) uint8_t p01[64], p23[64];
        Interleave<false>(c0, c1, p01);
        Interleave<false>(c2, c3, p23);
        uint8_t* out = dst + 128 * int64_t(g);
        Interleave<true>(Load(p01), Load(p23), out);
        Interleave<true>(Load(p01 + 32), Load(p23 + 32), out + 64);
    }
    RowsPortable<2>(src, rowBytes, dst, width, groups * 8);
}

// Factor 4: 8 words of 4 lines give 64 destination bytes, a cell per nibble.
__attribute__((target("avx2"))) void Rows4(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width)
{
    const int groups = (width >> 5) >> 3;
    const __m256i bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                                          2, 2, 3, 2, 3, 3, 4);
    // The count table of factor 4 up to 15; a full cell (16) gives 255.
    const __m256i table = _mm256_setr_epi8(0, 16, 32, 48, 64, 80, 96, 112, char(128), char(143), char(159), char(175),
                                           char(191), char(207), char(223), char(239), 0, 16, 32, 48, 64, 80, 96,
                                           112, char(128), char(143), char(159), char(175), char(191), char(207),
                                           char(223), char(239));
    const __m256i m0F = _mm256_set1_epi8(0x0F), full = _mm256_set1_epi8(16);
    for (int g = 0; g < groups; ++g) {
        uint8_t const* p = src + 32 * int64_t(g);
        __m256i hi = _mm256_setzero_si256(), lo = _mm256_setzero_si256();
        for (int l = 0; l < 4; ++l, p += rowBytes) {
            const __m256i v = Load(p);
            hi = _mm256_add_epi8(hi, _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(v, 4), m0F)));
            lo = _mm256_add_epi8(lo, _mm256_shuffle_epi8(bits, _mm256_and_si256(v, m0F)));
        }
        hi = PixelOrder(hi);
        lo = PixelOrder(lo);
        // Counts of 16 index 0 in the lookup; the compare turns them to 255.
        hi = _mm256_or_si256(_mm256_shuffle_epi8(table, hi), _mm256_cmpeq_epi8(hi, full));
        lo = _mm256_or_si256(_mm256_shuffle_epi8(table, lo), _mm256_cmpeq_epi8(lo, full));
        Interleave<false>(hi, lo, dst + 64 * int64_t(g));
    }
    RowsPortable<4>(src, rowBytes, dst, width, groups * 8);
}

// Factor 8: 8 words of 8 lines give 32 destination bytes.
__attribute__((target("avx2"))) void Rows8(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width)
{
    const int groups = (width >> 5) >> 3;
    const __m256i zero = _mm256_setzero_si256(), add = _mm256_set1_epi16(32);
    for (int g = 0; g < groups; ++g) {
        const __m256i c = PixelOrder(SumLines(src + 32 * int64_t(g), rowBytes, 8)); // at most 64
        const __m256i lo = Scale16(_mm256_unpacklo_epi8(c, zero), add, 6);
        const __m256i hi = Scale16(_mm256_unpackhi_epi8(c, zero), add, 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32 * g), _mm256_packus_epi16(lo, hi));
    }
    RowsPortable<8>(src, rowBytes, dst, width, groups * 8);
}

// Factor 16: 8 words of 16 lines give 16 destination bytes.
__attribute__((target("avx2"))) void Rows16(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width)
{
    const int groups = (width >> 5) >> 3;
    const __m256i ones = _mm256_set1_epi8(1), zero = _mm256_setzero_si256(), add = _mm256_set1_epi16(128);
    for (int g = 0; g < groups; ++g) {
        const __m256i c = PixelOrder(SumLines(src + 32 * int64_t(g), rowBytes, 16)); // at most 128
        const __m256i cells = _mm256_maddubs_epi16(c, ones);                          // at most 256
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(Scale16(cells, add, 8), zero), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * g), _mm256_castsi256_si128(bytes));
    }
    RowsPortable<16>(src, rowBytes, dst, width, groups * 8);
}

// Factor 32: 8 words of 32 lines give 8 destination bytes.
__attribute__((target("avx2"))) void Rows32(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width)
{
    const int groups = (width >> 5) >> 3;
    const __m256i ones8 = _mm256_set1_epi8(1), ones16 = _mm256_set1_epi16(1), add = _mm256_set1_epi32(128);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i gather = _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1);
    for (int g = 0; g < groups; ++g) {
        uint8_t const* p = src + 32 * int64_t(g);
        // Two halves of 16 lines keep the byte sums below 256.
        const __m256i top = _mm256_maddubs_epi16(SumLines(p, rowBytes, 16), ones8);
        const __m256i bottom = _mm256_maddubs_epi16(SumLines(p + 16 * rowBytes, rowBytes, 16), ones8);
        const __m256i count = _mm256_madd_epi16(_mm256_add_epi16(top, bottom), ones16); // at most 1024
        const __m256i quarter = _mm256_srli_epi32(count, 2);
        const __m256i scaled =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(quarter, 8), quarter), add), 8);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(scaled, zero), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 8 * g),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, gather)));
    }
    RowsPortable<32>(src, rowBytes, dst, width, groups * 8);
}

bool HasVectorKernels()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#else

bool HasVectorKernels() { return false; }

#endif

std::atomic<bool> vectorAllowed{true};
std::atomic<bool> wideAllowed{true};

} // namespace

#if defined(__x86_64__)
namespace qvreduce {
bool HasAVX512Counts();
}
#endif

bool SetReductionWideVectorKernels(bool on)
{
    wideAllowed.store(on, std::memory_order_relaxed);
#if defined(__x86_64__)
    return qvreduce::HasAVX512Counts();
#else
    return false;
#endif
}

namespace qvreduce {

void CountRowsPortableFrom(int factor, uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width, int from)
{
    switch (factor) {
    case 2: RowsPortable<2>(src, rowBytes, dst, width, from); break;
    case 4: RowsPortable<4>(src, rowBytes, dst, width, from); break;
    case 8: RowsPortable<8>(src, rowBytes, dst, width, from); break;
    case 16: RowsPortable<16>(src, rowBytes, dst, width, from); break;
    case 32: RowsPortable<32>(src, rowBytes, dst, width, from); break;
    default: break;
    }
}

#if defined(__x86_64__)
bool HasAVX512Counts();
void Rows8x512(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width);
void Rows16x512(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width);
void Rows32x512(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width);
#endif

} // namespace qvreduce

char const* ReductionKernelTier()
{
#if defined(__x86_64__)
    if (qvreduce::HasAVX512Counts())
        return "AVX-512 with vector popcount";
#endif
    return HasVectorKernels() ? "AVX2" : "portable";
}

bool SetReductionVectorKernels(bool on)
{
    vectorAllowed.store(on, std::memory_order_relaxed);
    return HasVectorKernels();
}

bool CDownSampleData::HasRowKernel(int factor)
{
    return factor == 2 || factor == 4 || factor == 8 || factor == 16 || factor == 32;
}

void CDownSampleData::CountRows(int factor, uint8_t const* src, int64_t rowBytes, uint8_t* dst, int srcWidth)
{
#if defined(__x86_64__)
    // The widest tier the processor has: AVX-512 vector popcounts for the
    // factors whose cells are bytes or wider, AVX2 for the others.
    if (qvreduce::HasAVX512Counts() && vectorAllowed.load(std::memory_order_relaxed) &&
        wideAllowed.load(std::memory_order_relaxed)) {
        switch (factor) {
        case 8: qvreduce::Rows8x512(src, rowBytes, dst, srcWidth); return;
        case 16: qvreduce::Rows16x512(src, rowBytes, dst, srcWidth); return;
        case 32: qvreduce::Rows32x512(src, rowBytes, dst, srcWidth); return;
        default: break;
        }
    }
#endif
#ifdef QV_REDUCE_X86
    if (HasVectorKernels() && vectorAllowed.load(std::memory_order_relaxed)) {
        switch (factor) {
        case 2: Rows2(src, rowBytes, dst, srcWidth); return;
        case 4: Rows4(src, rowBytes, dst, srcWidth); return;
        case 8: Rows8(src, rowBytes, dst, srcWidth); return;
        case 16: Rows16(src, rowBytes, dst, srcWidth); return;
        case 32: Rows32(src, rowBytes, dst, srcWidth); return;
        default: return;
        }
    }
#endif
    switch (factor) {
    case 2: RowsPortable<2>(src, rowBytes, dst, srcWidth, 0); break;
    case 4: RowsPortable<4>(src, rowBytes, dst, srcWidth, 0); break;
    case 8: RowsPortable<8>(src, rowBytes, dst, srcWidth, 0); break;
    case 16: RowsPortable<16>(src, rowBytes, dst, srcWidth, 0); break;
    case 32: RowsPortable<32>(src, rowBytes, dst, srcWidth, 0); break;
    default: break;
    }
}
