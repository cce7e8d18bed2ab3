// Expanding 1, 2 and 4-bit rows to one byte per sample.
#include "raster/PixelUnpacker.h"

#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Sample i of a row, read bit by bit.
unsigned Sample(std::vector<unsigned char> const& row, int i, int bits, bool msbFirst)
{
    // Collects the sample from its most significant bit down, whichever order the samples have
    // within the byte. Slow on purpose of being checkable by hand, it is the reference for the
    // unpacker.
    unsigned v = 0;
    for (int b = 0; b < bits; ++b) {
        const int bit = i * bits + b; // b-th bit of the sample, most significant first when msbFirst
        const int byte = bit / 8, inByte = bit % 8;
        int position;
        if (msbFirst) {
            position = 7 - inByte;
        } else {
            // Samples fill each byte from its low end; inside a sample the bits keep their order.
            const int sampleInByte = (i * bits % 8) / bits;
            // For 0xB4 with 2 bits, sample 1 takes positions 3 and then 2, which hold 0 and 1, so
            // the value is 1. Only the order of the samples is reversed, not the bits inside them.
            position = sampleInByte * bits + (bits - 1 - b);
        }
        v = v << 1 | ((row[size_t(byte)] >> position) & 1u);
    }
    return v;
}

} // namespace

TEST(PixelUnpacker, OneByteInEveryOrder)
{
    struct Case {
        int bits;
        bool msbFirst;
        std::vector<int> samples;
    };
    // All rows describe the byte 0xB4, binary 10110100. As two 4-bit samples it is 11 and 4, or 4
    // and 11 when the low end comes first.
    const Case cases[] = {
        {1, true, {1, 0, 1, 1, 0, 1, 0, 0}}, {1, false, {0, 0, 1, 0, 1, 1, 0, 1}},
        {2, true, {2, 3, 1, 0}},             {2, false, {0, 1, 3, 2}},
        {4, true, {11, 4}},                  {4, false, {4, 11}},
    };
    const unsigned char row[1] = {0xB4};
    for (Case const& c : cases) {
        CPixelUnpacker u;
        const int width = int(c.samples.size());
        ASSERT_TRUE(u.Setup(width, c.bits, c.msbFirst));
        unsigned char const* out = u.UnpackRow(row);
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < width; ++i)
            EXPECT_EQ(out[i], c.samples[size_t(i)]) << c.bits << " bits, msbFirst " << c.msbFirst << ", sample " << i;
    }
}

// Each row lies at the very end of its own allocation, so a read past it is
// an error under AddressSanitizer.
TEST(PixelUnpacker, RowsEndingAtTheirAllocationUnpackFully)
{
    // The fixed seed makes a failure repeatable, and sharing one generator gives each combination
    // its own bytes.
    std::mt19937 random(4);
    for (int bits : {1, 2, 4})
        for (bool msbFirst : {true, false})
            for (int width : {1, 7, 9, 63, 64, 65, 1000}) {
                // Rounds up to whole bytes: 7 samples of 2 bits are 14 bits and take 2 bytes.
                const size_t bytes = (size_t(width) * size_t(bits) + 7) / 8;
                std::vector<unsigned char> row(bytes);
                for (unsigned char& b : row)
                    b = static_cast<unsigned char>(random());
                // The unpacker reads this copy of the exact size, while the expected samples are
                // computed from the vector.
                auto* tight = static_cast<unsigned char*>(std::malloc(bytes));
                std::copy(row.begin(), row.end(), tight);
                CPixelUnpacker u;
                ASSERT_TRUE(u.Setup(width, bits, msbFirst));
                unsigned char const* out = u.UnpackRow(tight);
                for (int i = 0; i < width; ++i)
                    ASSERT_EQ(out[i], Sample(row, i, bits, msbFirst))
                        << bits << " bits, msbFirst " << msbFirst << ", width " << width << ", sample " << i;
                std::free(tight);
            }
}

TEST(PixelUnpacker, WholeBytesOtherSizesAndRefusals)
{
    const unsigned char row[4] = {1, 2, 3, 4};
    CPixelUnpacker u;
    ASSERT_TRUE(u.Setup(4, 8, true));
    // Samples of 8 bits are not copied: the result is the caller's own row and lives only as long
    // as that does.
    EXPECT_EQ(u.UnpackRow(row), row);
    const int64_t held = GetAllocatedMemory();
    // Setup accepts these sizes, yet UnpackRow returns null for them, so a successful Setup alone
    // doesn't promise unpacked samples.
    for (int bits : {3, 5, 12, 16}) {
        ASSERT_TRUE(u.Setup(4, bits, true)) << bits;
        EXPECT_EQ(u.UnpackRow(row), nullptr) << bits;
    }
    EXPECT_EQ(GetAllocatedMemory(), held) << "only 1, 2 and 4 bits need buffers";

    for (int bits : {0, 17, -1, 32}) {
        // Puts the unpacker into a working state first, so the null below shows that the refused
        // Setup discarded it.
        ASSERT_TRUE(u.Setup(4, 1, true));
        EXPECT_FALSE(u.Setup(4, bits, true)) << bits;
        EXPECT_EQ(u.UnpackRow(row), nullptr) << "a refused setup unpacks nothing";
    }
    EXPECT_FALSE(u.Setup(-1, 1, true));
    EXPECT_EQ(u.UnpackRow(row), nullptr);
    // Back at the level held with 8-bit samples: the refusals also released the buffers of the
    // 1-bit setups.
    EXPECT_EQ(GetAllocatedMemory(), held);
}

TEST(PixelUnpacker, SetupWithoutMemoryFails)
{
    const unsigned char row[1] = {0xFF};
    for (int succeed : {0, 1}) {
        CPixelUnpacker u;
        InjectAllocationFailure(succeed, 1);
        // Setup must report the failure for both injected values, and the unpacker must then
        // return null, not a partly built result.
        EXPECT_FALSE(u.Setup(8, 1, true));
        EXPECT_EQ(u.UnpackRow(row), nullptr);
    }
}

TEST(PixelUnpacker, EmptyRowReadsNothing)
{
    CPixelUnpacker u;
    ASSERT_TRUE(u.Setup(0, 4, true));
    // A width of 0 is valid and the null row is not touched. The result is still non-null, which
    // tells an empty row from a refused setup.
    EXPECT_NE(u.UnpackRow(nullptr), nullptr);
}
