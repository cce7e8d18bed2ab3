/*
 * Fills lookup tables for reversing bits and for transposing 8 x 8 bit blocks, all by constant
 * evaluation. The byte-reversal table has to come first, because both 16-bit tables are put
 * together from it: an entry is the OR of a part looked up by the high byte and a part looked up
 * by the low byte. The plane table is built independently, one bit test at a time.
 */
#include "raster/BitTables.h"

namespace {

constexpr std::array<uint8_t, 256> MakeByteReverse()
{
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = 0;
        for (unsigned k = 0; k < 8; ++k)
            r |= ((i >> k) & 1u) << (7 - k);
        t[i] = uint8_t(r);
    }
    return t;
}

constexpr std::array<uint8_t, 256> kByteReverse = MakeByteReverse();

// Few evaluation steps per entry: the compilers limit the steps of one
// constant evaluation (clang: about a million), so the loop fills a row of
// 256 entries with eight at a time.
constexpr BitReverseTable MakeBitReverse16(bool swapBytes)
{
    std::array<uint16_t, 256> lowPart{}, highPart{};
    for (unsigned b = 0; b < 256; ++b) {
        // With swapBytes the reversed low byte moves to the upper half: i = 0x0001 gives 0x80 << 8
        // = 0x8000, without it 0x0080.
        lowPart[b] = uint16_t(swapBytes ? kByteReverse[b] << 8 : kByteReverse[b]);
        highPart[b] = uint16_t(swapBytes ? kByteReverse[b] : kByteReverse[b] << 8);
    }
    BitReverseTable t{};
    for (unsigned high = 0; high < 256; ++high) {
        const uint16_t h = highPart[high];
        uint16_t* row = &t[high << 8];
        for (unsigned low = 0; low < 256; low += 8) {
            row[low] = h | lowPart[low];
            row[low + 1] = h | lowPart[low + 1];
            row[low + 2] = h | lowPart[low + 2];
            row[low + 3] = h | lowPart[low + 3];
            row[low + 4] = h | lowPart[low + 4];
            row[low + 5] = h | lowPart[low + 5];
            row[low + 6] = h | lowPart[low + 6];
            row[low + 7] = h | lowPart[low + 7];
        }
    }
    return t;
}

constexpr PlaneExpansionTables MakePlaneExpansion()
{
    PlaneExpansionTables t{};
    for (unsigned p = 0; p < 8; ++p) {
        const uint32_t v = 0x80u >> p;
        for (unsigned i = 0; i < 256; ++i)
            for (unsigned n = 0; n < 4; ++n) {
                if (i & (1u << n))
                    t[p][i][0] |= v << (8 * n);
                if (i & (1u << (4 + n)))
                    t[p][i][1] |= v << (8 * n);
            }
    }
    return t;
}

} // namespace

// The extern declarations in the header give these constants external linkage; a constexpr object
// at namespace scope would otherwise be private to this source file.
constexpr BitReverseTable BitReverse16 = MakeBitReverse16(true);
constexpr BitReverseTable ByteBitReverse16 = MakeBitReverse16(false);
constexpr PlaneExpansionTables PlaneExpansion = MakePlaneExpansion();
