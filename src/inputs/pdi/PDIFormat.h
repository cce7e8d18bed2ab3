// PDI page-buffer files: one separation of a job, a 2048-byte text header
// and then the raw one-bit raster, line i at 2048 + i x L, eight pixels a
// byte, leftmost pixel in the high bit, a set bit a set pixel.
//
//     0    31  "PRESSTEK, INC." and 17 blanks
//     31    1  zero
//     32    7  header length: "2048"
//     39    7  line length L in bytes
//     46   13  last mark: the number of lines
//     59    4  version "3.00", then a zero at 63
//     74    5  horizontal resolution in dots per mm
//     79    5  vertical resolution in dots per mm
//     84       not interpreted (copied)
//
// Numbers are decimal text ending in a zero byte inside their field.
#pragma once

#include <cstdint>

constexpr int kPDIHeaderSize = 2048;

namespace PDIHeader {
constexpr int kSignature = 0;
constexpr int kSignatureSize = 31;
constexpr int kHeaderLength = 32;
constexpr int kHeaderLengthSize = 7;
constexpr int kLineLength = 39;
constexpr int kLineLengthSize = 7;
constexpr int kLastMark = 46;
constexpr int kLastMarkSize = 13;
constexpr int kVersion = 59;
constexpr int kXDotsPerMM = 74;
constexpr int kYDotsPerMM = 79;
constexpr int kDotsPerMMSize = 5;
} // namespace PDIHeader

// "PRESSTEK, INC." followed by 17 blanks.
extern char const kPDISignature[PDIHeader::kSignatureSize + 1];

// Line lengths the header can hold: six digits.
constexpr int kPDIMaxLineLength = 999999;

enum PDINumber_Type {
    kPDINumberRead,   // *value holds it
    kPDINumberNoEnd,  // no zero byte inside the field
    kPDINumberSyntax, // not an integer followed by the end of the text
    kPDINumberRange   // an integer that does not fit 32 bits
};

// Reads the number in header[offset .. offset + width).
PDINumber_Type ReadPDINumber(uint8_t const* header, int offset, int width, int* value);

// The line-length field as six digits with leading zeros and a zero byte;
// false (nothing written) for a value outside 0 to 999999.
bool WritePDILineLength(uint8_t* header, int lineLength);
// The last-mark field cleared and the number written left-aligned; false
// (nothing written) for a negative value.
bool WritePDILastMark(uint8_t* header, int lines);
