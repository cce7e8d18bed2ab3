// The line and band kernels of merge, clean, crop and knock-out.
//
// Pixel layout of 1-bit lines: a line is L stored bytes. High-byte-first
// lines hold the pixels in byte order, most significant bit first. Lines
// stored low byte first are 32-bit words in little-endian order, each word's
// most significant bit the leftmost pixel; a last group of fewer than four
// bytes is a word completed with zero bytes (pixel p lies in byte
// 4 * (p / 32) + 3 - (p / 8) % 4, which may lie past L). Eight-bit lines hold
// one byte per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvops {

// ---- Merge -----------------------------------------------------------------------------
// dst = dst OR src (orRule) or dst AND src, over n bytes.
void MergeBits(uint8_t* dst, uint8_t const* src, size_t n, bool orRule);
// dst = max(dst, src) (maxRule) or min(dst, src), per byte.
void MergeBytes(uint8_t* dst, uint8_t const* src, size_t n, bool maxRule);

// ---- Ink sense -----------------------------------------------------------------------
// The word that makes ink in stored rows read as 1 bits: all ones when the
// source stores ink as 0 bits (its ImageNegate equals the operator's
// imageType), zero otherwise. One rule for every colorant family: the page
// buffer's view inverts the rows of RGB sources and the mask would turn
// over with them, which cancels out on the stored rows.
uint64_t InkMask(bool imageNegate, bool imageType);
// A page's own ink sense, as a byte: 0xFF (ink as 0 bits) on a page whose
// header says it is negative, else 0.
uint8_t PageInkMask(bool imageNegate);
// The stored byte that stands for "outside the page" beside a line: the
// view's 0 bit, which on a 1-bit RGB page (rows inverted for the view) is a
// stored 1 bit.
uint8_t OutsideByte(int colorantFamily, int depth, int interleavingStyle);

// ---- Clean -----------------------------------------------------------------------------
// One line in pixel order: 64-bit words, most significant bit leftmost,
// ink as 1, with one guard word on each side.
class CCleanLines {
public:
    CCleanLines() = default;
    ~CCleanLines();
    CCleanLines(CCleanLines const&) = delete;
    CCleanLines& operator=(CCleanLines const&) = delete;

    // Lines of lineBytes stored bytes; false when memory runs out. outside:
    // the stored byte read beside, above and below the page.
    bool Init(int lineBytes, bool highByteFirst, uint64_t mask, bool eightNeighbours, uint8_t outside = 0);
    // Pushes the next source line (null: the zero line below the last); the
    // line above it becomes the middle line.
    void Push(uint8_t const* line);
    // The middle line cleaned, stored into out (lineBytes bytes).
    void CleanMiddle(uint8_t* out) const;

private:
    void Load(uint64_t* words, uint8_t const* line) const;

    int m_LineBytes = 0;
    int m_Words = 0; // 64-bit words of a line, guards excluded
    bool m_HighByteFirst = true;
    bool m_Eight = false;
    uint64_t m_Mask = 0;
    uint8_t m_Outside = 0;
    uint64_t m_OutsideInk = 0; // a word of outside bits in ink sense
    uint64_t* m_Block = nullptr;
    uint64_t* m_Lines[3] = {nullptr, nullptr, nullptr}; // above, middle, below (past their guard)
    uint8_t* m_Stage = nullptr;                         // a line's bytes zero-completed to whole words
};

// ---- Crop ------------------------------------------------------------------------------
struct SCropLine {
    int sourceWidth = 0;  // pixels of a source line
    int sourceBytes = 0;  // stored bytes of a source line
    int left = 0;         // first pixel taken
    int width = 0;        // pixels taken
    int outputBytes = 0;  // stored bytes of an output line
    int depth = 1;
    bool highByteFirst = true;
};

// Checks a crop geometry: the rectangle within the source line, the line
// sizes those of the widths. False for anything that would read or write
// outside the lines.
bool ValidCropLine(SCropLine const& g);
// One output line: pixels left .. left + width - 1 of the source line,
// every bit and byte after them 0. scratch holds 2 x (sourceBytes +
// outputBytes) + 16 bytes (low-byte-first 1-bit lines only; else unused).
void CropLine(SCropLine const& g, uint8_t const* source, uint8_t* output, uint8_t* scratch);

// ---- Knock-out ---------------------------------------------------------------------
// common = (first ? in : common AND in), in ink sense (XOR mask).
void KnockoutCommon(uint8_t* common, uint8_t const* in, size_t n, uint8_t mask, bool first);
// In ink sense: out = common OR (in AND NOT covered); covered |= in. data
// holds in and receives out (stored sense).
void KnockoutApply(uint8_t* data, uint8_t const* common, uint8_t* covered, size_t n, uint8_t mask);

} // namespace qvops
