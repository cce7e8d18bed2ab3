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

// One entry per step: the compilers' limits on constant evaluation count steps.
constexpr BitReverseTable MakeBitReverse16(bool swapBytes)
{
    BitReverseTable t{};
    for (unsigned i = 0; i < 65536; ++i) {
        const unsigned low = kByteReverse[i & 0xFF], high = kByteReverse[i >> 8];
        t[i] = uint16_t(swapBytes ? (low << 8 | high) : (high << 8 | low));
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

constexpr BitReverseTable BitReverse16 = MakeBitReverse16(true);
constexpr BitReverseTable ByteBitReverse16 = MakeBitReverse16(false);
constexpr PlaneExpansionTables PlaneExpansion = MakePlaneExpansion();
