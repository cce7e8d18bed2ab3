/*
 * Line kernels for raster operations: merging two lines, choosing ink masks, removing isolated
 * pixels, cropping and knocking out overlapping ink. Most work on eight bytes at a time and handle
 * the remainder singly. XOR with a mask turns data so that a set bit means ink, and a second XOR
 * turns the result back. CCleanLines keeps a window of three lines: after Init, lines are pushed
 * in order, and CleanMiddle yields the one before the latest, with a null push standing for the
 * line below the image. Crops are checked by ValidCropLine before CropLine runs, and
 * KnockoutCommon must have seen its inputs before KnockoutApply overwrites them.
 */
#include "operations/OperationKernels.h"

#include "foundation/Memory.h"

#include <algorithm>
#include <cstring>

namespace qvops {

namespace {

// Copied through memcpy because the pointers may have any alignment.
inline uint64_t Load64(uint8_t const* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline uint32_t Load32(uint8_t const* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the operation kernels are written for little-endian hosts");

// Bytes of a line in pixel order <-> stored low-byte-first words: the same
// exchange of each group of four, over whole groups of `bytes` (a multiple
// of four).
void SwapGroups(uint8_t* dst, uint8_t const* src, size_t bytes)
{
    // Each group is read before it is stored, so source and destination may be the same buffer, as
    // CropLine relies on.
    for (size_t i = 0; i < bytes; i += 4)
        Store32(dst + i, __builtin_bswap32(Load32(src + i)));
}

} // namespace

// ---- Merge -------------------------------------------------------------------------

void MergeBits(uint8_t* dst, uint8_t const* src, size_t n, bool orRule)
{
    size_t i = 0;
    if (orRule) {
        for (; i + 8 <= n; i += 8)
            Store64(dst + i, Load64(dst + i) | Load64(src + i));
        for (; i < n; ++i)
            dst[i] |= src[i];
    } else {
        for (; i + 8 <= n; i += 8)
            Store64(dst + i, Load64(dst + i) & Load64(src + i));
        for (; i < n; ++i)
            dst[i] &= src[i];
    }
}

void MergeBytes(uint8_t* dst, uint8_t const* src, size_t n, bool maxRule)
{
    if (maxRule) {
        for (size_t i = 0; i < n; ++i)
            dst[i] = std::max(dst[i], src[i]);
    } else {
        for (size_t i = 0; i < n; ++i)
            dst[i] = std::min(dst[i], src[i]);
    }
}

// ---- Ink sense -----------------------------------------------------------------------

uint64_t InkMask(bool imageNegate, bool imageType) { return imageNegate == imageType ? ~uint64_t(0) : 0; }

uint8_t PageInkMask(bool imageNegate) { return imageNegate ? 0xFF : 0; }

uint8_t OutsideByte(int colorantFamily, int depth, int interleavingStyle)
{
    // The same condition under which the page buffer inverts rows for the view.
    return colorantFamily == 1 && (depth == 1 || interleavingStyle == 4) ? 0xFF : 0;
}

// ---- Clean -----------------------------------------------------------------------------

CCleanLines::~CCleanLines()
{
    FreeMemory(m_Block);
    FreeMemory(m_Stage);
}

bool CCleanLines::Init(int lineBytes, bool highByteFirst, uint64_t mask, bool eightNeighbours, uint8_t outside)
{
    FreeMemory(m_Block);
    FreeMemory(m_Stage);
    m_Block = nullptr;
    m_Stage = nullptr;
    // The margin keeps lineBytes + 7 below from overflowing.
    if (lineBytes <= 0 || lineBytes > 0x7FFFFFFF - 16)
        return false;
    m_LineBytes = lineBytes;
    m_Words = (lineBytes + 7) / 8;
    m_HighByteFirst = highByteFirst;
    m_Eight = eightNeighbours;
    m_Mask = mask;
    m_Outside = outside;
    // Outside pixels go through the same mask as data: an outside byte of 0xFF under a mask of all
    // ones becomes 0, no ink.
    m_OutsideInk = (0x0101010101010101ull * outside) ^ mask;
    // Each line gets a guard word at both ends, so that CleanMiddle can read words -1 and m_Words
    // without testing for the edges.
    int64_t const perLine = int64_t(m_Words) + 2;
    int64_t const bytes = perLine * 3 * 8;
    if (bytes > 0x7FFFFFFF)
        return false;
    m_Block = static_cast<uint64_t*>(AllocateMemory(unsigned(bytes)));
    m_Stage = static_cast<uint8_t*>(AllocateMemory(unsigned(m_Words) * 8));
    // If just one allocation succeeded, its buffer stays until the next Init or the destructor
    // frees it.
    if (m_Block == nullptr || m_Stage == nullptr)
        return false;
    // Outside the image everything reads as the outside byte, which the mask
    // turns into its ink sense like data.
    for (int64_t i = 0; i < perLine * 3; ++i)
        m_Block[i] = m_OutsideInk;
    // The lines start one word in, past the left guard. Load writes only words 0 to m_Words - 1,
    // so the guards keep their outside value as the lines rotate.
    for (int k = 0; k < 3; ++k)
        m_Lines[k] = m_Block + perLine * k + 1;
    return true;
}

void CCleanLines::Load(uint64_t* words, uint8_t const* line) const
{
    if (line == nullptr) {
        for (int i = 0; i < m_Words; ++i)
            words[i] = m_OutsideInk;
        return;
    }
    std::memcpy(m_Stage, line, size_t(m_LineBytes));
    // A line of 13 bytes takes two words; the 3 bytes left over read as outside, just like the
    // guard words.
    std::memset(m_Stage + m_LineBytes, m_Outside, size_t(m_Words) * 8 - size_t(m_LineBytes));
    if (m_HighByteFirst) {
        // After the swap the leftmost pixel of the word is bit 63, the order that the neighbour
        // shifts in CleanMiddle need.
        for (int i = 0; i < m_Words; ++i)
            words[i] = __builtin_bswap64(Load64(m_Stage + 8 * i)) ^ m_Mask;
    } else {
        for (int i = 0; i < m_Words; ++i) {
            uint64_t const v = Load64(m_Stage + 8 * i);
            // Here each 32-bit word already has its first pixel on top, but the little-endian load
            // puts the earlier word in the low half; exchanging the halves puts the first pixel at
            // bit 63.
            words[i] = ((v << 32) | (v >> 32)) ^ m_Mask;
        }
    }
}

void CCleanLines::Push(uint8_t const* line)
{
    uint64_t* oldest = m_Lines[0];
    m_Lines[0] = m_Lines[1];
    m_Lines[1] = m_Lines[2];
    m_Lines[2] = oldest;
    Load(oldest, line);
}

void CCleanLines::CleanMiddle(uint8_t* out) const
{
    uint64_t const* above = m_Lines[0];
    uint64_t const* mid = m_Lines[1];
    uint64_t const* below = m_Lines[2];
    // An ink pixel stays only with an ink neighbour; the words go back to
    // their stored order through the stage.
    uint8_t* stage = m_Stage;
    int const n = m_Words;
    auto word = [&](int i) -> uint64_t {
        uint64_t prev, cur, next;
        if (m_Eight) {
            // Joining the three rows first lets the same two shifts reach the diagonal neighbours
            // as well.
            prev = above[i - 1] | mid[i - 1] | below[i - 1];
            cur = above[i] | mid[i] | below[i];
            next = above[i + 1] | mid[i + 1] | below[i + 1];
        } else {
            prev = mid[i - 1];
            cur = mid[i];
            next = mid[i + 1];
        }
        // The middle row enters only shifted, so a pixel doesn't count itself. A lone 0100 gives
        // around 1010 and is erased, while 0110 gives 1111 and stays. The neighbouring words
        // supply the pixels across the word borders.
        uint64_t const around = (prev << 63) | (cur >> 1) | (cur << 1) | (next >> 63) | above[i] | below[i];
        return (mid[i] & around) ^ m_Mask;
    };
    if (m_HighByteFirst) {
        for (int i = 0; i < n; ++i)
            Store64(stage + 8 * i, __builtin_bswap64(word(i)));
    } else {
        for (int i = 0; i < n; ++i) {
            uint64_t const v = word(i);
            Store64(stage + 8 * i, (v << 32) | (v >> 32));
        }
    }
    // The window holds copies and the result is complete in the stage, so out may be the memory a
    // pushed line came from.
    std::memcpy(out, stage, size_t(m_LineBytes));
}

// ---- Crop ------------------------------------------------------------------------------

bool ValidCropLine(SCropLine const& g)
{
    if (g.depth != 1 && g.depth != 8)
        return false;
    // Written as a subtraction because left + width could overflow, while the difference of two
    // positive widths cannot.
    if (g.sourceWidth <= 0 || g.left < 0 || g.width <= 0 || g.left > g.sourceWidth - g.width)
        return false;
    int64_t const need = g.depth == 1 ? (int64_t(g.width) + 7) / 8 : g.width;
    int64_t const sourceNeed = g.depth == 1 ? (int64_t(g.sourceWidth) + 7) / 8 : g.sourceWidth;
    if (g.outputBytes < need || g.sourceBytes < sourceNeed)
        return false;
    // With 6 bytes for a width of 40, five bytes would do in pixel order, but one whole group
    // holds just 32 pixels, so the line is refused.
    if (g.depth == 1 && !g.highByteFirst && (g.outputBytes % 4 != 0 || g.sourceBytes % 4 != 0)) {
        // A partial last group of a low-byte-first line holds its pixels past
        // the line's end; only whole groups can hold the whole width.
        if (int64_t(g.outputBytes / 4) * 32 < g.width || int64_t(g.sourceBytes / 4) * 32 < g.sourceWidth)
            return false;
    }
    return true;
}

namespace {

// The pixel-order crop: `width` pixels from bit `left` of src (srcBytes
// bytes; nothing read past them) into dst, then zeros up to dstBytes.
void CropPixelOrder(uint8_t const* src, int srcBytes, int left, int width, uint8_t* dst, int dstBytes)
{
    // For left 13 and width 20, the first byte is 1, the shift 5, and the output has 2 full bytes
    // plus 4 pixels, 3 bytes used. Each output byte joins the low 3 bits of one source byte to the
    // top 5 of the next.
    int const shift = left & 7;
    int const first = left >> 3;
    int const full = width >> 3;     // whole output bytes
    int const rest = width & 7;      // pixels of a last partial byte
    int const used = full + (rest != 0 ? 1 : 0);
    if (shift == 0) {
        std::memcpy(dst, src + first, size_t(used));
    } else {
        int j = 0;
        // Eight bytes at a time while the ninth source byte is inside the line.
        for (; j + 8 <= used && first + j + 9 <= srcBytes; j += 8) {
            uint64_t const v = __builtin_bswap64(Load64(src + first + j));
            uint64_t const w = (v << shift) | (uint64_t(src[first + j + 8]) >> (8 - shift));
            Store64(dst + j, __builtin_bswap64(w));
        }
        for (; j < used; ++j) {
            unsigned const a = src[first + j];
            // Zero stands in past the line's end; a rectangle inside the line takes no pixels from
            // there.
            unsigned const b = first + j + 1 < srcBytes ? src[first + j + 1] : 0u;
            dst[j] = uint8_t((a << shift) | (b >> (8 - shift)));
        }
    }
    // With 4 pixels left, 0xFF00 >> 4 has the low byte 0xF0, which keeps the top four bits and
    // clears the neighbours copied along.
    if (rest != 0)
        dst[used - 1] &= uint8_t(0xFF00u >> rest);
    if (dstBytes > used)
        std::memset(dst + used, 0, size_t(dstBytes - used));
}

} // namespace

// Expects geometry that ValidCropLine accepts, as it checks nothing itself. Only 1-bit
// low-byte-first lines use scratch, which must hold sourceBytes + 8 rounded up to a multiple of 4,
// plus the output bytes rounded up likewise.
void CropLine(SCropLine const& g, uint8_t const* source, uint8_t* output, uint8_t* scratch)
{
    if (g.depth == 8) {
        std::memcpy(output, source + g.left, size_t(g.width));
        if (g.outputBytes > g.width)
            std::memset(output + g.width, 0, size_t(g.outputBytes - g.width));
        return;
    }
    if (g.highByteFirst) {
        CropPixelOrder(source, g.sourceBytes, g.left, g.width, output, g.outputBytes);
        return;
    }
    // Low byte first: the groups the rectangle touches into pixel order, the
    // crop there, and the output's groups back into stored order.
    int const firstGroup = g.left / 32;
    // Left 40 and width 50 touch groups 1 and 2, 8 bytes, and the crop then starts at bit 8 of
    // them.
    int const endGroup = (g.left + g.width + 31) / 32;
    int const groupBytes = (endGroup - firstGroup) * 4;
    uint8_t* in = scratch;
    uint8_t* out = scratch + ((int64_t(g.sourceBytes) + 11) & ~int64_t(3));
    // The source may end inside the last group, so only the bytes it has are copied and the rest
    // is zeroed.
    int const available = std::min(groupBytes, g.sourceBytes - firstGroup * 4);
    std::memcpy(in, source + firstGroup * 4, size_t(available));
    std::memset(in + available, 0, size_t(groupBytes - available));
    SwapGroups(in, in, size_t(groupBytes));
    int const outGroups = (g.outputBytes + 3) / 4 * 4;
    CropPixelOrder(in, groupBytes, g.left - firstGroup * 32, g.width, out, outGroups);
    SwapGroups(out, out, size_t(outGroups));
    std::memcpy(output, out, size_t(g.outputBytes));
}

// ---- Knock-out ---------------------------------------------------------------------

void KnockoutCommon(uint8_t* common, uint8_t const* in, size_t n, uint8_t mask, bool first)
{
    uint64_t const m = 0x0101010101010101ull * mask;
    size_t i = 0;
    // The first input overwrites common, whose old content doesn't matter; later inputs narrow it
    // to the ink present in each of them.
    if (first) {
        for (; i + 8 <= n; i += 8)
            Store64(common + i, Load64(in + i) ^ m);
        for (; i < n; ++i)
            common[i] = uint8_t(in[i] ^ mask);
        return;
    }
    for (; i + 8 <= n; i += 8)
        Store64(common + i, Load64(common + i) & (Load64(in + i) ^ m));
    for (; i < n; ++i)
        common[i] &= uint8_t(in[i] ^ mask);
}

// Keeps a plane's ink where the inputs of common all have it or where no earlier plane had any.
// With three planes and ink in the first two, common is 0: the first keeps its pixel and the
// second loses it. The order of calls thus sets the priority, and covered must be zero before the
// first.
void KnockoutApply(uint8_t* data, uint8_t const* common, uint8_t* covered, size_t n, uint8_t mask)
{
    uint64_t const m = 0x0101010101010101ull * mask;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t const p = Load64(data + i) ^ m;
        uint64_t const s = Load64(covered + i);
        Store64(data + i, (Load64(common + i) | (p & ~s)) ^ m);
        // Records the plane's original ink, taken before data was overwritten, so removed pixels
        // count as covered too.
        Store64(covered + i, s | p);
    }
    for (; i < n; ++i) {
        uint8_t const p = uint8_t(data[i] ^ mask);
        uint8_t const s = covered[i];
        data[i] = uint8_t((common[i] | (p & ~s)) ^ mask);
        covered[i] = uint8_t(s | p);
    }
}

} // namespace qvops
