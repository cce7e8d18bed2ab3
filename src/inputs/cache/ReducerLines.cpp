#include "inputs/cache/ReducerLines.h"

#include "raster/BandGeometry.h"
#include "raster/PageBuffer.h"

#include <bit>
#include <cstring>

// Where a source's separation lines lie and how long they are.
int64_t SourceRowBytes(CPageBuffer* page)
{
    int packing = page->PackingUnit() > 0 ? page->PackingUnit() : page->RasterDepth() == 1 ? 32 : 4;
    int64_t padded = RoundUpTo(page->ImageWidth(false), packing);
    return page->RasterDepth() == 1 && page->InterleavingStyle() != 2 ? padded / 8 : padded;
}

// The 1-bit lines (host-order words) to reduce: data itself when no bit after
// a line's last pixel is set, else spare holding them with those bits
// cleared (spare may be data: cleared in place). Lines of a length that is
// not whole words are left as they are.
uint8_t* LinesWithClearPadding(uint8_t* data, uint8_t* spare, int width, int lines, int64_t rowBytes)
{
    if (rowBytes % 4 != 0 || width <= 0)
        return data;
    const int64_t words = rowBytes / 4;
    const int64_t used = (int64_t(width) + 31) / 32;
    const uint32_t tail = width % 32 == 0 ? 0u : ~0u >> (width % 32);
    auto padded = [&](uint8_t* row, bool clear) {
        bool set = false;
        for (int64_t i = used - 1; i < words; ++i) {
            uint32_t w;
            std::memcpy(&w, row + i * 4, 4);
            const uint32_t pad = i == used - 1 ? tail : ~0u;
            if ((w & pad) != 0) {
                set = true;
                if (!clear)
                    return true;
                w &= ~pad;
                std::memcpy(row + i * 4, &w, 4);
            }
        }
        return set;
    };
    int first = 0;
    while (first < lines && !padded(data + first * rowBytes, false))
        ++first;
    if (first == lines)
        return data;
    if (spare != data)
        std::memcpy(spare, data, size_t(rowBytes) * size_t(lines));
    for (int r = first; r < lines; ++r)
        padded(spare + r * rowBytes, true);
    return spare;
}

namespace {

// The set bits of a line's whole words and of its last word's pixels.
template <bool Pop>
__attribute__((always_inline)) inline int64_t CountWords(uint8_t const* row, int width)
{
    const int64_t words = (int64_t(width) + 31) / 32;
    int64_t total = 0;
    int64_t i = 0;
    for (; i + 2 <= words - 1; i += 2) {
        uint64_t w;
        std::memcpy(&w, row + i * 4, 8);
        total += Pop ? __builtin_popcountll(w) : std::popcount(w);
    }
    for (; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, row + i * 4, 4);
        if (i == words - 1 && width % 32 != 0)
            w &= ~(~0u >> (width % 32));
        total += Pop ? __builtin_popcount(w) : std::popcount(w);
    }
    return total;
}

__attribute__((target("popcnt"))) int64_t CountWordsPopcnt(uint8_t const* row, int width)
{
    return CountWords<true>(row, width);
}

int64_t CountWordsPlain(uint8_t const* row, int width) { return CountWords<false>(row, width); }

} // namespace

// The set pixels (1 bit, padding clear) or the sum of the bytes (8 bits) of lines.
int64_t CountLines(uint8_t const* data, int width, int lines, int64_t rowBytes, bool oneBit)
{
    static bool const popcnt = __builtin_cpu_supports("popcnt");
    int64_t total = 0;
    for (int r = 0; r < lines; ++r) {
        uint8_t const* row = data + r * rowBytes;
        if (oneBit) {
            total += popcnt ? CountWordsPopcnt(row, width) : CountWordsPlain(row, width);
        } else {
            for (int x = 0; x < width; ++x)
                total += row[x];
        }
    }
    return total;
}

// Whether the band lines of a page come out of band access inverted against
// what it stores: additive pages of 1 bit or of one band per channel.
bool DeliversInverted(CPageBuffer* page)
{
    return page->ColorantFamily() == kFamilyRGB && (page->RasterDepth() == 1 || page->InterleavingStyle() == 4);
}

// Channel c's lines of the band a page last read, as the reducers take them:
// with restore turned back to what the page stores, 1-bit lines with the
// bits after their last pixel clear. scratch holds the band's lines of the
// channel when they have to be changed.
uint8_t* ReducerLines(CPageBuffer* page, int c, int lines, int64_t rowBytes, bool restore, bool oneBit,
                      uint8_t* scratch)
{
    uint8_t* data = page->BandData(c, true, false);
    if (data == nullptr)
        return nullptr;
    if (restore) {
        const int64_t bytes = rowBytes * lines;
        for (int64_t i = 0; i < bytes; ++i)
            scratch[i] = uint8_t(~data[i]);
        data = scratch;
    }
    // The bits after a line's last pixel count as pixels in the reducers:
    // whatever the page's polarity, and however it stores its lines, they
    // go in clear (a copy is made only when some are set).
    if (oneBit)
        data = LinesWithClearPadding(data, scratch, page->ImageWidth(false), lines, rowBytes);
    return data;
}
