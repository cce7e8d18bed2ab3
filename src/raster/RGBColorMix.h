// Pixel kernels on packed accumulators and display pixels.
//
// Packed accumulator: R << 20 | G << 10 | B, three 10-bit fields in which the
// contributions of several separations are summed with one 32-bit addition
// per pixel. Callers keep every field below 1024 (ClampMix before a further
// addition could pass it); only 0..255 has a meaning for display.
// Display pixel: 0x00RRGGBB.
//
// A mixing table holds 256 packed words indexed by an 8-bit sample. Every
// kernel works in place on its first argument; a count of zero or less does
// nothing. The kernels read and write no member data: CPageBuffer and the
// thumbnails derive from this class only to have them at hand.
#pragma once

#include <cstdint>

class CRGBColorMix {
public:
    static void FillPixels(uint32_t* words, int n, uint32_t value);
    static void SetFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table);
    static void AddFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table);
    // Every field above 255 becomes 255; words with all fields below 256 stay as they are.
    static void ClampMix(uint32_t* acc, int n);
    // Field by field, the smaller (larger) of the low 8 bits of acc and table.
    static void MinFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table);
    static void MaxFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table);
    // Opaque ink: sample 255 is all table colour, 0 leaves acc.
    static void BlendFromTable(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table);
    // Opaque ink on a negated page: sample 0 is all table colour, 255 leaves acc.
    static void BlendFromTableNegative(uint32_t* acc, uint8_t const* samples, int n, uint32_t const* table);
    // Accumulators into display pixels of the clamped fields (inverted: 255 - each).
    static void MixToRGB(uint32_t* acc, int n);
    static void MixToInvertedRGB(uint32_t* acc, int n);
    // Each channel times factor (0..1), rounded half up; the inverted form
    // scales the complement.
    static void ScaleRGB(uint32_t* pixels, int n, float factor);
    static void ScaleInvertedRGB(uint32_t* pixels, int n, float factor);
    // Each channel max(a - b, 0); the inverted form max(a + b - 255, 0).
    static void SubtractRGB(uint32_t* pixels, uint32_t const* other, int n);
    static void SubtractInvertedRGB(uint32_t* pixels, uint32_t const* other, int n);
    static void InvertWords(uint32_t* words, int n);
};
