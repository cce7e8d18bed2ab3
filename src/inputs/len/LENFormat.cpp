/*
 * Holds the rules of the LEN format that reader and writer share: byte order, compression codes,
 * the check of run codes, the digest input and the limit on offsets. The functions keep no state;
 * what they need to know about a file's byte order comes from word 14 of its LFH, directly or as a
 * flag the caller derived from it. Header words are in host order in memory and are turned only on
 * the way in or out.
 */
#include "inputs/len/LENFormat.h"

#include "foundation/codecs/RunLengthCodec.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr bool kHostBig = std::endian::native == std::endian::big;

inline uint32_t Reverse(uint32_t v) { return __builtin_bswap32(v); }

} // namespace

// The same call converts in both directions. Word 14 is left as read, so LENSwapped gives the same
// answer before and after, and a second call restores the file's order.
void ConvertLFH(SLFH* lfh)
{
    if (!LENSwapped(*lfh))
        return;
    for (int i = 0; i < kLFHWordCount; ++i)
        if (i != kLFHByteOrder && i != kLFHTypeTag)
            lfh->Words[i] = Reverse(lfh->Words[i]);
}

void LoadLFH(uint8_t const* bytes, SLFH* lfh)
{
    for (int i = 0; i < kLFHWordCount; ++i)
        std::memcpy(&lfh->Words[i], bytes + 4 * i, 4); // host order: "as read"
    ConvertLFH(lfh);
}

void StoreLFH(SLFH const& lfh, uint8_t* bytes)
{
    SLFH copy = lfh;
    ConvertLFH(&copy);
    for (int i = 0; i < kLFHWordCount; ++i)
        std::memcpy(bytes + 4 * i, &copy.Words[i], 4);
}

uint32_t ConvertLENWord(uint32_t word, bool swapped) { return swapped ? Reverse(word) : word; }

void ConvertLENWords(uint32_t* words, int n, bool swapped)
{
    if (!swapped)
        return;
    for (int i = 0; i < n; ++i)
        words[i] = Reverse(words[i]);
}

void StoreLENWord(uint32_t word, bool swapped, uint8_t* out)
{
    uint32_t v = ConvertLENWord(word, swapped);
    std::memcpy(out, &v, 4);
}

bool LENCompressionKnown(uint32_t c)
{
    return c == kLENWords || c == kLENBytes || c == kLENWordsZlib || c == kLENBytesZlib;
}

int LENCompType(uint32_t c)
{
    switch (c) {
    case kLENBytes: return 23;
    case kLENWords: return 24;
    case kLENBytesZlib: return 25;
    case kLENWordsZlib: return 26;
    default: return 0;
    }
}

// On a little-endian host a swapped file is big-endian; on a big-endian host a swapped file is
// little-endian.
bool LENFileBigEndian(SLFH const& lfh) { return LENSwapped(lfh) != kHostBig; }

uint32_t LENCodeFlags(uint32_t compression, bool fileBigEndian, bool* swapPairs)
{
    *swapPairs = false;
    if (!LENWordCodes(compression))
        return kRunLengthByteForm;
    if (fileBigEndian)
        return kRunLengthWordForm | kRunLengthHighByteFirst;
    if (!kHostBig)
        return kRunLengthWordForm | kRunLengthHostOrder;
    *swapPairs = true; // low byte first on a big-endian host
    return kRunLengthWordForm | kRunLengthHighByteFirst;
}

void SwapLENCodePairs(uint8_t* codes, int length)
{
    // An odd last byte has no partner and stays where it is.
    for (int i = 0; i + 1 < length; i += 2) {
        uint8_t t = codes[i];
        codes[i] = codes[i + 1];
        codes[i + 1] = t;
    }
}

bool LENCodesExact(uint8_t const* codes, int length, int width, bool words, bool highByteFirst)
{
    int const size = words ? 2 : 1;
    // The top bit of a code is not part of its run length: byte code 0xA4 counts 36 pixels, so
    // 0x40 and 0xA4 together fill a width of 100.
    int const lengthMask = words ? 0x7FFF : 0x7F;
    auto code = [&](int at) {
        if (!words)
            return int(codes[at]);
        return highByteFirst ? (codes[at] << 8) | codes[at + 1] : codes[at] | (codes[at + 1] << 8);
    };
    int64_t pos = 0;
    int at = 0;
    bool ended = false;
    while (pos < width) {
        if (length - at < size)
            return false;
        int c = code(at);
        at += size;
        // Only a code that is zero as a whole ends the line. One with just the top bit set adds no
        // pixels and the walk goes on.
        if (c == 0) {
            ended = true;
            break;
        }
        pos += c & lengthMask;
    }
    // The last run may have gone past the width. At width 100, the word 0x0064 read in the wrong
    // order is 0x6400, or 25600 pixels, and fails here.
    if (!ended && pos != width)
        return false;
    return at == length || (length - at == size && code(at) == 0);
}

float LENFloat(uint32_t word) { return std::bit_cast<float>(word); }

void LENResolution(double dotsPerInch, int* whole, double* fraction)
{
    *whole = 0;
    *fraction = 0.0;
    // A line pitch of 0 reaches this as infinity and gives 0, 0. The upper bound keeps the whole
    // part within int.
    if (!std::isfinite(dotsPerInch) || !(dotsPerInch > 0.0) || dotsPerInch >= 1e7)
        return;
    // Rounding to tenths comes first, so the two parts cannot disagree: 609.6 gives 6096, then 609
    // and 0.6.
    long long x10 = std::llround(dotsPerInch * 10.0);
    *whole = int(x10 / 10);
    *fraction = double(x10 - 10LL * *whole) * 0.1;
}

void LENDigestLine(uint32_t const* words, int width, uint8_t* out)
{
    if (width <= 0)
        return;
    int bytes = (width + 7) / 8;
    int whole = bytes / 4;
    for (int i = 0; i < whole; ++i) {
        uint32_t v = ~words[i];
        if constexpr (!kHostBig)
            v = Reverse(v); // high byte (leftmost pixels) first in memory
        std::memcpy(out + 4 * i, &v, 4);
    }
    // The last one to three bytes are taken singly from the high end of their word, so out needs
    // no room beyond ceil(width / 8) bytes.
    if (int rest = bytes - 4 * whole; rest > 0) {
        uint32_t v = ~words[whole];
        for (int k = 0; k < rest; ++k)
            out[4 * whole + k] = uint8_t(v >> (24 - 8 * k));
    }
    // Inverting set the clear padding bits to 1, so they are masked afterwards. Width 37 takes 5
    // bytes with 3 spare bits, and the mask is 0xF8.
    if (int extra = bytes * 8 - width; extra > 0)
        out[bytes - 1] &= uint8_t(0xFF << extra);
}

bool LENOffsetsFit(int64_t lineEnd, int64_t height)
{
    if (lineEnd < 0 || height < 0)
        return false;
    // Table, second block and authentication block each start at an offset
    // a word must hold; the lines lie below the table, so none of their
    // offsets can read as 0xFFFFFFFF.
    int64_t last = lineEnd + 4 * height + kLENSecondBlockSize;
    return last <= int64_t(0xFFFFFFFFu);
}
