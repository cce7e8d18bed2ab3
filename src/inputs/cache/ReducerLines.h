// Source lines as the reducers take them: their length in a page's bands,
// the bits after a 1-bit line's last pixel cleared, a page's lines turned
// back to what it stores, and the page's own pixels counted. The ladder's
// slices and the pieces of a level made first read their source through
// these alike, so both give the same rows.
#pragma once

#include <cstdint>

class CPageBuffer;

// How long a source's separation lines are in its bands.
int64_t SourceRowBytes(CPageBuffer* page);

// The 1-bit lines (host-order words) to reduce: data itself when no bit after
// a line's last pixel is set, else spare holding them with those bits
// cleared (spare may be data: cleared in place). Lines of a length that is
// not whole words are left as they are.
uint8_t* LinesWithClearPadding(uint8_t* data, uint8_t* spare, int width, int lines, int64_t rowBytes);

// The set pixels (1 bit, padding clear) or the sum of the bytes (8 bits) of lines.
int64_t CountLines(uint8_t const* data, int width, int lines, int64_t rowBytes, bool oneBit);

// Whether the band lines of a page come out of band access inverted against
// what it stores: additive pages of 1 bit or of one band per channel.
bool DeliversInverted(CPageBuffer* page);

// Channel c's lines of the band a page last read, as the reducers take them:
// with restore turned back to what the page stores, 1-bit lines with the
// bits after their last pixel clear. scratch holds the band's lines of the
// channel when they have to be changed.
uint8_t* ReducerLines(CPageBuffer* page, int c, int lines, int64_t rowBytes, bool restore, bool oneBit,
                      uint8_t* scratch);
