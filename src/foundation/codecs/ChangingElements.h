// Changing-element rows: the positions where a 1-bit row changes colour.
//
// A list for a row of width w: entry 0 is 0 (the imaginary start of the row),
// entries 1..k the ascending positions x where pixel x differs from pixel
// x - 1 (the pixel before the row counts as white, so odd entries start black
// runs), then three copies of w. A list needs at most aligned width + 4
// entries.
//
// Pixel layouts: word order (pixel x is bit 31 - x%32 of native 32-bit word
// x/32) and byte order (bit 7 - x%8 of byte x/8), selected in the codecs'
// flags by kCodecByteOrder.
#pragma once

#include <cstdint>

constexpr uint32_t kCodecByteOrder = 0x400000;

// Entries a changing-element list of a row needs.
inline int ChangeListEntries(int alignedWidth) { return alignedWidth + 4; }

void FindChangesWordOrder(int32_t* list, const uint32_t* words, int wordCount, int width);
void FindChangesByteOrder(int32_t* list, const uint32_t* words, int wordCount, int width);
// The same results through the byte run table alone.
void FindChangesWordOrderByBytes(int32_t* list, const uint32_t* words, int wordCount, int width);
void FindChangesByteOrderByBytes(int32_t* list, const uint32_t* words, int wordCount, int width);

// Writes the row described by list (from entry 1 on) into dest. The last
// word of the row is written whole: its bits past w take the colour that
// would follow the last run. An entry that would take the row past w (or
// back before the current position) stops the fill before that run; the
// result is then false and the rest of the row keeps its previous content.
bool FillRowWordOrder(const int32_t* list, uint32_t* dest, int width);
bool FillRowByteOrder(const int32_t* list, uint32_t* dest, int width);

// Run tables: byte runs (256 entries of 4-bit run lengths, first run lowest),
// 16-bit runs (65536 entries of 5-bit lengths, 0 for more than 6 runs) and the
// same with the value's bytes exchanged. Built once per process, thread-safe.
void BuildRunTables();
const uint32_t* ByteRunTable();
const uint32_t* HalfWordRunTable();
const uint32_t* SwappedHalfWordRunTable();
