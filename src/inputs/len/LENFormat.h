// LEN page-buffer files: one-bit, one-channel rasters stored line by line.
//
//     0         LFH: 64 words of 32 bits in the file's byte order
//     256       the stored lines, one after the other (a line of paper only
//               is not stored); each is the line's run codes, or with zlib
//               those codes as one zlib stream
//     LFH[18]   the line table: one word per line, its offset or 0xFFFFFFFF
//     LFH[24]   an optional 256-byte second header block (copied, not read)
//     LFH[27]   an optional chain of LFH[28] authentication blocks, each a
//               length word and that many bytes; one of 216 bytes that
//               starts with "MD5" holds in its bytes 200 to 215 the MD5
//               digest of the raster (see LENDigestLine)
//
// LFH words read: 0 height, 1 line pitch in mm (float), 4 compression, 5
// width, 13 dots per mm (float), 14 byte-order mark (0x12345678 in the file's
// order), 18, 24, 27, 28 as above, 63 the type tag 0x004C5342 (either order).
// Words 14 and 63 are kept as read; every other word is turned to host order.
//
// Compression: bits 0 and 1 choose the code width (2: bytes, 1: 16-bit
// words), bit 6 adds zlib. A 16-bit run code is stored in the file's byte
// order, like every other number of the file.
#pragma once

#include <cstdint>

constexpr int kLFHSize = 256;
constexpr int kLFHWordCount = 64;
constexpr int kLENSecondBlockSize = 256;
constexpr int kLENMD5BlockSize = 216;  // an authentication block that holds the digest
constexpr int kLENAuthBlockSize = 220; // its length word and its bytes
constexpr int kLENDigestOffset = 200;  // of the digest inside the MD5 block
constexpr int kLENDataOffset = 256;    // the first stored line

// Words of the LFH.
enum LFHWord_Type {
    kLFHHeight = 0,
    kLFHLinePitch = 1,
    kLFHCompression = 4,
    kLFHWidth = 5,
    kLFHDotsPerMM = 13,
    kLFHByteOrder = 14,
    kLFHLineTable = 18,
    kLFHSecondBlock = 24,
    kLFHAuthOffset = 27,
    kLFHAuthCount = 28,
    kLFHTypeTag = 63
};

constexpr uint32_t kLENByteOrderMark = 0x12345678u;
constexpr uint32_t kLENByteOrderSwapped = 0x78563412u;
constexpr uint32_t kLENTypeTag = 0x004C5342u;
constexpr uint32_t kLENTypeTagSwapped = 0x42534C00u;
constexpr uint32_t kLENNoLine = 0xFFFFFFFFu;

// Compression codes.
constexpr uint32_t kLENWords = 1;
constexpr uint32_t kLENBytes = 2;
constexpr uint32_t kLENWordsZlib = 65;
constexpr uint32_t kLENBytesZlib = 66;

// Lines as wide as this at most: the decoder's buffers grow with the width,
// and a width a corrupt header makes up must not size them (2^20 pixels is
// over 11 m at 2400 dpi).
constexpr int kLENMaxWidth = 1 << 20;

struct SLFH {
    uint32_t Words[kLFHWordCount] = {};

    uint32_t operator[](int i) const { return Words[i]; }
    uint32_t& operator[](int i) { return Words[i]; }
};

// What a writer copies of its source: the LFH (host order), the second
// block and the authentication block (its length and the MD5 block).
struct SLENHeaderBlocks {
    SLFH LFH;
    uint8_t SecondBlock[kLENSecondBlockSize] = {};
    uint32_t AuthLength = 0;
    uint8_t MD5Block[kLENMD5BlockSize] = {};
};

// The 256 bytes of a file: words in host order, then ConvertLFH.
void LoadLFH(uint8_t const* bytes, SLFH* lfh);
// The inverse: the words in the file's order into 256 bytes.
void StoreLFH(SLFH const& lfh, uint8_t* bytes);
// Reverses every word but 14 and 63 when word 14 reads 0x78563412.
void ConvertLFH(SLFH* lfh);
// True when the file's byte order is not the host's.
inline bool LENSwapped(SLFH const& lfh) { return lfh[kLFHByteOrder] == kLENByteOrderSwapped; }
uint32_t ConvertLENWord(uint32_t word, bool swapped);
void ConvertLENWords(uint32_t* words, int n, bool swapped);
// The word in the file's order as 4 bytes (table entries, the length word).
void StoreLENWord(uint32_t word, bool swapped, uint8_t* out);

// Whether the compression code is one of the four; its code width.
bool LENCompressionKnown(uint32_t compression);
inline bool LENWordCodes(uint32_t compression) { return (compression & 3) == 1; }
inline bool LENZlib(uint32_t compression) { return (compression & 0x40) != 0; }
// The page model's compression type of each code (23 to 26).
int LENCompType(uint32_t compression);

// Run-length codec flags for the compression of a file: 8- or 16-bit codes
// and, for 16-bit codes, the file's byte order (reversed: the other one).
// On a big-endian host the codec has no low-byte-first form: *swapPairs is
// then set and the caller exchanges the bytes of each code itself.
uint32_t LENCodeFlags(uint32_t compression, bool fileBigEndian, bool* swapPairs);
// Whether the file's numbers are big-endian.
bool LENFileBigEndian(SLFH const& lfh);
// Exchanges the two bytes of each 16-bit code.
void SwapLENCodePairs(uint8_t* codes, int length);

// Whether a line's codes describe exactly width pixels: their runs add up
// to the width (or a zero code ends the line before it), followed by nothing
// or one zero code. The decoder takes codes that run past the width as
// well; a line read in the wrong byte order mostly does that.
bool LENCodesExact(uint8_t const* codes, int length, int width, bool words, bool highByteFirst);

// Resolution in dots per inch of a value in dots per mm (horizontal) or of a
// line pitch in mm (vertical), to 0.1 dpi: whole part and tenths. A value
// that gives no positive finite resolution below 10^7 dpi gives 0, 0.
void LENResolution(double dotsPerInch, int* whole, double* fraction);
float LENFloat(uint32_t word);

// The MD5 input of one raster line: ceil(width / 8) bytes, the pixels of the
// host-order words inverted (a set pixel gives a 0 bit), eight to a byte,
// leftmost pixel in the high bit, the bits past the width cleared.
void LENDigestLine(uint32_t const* words, int width, uint8_t* out);

// Whether a line ending at lineEnd still lets the whole file be described
// by 32-bit offsets: the line table of height words, the second block and
// the authentication block after it must all start below 4 GiB, and no line
// offset may read as "not stored".
bool LENOffsetsFit(int64_t lineEnd, int64_t height);
