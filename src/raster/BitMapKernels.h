// Reorientation and layout kernels of CBitMap, on 32-bit pixels (packed
// bitmaps) and on byte planes (planar bitmaps).
//
// The four turns that swap the sides are one transposition seen through
// mirrored views, done in cache-sized tiles of SIMD blocks (4 x 4 words,
// 16 x 16 bytes). On a square they run in place: the transposition swaps
// blocks across the diagonal, the quarter turn moves four blocks round in one
// cycle. Large pictures are split across a few threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvbitmap {

// The turns that exchange width and height, by where pixel (x, y) of a
// w x h picture goes in the h x w result.
enum class Turn {
    Transpose,        // (y, x)
    Clockwise,        // (h-1-y, x)
    CounterClockwise, // (y, w-1-x)
    Transverse,       // (h-1-y, w-1-x)
};

// Out of place: src is w x h, dst receives h x w. The blocks must not overlap.
void TurnWords(uint32_t const* src, uint32_t* dst, int w, int h, Turn turn);
void TurnBytes(uint8_t const* src, uint8_t* dst, int w, int h, Turn turn);

// In place on an n x n square.
void TurnSquareWords(uint32_t* p, int n, Turn turn);
void TurnSquareBytes(uint8_t* p, int n, Turn turn);

// Reverses n elements (a row, or a whole picture for the half turn).
void ReverseWords(uint32_t* p, size_t n);
void ReverseBytes(uint8_t* p, size_t n);
// Reverses each of `rows` rows of `width` elements.
void ReverseRowsWords(uint32_t* p, int width, int rows);
void ReverseRowsBytes(uint8_t* p, int width, int rows);
// Exchanges row k with row rows-1-k; rows of rowBytes bytes.
void FlipRows(uint8_t* p, size_t rowBytes, int rows);

// 0x00RRGGBB words to three planes and back (top byte 0).
void SplitPlanes(uint32_t const* src, uint8_t* r, uint8_t* g, uint8_t* b, size_t n);
void JoinPlanes(uint8_t const* r, uint8_t const* g, uint8_t const* b, uint32_t* dst, size_t n);

// Test hook: the least picture bytes each core takes on (0: the default,
// 8 MiB); small values split small pictures too.
void SetPartBytesForTesting(size_t bytes);

} // namespace qvbitmap
