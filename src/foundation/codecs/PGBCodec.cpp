#include "foundation/codecs/PGBCodec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t kEnd = 255;
constexpr uint8_t kPad = 0xA3;
constexpr uint8_t kZeroRun8 = 251, kZeroRun16 = 252, kOnesRun8 = 253, kOnesRun16 = 254;

// Band size in bytes, or -1 when the arguments are unusable.
int64_t BandBytes(int bitsPerRow, int rows, int64_t* rowBytes)
{
    if (bitsPerRow <= 0 || rows <= 0)
        return -1;
    int64_t r = ((int64_t(bitsPerRow) + 31) / 32) * 4;
    int64_t e = r * rows;
    if (e > INT_MAX)
        return -1;
    *rowBytes = r;
    return e;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The delta band seen through the caller's unchanged band: row 0 as it is,
// every later byte XORed with the byte one row above.
struct DeltaView {
    const uint8_t* b;
    size_t r; // bytes per row
    size_t e; // bytes in the band

    uint8_t at(size_t p) const { return p < r ? b[p] : uint8_t(b[p] ^ b[p - r]); }
    uint32_t word(size_t p) const { return p < r ? Load32(b + p) : Load32(b + p) ^ Load32(b + p - r); }

    // Length of the run of `v` (0x00 or 0xFF) bytes from p, stopping at the end.
    size_t run(size_t p, uint8_t v) const
    {
        const uint32_t vw = v ? 0xFFFFFFFFu : 0u;
        size_t q = p;
        while (q < e && (q & 3)) {
            if (at(q) != v)
                return q - p;
            ++q;
        }
        // Whole rows' worth of words at a time: four per step where possible.
        while (q + 16 <= e && q >= r) {
            const uint8_t* c = b + q;
            const uint8_t* u = c - r;
            // One branch for the four words: the differences are or-ed, not short-circuited.
            if ((Load32(c) ^ Load32(u) ^ vw) | (Load32(c + 4) ^ Load32(u + 4) ^ vw) |
                (Load32(c + 8) ^ Load32(u + 8) ^ vw) | (Load32(c + 12) ^ Load32(u + 12) ^ vw))
                break;
            q += 16;
        }
        while (q + 4 <= e && word(q) == vw)
            q += 4;
        while (q < e && at(q) == v)
            ++q;
        return q - p;
    }
};

class Writer {
public:
    Writer(uint8_t* out, int capacity) : out_(out), cap_(size_t(capacity)) {}
    // Room for an opcode of n bytes that leaves the position strictly below
    // the capacity.
    bool room(size_t n) const { return n_ + n < cap_; }
    void put(uint8_t v) { out_[n_++] = v; }
    void put16(unsigned v, bool highFirst)
    {
        if (highFirst) {
            put(uint8_t(v >> 8));
            put(uint8_t(v));
        } else {
            put(uint8_t(v));
            put(uint8_t(v >> 8));
        }
    }
    size_t size() const { return n_; }
    uint8_t* here() { return out_ + n_; }
    void advance(size_t n) { n_ += n; }

private:
    uint8_t* out_;
    size_t cap_;
    size_t n_ = 0;
};

// Long runs of zeros (0x00) or ones (0xFF): 16-bit counts while 256 or
// more remain, then one 8-bit count.
bool EmitRun(Writer& w, size_t count, bool ones, bool highFirst)
{
    while (count >= 256) {
        size_t c = count < 65535 ? count : 65535;
        if (!w.room(3))
            return false;
        w.put(ones ? kOnesRun16 : kZeroRun16);
        w.put16(unsigned(c), highFirst);
        count -= c;
    }
    if (count >= 1) {
        if (!w.room(2))
            return false;
        w.put(ones ? kOnesRun8 : kZeroRun8);
        w.put(uint8_t(count));
    }
    return true;
}

// Group coder at p: a sparse span if it pays, else a literal run. Returns
// the position after what it coded, or 0 when the output is full.
size_t EmitGroupsOrLiterals(Writer& w, const DeltaView& d, size_t p)
{
    uint8_t scratch[6 * 9];
    size_t s = 0;          // bytes in scratch
    size_t bitmapAt = 0;   // scratch index of the current group's bitmap
    size_t groupStart = 0; // scratch index where the current group began
    int n = 0, zeros = 0;
    scratch[0] = 0;
    s = 1;
    size_t q = p;
    while (n < 47 && q < d.e) {
        uint8_t b = d.at(q);
        if (b == 0) {
            if (q + 8 <= d.e && d.run(q, 0) >= 8)
                break;
            ++zeros;
        } else {
            if (b == 0xFF && q + 3 <= d.e && d.at(q + 1) == 0xFF && d.at(q + 2) == 0xFF)
                break;
            scratch[bitmapAt] |= uint8_t(1u << (n & 7));
            scratch[s++] = b;
        }
        ++n;
        ++q;
        if ((n & 7) == 0) {
            if (scratch[bitmapAt] == 0xFF) { // a group of literals only: withdraw it
                n -= 8;
                s = groupStart;
                break;
            }
            groupStart = s;
            bitmapAt = s;
            scratch[s++] = 0;
        }
    }
    if (n >= 3 && zeros >= 2) {
        if ((n & 7) == 0 && s == bitmapAt + 1)
            s = bitmapAt; // a bitmap started but covering nothing is not written
        if (!w.room(1 + s))
            return 0;
        w.put(uint8_t(151 + n));
        std::memcpy(w.here(), scratch, s);
        w.advance(s);
        return p + size_t(n);
    }
    // Literal run: the byte at p, then up to a zero, a run of three 0xFF, or the end.
    size_t end = p + 1;
    while (end < d.e) {
        uint8_t b = d.at(end);
        if (b == 0)
            break;
        if (b == 0xFF && end + 3 <= d.e && d.at(end + 1) == 0xFF && d.at(end + 2) == 0xFF)
            break;
        ++end;
    }
    for (size_t at = p; at < end;) {
        size_t len = end - at < 47 ? end - at : 47;
        if (!w.room(1 + len))
            return 0;
        w.put(uint8_t(200 + len));
        for (size_t i = 0; i < len; ++i)
            w.put(d.at(at + i));
        at += len;
    }
    return end;
}

// Set bits of a bitmap byte (the portable build has no popcount instruction).
constexpr auto kBitCount = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = uint8_t((v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1) + ((v >> 3) & 1) + ((v >> 4) & 1) +
                       ((v >> 5) & 1) + ((v >> 6) & 1) + ((v >> 7) & 1));
    return t;
}();

