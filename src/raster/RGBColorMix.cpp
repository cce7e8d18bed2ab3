/*
 * Mixes rows of 8-bit samples into colour through lookup tables and turns the sums into display
 * pixels. A row can start with SetFromTable or FillPixels, take further separations through the
 * add, min, max or blend kernels, and end in MixToRGB or its inverted form, which rewrite the same
 * words in the display layout. The mixing kernels expect 10-bit fields, the scale and subtract
 * kernels 8-bit channels, so the order of these steps matters.
 */
#include "raster/RGBColorMix.h"

namespace {

constexpr uint32_t kField = 1023;
constexpr uint32_t kHighBits = 0x300C0300; // bits 8 and 9 of every field

inline uint32_t Clamp255(uint32_t f) { return f > 255 ? 255 : f; }

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) { return r << 20 | g << 10 | b; }

inline uint32_t ClampWord(uint32_t w)
{
    // A field above 255 must have bit 8 or 9 set, so one test on the whole word spares the
    // unpacking when nothing needs clamping.
    if ((w & kHighBits) == 0)
        return w;
    return Pack(Clamp255((w >> 20) & kField), Clamp255((w >> 10) & kField), Clamp255(w & kField));
}

inline uint32_t DisplayPixel(uint32_t w)
{
    return Clamp255((w >> 20) & kField) << 16 | Clamp255((w >> 10) & kField) << 8 | Clamp255(w & kField);
}

// floor(x / 255) for 0 <= x <= 255 * 255.
inline uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// s parts of t and 255 - s parts of d, field by field (low 8 bits of each).
inline uint32_t Blend(uint32_t t, uint32_t d, uint32_t s)
{
    // The weights add up to 255, so the sum stays within the range Div255 is exact for: s = 128, t
    // = 200, d = 100 gives 38300, and 150 after the division.
    uint32_t r = Div255(s * ((t >> 20) & 255) + (255 - s) * ((d >> 20) & 255));
    uint32_t g = Div255(s * ((t >> 10) & 255) + (255 - s) * ((d >> 10) & 255));
    uint32_t b = Div255(s * (t & 255) + (255 - s) * (d & 255));
    return Pack(r, g, b);
}

inline uint32_t ScaleChannel(uint32_t c, float factor)
{
    float v = float(c) * factor + 0.5f;
    // Written as a negated test so that a NaN also ends here; converting it, a negative value or
    // one of 2^32 and more to uint32_t would be undefined.
    if (!(v > 0.0f))
        return 0;
    if (v >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(v);
}

inline uint32_t ScalePixel(uint32_t p, float factor)
{
    // The channels are joined without masking, so a factor above 1 could push a result past 255
    // into the channel above it.
    return ScaleChannel((p >> 16) & 255, factor) << 16 | ScaleChannel((p >> 8) & 255, factor) << 8 |
           ScaleChannel(p & 255, factor);
}

inline uint32_t SubtractPixel(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        // Signed, so that a negative difference shows and becomes 0 instead of borrowing from the
        // next channel.
        int c = int((a >> shift) & 255) - int((b >> shift) & 255);
        out |= uint32_t(c > 0 ? c : 0) << shift;
    }
    return out;
}

} // namespace

void CRGBColorMix::FillPixels(uint32_t* words, int n, uint32_t value)
{
    // Blocks of eight, then the rest one by one: 19 words take two blocks and three single steps.
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        words[i] = value;
        words[i + 1] = value;
        words[i + 2] = value;
        words[i + 3] = value;
        words[i + 4] = value;
        words[i + 5] = value;
        words[i + 6] = value;
        words[i + 7] = value;
    }
    for (; i < n; ++i)
        words[i] = value;
}

void CRGBColorMix::SetFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        acc[i] = table[samples[i]];
        acc[i + 1] = table[samples[i + 1]];
        acc[i + 2] = table[samples[i + 2]];
        acc[i + 3] = table[samples[i + 3]];
        acc[i + 4] = table[samples[i + 4]];
        acc[i + 5] = table[samples[i + 5]];
        acc[i + 6] = table[samples[i + 6]];
        acc[i + 7] = table[samples[i + 7]];
    }
    for (; i < n; ++i)
        acc[i] = table[samples[i]];
}

