/*
 * Encodes one-bit images as CCITT T.4 or T.6 codes and decodes T.6 streams. Both directions work
 * on lists of the positions where a row changes colour: the encoder finds a row's list and codes
 * it alone or against the list of the row above, while the decoder rebuilds each list from the
 * codes and hands it to a callback that paints words or calls a sink. The two lists lie in the
 * caller's work area and trade places after each row. Sequential bands must therefore be encoded
 * in order, with the same work area and state.
 */
#include "foundation/codecs/CCITTCodec.h"

#include "foundation/codecs/ChangingElements.h"
#include "foundation/codecs/CodecCommon.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// T.4 code lists, as bit strings.
const char* const kWhiteTerm[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
const char* const kWhiteMakeup[27] = { // 64 .. 1728
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
const char* const kBlackTerm[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};
const char* const kBlackMakeup[27] = { // 64 .. 1728
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};
const char* const kExtMakeup[13] = { // 1792 .. 2560, both colours
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

struct Code {
    uint32_t bits;
    int len;
};

// The length is kept beside the value because leading zeros are part of a code: the white codes
// "000111" and "0111" both have the value 7 and differ only in their lengths, 6 and 4.
Code Parse(const char* s)
{
    Code c{0, 0};
    for (; *s; ++s, ++c.len)
        c.bits = (c.bits << 1) | uint32_t(*s == '1');
    return c;
}

constexpr int kMaxJoined = 2560; // runs below are one joined code
// All three have the value 1 and are told apart by their leading zeros: 0001, 001, and eleven
// zeros before the 1.
constexpr Code kPass{1, 4}, kHorizontal{1, 3}, kEOL{1, 12};
// Vertical codes for a1 - b1 = -3 .. 3.
constexpr Code kVertical[7] = {{2, 7}, {2, 6}, {2, 3}, {1, 1}, {3, 3}, {3, 6}, {3, 7}};

// Decoding entries: length of the code in bits (0: no code), value.
struct ModeEntry {
    int8_t value; // -1 pass, 0 horizontal, 1..7 vertical (a1 = b1 + value - 4), -2 extension
    uint8_t len;
};
struct RunEntry {
    uint16_t run;    // terminating or make-up length
    uint8_t len;     // code length, 0: no code
    uint8_t makeup;  // 1: a make-up code, decoding goes on
};

// The encoding tables are indexed by run length, the decoding tables by the next bits of the
// stream. Their widths are those of the longest codes: 7 bits for a mode, 12 for a white run, 13
// for a black one. One lookup thus finds a code of any length.
struct CodeTables {
    Code white[kMaxJoined];
    Code black[kMaxJoined];
    Code makeup2560;
    ModeEntry mode[128];
    RunEntry whiteRun[1 << 12];
    RunEntry blackRun[1 << 13];

    // Enters a code under every index that begins with it, so the bits that follow it in the
    // stream do not matter. White run 2 is 0111: with 12 index bits the shift is 8, and entries
    // 0x700 to 0x7FF all give run 2, length 4. No code is the beginning of another in the same
    // table, so the ranges do not overlap.
    static void Fill(RunEntry* table, int bits, Code c, int run, bool makeup)
    {
        const int shift = bits - c.len;
        const uint32_t first = c.bits << shift;
        for (uint32_t i = 0; i < (1u << shift); ++i)
            table[first | i] = RunEntry{uint16_t(run), uint8_t(c.len), uint8_t(makeup)};
    }

    CodeTables()
    {
        // Entry 0 of wm and bm stays unset; runs below 64 have no make-up code, and the loops
        // below start at 1.
        Code wt[64], bt[64], wm[41], bm[41];
        for (int i = 0; i < 64; ++i) {
            wt[i] = Parse(kWhiteTerm[i]);
            bt[i] = Parse(kBlackTerm[i]);
        }
        for (int i = 0; i < 27; ++i) {
            wm[i + 1] = Parse(kWhiteMakeup[i]);
            bm[i + 1] = Parse(kBlackMakeup[i]);
        }
        for (int i = 0; i < 13; ++i)
            wm[28 + i] = bm[28 + i] = Parse(kExtMakeup[i]);
        // wm[k] is the make-up code of 64 * k, k = 1 .. 40.
        for (int run = 0; run < kMaxJoined; ++run) {
            int m = run / 64, t = run % 64;
            if (m == 0) {
                white[run] = wt[t];
                black[run] = bt[t];
            } else {
                // Make-up and terminating code are joined so that a run costs one put. White run
                // 100 is 64 + 36: 11011 followed by 00010101, 13 bits in all. The longest pair, a
                // black one, has 13 + 12 = 25 bits and fits the 32-bit field.
                white[run] = Code{(wm[m].bits << wt[t].len) | wt[t].bits, wm[m].len + wt[t].len};
                black[run] = Code{(bm[m].bits << bt[t].len) | bt[t].bits, bm[m].len + bt[t].len};
            }
        }
        // Either list would do: entries 28 to 40 are the extended codes, which both colours share.
        makeup2560 = wm[40];

        // Entries that no code fills keep length 0, which the decoder takes as a bad code.
        std::memset(mode, 0, sizeof mode);
        auto setMode = [&](Code c, int value) {
            const int shift = 7 - c.len;
            for (uint32_t i = 0; i < (1u << shift); ++i)
                mode[(c.bits << shift) | i] = ModeEntry{int8_t(value), uint8_t(c.len)};
        };
        setMode(kPass, -1);
        setMode(kHorizontal, 0);
        for (int v = 0; v < 7; ++v)
            setMode(kVertical[v], v + 1);
        setMode(Code{1, 7}, -2); // 0000001: extension codes

        std::memset(whiteRun, 0, sizeof whiteRun);
        std::memset(blackRun, 0, sizeof blackRun);
        for (int i = 0; i < 64; ++i) {
            Fill(whiteRun, 12, wt[i], i, false);
            Fill(blackRun, 13, bt[i], i, false);
        }
        for (int k = 1; k <= 40; ++k) {
            Fill(whiteRun, 12, wm[k], 64 * k, true);
            Fill(blackRun, 13, bm[k], 64 * k, true);
        }
    }
};

// The first call builds the tables on the heap. Initialisation of a local static makes other
// threads wait for it, and later calls only read the result.
const CodeTables& Tables()
{
    static const std::unique_ptr<CodeTables> tables = std::make_unique<CodeTables>();
    return *tables;
}

constexpr int kKTable[7] = {2, 4, 6, 8, 12, 16, 24};

// ---------------------------------------------------------------- encoding

using BitWriter = CodecBitWriter;

// Runs of 2560 and more take the largest make-up code repeatedly, then one joined code. Run 5200
// becomes 2560, 2560 and the code for 80. Run 2560 leaves 0, whose terminating code is still
// written, since a reader goes on until it meets one.
bool PutRun(BitWriter& w, const CodeTables& t, int run, bool black)
{
    while (run >= kMaxJoined) {
        if (!w.put(t.makeup2560.bits, t.makeup2560.len))
            return false;
        run -= 2560;
    }
    const Code& c = black ? t.black[run] : t.white[run];
    return w.put(c.bits, c.len);
}

// Codes the distances between neighbouring changes, in turn white and black. For width 10 with
// pixels 3 to 6 black the list holds 3, 7, 10, giving white 3, black 4, white 3. The first run is
// coded as white, so a row that begins black needs a first change at 0 and gets an empty white
// run. The width that closes the list ends the loop.
bool EncodeRow1D(BitWriter& w, const CodeTables& t, const int32_t* cur, int width)
{
    int pos = 0;
    bool black = false;
    for (int i = 1;; ++i) {
        const int e = cur[i];
        if (!PutRun(w, t, e - pos, black))
            return false;
        pos = e;
        black = !black;
        if (pos >= width)
            return true;
    }
}

// Codes the row by how its changes lie against those of the row above. Odd entries of a list turn
// white to black and even ones back, so ia and ib must both be odd while the colour is white and
// both even while it is black. Each branch below keeps that parity as it moves a0 on.
bool EncodeRow2D(BitWriter& w, const CodeTables& t, const int32_t* cur, const int32_t* ref, int width)
{
    int a0 = -1;
    bool black = false;
    int ia = 1; // cur[ia] is a1
    int ib = 1; // ref[ib] is b1
    while (a0 < width) {
        const int a1 = cur[ia];
        const int b1 = ref[ib], b2 = ref[ib + 1];
        if (b2 < a1) { // pass
            if (!w.put(kPass.bits, kPass.len))
                return false;
            // A pass leaves the colour and ia as they are: the run goes on below b2, and a later
            // horizontal code counts its first run from there.
            a0 = b2;
            ib += 2;
        } else if (a1 - b1 <= 3 && b1 - a1 <= 3) { // vertical
            // The table starts at -3, hence the 3 added. With a1 = 10 and b1 = 12 the index is 1
            // and the code is 000010.
            const Code& c = kVertical[a1 - b1 + 3];
            if (!w.put(c.bits, c.len))
                return false;
            a0 = a1;
            ++ia;
            black = !black;
            // The colour has turned, so b1 must be a change of the other kind. The entry before
            // the old b1 may already lie right of the new a0, so the search starts one back rather
            // than one ahead.
            --ib;
        } else { // horizontal
            const int a2 = cur[ia + 1];
            // a0 is -1 before the row's first pixel, but the first run is counted from pixel 0.
            const int start = a0 < 0 ? 0 : a0;
            if (!w.put(kHorizontal.bits, kHorizontal.len) || !PutRun(w, t, a1 - start, black) ||
                !PutRun(w, t, a2 - a1, !black))
                return false;
            a0 = a2;
            ia += 2;
        }
        // Moves b1 to the first change of its kind right of a0. The test against the width stops
        // the walk at the list's closing entries; ib may land on the second copy of the width, and
        // the third is then there to be read as b2.
        while (ref[ib] <= a0 && ref[ib] < width)
            ib += 2;
    }
    return true;
}

// ---------------------------------------------------------------- decoding

// MSB-first bit reader that knows how many real bits it holds: bits past the
// input's end read as zeros, and consuming them is a failure.
class BitReader {
public:
    BitReader(const uint8_t* p, int length) : p_(p), e_(p + length) {}
    void refill()
    {
        // Loads eight bytes at once but counts only the whole bytes that fit. With 20 bits held,
        // take is 5 and n_ becomes 60; the 4 further bits already in acc_ belong to the byte at
        // p_, so the next refill ORs the same values over them.
        if (e_ - p_ >= 8) {
            uint64_t v;
            std::memcpy(&v, p_, 8);
            v = __builtin_bswap64(v);
            acc_ |= v >> n_;
            const int take = (63 - n_) >> 3;
            p_ += take;
            n_ += take * 8;
        } else {
            // Near the end of the input bytes are taken singly, so nothing past e_ is read. This
            // can fill all 64 bits, a count the shift above could not take, but p_ only moves
            // forward and that branch is not entered again.
            while (n_ <= 56 && p_ < e_) {
                acc_ |= uint64_t(*p_++) << (56 - n_);
                n_ += 8;
            }
        }
    }
    // k must be from 1 to 32, as a shift by 64 is undefined. The result may include zeros from
    // past the end; skip is what finds out whether the bits were there.
    uint32_t peek(int k) const { return uint32_t(acc_ >> (64 - k)); }
    bool skip(int k)
    {
        if (k > n_)
            return false;
        acc_ <<= k;
        n_ -= k;
        return true;
    }
    int bits() const { return n_; }
    // Input bytes not yet taken into the buffer plus whole unread bytes in it.
    int64_t unreadBytes() const { return (e_ - p_) + n_ / 8; }

private:
    const uint8_t* p_;
    const uint8_t* e_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// One run: make-up codes ended by a terminating code. -1 on a bad code.
inline int64_t ReadRun(BitReader& r, const RunEntry* table, int bits, int64_t limit)
{
    int64_t run = 0;
    for (;;) {
        // Sixteen bits cover any single run code, the longest being 13. The check is repeated for
        // each code because a run can have many make-up codes.
        if (r.bits() < 16)
            r.refill();
        const RunEntry& e = table[r.peek(bits)];
        if (e.len == 0 || !r.skip(e.len))
            return -1;
        run += e.run;
        // Checked after every code, so a long chain of make-up codes stops as soon as it leaves
        // the row and the sum stays small enough for an int.
        if (run > limit)
            return -1;
        if (!e.makeup)
            return run;
    }
}

} // namespace

// Lets a caller have the tables built ahead of the first band; calling it again changes nothing.
void BuildCCITTCodeTables() { (void)Tables(); }

// Room for two lists of aligned width + 5 entries, four bytes each: 2 * 4 * (aw + 5) = 8 * aw +
// 40. An aligned width of 1728 needs 13864 bytes. The number of rows has no effect, as only two
// lists exist at a time.
int CCITTEncodeWorkSize(int width, int, int alignment)
{
    const int64_t aw = AlignedCodecWidth(width, alignment);
    if (aw < 0 || 8 * aw + 40 > INT_MAX)
        return -1;
    return int(8 * aw + 40);
}

int CCITTEncodeStateSize() { return int(sizeof(SCCITTEncodeState)); }

// Returns the number of bytes written, or -1 for bad arguments, flags that do not go together or
// output that does not fit.
int EncodeCCITTBand(const uint32_t* words, int width, int rows, int alignment, uint8_t* out, int capacity,
                    void* work, void* statePtr, uint32_t flags)
{
    const int64_t aw = AlignedCodecWidth(width, alignment);
    if (aw < 0 || aw > INT_MAX / 8 || rows < 0 || words == nullptr || work == nullptr || capacity < 0 ||
        (out == nullptr && capacity > 0))
        return -1;
    const CodeTables& t = Tables();
    BuildRunTables();
    auto* state = static_cast<SCCITTEncodeState*>(statePtr);
    const int listSize = int(aw) + 5;
    int32_t* lists = static_cast<int32_t*>(work);
    const int wordsPerRow = int(aw / 32);
    const bool byteOrder = (flags & kCodecByteOrder) != 0;
    auto findChanges = [&](int32_t* list, const uint32_t* row) {
        if (byteOrder)
            FindChangesByteOrder(list, row, wordsPerRow, width);
        else
            FindChangesWordOrder(list, row, wordsPerRow, width);
    };

    // A call is one of three kinds: a whole image without state, a sequential band, or an
    // alternative band. Sequential bands carry pending bits and the reference list over.
    // Alternative bands begin on a fresh byte and rebuild the reference from a row of pixels. The
    // tests below refuse mixtures and a state given without a band flag.
    const uint32_t seq = flags & (kCodecFirstBand | kCodecMiddleBand | kCodecLastBand);
    const uint32_t alt = flags & (kCodecAltFirstBand | kCodecAltMiddleBand | kCodecAltLastBand);
    if ((seq || alt) && state == nullptr)
        return -1;
    if (alt && seq)
        return -1;
    // The alternative bands leave pending bits out unless told to flush them.
    if ((flags & (kCodecAltFirstBand | kCodecAltMiddleBand)) && !(flags & kCodecFlushPartialByte))
        return -1;
    if (state != nullptr && !seq && !alt)
        return -1;

    BitWriter w(out, capacity);
    int32_t* ref = lists;
    int32_t* cur = lists + listSize;
    int oneDimDue, oneDimPerCycle, twoDimLeft, twoDimPerCycle;
    const bool twoDim = (flags & kCCITTTwoDimensional) != 0;
    const int kIndex = int(flags & kCCITTKModeMask);
    const bool restore = (flags & (kCodecMiddleBand | kCodecLastBand)) != 0;
    if (restore) {
        // The lists are the two halves of the work area, one each.
        const uint32_t half = uint32_t(listSize);
        // The state gives places in the work area as offsets, so they are checked before they
        // become pointers: one list must be at 0 and the other at half. The reference list itself
        // is not in the state, which is why the work area must still hold what the band before
        // left there.
        if (state->pendingCount > 7 || (state->referenceList != 0 && state->referenceList != half) ||
            state->otherList != half - state->referenceList)
            return -1;
        w.setPending(state->pendingBits, int(state->pendingCount));
        ref = lists + state->referenceList;
        cur = lists + state->otherList;
        oneDimDue = int(state->oneDimDue);
        oneDimPerCycle = int(state->oneDimPerCycle);
        twoDimLeft = int(state->twoDimLeft);
        twoDimPerCycle = int(state->twoDimPerCycle);
    } else {
        // The row above the first one counts as all white, that is, a list without changes. An
        // alternative band without a reference row starts from it too.
        const int32_t white[4] = {0, width, width, width};
        std::memcpy(ref, white, sizeof white);
        if (flags & (kCodecAltMiddleBand | kCodecAltLastBand)) {
            // The caller sets referenceRow to the row above this band; nothing here stores it.
            if (state->referenceRow != nullptr)
                findChanges(ref, state->referenceRow);
            oneDimDue = int(state->oneDimDue);
            oneDimPerCycle = int(state->oneDimPerCycle);
            twoDimLeft = int(state->twoDimLeft);
            twoDimPerCycle = int(state->twoDimPerCycle);
        } else {
            // A cycle is one one-dimensional row followed by K - 1 two-dimensional ones. K index 2
            // selects 4: row 0 is coded alone, rows 1 to 3 against the row above, and row 4 alone
            // again. A damaged row can thus spoil no more than the rest of its cycle.
            oneDimPerCycle = 1;
            twoDimPerCycle = twoDim ? 0 : (kIndex ? kKTable[kIndex - 1] - 1 : 0);
            oneDimDue = twoDim ? 0 : 1;
            twoDimLeft = twoDim ? INT_MAX : 0;
        }
    }

    const size_t stride = size_t(wordsPerRow);
    for (int r = 0; r < rows; ++r) {
        const uint32_t* row = words + size_t(r) * stride;
        findChanges(cur, row);
        bool oneDim;
        if (twoDim) {
            oneDim = false;
        } else if (oneDimDue > 0) {
            oneDim = true;
            --oneDimDue;
            if (oneDimDue == 0)
                twoDimLeft = twoDimPerCycle;
        } else if (twoDimLeft > 0) {
            oneDim = false;
            if (--twoDimLeft == 0)
                oneDimDue = oneDimPerCycle;
        } else {
            oneDim = true; // plain modified Huffman
        }
        // Without a K index each row is coded alone, whatever counters a restored state brought
        // along.
        if (!twoDim && kIndex == 0)
            oneDim = true;
        if ((flags & kCCITTEOL) && !w.put(kEOL.bits, kEOL.len))
            return -1;
        if ((flags & kCCITTTagBit) && !w.put(oneDim ? 1 : 0, 1))
            return -1;
        if (!(oneDim ? EncodeRow1D(w, t, cur, width) : EncodeRow2D(w, t, cur, ref, width)))
            return -1;
        if (flags & (kCCITTByteAlignRows | kCCITTWordAlignRows)) {
            if (!w.fillByte())
                return -1;
            // Word alignment is counted from the start of this call's output: after 5 bytes a zero
            // byte is added and the next row begins at offset 6.
            if ((flags & kCCITTWordAlignRows) && (w.size() & 1) && !(w.put(0, 8) && w.drain()))
                return -1;
        }
        // The row just coded becomes the reference, also after a one-dimensional row, since the
        // next one may be coded against it.
        int32_t* swap = ref;
        ref = cur;
        cur = swap;
    }

    // Only the end of the image gets end codes and final padding. This path returns before the
    // state is written, so a last band leaves the state as it was.
    const bool finish = state == nullptr || (flags & (kCodecLastBand | kCodecAltLastBand));
    if (finish) {
        if (flags & kCCITTRTC) {
            for (int i = 0; i < 6; ++i) {
                if (!w.put(kEOL.bits, kEOL.len))
                    return -1;
                // Each of the six end-of-line codes carries the tag bit 1, as if a one-dimensional
                // row followed.
                if ((flags & kCCITTTagBit) && !w.put(1, 1))
                    return -1;
            }
        }
        if (flags & kCCITTEOFB) {
            if (!w.put(kEOL.bits, kEOL.len) || !w.put(kEOL.bits, kEOL.len))
                return -1;
        }
        if (!w.fillByte())
            return -1;
        return w.size();
    }
    if (!w.drain())
        return -1;
    state->oneDimDue = uint32_t(oneDimDue);
    state->oneDimPerCycle = uint32_t(oneDimPerCycle);
    state->twoDimLeft = uint32_t(twoDimLeft);
    state->twoDimPerCycle = uint32_t(twoDimPerCycle);
    if (seq) {
        state->pendingCount = uint32_t(w.pending());
        state->pendingBits = w.pendingBits();
        // Offsets in list entries rather than pointers; the check at the start of the next band
        // expects 0 and listSize in either order.
        state->referenceList = uint32_t(ref - lists);
        state->otherList = uint32_t(cur - lists);
    } else { // alternative: the partial byte goes out, its valid bits counted
        // Taken before fillByte, which empties the pending bits. A count of 3 tells the caller
        // that the last byte written holds 3 bits of code and 5 of padding.
        const int valid = w.pending();
        if (!w.fillByte())
            return -1;
        state->pendingCount = uint32_t(valid);
        state->pendingBits = 0;
    }
    return w.size();
}

namespace {

// How a T.6 stream may end after its rows.
enum class EEnd { Fill, EOFB, MaybeEOFB };

// The T.6 rows of a stream, each handed to row(index, list, entries) as its
// changing-element list (see ChangingElements.h: entries 1..n-1 the changes,
// then three copies of the width); false from it ends the decode.
template <class Row>
bool DecodeT6(int width, int rows, int64_t listEntries, const uint8_t* stream, int length, void* work, EEnd end,
              Row&& row)
{
    const CodeTables& t = Tables();
    const int listSize = int(listEntries) + 5;
    int32_t* ref = static_cast<int32_t*>(work);
    int32_t* cur = ref + listSize;
    ref[0] = 0;
    ref[1] = ref[2] = ref[3] = width;
    int refLast = 3; // index of the reference list's last entry
    BitReader r(stream, length);

    for (int index = 0; index < rows; ++index) {
        int a0 = -1;
        bool black = false;
        int ib = 1;
        int n = 1;
        cur[0] = 0;
        while (a0 < width) {
            if (r.bits() < 16)
                r.refill();
            // Seven zero bits have no entry, so an end-of-block code that comes before all rows
            // are read fails here.
            const ModeEntry m = t.mode[r.peek(7)];
            if (m.len == 0 || m.value == -2 || !r.skip(m.len))
                return false;
            if (m.value == -1) { // pass
                // b2 must exist before the step, and a new b1 and b2 after it. Under an all-white
                // row refLast is 3: a pass would move ib from 1 to 3, where no b2 follows, and is
                // refused.
                if (ib + 1 > refLast)
                    return false;
                a0 = ref[ib + 1];
                ib += 2;
                if (ib + 1 > refLast)
                    return false;
            } else if (m.value > 0) { // vertical
                // a1 lies right of a0 (a0 is -1 before the row's first
                // pixel). A code that puts it on a0 makes a run of no length,
                // which no coder writes and which libtiff reads otherwise
                // (its reference walk takes such a run as a change); the
                // stream is refused, so the caller's fallback reads it.
                const int a1 = ref[ib] + m.value - 4;
                // The four entries are this change and the three widths that close the list; the
                // horizontal branch adds two changes and so asks for five.
                if (a1 <= a0 || a1 > width || n + 4 > listSize)
                    return false;
                cur[n++] = a1;
                a0 = a1;
                black = !black;
                --ib;
            } else { // horizontal
                const int start = a0 < 0 ? 0 : a0;
                // The limit is what is left of the row, so a1 cannot pass the width. The second
                // run has the other colour, and after both the colour is the same as before.
                const int64_t r1 = ReadRun(r, black ? t.blackRun : t.whiteRun, black ? 13 : 12, width - start);
                if (r1 < 0)
                    return false;
                const int a1 = start + int(r1);
                const int64_t r2 = ReadRun(r, black ? t.whiteRun : t.blackRun, black ? 12 : 13, width - a1);
                // Runs of no length as for the vertical codes: only the
                // row's first run (a row that begins black) and a second
                // run at the row's end (a1 on the width) may be empty.
                if (r2 < 0 || n + 5 > listSize || a1 <= a0 || (r2 == 0 && a1 < width))
                    return false;
                cur[n++] = a1;
                cur[n++] = a1 + int(r2);
                a0 = a1 + int(r2);
            }
            // Has to find the same b1 as EncodeRow2D, otherwise the codes that follow would be
            // measured from the wrong change.
            while (ref[ib] <= a0 && ref[ib] < width)
                ib += 2;
        }
        // Closes the list so that the next row can read b1 and b2 beyond the last change.
        cur[n] = cur[n + 1] = cur[n + 2] = width;
        if (!row(index, cur, n))
            return false;
        refLast = n + 2;
        int32_t* swap = ref;
        ref = cur;
        cur = swap;
    }
    if (end != EEnd::Fill) {
        if (r.bits() < 24)
            r.refill();
        // The end-of-block code is two end-of-line codes in a row, 24 bits with the value
        // 0x001001.
        const bool eofb = r.bits() >= 24 && r.peek(24) == (kEOL.bits << 12 | kEOL.bits);
        if (eofb)
            r.skip(24);
        else if (end == EEnd::EOFB)
            return false;
    }
    // Only the fill bits of the last byte may be left.
    return r.unreadBytes() == 0;
}

} // namespace

// Decodes into packed rows and is strict about the end: with kCCITTEOFB the end-of-block code must
// be there, and without the flag one that is there counts as unread input and fails the call. Rows
// before a failure have already been painted.
bool DecodeCCITTBand(uint32_t* dest, int width, int rows, int alignment, const uint8_t* stream, int length,
                     void* work, uint32_t flags)
{
    const int64_t aw = AlignedCodecWidth(width, alignment);
    // A stream of a single byte is valid T.6 (up to eight white rows without
    // EOFB); only an empty one is refused up front.
    if (aw < 0 || aw > INT_MAX / 8 || rows < 0 || dest == nullptr || work == nullptr || stream == nullptr ||
        length < 1)
        return false;
    const size_t stride = size_t(aw / 32);
    const bool byteOrder = (flags & kCodecByteOrder) != 0;
    return DecodeT6(width, rows, aw, stream, length, work, (flags & kCCITTEOFB) ? EEnd::EOFB : EEnd::Fill,
                    [&](int row, const int32_t* list, int) {
                        uint32_t* dst = dest + size_t(row) * stride;
                        return byteOrder ? FillRowByteOrder(list, dst, width) : FillRowWordOrder(list, dst, width);
                    });
}

int CCITTDecodeWorkSize(int width)
{
    const int64_t aw = AlignedCodecWidth(width, 32);
    return aw < 0 || aw > INT_MAX / 16 ? -1 : int((aw + 5) * 2 * 4);
}

namespace {

// Entries a row's list may take before its closing copies of the width: its
// aligned width, and no more than the stream's bits, since every change
// recorded costs at least one bit of code (a vertical code one, a horizontal
// two changes at least nine, a pass none).
int64_t RowListEntries(int64_t aw, int length) { return std::min<int64_t>(aw, int64_t(length) * 8); }

} // namespace

// Sizes the work area by the stream as well as the width: 10 bytes hold 80 bits, so a wide row
// needs at most (80 + 5) * 2 * 4 = 680 bytes. DecodeCCITTRows derives its list size from the same
// two values and must be given the same width and length.
int CCITTDecodeWorkSize(int width, int length)
{
    const int64_t aw = AlignedCodecWidth(width, 32);
    if (aw < 0 || aw > INT_MAX / 16 || length < 0)
        return -1;
    return int((RowListEntries(aw, length) + 5) * 2 * 4);
}

// Hands each row to the sink as a list instead of painting it, and takes a stream with or without
// the end-of-block code. The list lies in the work area and is overwritten by later rows, so a
// sink that needs it longer must copy it.
bool DecodeCCITTRows(int width, int rows, const uint8_t* stream, int length, void* work, CCITTRowSink sink,
                     void* context)
{
    const int64_t aw = AlignedCodecWidth(width, 32);
    if (aw < 0 || aw > INT_MAX / 16 || width < 1 || rows < 0 || work == nullptr || stream == nullptr || length < 1
        || sink == nullptr)
        return false;
    return DecodeT6(width, rows, RowListEntries(aw, length), stream, length, work, EEnd::MaybeEOFB,
                    [&](int row, const int32_t* list, int entries) { return sink(context, row, list, entries); });
}
