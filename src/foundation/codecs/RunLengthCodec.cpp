/*
 * Codes one row of pixels as run lengths, each in one byte or one 16-bit word with the colour in
 * the top bit, and decodes such rows. Both directions go through a list of colour-change positions
 * kept in the caller's work buffer. The encoder has the list filled from the pixels and turns its
 * distances into codes; the decoder rebuilds the list from the codes and paints the row from it. A
 * code of zero ends a row.
 */
#include "foundation/codecs/RunLengthCodec.h"

#include "foundation/codecs/ChangingElements.h"
#include "foundation/codecs/CodecCommon.h"

#include <bit>
#include <climits>

namespace {

enum class Form { None, Byte, Word };

Form FormOf(uint32_t flags)
{
    switch (flags & 0x18) {
    case kRunLengthByteForm: return Form::Byte;
    case kRunLengthWordForm: return Form::Word;
    // Other settings of these two bits select no form, and both the encoder and the decoder refuse
    // them.
    default: return Form::None;
    }
}

// Word form: high byte first unless the flags ask for host order.
bool WordHighFirst(uint32_t flags)
{
    if ((flags & 0x3000) == kRunLengthHostOrder)
        return std::endian::native == std::endian::big;
    return true;
}

} // namespace

int RunLengthEncodeWorkSize(int width, int, int alignment)
{
    // The work buffer holds the change list as 32-bit entries, five more than the aligned width
    // has pixels: 64 pixels need 4 * 69 = 276 bytes. The size is checked in 64 bits before it is
    // narrowed to int.
    int64_t aligned = AlignedCodecWidth(width, alignment);
    if (aligned < 0 || 4 * (aligned + 5) > INT_MAX)
        return -1;
    return int(4 * (aligned + 5));
}

int RunLengthEncodeStateSize() { return 4; }

int EncodeRunLengthLine(const uint32_t* words, int width, int, int alignment, uint8_t* out, int capacity,
                        void* work, void*, uint32_t flags)
{
    const Form form = FormOf(flags);
    const int64_t aligned = AlignedCodecWidth(width, alignment);
    if (form == Form::None || aligned < 0 || words == nullptr || work == nullptr)
        return 0;
    int32_t* list = static_cast<int32_t*>(work);
    const int wordCount = int(aligned / 32);
    if (flags & kCodecByteOrder)
        FindChangesByteOrder(list, words, wordCount, width);
    else
        FindChangesWordOrder(list, words, wordCount, width);
    // No change before the width means the row is white throughout. It returns 0 without writing
    // even a terminator, the same result as for refused arguments.
    if (list[1] >= width)
        return 0;

    const bool wide = form == Form::Word;
    const int maxRun = wide ? 32767 : 127;
    const int codeBytes = wide ? 2 : 1;
    const bool highFirst = WordHighFirst(flags);
    int n = 0;
    auto put = [&](int code) -> bool {
        // Checks room for the whole code, so a word is never half written.
        if (capacity - n < codeBytes)
            return false;
        if (!wide)
            out[n++] = uint8_t(code);
        else if (highFirst) {
            out[n++] = uint8_t(code >> 8);
            out[n++] = uint8_t(code);
        } else {
            out[n++] = uint8_t(code);
            out[n++] = uint8_t(code >> 8);
        }
        return true;
    };
    const int colourBit = wide ? 0x8000 : 0x80;

    int pos = 0, i = 1;
    bool black = false;
    // A row that begins black starts directly with a black code. An empty white run in front would
    // be coded as 0, which means end of row.
    if (list[1] == 0) {
        i = 2;
        black = true;
    }
    for (;; ++i) {
        int e = list[i];
        int run = e - pos;
        int colour = black ? colourBit : 0;
        // Long runs are split into full pieces of one colour, which the decoder joins again. A
        // black run of 300 in byte form gives 0xFF 0xFF 0xAE. The test is > and not >=, so 254
        // becomes 127 and 127 and leaves no white remainder of 0 to be read as the end.
        while (run > maxRun) {
            if (!put(colour | maxRun))
                return -1;
            run -= maxRun;
        }
        if (!put(colour | run))
            return -1;
        black = !black;
        pos = e;
        if (pos >= width)
            break;
    }
    if (!put(0))
        return -1;
    return n;
}

bool DecodeRunLengthLine(uint32_t* dest, int width, int, int alignment, const uint8_t* stream, int length,
                         void* work, uint32_t flags)
{
    const Form form = FormOf(flags);
    const int64_t aligned = AlignedCodecWidth(width, alignment);
    if (form == Form::None || aligned < 0 || dest == nullptr || work == nullptr || stream == nullptr || length <= 0)
        return false;
    const bool wide = form == Form::Word;
    const int codeBytes = wide ? 2 : 1;
    const bool highFirst = WordHighFirst(flags);
    const int colourBit = wide ? 0x8000 : 0x80;
    const int lengthMask = colourBit - 1;
    int32_t* list = static_cast<int32_t*>(work);
    // Room for the changes: the list ends with two copies of the width.
    const int64_t maxEntries = aligned + 4;

    auto code = [&](int at) -> int {
        if (!wide)
            return stream[at];
        return highFirst ? (stream[at] << 8) | stream[at + 1] : stream[at] | (stream[at + 1] << 8);
    };

    list[0] = 0;
    int n = 1;
    int64_t pos = 0;
    int colour = 0;
    int at = 0;
    while (pos < width) {
        if (length - at < codeBytes)
            return false; // the row is not complete
        int c = code(at);
        at += codeBytes;
        // An early end code adds no further change, so the last colour reaches to the width. A
        // black code of length 0, such as 0x80, is not an end code; it only switches the colour.
        if (c == 0) {
            pos = width;
            break;
        }
        int cc = (c & colourBit) ? colourBit : 0;
        if (cc != colour) {
            // Keeps two entries free for the closing widths written after the loop.
            if (pos > width || n + 2 >= maxEntries)
                return false;
            list[n++] = int32_t(pos);
            colour = cc;
        }
        // The last run may go beyond the width; the closing entries hold the width itself, so the
        // excess never enters the list.
        pos += c & lengthMask;
    }
    list[n] = width;
    list[n + 1] = width;
    // One terminator may follow the completed row, nothing else.
    if (at != length) {
        // The size is compared first, so code(at) reads only bytes that are there.
        if (length - at != codeBytes || code(at) != 0)
            return false;
    }
    // dest is first touched here, so a stream refused above leaves the row as it was.
    return (flags & kCodecByteOrder) ? FillRowByteOrder(list, dest, width) : FillRowWordOrder(list, dest, width);
}
