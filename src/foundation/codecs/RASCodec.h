// Bit-run band codec of RAS (EWF) page buffers, and the EWF band-table
// header check byte.
//
// Each row is coded as its changes from the row above (from zero for the
// first row): segments of changed words as runs of alternating colour
// (6-bit codes with an escape) or as literal little-endian words, unchanged
// rows as repeat counts.
#pragma once

#include <cstdint>

// Widest row the encoder handles: skips are at most 14 bits of words.
constexpr int kRASMaxWordsPerRow = 16384;

// Returns the stream length, or -1 when the output does not fit into
// capacity bytes (or the row is wider than kRASMaxWordsPerRow words). The
// band is only read. work may be null: segments are found on the fly.
int CompressRASBand(const uint32_t* words, int bitsPerRow, int rows, uint8_t* out, int capacity, void* work);

// True when the stream decodes to exactly `rows` rows of dest and ends
// there; false for runs or segments past the row, repeats past the band,
// input ending inside a command, or input left over. Rows written before a
// fault stay in dest.
bool DecompressRASBand(uint32_t* dest, int bitsPerRow, int rows, const uint8_t* stream, int length);

// XOR of bytes 0 to 30 of a 32-byte EWF band-table header (its byte 31).
uint8_t RASHeaderChecksum(const void* header);
// True when byte 31 of the header holds its check byte.
bool RASHeaderChecksumValid(const void* header);

// The encoder counts leading zeros and colour changes with the processor's
// bit instructions, so there are no tables to build; kept so that callers
// may prepare the codec before first use as with the other codecs.
inline void BuildBitRunTables() {}

// Scratch a caller may reserve for the segment records (16 bytes each); the
// encoder finds segments on the fly and does not need it.
inline int RASEncodeWorkSize(int bitsPerRow) { return bitsPerRow <= 0 ? 0 : 16 * (((bitsPerRow + 31) / 32 + 2) / 3); }