// Sparse group expansion: byte i of the result is output byte i of the group.
inline uint64_t ExpandGroupScalar(const uint8_t* in, uint64_t bits)
{
    uint64_t v = 0;
    for (unsigned i = 0; bits; ++i) {
        v |= uint64_t(in[i]) << (8 * __builtin_ctzll(bits));
        bits &= bits - 1;
    }
    return v;
}

using DecodeLoop = bool (*)(uint8_t*&, uint8_t*, uint8_t*, const uint8_t*&, const uint8_t*, size_t, bool, bool&);
struct DecodeLoops {
    DecodeLoop plain, undo;
};

#define QV_PGB_TARGET
#define QV_PGB_NAME DecodeOpcodesPlain
#define QV_PGB_EXPAND ExpandGroupScalar
#define QV_PGB_POPCOUNT(b) kBitCount[b]
#define QV_PGB_NEXT_BITMAP(w, lits) (((w) >> (8 * (lits) + 8)) & 0xFF)
#include "foundation/codecs/PGBDecodeLoop.inc"
#undef QV_PGB_TARGET
#undef QV_PGB_NAME
#undef QV_PGB_EXPAND
#undef QV_PGB_POPCOUNT
#undef QV_PGB_NEXT_BITMAP

#if defined(__x86_64__) || defined(__i386__)
// For each bitmap, the pshufb control that moves the group's literals to the
// set positions and zeros the others.
struct ShuffleTable {
    alignas(16) uint8_t control[256][8];
    ShuffleTable()
    {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned next = 0;
            for (unsigned i = 0; i < 8; ++i)
                control[b][i] = (b >> i) & 1 ? uint8_t(next++) : uint8_t(0x80);
        }
    }
};
const ShuffleTable kShuffle;

