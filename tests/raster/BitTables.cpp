// The bit-reversal and plane expansion tables.
#include "raster/BitTables.h"

#include <gtest/gtest.h>

#include <random>

TEST(BitTables, KnownValues)
{
    EXPECT_EQ(BitReverse16[0x0001], 0x8000);
    EXPECT_EQ(BitReverse16[0x00F0], 0x0F00);
    EXPECT_EQ(BitReverse16[0x1234], 0x2C48);
    EXPECT_EQ(ByteBitReverse16[0x0001], 0x0080);
    EXPECT_EQ(ByteBitReverse16[0x8001], 0x0180);
    EXPECT_EQ(ByteBitReverse16[0x1234], 0x482C);
    EXPECT_EQ(PlaneExpansion[0][0x01][0], 0x00000080u);
    EXPECT_EQ(PlaneExpansion[0][0x01][1], 0u);
    EXPECT_EQ(PlaneExpansion[7][0xFF][0], 0x01010101u);
    EXPECT_EQ(PlaneExpansion[7][0xFF][1], 0x01010101u);
}

TEST(BitTables, ReversalOfEveryValue)
{
    for (unsigned i = 0; i < 65536; ++i) {
        unsigned whole = 0, bytes = 0;
        for (unsigned k = 0; k < 16; ++k)
            if (i & (1u << k)) {
                whole |= 1u << (15 - k);
                bytes |= k < 8 ? 1u << (7 - k) : 1u << (23 - k); // bit 8 + j goes to 15 - j
            }
        ASSERT_EQ(BitReverse16[i], whole) << i;
        ASSERT_EQ(ByteBitReverse16[i], bytes) << i;
    }
}

// Eight rows of eight bits, row p looked up in table p and the entries ORed,
// give the transposed block: byte k holds bit k of row p in its bit 7 - p.
TEST(BitTables, PlaneExpansionTransposesEightByEightBlocks)
{
    std::mt19937 random(15);
    for (int trial = 0; trial < 2000; ++trial) {
        uint8_t rows[8];
        for (uint8_t& r : rows)
            r = uint8_t(random());
        if (trial < 8) // single bits first: a wrong plane or byte shows alone
            for (int p = 0; p < 8; ++p)
                rows[p] = p == trial ? uint8_t(1u << trial) : 0;
        uint32_t low = 0, high = 0;
        for (int p = 0; p < 8; ++p) {
            low |= PlaneExpansion[p][rows[p]][0];
            high |= PlaneExpansion[p][rows[p]][1];
        }
        for (int k = 0; k < 8; ++k) {
            const unsigned byte = ((k < 4 ? low : high) >> (8 * (k % 4))) & 0xFF;
            unsigned expected = 0;
            for (int p = 0; p < 8; ++p)
                if (rows[p] & (1u << k))
                    expected |= 1u << (7 - p);
            ASSERT_EQ(byte, expected) << "trial " << trial << " byte " << k;
        }
    }
}
