/*
 * Codes a band of one-bit rows as differences from the row above, and turns such streams back into
 * rows. CompressRASBand counts unchanged rows into repeat codes and hands changed rows to
 * WriteRow, which cuts them into segments with NextSegment and picks run codes or plain words by
 * the number of colour changes. RowWriter takes the output bytes and holds both limits; going over
 * the row budget sends a row back to be written as one literal. DecompressRASBand starts each row
 * as a copy of the one before, so a stream names only the words that change.
 */
#include "foundation/codecs/RASCodec.h"

#include <bit>
#include <climits>
#include <cstring>

namespace {

// Recognised only where a row begins: the decoder drops the copy of the row above and goes on with
// the same row, now white. The encoder does not produce it.
constexpr uint8_t kClearRow = 0xBE;
// Repeat codes go from 0xC0 for one row to 0xFF for 64 rows, which is where kMaxRepeat comes from.
constexpr uint8_t kRepeat = 0xC0;
constexpr int kMaxRepeat = 64;

// Output with two limits: the capacity, and a per-row budget past which the
// row is recoded as one literal segment.
class RowWriter {
public:
    RowWriter(uint8_t* out, int capacity) : out_(out), cap_(capacity) {}
    enum Status { kOK, kFull, kOverBudget };

    void startRow(int budget)
    {
        rowStart_ = n_;
        budget_ = budget;
    }
    void rewindRow() { n_ = rowStart_; }
    void noBudget() { budget_ = INT_MAX; }
    bool put(uint8_t v)
    {
        // The budget is tested before the capacity, so a row that meets both limits at the same
        // byte reports kOverBudget and still gets its try as a literal.
        if (n_ - rowStart_ >= budget_) {
            status_ = kOverBudget;
            return false;
        }
        if (n_ >= cap_) {
            status_ = kFull;
            return false;
        }
        out_[n_++] = v;
        return true;
    }
    // Runs are packed most significant bit first from a byte boundary.
    bool bits(uint32_t value, int count)
    {
        // value must be below 2^count, or it would spoil bits still waiting. The widest field is
        // 20 bits and fewer than 8 bits wait after a successful call, so 64 bits are ample; bits
        // already sent move up and the byte cast drops them.
        acc_ = (acc_ << count) | value;
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            if (!put(uint8_t(acc_ >> pending_)))
                return false;
        }
        return true;
    }
    bool flushBits()
    {
        bool ok = true;
        // Pads with zero bits on the right, so that whatever follows the runs starts on a new
        // byte: waiting bits 1000 go out as 0x80.
        if (pending_ > 0)
            ok = put(uint8_t(acc_ << (8 - pending_)));
        pending_ = 0;
        acc_ = 0;
        return ok;
    }
    bool run(uint32_t len)
    {
        // Six bits hold lengths 0 to 62; 63 is the escape, followed by a 2-bit size s and 8 + 4 *
        // s bits of length. Length 300 takes s = 1 and 6 + 2 + 12 = 20 bits. The widest row, 16384
        // words or 524288 bits, still fits the 20 bits of s = 3.
        if (len < 63)
            return bits(len, 6);
        int s = len <= 0xFF ? 0 : len <= 0xFFF ? 1 : len <= 0xFFFF ? 2 : 3;
        return bits(63, 6) && bits(uint32_t(s), 2) && bits(len, 8 + 4 * s);
    }
    Status status() const { return status_; }
    void clearStatus() { status_ = kOK; }
    int size() const { return n_; }

private:
    uint8_t* out_;
    int cap_;
    int n_ = 0;
    int rowStart_ = 0;
    int budget_ = INT_MAX;
    uint64_t acc_ = 0;
    int pending_ = 0;
    Status status_ = kOK;
};

struct Segment {
    int start = 0, words = 0;
};

// The next segment at or after word i: changed words, taking in single
// unchanged words between changed ones. False when no word changed.
// A null reference is a white row.
bool NextSegment(const uint32_t* row, const uint32_t* ref, int W, int i, Segment* seg)
{
    auto same = [&](int k) { return row[k] == (ref ? ref[k] : 0u); };
    while (i < W && same(i))
        ++i;
    if (i >= W)
        return false;
    int j = i + 1;
    while (j < W) {
        if (!same(j)) {
            ++j;
            continue;
        }
        // Two unchanged words in a row, or one at the row's end, close the segment, so it always
        // ends with a changed word. With words 0 and 2 changed and 1, 3 and 4 unchanged, j goes 1,
        // 3 and stops: three words from 0.
        if (j == W - 1 || same(j + 1))
            break;
        j += 2; // one unchanged word between changed words
    }
    seg->start = i;
    seg->words = j - i;
    return true;
}

