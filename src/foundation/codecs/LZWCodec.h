// LZW band codec: method 2 of the rotate engine's tile cache and its extra
// LZW stage. Close to TIFF LZW (8-bit symbols, codes of 9 to 12 bits MSB
// first, clear 256, end 257) but the width grows only when the next free
// entry passes 2^width - 1, the table is cleared when the next entry would be
// 4095, and the stream ends with the end code twice.
//
// The band is rows x stride bytes, stride = width rounded up to alignment
// bits, divided by 8; rows = 0 means one row of ceil(width / 8) bytes.
#pragma once

#include "foundation/codecs/CodecCommon.h"

#include <cstdint>

constexpr uint32_t kLZWPadWithClears = 0x80000000; // alternative bands: clear codes up to a byte boundary

constexpr int kLZWHashSlots = 8209;

// State of a band sequence: no pointers, so it may be copied or stored.
struct SLZWEncodeState {
    uint32_t pendingCount;
    uint32_t pendingBits;
    uint32_t prefix;
    uint32_t width;
    uint32_t next;
    uint32_t maxCode;
    struct Slot {
        int32_t key; // -1: empty
        int32_t code;
    } table[8216];
};

// Returns the stream length written by this call, or -1 as soon as the
// output would exceed capacity. work is not used; state may be null.
int CompressLZW(const uint8_t* bytes, int width, int rows, int alignment, uint8_t* out, int capacity, void* work,
                void* state, uint32_t flags);
// Fills exactly the band's bytes; true when the stream is valid and complete.
bool DecompressLZW(uint8_t* dest, int width, int rows, int alignment, const uint8_t* stream, int length);
int LZWEncodeWorkSize();
int LZWEncodeStateSize();