__attribute__((target("ssse3"))) inline uint64_t ExpandGroupShuffle(const uint8_t* in, uint64_t bits)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kShuffle.control[bits]));
    return uint64_t(_mm_cvtsi128_si64(_mm_shuffle_epi8(v, c)));
}

// The group after a bitmap starts behind its literals: counting them and
// taking the next bitmap out of the loaded bytes are on the critical path, so
// the shuffle builds count with the instruction, and where the processor has
// it (BMI1) take the bitmap out with one bit-field extract.
#define QV_PGB_EXPAND ExpandGroupShuffle
#define QV_PGB_POPCOUNT(b) size_t(__builtin_popcountll(b))
#define QV_PGB_TARGET __attribute__((target("ssse3,popcnt,bmi")))
#define QV_PGB_NAME DecodeOpcodesShuffleBextr
// One lea makes the control word: start 8 lits + 8, length 8.
#define QV_PGB_NEXT_BITMAP(w, lits) __bextr_u64((w), ((lits) << 3) + 0x808)
#include "foundation/codecs/PGBDecodeLoop.inc"
#undef QV_PGB_TARGET
#undef QV_PGB_NAME
#undef QV_PGB_NEXT_BITMAP
#define QV_PGB_TARGET __attribute__((target("ssse3,popcnt")))
#define QV_PGB_NAME DecodeOpcodesShuffle
#define QV_PGB_NEXT_BITMAP(w, lits) (((w) >> (8 * (lits) + 8)) & 0xFF)
#include "foundation/codecs/PGBDecodeLoop.inc"
#undef QV_PGB_TARGET
#undef QV_PGB_NAME
#undef QV_PGB_NEXT_BITMAP
#undef QV_PGB_EXPAND
#undef QV_PGB_POPCOUNT

int BestLevel()
{
    static const int level = !__builtin_cpu_supports("ssse3") || !__builtin_cpu_supports("popcnt") ? 0
                             : __builtin_cpu_supports("bmi")                                       ? 2
                                                                                                   : 1;
    return level;
}

DecodeLoops LoopsOf(int level)
{
    if (level >= 2)
        return {DecodeOpcodesShuffleBextr<false>, DecodeOpcodesShuffleBextr<true>};
    if (level == 1)
        return {DecodeOpcodesShuffle<false>, DecodeOpcodesShuffle<true>};
    return {DecodeOpcodesPlain<false>, DecodeOpcodesPlain<true>};
}
#else
int BestLevel() { return 0; }
DecodeLoops LoopsOf(int) { return {DecodeOpcodesPlain<false>, DecodeOpcodesPlain<true>}; }
#endif

std::atomic<int> levelCap{2};

DecodeLoops ChooseLoops() { return LoopsOf(std::min(BestLevel(), levelCap.load(std::memory_order_relaxed))); }

} // namespace

void DeltaEncodeRows(uint32_t* words, int wordsPerRow, int rows)
{
    if (words == nullptr || wordsPerRow <= 0 || rows < 2)
        return;
    const size_t w = size_t(wordsPerRow);
    for (int r = rows - 1; r >= 1; --r) {
        uint32_t* cur = words + size_t(r) * w;
        const uint32_t* up = cur - w;
        for (size_t i = 0; i < w; ++i)
            cur[i] ^= up[i];
    }
}

void DeltaDecodeRows(uint32_t* words, int wordsPerRow, int rows)
{
    if (words == nullptr || wordsPerRow <= 0 || rows < 2)
        return;
    const size_t w = size_t(wordsPerRow);
    for (int r = 1; r < rows; ++r) {
        uint32_t* cur = words + size_t(r) * w;
        const uint32_t* up = cur - w;
        for (size_t i = 0; i < w; ++i)
            cur[i] ^= up[i];
    }
}

