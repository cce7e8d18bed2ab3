// Row-XOR zero-run band codec: the band compression of PGB page buffers
// (method 7) and method 4 of the rotate engine's tile cache.
//
// A band is `rows` rows of W = (bitsPerRow + 31) / 32 words, no gap between
// rows. Every row but the first is XORed with the row above, then the bytes
// (in memory order) are coded as one-byte opcodes favouring runs of 0x00 and
// 0xFF, short literal groups and sparse groups. Two-byte run counts are high
// byte first when highByteFirst is set.
#pragma once

#include <cstdint>

constexpr uint8_t kPGBMethodByte = 7;

// Returns the stream length (even, at least 2 and always below capacity),
// 0 when the whole band is zero, -1 when the stream does not fit. The band is
// only read: the row delta is computed on the fly, so other readers may look
// at it during the call.
int CompressPGBBand(const uint32_t* words, int bitsPerRow, int rows, uint8_t* out, int capacity,
                    bool highByteFirst);

// Decodes into dest (rows x W words). Returns the bytes produced (the whole
// band), or -1 for an invalid stream: wrong method byte, invalid opcode,
// operands past the input, output past the band, anything after the end
// opcode but one 0xA3 pad byte, or a stream that ends before it fills the
// band. Nothing is ever written outside the band.
int DecompressPGBBand(uint32_t* dest, int bitsPerRow, int rows, const uint8_t* stream, int length,
                      bool highByteFirst);

// The decoder uses the fastest of its loops the processor runs: 2 with the
// byte shuffle, popcount and bit-field extract (SSSE3, POPCNT, BMI1), 1
// without the extract, 0 portable. For tests and benchmarks: caps the level
// and returns the level now used.
int LimitPGBDecoderLevel(int level);

// The row delta by itself, in place; nothing for fewer than two rows.
void DeltaEncodeRows(uint32_t* words, int wordsPerRow, int rows);
void DeltaDecodeRows(uint32_t* words, int wordsPerRow, int rows);
