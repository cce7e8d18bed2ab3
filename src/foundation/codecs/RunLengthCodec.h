// Run-length line codec: one 1-bit row as the lengths of its alternating
// white and black runs (the line coding of LEN page buffers).
//
// Flags: (flags & 0x18) == 8 byte form (bit 7 colour, 7-bit length),
// == 16 word form (bit 15 colour, 15-bit length); in the word form
// (flags & 0x3000) == 0x1000 stores words in host order, anything else high
// byte first; kCodecByteOrder (0x400000) takes the row in byte order.
// A zero code ends the row.
#pragma once

#include <cstdint>

constexpr uint32_t kRunLengthByteForm = 0x08;
constexpr uint32_t kRunLengthWordForm = 0x10;
constexpr uint32_t kRunLengthHostOrder = 0x1000;
constexpr uint32_t kRunLengthHighByteFirst = 0x2000;

// Codes the row at words. Returns the stream length including the
// terminator, 0 for a row without black pixels (nothing written), -1 when it
// does not fit into capacity bytes. work: RunLengthEncodeWorkSize bytes.
// rows and state are not used.
int EncodeRunLengthLine(const uint32_t* words, int width, int rows, int alignment, uint8_t* out, int capacity,
                        void* work, void* state, uint32_t flags);
// Decodes one row into dest (its aligned words); false on any fault.
bool DecodeRunLengthLine(uint32_t* dest, int width, int rows, int alignment, const uint8_t* stream, int length,
                         void* work, uint32_t flags);
int RunLengthEncodeWorkSize(int width, int rows, int alignment);
int RunLengthEncodeStateSize();