int CompressPGBBand(const uint32_t* words, int bitsPerRow, int rows, uint8_t* out, int capacity,
                    bool highByteFirst)
{
    int64_t rowBytes = 0;
    const int64_t total = BandBytes(bitsPerRow, rows, &rowBytes);
    if (total <= 0 || words == nullptr)
        return 0;
    const DeltaView d{reinterpret_cast<const uint8_t*>(words), size_t(rowBytes), size_t(total)};
    if (d.run(0, 0) == d.e) {
        if (out != nullptr && capacity >= 1)
            out[0] = kPGBMethodByte;
        return 0;
    }
    if (out == nullptr || capacity < 2)
        return -1;
    Writer w(out, capacity);
    w.put(kPGBMethodByte);

    size_t p = 0;
    const size_t e = d.e;
    while (p < e) {
        const uint8_t b = d.at(p);
        if (b == 0) {
            const size_t z = d.run(p, 0);
            if (z > 40 || p + z == e) {
                if (!EmitRun(w, z, false, highByteFirst))
                    return -1;
                p += z;
                continue;
            }
            if (z >= 3) {
                const size_t q = p + z; // a non-zero byte
                int k = 2;
                if (q + 1 >= e || d.at(q + 1) == 0)
                    k = 1;
                else if (q + 2 < e && d.at(q + 2) != 0)
                    k = 3;
                if (!w.room(1 + size_t(k)))
                    return -1;
                w.put(uint8_t(38 * (k - 1) + int(z) - 3));
                for (int i = 0; i < k; ++i)
                    w.put(d.at(q + size_t(i)));
                p = q + size_t(k);
                continue;
            }
        } else if (b == 0xFF) {
            const size_t f = d.run(p, 0xFF);
            if (f > 40 || p + f == e || f == 2) {
                if (!EmitRun(w, f, true, highByteFirst))
                    return -1;
                p += f;
                continue;
            }
            if (f >= 3) {
                const uint8_t next = d.at(p + f);
                if (next != 0) {
                    if (!w.room(2))
                        return -1;
                    w.put(uint8_t(f + 111));
                    w.put(next);
                    p += f + 1;
                } else {
                    if (!EmitRun(w, f, true, highByteFirst))
                        return -1;
                    p += f;
                }
                continue;
            }
        }
        const size_t next = EmitGroupsOrLiterals(w, d, p);
        if (next == 0)
            return -1;
        p = next;
    }
    if (!w.room(1))
        return -1;
    w.put(kEnd);
    if (w.size() & 1) {
        if (!w.room(1))
            return -1;
        w.put(kPad);
    }
    return int(w.size());
}

int LimitPGBDecoderLevel(int level)
{
    levelCap.store(level < 0 ? 0 : level, std::memory_order_relaxed);
    return std::min(BestLevel(), level < 0 ? 0 : level);
}

int DecompressPGBBand(uint32_t* dest, int bitsPerRow, int rows, const uint8_t* stream, int length,
                      bool highByteFirst)
{
    int64_t rowBytes = 0;
    const int64_t total = BandBytes(bitsPerRow, rows, &rowBytes);
    if (total <= 0 || dest == nullptr || stream == nullptr || length < 1 || stream[0] != kPGBMethodByte)
        return -1;
    const DecodeLoops loops = ChooseLoops();
    uint8_t* const base = reinterpret_cast<uint8_t*>(dest);
    uint8_t* const end = base + total;
    uint8_t* o = base;
    const uint8_t* in = stream + 1;
    const uint8_t* const ie = stream + length;
    bool ended = false;
    const size_t r = size_t(rowBytes);
    if (r < 64 || rows < 2) {
        // Narrow rows: decode the delta band, then undo it.
        if (!loops.plain(o, end, end, in, ie, 0, highByteFirst, ended) || o != end)
            return -1;
        DeltaDecodeRows(dest, int(r / 4), rows);
        return int(total);
    }
    // The first row as it is; what the opcode crossing into the second row
    // wrote there is delta still, and is undone here. From then on each byte
    // is XORed with the row above as it is written.
    if (!loops.plain(o, end, base + r, in, ie, 0, highByteFirst, ended))
        return -1;
    for (uint8_t* p = base + r; p < o; ++p)
        *p ^= *(p - r);
    if (!ended && !loops.undo(o, end, end, in, ie, r, highByteFirst, ended))
        return -1;
    // A stream that stops short of the band would leave stale pixels from an
    // earlier band in the rest of it: that is a corrupt band.
    if (o != end)
        return -1;
    return int(total);
}
