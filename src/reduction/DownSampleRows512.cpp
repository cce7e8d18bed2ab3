// Whole destination rows of the equal factors 8, 16 and 32 on processors
// with AVX-512 vector popcounts (VPOPCNTDQ and BITALG): the set bits of a
// cell's field are counted in place (bytes, 16-bit or 32-bit lanes), summed
// down the k lines in registers and scaled, 64 source bytes at a time. The
// results are those of the count tables, byte for byte, as for the AVX2 and
// portable kernels (DownSampleRows.cpp), which do the words left over.
#include "reduction/DownSampleData.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace qvreduce {

// The portable row kernel for the words [from, ...) of a row (DownSampleRows.cpp).
void CountRowsPortableFrom(int factor, uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width, int from);

bool HasAVX512Counts()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("avx512bitalg");
    return has;
}

#define QV_TARGET_512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vpopcntdq,avx512bitalg")))

QV_TARGET_512 static inline __m512i Load512(uint8_t const* p) { return _mm512_loadu_si512(p); }

// x * 255 + add, shifted right, in 16-bit lanes (x * 255 + add below 65536).
QV_TARGET_512 static inline __m512i Scale16x32(__m512i x, int add, int shift)
{
    const __m512i y = _mm512_add_epi16(_mm512_sub_epi16(_mm512_slli_epi16(x, 8), x), _mm512_set1_epi16(short(add)));
    return _mm512_srli_epi16(y, unsigned(shift));
}

// Factor 8: 16 words of 8 lines give 64 destination bytes, a cell per byte.
QV_TARGET_512 void Rows8x512(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width)
{
    const int groups = (width >> 5) >> 4;
    // Bytes of each word in pixel order (the word's high byte holds its first pixels).
    const __m512i order = _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
    for (int g = 0; g < groups; ++g) {
        uint8_t const* p = src + 64 * int64_t(g);
        __m512i c = _mm512_setzero_si512();
        for (int l = 0; l < 8; ++l, p += rowBytes)
            c = _mm512_add_epi8(c, _mm512_popcnt_epi8(Load512(p))); // at most 64
        c = _mm512_shuffle_epi8(c, order);
        const __m512i lo = Scale16x32(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(c)), 32, 6);
        const __m512i hi = Scale16x32(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(c, 1)), 32, 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64 * int64_t(g)), _mm512_cvtepi16_epi8(lo));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64 * int64_t(g) + 32), _mm512_cvtepi16_epi8(hi));
    }
    CountRowsPortableFrom(8, src, rowBytes, dst, width, groups * 16);
}

// Factor 16: 16 words of 16 lines give 32 destination bytes, a cell per half word.
QV_TARGET_512 void Rows16x512(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width)
{
    const int groups = (width >> 5) >> 4;
    for (int g = 0; g < groups; ++g) {
        uint8_t const* p = src + 64 * int64_t(g);
        __m512i c = _mm512_setzero_si512();
        // The word's high half (its first pixels) rotated into the first 16-bit lane.
        for (int l = 0; l < 16; ++l, p += rowBytes)
            c = _mm512_add_epi16(c, _mm512_popcnt_epi16(_mm512_rol_epi32(Load512(p), 16))); // at most 256
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32 * int64_t(g)),
                            _mm512_cvtepi16_epi8(Scale16x32(c, 128, 8)));
    }
    CountRowsPortableFrom(16, src, rowBytes, dst, width, groups * 16);
}

// Factor 32: 16 words of 32 lines give 16 destination bytes, a cell per word.
QV_TARGET_512 void Rows32x512(uint8_t const* src, int64_t rowBytes, uint8_t* dst, int width)
{
    const int groups = (width >> 5) >> 4;
    const __m512i add = _mm512_set1_epi32(128);
    for (int g = 0; g < groups; ++g) {
        uint8_t const* p = src + 64 * int64_t(g);
        __m512i a = _mm512_setzero_si512(), b = _mm512_setzero_si512();
        for (int l = 0; l < 32; l += 2, p += 2 * rowBytes) {
            a = _mm512_add_epi32(a, _mm512_popcnt_epi32(Load512(p)));
            b = _mm512_add_epi32(b, _mm512_popcnt_epi32(Load512(p + rowBytes)));
        }
        // T16 of a quarter of the count (at most 1024).
        const __m512i quarter = _mm512_srli_epi32(_mm512_add_epi32(a, b), 2);
        const __m512i scaled =
            _mm512_srli_epi32(_mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(quarter, 8), quarter), add), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * int64_t(g)), _mm512_cvtepi32_epi8(scaled));
    }
    CountRowsPortableFrom(32, src, rowBytes, dst, width, groups * 16);
}

} // namespace qvreduce

#endif
