/*
 * Copies 32-bit words with the bytes of each reversed. CopySwappedWords picks one of two loops by
 * what the processor offers. The AVX2 loop works in shrinking steps and hands odd words at either
 * end to the scalar loop.
 */
#include "raster/BandWords.h"

#include <cstring>
#include <immintrin.h>

namespace {

void CopySwappedScalar(uint8_t* dst, uint8_t const* src, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, src + 4 * i, 4);
        w = SwapWord32(w);
        std::memcpy(dst + 4 * i, &w, 4);
    }
}

__attribute__((target("avx2"))) void CopySwappedAVX2(uint8_t* dst, uint8_t const* src, int64_t n)
{
    // The shuffle works on each 16-byte half by itself, so the pattern stands twice.
    __m256i const order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, //
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    // Whole 32-byte stores: peel words until the destination is aligned.
    int64_t i = 0;
    // A destination 20 bytes past a 32-byte boundary takes three single words. An address that is
    // not a multiple of 4 never becomes aligned, so this loop then copies everything.
    while (i < n && (reinterpret_cast<uintptr_t>(dst + 4 * i) & 31) != 0) {
        CopySwappedScalar(dst + 4 * i, src + 4 * i, 1);
        ++i;
    }
    for (; i + 32 <= n; i += 32) {
        auto const* s = reinterpret_cast<__m256i const*>(src + 4 * i);
        auto* d = reinterpret_cast<__m256i*>(dst + 4 * i);
        __m256i a = _mm256_loadu_si256(s), b = _mm256_loadu_si256(s + 1);
        __m256i c = _mm256_loadu_si256(s + 2), e = _mm256_loadu_si256(s + 3);
        _mm256_store_si256(d, _mm256_shuffle_epi8(a, order));
        _mm256_store_si256(d + 1, _mm256_shuffle_epi8(b, order));
        _mm256_store_si256(d + 2, _mm256_shuffle_epi8(c, order));
        _mm256_store_si256(d + 3, _mm256_shuffle_epi8(e, order));
    }
    for (; i + 8 <= n; i += 8) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(src + 4 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_shuffle_epi8(a, order));
    }
    // With 45 words and an aligned destination, 32 and then 8 go above and 5 are left here.
    CopySwappedScalar(dst + 4 * i, src + 4 * i, n - i);
}

} // namespace

void CopySwappedWords(void* dst, void const* src, int64_t n)
{
    // Asked once and kept; the AVX2 loop cannot run on a processor without those instructions.
    static bool const avx2 = __builtin_cpu_supports("avx2");
    auto* d = static_cast<uint8_t*>(dst);
    auto const* s = static_cast<uint8_t const*>(src);
    if (avx2)
        CopySwappedAVX2(d, s, n);
    else
        CopySwappedScalar(d, s, n);
}