// Colour changes over the segment's bits, with white before its first bit.
int CountChanges(const uint32_t* w, int n)
{
    int changes = 0;
    uint32_t prev = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t v = w[i];
        // The XOR sets a bit at each pixel that differs from its left neighbour; prev brings in
        // the last pixel of the word before. 0x0FF00000 changes at bits 4 and 12 from the left, so
        // it counts 2.
        changes += std::popcount(v ^ ((v >> 1) | (prev << 31)));
        prev = v & 1u;
    }
    return changes;
}

bool WriteSkip(RowWriter& o, int skip)
{
    // The first byte tells the two forms apart: below 0x40 it is the skip itself, from 0x40 to
    // 0x7F it holds the upper 6 of 14 bits. A skip of 300 (0x12C) becomes 0x41 0x2C.
    if (skip <= 63)
        return o.put(uint8_t(skip));
    return o.put(uint8_t(0x40 | (skip >> 8))) && o.put(uint8_t(skip));
}

bool WriteHeader(RowWriter& o, int base, int count)
{
    // base carries the literal flag 0x80 and the last-segment flag 0x40, which leaves 6 bits for
    // the count. 63 is the escape to a 16-bit count, high byte first, so a count of exactly 63
    // needs the long form too.
    if (count < 63)
        return o.put(uint8_t(base | count));
    return o.put(uint8_t(base | 63)) && o.put(uint8_t(count >> 8)) && o.put(uint8_t(count));
}

bool WriteLiteral(RowWriter& o, const uint32_t* w, int skip, int count, bool last)
{
    if (!WriteSkip(o, skip) || !WriteHeader(o, 0x80 | (last ? 0x40 : 0), count))
        return false;
    for (int i = 0; i < count; ++i) {
        uint32_t v = w[i];
        if (!o.put(uint8_t(v)) || !o.put(uint8_t(v >> 8)) || !o.put(uint8_t(v >> 16)) || !o.put(uint8_t(v >> 24)))
            return false;
    }
    return true;
}

// The segment's runs, `count` of them: the actual runs, less a final zero
// run that lies inside the last word, or plus a one-run of length 0.
bool WriteRuns(RowWriter& o, const uint32_t* w, int n, int count)
{
    int written = 0;
    uint32_t prev = 0;
    int last = 0; // bit position of the last change
    for (int i = 0; i < n && written < count; ++i) {
        uint32_t v = w[i];
        uint32_t t = v ^ ((v >> 1) | (prev << 31));
        prev = v & 1u;
        // Takes the changes from left to right; each run is the distance from the change before.
        // The first run is white, so a segment that begins black starts with a run of length 0.
        while (t && written < count) {
            int b = std::countl_zero(t);
            t &= ~(0x80000000u >> b);
            int at = i * 32 + b;
            if (!o.run(uint32_t(at - last)))
                return false;
            last = at;
            ++written;
        }
    }
    if (written < count) { // the run up to the segment's end
        if (!o.run(uint32_t(n * 32 - last)))
            return false;
        ++written;
    }
    // Completes the last pair with an empty black run when the segment ends in a white run that
    // had to be written.
    if (written < count && !o.run(0))
        return false;
    return o.flushBits();
}

// Codes one changed row. False when the writer stopped (see its status).
bool WriteRow(RowWriter& o, const uint32_t* row, const uint32_t* ref, int W)
{
    Segment seg, next;
    bool have = NextSegment(row, ref, W, 0, &seg);
    int pos = 0;
    while (have) {
        // The next segment is looked up before this one is written, because the header of the
        // row's final segment must carry the last flag.
        bool haveNext = NextSegment(row, ref, W, seg.start + seg.words, &next);
        const bool last = !haveNext;
        const int skip = seg.start - pos;
        const uint32_t* w = row + seg.start;
        int runs = CountChanges(w, seg.words) + 1;
        // Runs are sent as white and black pairs, so an odd count, which means a white end, must
        // be made even. If that white run starts inside the last word it is dropped, since the
        // decoder fills the word with white: 0x0FF00000 has runs 4, 8, 20 and sends 4, 8. If the
        // last word is all white the run must stay, or the decoder would keep the old word there.
        if (runs & 1) {
            uint32_t lw = w[seg.words - 1];
            if (lw != 0 && (lw & 1u) == 0)
                --runs;
            else
                ++runs;
        }
        // Five runs of 6 bits take 30 bits, just under the 32 of a literal word, so busier
        // segments go out as words. Runs below 8192 keep the pair count below 4096.
        if (runs < 8192 && runs <= 5 * seg.words) {
            // One byte replaces skip and header here. It has no last flag, so the final segment
            // cannot use it, and a skip of 31 would give 0xBE or 0xBF, the first being the
            // clear-row code.
            if (skip < 31 && (runs == 2 || runs == 4) && !last) {
                if (!o.put(uint8_t(0x80 | (skip << 1) | (runs == 4 ? 1 : 0))))
                    return false;
            } else if (!WriteSkip(o, skip) || !WriteHeader(o, last ? 0x40 : 0, runs / 2)) {
                return false;
            }
            if (!WriteRuns(o, w, seg.words, runs))
                return false;
        } else if (!WriteLiteral(o, w, skip, seg.words, last)) {
            return false;
        }
        pos = seg.start + seg.words;
        seg = next;
        have = haveNext;
    }
    return true;
}

