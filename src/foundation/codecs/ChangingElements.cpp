#include "foundation/codecs/ChangingElements.h"

#include <array>
#include <bit>
#include <memory>

namespace {

constexpr bool kLittleHost = std::endian::native == std::endian::little;

// Runs of `bits`-wide value v read from the top bit down, each length in
// `field` bits, first run lowest; 0 when they do not fit in 32 bits.
constexpr uint32_t PackRuns(uint32_t v, int bits, int field)
{
    uint32_t out = 0;
    int shift = 0, len = 0;
    int prev = int((v >> (bits - 1)) & 1);
    for (int i = bits - 1; i >= -1; --i) {
        int b = i >= 0 ? int((v >> i) & 1) : -1;
        if (b == prev) {
            ++len;
            continue;
        }
        if (shift + field > 32)
            return 0;
        out |= uint32_t(len) << shift;
        shift += field;
        len = 1;
        prev = b;
    }
    return out;
}

constexpr std::array<uint32_t, 256> kByteRuns = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v)
        t[v] = PackRuns(v, 8, 4);
    return t;
}();

struct HalfWordTables {
    uint32_t runs[65536];
    uint32_t swapped[65536];
    HalfWordTables()
    {
        for (uint32_t v = 0; v < 65536; ++v)
            runs[v] = PackRuns(v, 16, 5);
        for (uint32_t v = 0; v < 65536; ++v)
            swapped[v] = runs[((v & 0xFF) << 8) | (v >> 8)];
    }
};

const HalfWordTables& Tables()
{
    // A function-local static is built exactly once, even with racing threads.
    static const std::unique_ptr<HalfWordTables> tables = std::make_unique<HalfWordTables>();
    return *tables;
}

inline uint32_t ToWordOrder(uint32_t w, bool byteOrder)
{
    return (byteOrder && kLittleHost) ? __builtin_bswap32(w) : w;
}

// Drops entries past the width and appends the three copies of it.
inline void FinishList(int32_t* list, int n, int width)
{
    while (n > 1 && list[n - 1] > width)
        --n;
    list[n] = width;
    list[n + 1] = width;
    list[n + 2] = width;
}

template <bool ByteOrder>
void FindChanges(int32_t* list, const uint32_t* words, int wordCount, int width)
{
    list[0] = 0;
    int n = 1;
    uint32_t colour = 0; // all bits of the current colour
    int base = 0;
    for (int i = 0; i < wordCount; ++i, base += 32) {
        uint32_t w = ToWordOrder(words[i], ByteOrder);
        if (w == colour)
            continue;
        // A set bit in t marks a pixel that differs from the one before it.
        uint32_t t = w ^ ((w >> 1) | (colour << 31));
        colour = (w & 1u) ? 0xFFFFFFFFu : 0u;
        do {
            int b = std::countl_zero(t);
            list[n++] = base + b;
            t &= ~(0x80000000u >> b);
        } while (t);
    }
    FinishList(list, n, width);
}

template <bool ByteOrder>
void FindChangesByBytes(int32_t* list, const uint32_t* words, int wordCount, int width)
{
    list[0] = 0;
    int n = 1;
    int colour = 0, pos = 0;
    for (int i = 0; i < wordCount; ++i) {
        uint32_t w = ToWordOrder(words[i], ByteOrder);
        for (int k = 3; k >= 0; --k) {
            uint32_t byte = (w >> (8 * k)) & 0xFF;
            if (byte == (colour ? 0xFFu : 0u)) {
                pos += 8;
                continue;
            }
            if (int(byte >> 7) != colour) {
                list[n++] = pos;
                colour ^= 1;
            }
            uint32_t runs = kByteRuns[byte];
            for (;;) {
                int len = int(runs & 15);
                runs >>= 4;
                pos += len;
                if (runs == 0)
                    break; // the last run may go on into the next byte
                list[n++] = pos;
                colour ^= 1;
            }
        }
    }
    FinishList(list, n, width);
}

template <bool ByteOrder>
bool FillRow(const int32_t* list, uint32_t* dest, int width)
{
    if (width <= 0)
        return true;
    uint32_t acc = 0; // the partial word being built, word order
    int wi = 0;       // index of the word acc belongs to
    int pos = 0;
    bool black = false;
    auto store = [&](int index, uint32_t v) { dest[index] = ToWordOrder(v, ByteOrder); };
    for (int i = 1;; ++i) {
        int e = list[i];
        if (e > width || e < pos) {
            // The whole words of the runs so far are written; the partial
            // word and the failing run are not.
            while (wi < (pos >> 5)) {
                store(wi++, acc);
                acc = 0;
            }
            return false;
        }
        if (black && e > pos) {
            int a = pos, b = e;
            int aw = a >> 5;
            while (wi < aw) { // white words up to the run
                store(wi++, acc);
                acc = 0;
            }
            int bw = b >> 5;
            if (aw == bw) {
                acc |= (0xFFFFFFFFu >> (a & 31)) & ~(0xFFFFFFFFu >> (b & 31));
            } else {
                store(wi++, acc | (0xFFFFFFFFu >> (a & 31)));
                while (wi < bw)
                    dest[wi++] = 0xFFFFFFFFu;
                acc = (b & 31) ? ~(0xFFFFFFFFu >> (b & 31)) : 0u;
            }
        }
        pos = e;
        black = !black;
        if (pos >= width)
            break;
    }
    // Bits past the width take the colour after the last run.
    int last = (width - 1) >> 5;
    if (wi > last)
        return true; // a black run ended the row on a word boundary
    while (wi < last) {
        store(wi++, acc);
        acc = 0;
    }
    if ((width & 31) && black)
        acc |= 0xFFFFFFFFu >> (width & 31);
    store(last, acc);
    return true;
}

} // namespace

void FindChangesWordOrder(int32_t* list, const uint32_t* words, int wordCount, int width)
{
    FindChanges<false>(list, words, wordCount, width);
}
void FindChangesByteOrder(int32_t* list, const uint32_t* words, int wordCount, int width)
{
    FindChanges<true>(list, words, wordCount, width);
}
void FindChangesWordOrderByBytes(int32_t* list, const uint32_t* words, int wordCount, int width)
{
    FindChangesByBytes<false>(list, words, wordCount, width);
}
void FindChangesByteOrderByBytes(int32_t* list, const uint32_t* words, int wordCount, int width)
{
    FindChangesByBytes<true>(list, words, wordCount, width);
}
bool FillRowWordOrder(const int32_t* list, uint32_t* dest, int width) { return FillRow<false>(list, dest, width); }
bool FillRowByteOrder(const int32_t* list, uint32_t* dest, int width) { return FillRow<true>(list, dest, width); }

void BuildRunTables() { (void)Tables(); }
const uint32_t* ByteRunTable() { return kByteRuns.data(); }
const uint32_t* HalfWordRunTable() { return Tables().runs; }
const uint32_t* SwappedHalfWordRunTable() { return Tables().swapped; }
