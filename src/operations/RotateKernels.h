// Line and tile kernels of the rotate and mirror engine (CBKWRotate).
//
// 1-bit lines come in two layouts, chosen by the source's byte order on this
// (little-endian) host:
//
//   stream (high byte first): pixel x is in byte x / 8 at bit 7 - x % 8;
//   native (low byte first):  the line is 32-bit little-endian words, pixel x
//                             in word x / 32 at bit 31 - x % 32 of its value.
//
// A native line whose stored length is not whole words (packing units 4 and
// 8) keeps the 1 to 3 bytes after its last whole word in the stream layout:
// a partial word cannot be stored little-endian without losing its first
// pixels. The engine works on such lines through a whole-word copy (see
// SwapTailGroup).
//
// The pad of a line of width W is p = (32 - W % 32) % 32: the unused pixels
// at the end of its last 32-bit word.
//
// Tiles are 256 lines of 32 bytes (1-bit) or 128 lines of 128 bytes (8-bit);
// a tile line holds one tile column of one source line in the source's layout.
#pragma once

#include "raster/BitTables.h"

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the 1-bit layouts and kernels are written for little-endian hosts");

// The bit-order tables under the names the rotate code uses: compile-time
// constants of the raster model, so there is nothing to build and nothing to
// race for. TransposeTables[i][j] is eight bytes in memory order; byte k holds
// 0x80 >> i when bit k of j is set.
inline BitReverseTable const& BitReverseTable16 = BitReverse16;
inline BitReverseTable const& ByteReverseTable16 = ByteBitReverse16;
inline PlaneExpansionTables const& TransposeTables = PlaneExpansion;

// Bytes and pixels of a tile.
constexpr int kTileSide1 = 256;          // pixels on a side at depth 1
constexpr int kTileSide8 = 128;          // pixels on a side at depth 8
constexpr int kTileLineBytes1 = 32;      // bytes of a 1-bit tile line
constexpr int kTileLineBytes8 = 128;     // bytes of an 8-bit tile line
constexpr int kTileBytes1 = 8192;        // raw 1-bit tile
constexpr int kTileBytes8 = 16384;       // raw 8-bit tile

// One line of the engine's output band buffer. The routines act on the
// line's `length` bytes: its whole 32-bit words (the last length % 4 bytes are
// not touched), or every byte for ReverseBytes.
class CLine {
public:
    CLine(void* start = nullptr, int length = 0);

    uint8_t* Bytes() const { return m_Line; }
    int Length() const { return m_Length; }
    void SetLength(int length) { m_Length = length; }
    // Moves to the next line of the buffer.
    void Advance(int bytes) { m_Line += bytes; }
    // Back to the start of the buffer.
    void ResetLine(unsigned int* start);

    // Every word's value bit-reversed (0 and all-ones words are left alone).
    void ReverseWordBits();
    // The bits of every byte reversed in place.
    void ReverseByteBits();
    // The four bytes of every word in reverse order.
    void SwapWordBytes();
    // The order of the words reversed.
    void ReverseWords();
    // The words reversed, then the sequence moved toward its start by
    // `shift` bits (1 to 31), most significant bit first; the last `shift`
    // bits become 0.
    void ReverseWordsShifted(int shift);
    // The order of the bytes reversed (8-bit lines).
    void ReverseBytes();

private:
    uint8_t* m_Line;
    int m_Length;
};

class CTile;

// Tile kernels: the turned tile is written into the scratch tile's buffer and
// the two buffers are exchanged. Source pixel x of tile line y lands at pixel
// y of tile line x (a transpose); the "Reversed" kernels put it at pixel r(y)
// instead, r(y) = 32 (y / 32) + 31 - y % 32, and the names say the layout
// read and the layout written.
void TransposeStream(CTile* tile, CTile* scratch);
void TransposeNative(CTile* tile, CTile* scratch);
void TransposeStreamReversed(CTile* tile, CTile* scratch);
void TransposeStreamToNativeReversed(CTile* tile, CTile* scratch);
void TransposeNativeReversed(CTile* tile, CTile* scratch);
// 8-bit tiles: byte x * 128 + y of the result is source byte y * 128 + x.
void TransposeBytes(CTile* tile, CTile* scratch);

// Test hook: the 1-bit kernels use their portable form (table look-ups) even
// where the processor has AVX2.
void SetPortableTileKernelsForTesting(bool portable);

// Reverses the byte order of the 1 to 3 bytes after the last whole word of a
// line of `bytes` bytes, together with the 3 to 1 bytes that complete the
// word (which must be there and zero). That moves a native line's stream-
// ordered tail into its word's place and back.
void SwapTailGroup(uint8_t* line, int bytes);