// Bit reader over one run segment's codes; never reads past the input.
struct RunReader {
    const uint8_t* p;
    const uint8_t* e;
    uint64_t acc = 0;
    int n = 0;
    bool take(int k, uint32_t* v)
    {
        // Bytes are fetched only when the bits in hand do not suffice, so fewer than 8 bits are
        // left after each take and p stands just past the last byte used.
        while (n < k) {
            if (p >= e)
                return false;
            acc = (acc << 8) | *p++;
            n += 8;
        }
        n -= k;
        *v = uint32_t(acc >> n) & ((1u << k) - 1u);
        return true;
    }
    bool run(uint32_t* len)
    {
        if (!take(6, len))
            return false;
        if (*len != 63)
            return true;
        uint32_t s;
        return take(2, &s) && take(int(8 + 4 * s), len);
    }
};

} // namespace

int CompressRASBand(const uint32_t* words, int bitsPerRow, int rows, uint8_t* out, int capacity, void*)
{
    if (words == nullptr || bitsPerRow <= 0 || rows <= 0 || capacity < 0 || (out == nullptr && capacity > 0))
        return -1;
    const int W = (bitsPerRow + 31) / 32;
    if (W > kRASMaxWordsPerRow)
        return -1;
    RowWriter o(out, capacity);
    int pending = 0;
    auto flushRepeat = [&]() -> bool {
        if (pending == 0)
            return true;
        bool ok = o.put(uint8_t(kRepeat + pending - 1));
        pending = 0;
        return ok;
    };
    for (int r = 0; r < rows; ++r) {
        const uint32_t* row = words + size_t(r) * size_t(W);
        // The first row has no row above and is compared with white, which matches the cleared
        // first row the decoder starts from.
        const uint32_t* ref = r == 0 ? nullptr : row - W;
        bool changed;
        if (ref == nullptr) {
            changed = false;
            for (int i = 0; i < W && !changed; ++i)
                changed = row[i] != 0;
        } else {
            changed = std::memcmp(row, ref, size_t(W) * 4) != 0;
        }
        if (!changed) {
            // A repeat code holds at most 64 rows, so a full count is sent at once. The budget is
            // lifted first because the byte would otherwise count against the row written before
            // it.
            if (++pending == kMaxRepeat) {
                o.noBudget();
                if (!flushRepeat())
                    return -1;
            }
            continue;
        }
        // Waiting repeats must go out before this row's own codes, as the decoder applies codes in
        // stream order.
        o.noBudget();
        if (!flushRepeat())
            return -1;
        // A whole row as one literal takes at most W * 4 + 4 bytes: one for the skip, up to three
        // for the header, then the words. Run coding may go a few bytes beyond that before it is
        // given up.
        o.startRow(W * 4 + 10);
        if (!WriteRow(o, row, ref, W)) {
            if (o.status() != RowWriter::kOverBudget)
                return -1;
            o.clearStatus();
            o.rewindRow();
            o.noBudget();
            if (!WriteLiteral(o, row, 0, W, true))
                return -1;
        }
    }
    // Unchanged rows at the band's end have only been counted so far.
    o.noBudget();
    if (!flushRepeat())
        return -1;
    return o.size();
}