void CRGBColorMix::AddFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // One plain addition sums all three fields, with nothing to stop a carry into the next
        // field. With table fields up to 255, a clamped word can take three additions (4 x 255 =
        // 1020) before it needs ClampMix again.
        acc[i] += table[samples[i]];
        acc[i + 1] += table[samples[i + 1]];
        acc[i + 2] += table[samples[i + 2]];
        acc[i + 3] += table[samples[i + 3]];
        acc[i + 4] += table[samples[i + 4]];
        acc[i + 5] += table[samples[i + 5]];
        acc[i + 6] += table[samples[i + 6]];
        acc[i + 7] += table[samples[i + 7]];
    }
    for (; i < n; ++i)
        acc[i] += table[samples[i]];
}

void CRGBColorMix::ClampMix(uint32_t* acc, int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] = ClampWord(acc[i]);
}

void CRGBColorMix::MinFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table)
{
    for (int i = 0; i < n; ++i) {
        uint32_t d = acc[i], t = table[samples[i]];
        uint32_t out = 0;
        for (int shift = 20; shift >= 0; shift -= 10) {
            // Only the low 8 bits are compared, so a field of 256 would count as 0: sums above 255
            // have to be clamped first.
            uint32_t a = (d >> shift) & 255, b = (t >> shift) & 255;
            out |= (a < b ? a : b) << shift;
        }
        acc[i] = out;
    }
}

void CRGBColorMix::MaxFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table)
{
    for (int i = 0; i < n; ++i) {
        uint32_t d = acc[i], t = table[samples[i]];
        uint32_t out = 0;
        for (int shift = 20; shift >= 0; shift -= 10) {
            uint32_t a = (d >> shift) & 255, b = (t >> shift) & 255;
            out |= (a > b ? a : b) << shift;
        }
        acc[i] = out;
    }
}

void CRGBColorMix::BlendFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table)
{
    for (int i = 0; i < n; ++i) {
        uint32_t s = samples[i];
        if (s == 0)
            continue;
        // The sample is both the table index and the weight of the entry found there; at 255
        // nothing of acc remains, so the entry is copied without blending.
        acc[i] = s == 255 ? table[255] : Blend(table[s], acc[i], s);
    }
}

void CRGBColorMix::BlendFromTableNegative(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table)
{
    for (int i = 0; i < n; ++i) {
        uint32_t s = samples[i];
        if (s == 255)
            continue;
        // The index stays the sample itself, only the weight is reversed: sample 55 blends in
        // table[55] with weight 200.
        acc[i] = s == 0 ? table[0] : Blend(table[s], acc[i], 255 - s);
    }
}

void CRGBColorMix::MixToRGB(uint32_t* acc, int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] = DisplayPixel(acc[i]);
}

void CRGBColorMix::MixToInvertedRGB(uint32_t* acc, int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] = 0xFFFFFFu - DisplayPixel(acc[i]);
}

void CRGBColorMix::ScaleRGB(uint32_t* pixels, int n, float factor)
{
    for (int i = 0; i < n; ++i)
        pixels[i] = ScalePixel(pixels[i], factor);
}

void CRGBColorMix::ScaleInvertedRGB(uint32_t* pixels, int n, float factor)
{
    for (int i = 0; i < n; ++i)
        pixels[i] = 0xFFFFFFu - ScalePixel(0xFFFFFFu - pixels[i], factor);
}

void CRGBColorMix::SubtractRGB(uint32_t* pixels, uint32_t const* other, int n)
{
    for (int i = 0; i < n; ++i)
        pixels[i] = SubtractPixel(pixels[i], other[i]);
}

void CRGBColorMix::SubtractInvertedRGB(uint32_t* pixels, uint32_t const* other, int n)
{
    // Taking away the complement of b gives a + b - 255: 200 and 100 give 200 - 155 = 45.
    for (int i = 0; i < n; ++i)
        pixels[i] = SubtractPixel(pixels[i], 0xFFFFFFu - other[i]);
}

void CRGBColorMix::InvertWords(uint32_t* words, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Flips all 32 bits, the top byte included, so a display pixel gets 0xFF there, unlike
        // with the subtraction from 0xFFFFFF; a second call restores the words.
        words[i] = ~words[i];
        words[i + 1] = ~words[i + 1];
        words[i + 2] = ~words[i + 2];
        words[i + 3] = ~words[i + 3];
        words[i + 4] = ~words[i + 4];
        words[i + 5] = ~words[i + 5];
        words[i + 6] = ~words[i + 6];
        words[i + 7] = ~words[i + 7];
    }
    for (; i < n; ++i)
        words[i] = ~words[i];
}
