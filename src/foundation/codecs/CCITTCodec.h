// CCITT fax band codec: T.4 (one-dimensional and K mode) and T.6
// (two-dimensional) coding of 1-bit bands through changing-element lists.
// Method 1 of the rotate engine's tile cache. The decoder reads T.6 only.
//
// Rows are `rows` rows of `width` pixels, each taking the width rounded up
// to `alignment` bits (a power of two, at least 32), in word order or, with
// kCodecByteOrder, byte order.
#pragma once

#include "foundation/codecs/CodecCommon.h"

#include <cstdint>

// Encoder flags.
constexpr uint32_t kCCITTKModeMask = 0x7;     // T.4 K mode: K = {2,4,6,8,12,16,24}[value - 1]
constexpr uint32_t kCCITTTwoDimensional = 0x8; // T.6: every row two-dimensional
constexpr uint32_t kCCITTEOL = 0x10;           // EOL before every row
constexpr uint32_t kCCITTTagBit = 0x20;        // 1D/2D tag bit before every row
constexpr uint32_t kCCITTRTC = 0x40;           // six EOLs after the last row
constexpr uint32_t kCCITTEOFB = 0x80;          // two EOLs after the last row (decoder: required)
constexpr uint32_t kCCITTByteAlignRows = 0x1000;
constexpr uint32_t kCCITTWordAlignRows = 0x2000; // byte-aligned rows, output kept at an even length
// Band sequences: kCodecFirstBand and the others of CodecCommon.h.
// State of a band sequence. The lists are kept as offsets into the work
// area (which must stay the same between the calls of one sequence), not as
// pointers. referenceRow is the caller's row that the alternative middle and
// last bands take as their reference (null: white).
struct SCCITTEncodeState {
    uint32_t pendingCount;
    uint32_t pendingBits;
    uint32_t referenceList; // offset in entries of the last coded row's list
    uint32_t otherList;
    uint32_t oneDimDue;
    uint32_t oneDimPerCycle;
    uint32_t twoDimLeft;
    uint32_t twoDimPerCycle;
    const uint32_t* referenceRow;
};

// Returns the bytes written by this call, or -1 as soon as the output would
// exceed capacity (or for arguments it cannot code). state may be null.
int EncodeCCITTBand(const uint32_t* words, int width, int rows, int alignment, uint8_t* out, int capacity,
                    void* work, void* state, uint32_t flags);
// True when every row was decoded, the EOFB found (with kCCITTEOFB) and
// every input byte read. Never reads or writes outside its buffers.
bool DecodeCCITTBand(uint32_t* dest, int width, int rows, int alignment, const uint8_t* stream, int length,
                     void* work, uint32_t flags);
// T.6 rows handed over as changing-element lists rather than filled (a
// caller that counts runs or keeps them needs no rows of bits): each row in
// turn to sink(context, row, list, entries), list[0] being 0, list[1] to
// list[entries - 1] the row's changes (odd entries start black runs) and
// three copies of the width after them; false from the sink ends the decode.
// The stream may end with an EOFB, and only the fill bits of its last byte
// may follow. work holds CCITTDecodeWorkSize(width, length) bytes (or
// CCITTDecodeWorkSize(width), which serves any length), 4-byte aligned.
// True when every row was decoded and every input byte read.
using CCITTRowSink = bool (*)(void* context, int row, const int32_t* list, int entries);
bool DecodeCCITTRows(int width, int rows, const uint8_t* stream, int length, void* work, CCITTRowSink sink,
                     void* context);
int CCITTDecodeWorkSize(int width);
// The work of a stream of length bytes: a row holds no more changes than
// the stream has bits, so a short strip of a very wide page needs little.
int CCITTDecodeWorkSize(int width, int length);
int CCITTEncodeWorkSize(int width, int rows, int alignment);
int CCITTEncodeStateSize();
void BuildCCITTCodeTables();