bool DecompressRASBand(uint32_t* dest, int bitsPerRow, int rows, const uint8_t* stream, int length)
{
    if (dest == nullptr || bitsPerRow <= 0 || rows <= 0 || length < 0 || (stream == nullptr && length > 0))
        return false;
    // Computed in 64 bits, so that a bitsPerRow near INT_MAX does not overflow.
    const int64_t W = (int64_t(bitsPerRow) + 31) / 32;
    const int64_t rowBits = W * 32;
    const uint8_t* p = stream;
    const uint8_t* const e = stream + length;
    uint32_t* row = dest;
    int done = 0;
    std::memset(row, 0, size_t(W) * 4);

    // Completes the current row; the next row starts as its copy.
    auto complete = [&]() {
        ++done;
        // The last row gets no copy after it, which would lie outside dest.
        if (done < rows) {
            std::memcpy(row + W, row, size_t(W) * 4);
            row += W;
        }
    };

    while (done < rows && p < e) {
        uint8_t b = *p++;
        if (b == kClearRow) {
            std::memset(row, 0, size_t(W) * 4);
            continue;
        }
        if (b >= kRepeat) {
            int n = b - kRepeat;
            // The code stands for n + 1 rows and is refused before any is completed if fewer
            // remain. With 10 rows and 8 done, 0xC1 is accepted and 0xC2 is not.
            if (done + n >= rows)
                return false;
            for (int i = 0; i <= n; ++i)
                complete();
            continue;
        }
        // A row of segments; pos counts words from the row's start.
        int64_t pos = 0;
        for (;;) {
            int64_t skip;
            uint32_t pairs;
            bool literal = false, last = false;
            if (b >= 0x80 && b <= 0xBF) { // short run segment
                skip = (b >> 1) & 31;
                pairs = (b & 1) ? 2 : 1;
            } else {
                skip = b & 63;
                if (b >= 0x40 && b <= 0x7F) {
                    if (p >= e)
                        return false;
                    skip = skip * 256 + *p++;
                }
                if (p >= e)
                    return false;
                uint8_t h = *p++;
                literal = (h & 0x80) != 0;
                last = (h & 0x40) != 0;
                pairs = h & 63;
                if (pairs == 63) {
                    if (e - p < 2)
                        return false;
                    pairs = (uint32_t(p[0]) << 8) | p[1];
                    p += 2;
                }
            }
            // Skips count from the end of the previous segment; the words passed over keep their
            // values from the row above.
            const int64_t start = pos + skip;
            if (start > W)
                return false;
            if (literal) {
                if (start + pairs > W || (e - p) / 4 < int64_t(pairs))
                    return false;
                for (uint32_t i = 0; i < pairs; ++i, p += 4)
                    row[start + i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                     (uint32_t(p[3]) << 24);
                pos = start + pairs;
            } else {
                // Alternating runs from white; the words they reach are
                // rewritten whole, the rest of the last one white.
                RunReader rr{p, e};
                // bit is where the next run starts, wi the next word to store, and acc the black
                // bits gathered for word wi.
                int64_t bit = start * 32;
                uint32_t acc = 0;
                int64_t wi = start;
                for (uint32_t k = 0; k < 2 * pairs; ++k) {
                    uint32_t len;
                    if (!rr.run(&len))
                        return false;
                    const int64_t end = bit + len;
                    if (end > rowBits)
                        return false;
                    // White runs only move bit forward. Words between wi and the start of a black
                    // run are stored once that run arrives, the first with what acc holds and the
                    // others as zero.
                    if ((k & 1) && len) {
                        const int64_t aw = bit >> 5, bw = end >> 5;
                        while (wi < aw) {
                            row[wi++] = acc;
                            acc = 0;
                        }
                        if (aw == bw) {
                            // Sets the bits from bit up to but not including end. For 4 to 12 that
                            // is 0x0FFFFFFF & 0xFFF00000 = 0x0FF00000.
                            acc |= (0xFFFFFFFFu >> (bit & 31)) & ~(0xFFFFFFFFu >> (end & 31));
                        } else {
                            row[wi++] = acc | (0xFFFFFFFFu >> (bit & 31));
                            while (wi < bw)
                                row[wi++] = 0xFFFFFFFFu;
                            acc = (end & 31) ? ~(0xFFFFFFFFu >> (end & 31)) : 0u;
                        }
                    }
                    bit = end;
                }
                // Rounds up to whole words, so runs ending at bit 40 store words 0 and 1. Runs
                // that end exactly at the row's end give W, and no word past the row is stored.
                const int64_t endWord = (bit + 31) >> 5;
                while (wi < endWord) {
                    row[wi++] = acc;
                    acc = 0;
                }
                p = rr.p; // the codes end on a byte boundary
                pos = endWord > start ? endWord : start;
            }
            if (last) {
                complete();
                break;
            }
            if (p >= e)
                return false; // the row goes on past the input
            b = *p++;
        }
    }
    // The loop also stops when the input runs out early or bytes are left after the last row; both
    // count as failure.
    return done == rows && p == e;
}

uint8_t RASHeaderChecksum(const void* header)
{
    const uint8_t* h = static_cast<const uint8_t*>(header);
    uint8_t x = 0;
    for (int i = 0; i < 31; ++i)
        x ^= h[i];
    return x;
}

bool RASHeaderChecksumValid(const void* header)
{
    return header != nullptr && static_cast<const uint8_t*>(header)[31] == RASHeaderChecksum(header);
}
