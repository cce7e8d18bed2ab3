// Band geometry, the band cache and the separations' line buffers, on the
// in-memory page buffer.
#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"
#include "raster/BandCacheRegistry.h"
#include "raster/BandWords.h"
#include "raster/PageBuffer.h"
#include "support/FreeBudget.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using qvtest::CTestPageBuffer;
using qvtest::kMiB;
using qvtest::STestPageHeader;

namespace {

// The path also appears in the error text that ShortUncompressedBandIsRefused expects.
constexpr char kPath[] = "Vol:pages:p1";

// A band of `bytes` bytes whose every byte differs from its neighbours and
// from the same byte of another band (seed).
std::vector<uint8_t> Pattern(size_t bytes, int seed)
{
    std::vector<uint8_t> v(bytes);
    // i * 7 alone repeats after 256 bytes, so i >> 8 moves each further block by one. With seed 3,
    // byte 0 is 93, byte 1 is 100 and byte 256 is 94.
    for (size_t i = 0; i < bytes; ++i)
        v[i] = uint8_t(i * 7 + seed * 31 + (i >> 8));
    return v;
}

// Copies the bytes into a vector so that EXPECT_EQ compares contents, not addresses.
std::vector<uint8_t> Bytes(uint8_t const* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// ---- Geometry --------------------------------------------------------------------

struct SGeometryCase {
    // In these cases packing counts samples, not bytes: 1000 one-bit samples with packing 32 grow
    // to 1024 bits, or 128 bytes, while 1000 eight-bit samples with packing 64 grow to 1024 bytes.
    // Style 2 pads the interleaved row as a whole, so 1001 x 3 = 3003 becomes 3008.
    int width, depth, channels, style, packing;
    int rowBytes;
};

class BandGeometry : public testing::TestWithParam<SGeometryCase> {};

TEST_P(BandGeometry, RowBytesPadToThePackingUnit)
{
    SGeometryCase const& c = GetParam();
    STestPageHeader h;
    h.width = c.width;
    h.height = 100;
    h.bandHeight = 32;
    h.depth = c.depth;
    h.channels = c.channels;
    h.style = c.style;
    h.packing = c.packing;
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    page.SetBandLayout(1, 0);
    // This is a reference, so the checks after the second SetBandLayout see the new layout through
    // it.
    SBandState const& st = page.BandState();
    EXPECT_EQ(st.RowBytes, c.rowBytes);
    EXPECT_EQ(st.RowWords, c.rowBytes / 4);
    EXPECT_EQ(st.BandLines, 32);
    EXPECT_EQ(st.BandBytes, 32 * c.rowBytes);
    // Style 3 keeps the channels one after another in a band, so the buffer holds all of them
    // while BandBytes counts one. For the 10 pixel case that is 32 x 12 = 384 bytes a channel and
    // 1152 in the buffer.
    EXPECT_EQ(st.BufferBytes, c.style == 3 ? 32 * c.rowBytes * c.channels : 32 * c.rowBytes);
    page.SetBandLayout(3, 0);
    EXPECT_EQ(st.BandLines, 4); // 100 - 3 x 32
    EXPECT_EQ(st.BandBytes, 4 * c.rowBytes);
}

INSTANTIATE_TEST_SUITE_P(Rows, BandGeometry,
    testing::Values(SGeometryCase{1000, 1, 1, 1, 32, 128}, SGeometryCase{1000, 8, 1, 1, 4, 1000},
                    SGeometryCase{1000, 8, 1, 1, 64, 1024}, SGeometryCase{1000, 8, 4, 2, 8, 4000},
                    SGeometryCase{1001, 8, 3, 2, 8, 3008}, SGeometryCase{33, 1, 1, 1, 64, 8},
                    SGeometryCase{32, 1, 1, 1, 8, 4}, SGeometryCase{10, 8, 3, 3, 4, 12},
                    SGeometryCase{5, 8, 2, 4, 8, 8}));

TEST(BandTable, StyleFourHasOneSeriesOfBandsPerSeparation)
{
    STestPageHeader h;
    h.height = 100;
    h.bandHeight = 32;
    h.depth = 8;
    h.channels = 3;
    h.style = 4;
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    // 100 lines in bands of 32 round up to 4 bands, and three separations make 12 table entries.
    EXPECT_EQ(page.BandCount(), 4);
    EXPECT_EQ(page.BandTableEntries(), 12);
    // An entry's index is band + separation * BandCount(), so band 2 of separation 1 is 2 + 1 * 4
    // = 6.
    page.SetRawBand(6, Pattern(64 * 32, 6));
    ASSERT_TRUE(page.GetBand(2, 1));
    EXPECT_EQ(page.ReadCalls(6), 1);
    EXPECT_EQ(page.BandSource(), 6);
    EXPECT_EQ(Bytes(page.BandPointer(0), 64 * 32), Pattern(64 * 32, 6));
    EXPECT_EQ(page.BandCache().EntryCount, 12);
    EXPECT_FALSE(page.GetBand(4, 0)); // past the last band
    EXPECT_FALSE(page.GetBand(0, 3)); // past the last separation
    EXPECT_FALSE(page.GetBand(-1, 0));
}

// ---- Empty bands ----------------------------------------------------------------------

struct SBlankCase {
    bool compressed;
    bool negativeView;
    // The byte that fills the blank band. Only a compressed blank follows the polarity of the
    // view; a plain blank is zero in both.
    uint8_t expected;
};

class BlankBand : public testing::TestWithParam<SBlankCase> {};

TEST_P(BlankBand, ReadsAsPaperInEitherPolarity)
{
    SBlankCase const& c = GetParam();
    CTestPageBuffer page;
    page.SetEmptyBand(1, c.compressed);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    page.SetViewNegative(c.negativeView);
    // A band with data first, so the blank buffer is not merely fresh.
    page.SetRawBand(0, Pattern(256, 1));
    ASSERT_TRUE(page.GetBand(0, 0));
    ASSERT_TRUE(page.GetBand(1, 0));
    EXPECT_EQ(page.BandSource(), c.compressed ? kBandBlankCompressed : kBandBlank);
    // A blank band is filled in memory and never read from the page, so its read count stays at
    // zero.
    EXPECT_EQ(page.ReadCalls(1), 0);
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), std::vector<uint8_t>(256, c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankBand,
    testing::Values(SBlankCase{false, false, 0x00}, SBlankCase{false, true, 0x00}, SBlankCase{true, false, 0x00},
                    SBlankCase{true, true, 0xFF}));

TEST(BlankBand, ShortLastBandLeavesNoStaleBytesForALongerOne)
{
    // 40 lines in bands of 32: band 1 is 8 lines. Inverted view: band 1
    // (compressed blank) fills 0xFF, band 0 (plain blank) must read all zero.
    STestPageHeader h;
    h.height = 40;
    CTestPageBuffer page(h);
    page.SetEmptyBand(0, true);
    page.SetEmptyBand(1, false);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    page.SetViewNegative(true);
    // Band 0 first fills 256 bytes with 0xFF, then band 1 clears only its 8 rows of 8 bytes. Bytes
    // 64 to 255 still hold 0xFF at that point, so the last request for band 0 must clear them too.
    // Remembering only the value of the last fill, and not its length, would leave them stale.
    ASSERT_TRUE(page.GetBand(0, 0));
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), std::vector<uint8_t>(256, 0xFF));
    ASSERT_TRUE(page.GetBand(1, 0));
    EXPECT_EQ(Bytes(page.BandPointer(0), 64), std::vector<uint8_t>(64, 0x00));
    page.SetViewNegative(false);
    ASSERT_TRUE(page.GetBand(0, 0));
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), std::vector<uint8_t>(256, 0x00));
}

// ---- The cache ----------------------------------------------------------------------

TEST(BandCacheUse, CompressedBandKeepsItsStoredBytesAndIsDecodedOnce)
{
    // The fake clock stands at 1000 until Advance moves it, which makes the use ticks below exact.
    CFakeTicks clock;
    CTestPageBuffer page;
    std::vector<uint8_t> band = Pattern(256, 3);
    // The last argument is the row length in bytes, here 8, so 32 rows make the 256 bytes of the
    // band.
    page.SetCompressedBand(0, band, 8);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    // The compressed length depends on the encoder, so it is taken from the page instead of being
    // written as a number.
    int stored = int(page.Bands()[0].stored.size());

    ASSERT_TRUE(page.GetBand(0, 0));
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), band);
    SBandCache const& cache = page.BandCache();
    // The cache counts both forms of a compressed band: the stored bytes, which allow decoding
    // again without a read, and the 256 decoded bytes.
    EXPECT_EQ(cache.RawBytes, stored);
    EXPECT_EQ(cache.DecodedBytes, 256);
    EXPECT_EQ(cache.Entries[0].LastUse, 1000u);
    ASSERT_NE(FindBandCacheNode(&cache), nullptr);
    EXPECT_EQ(FindBandCacheNode(&cache)->ProtectTick, 1000u);

    // Again, after another band, and again later: read once, decoded once.
    ASSERT_TRUE(page.GetBand(1, 0));
    clock.Advance(50);
    ASSERT_TRUE(page.GetBand(0, 0));
    ASSERT_TRUE(page.GetBand(0, 0));
    EXPECT_EQ(page.ReadCalls(0), 1);
    EXPECT_EQ(page.DecodeCalls(0), 1);
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), band);
    // A cache hit renews the last use, so the tick moves from 1000 to 1050 although nothing was
    // read or decoded.
    EXPECT_EQ(cache.Entries[0].LastUse, 1050u);
}

TEST(BandCacheUse, UncompressedBandIsHeldOnceAsDecodedData)
{
    CTestPageBuffer page;
    std::vector<uint8_t> band = Pattern(256 + 40, 4); // longer than the band: the rest is ignored
    page.SetRawBand(0, band);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    ASSERT_TRUE(page.GetBand(0, 0));
    SBandCache const& cache = page.BandCache();
    EXPECT_EQ(cache.RawBytes, 0);
    // The entry keeps the whole stored length, 256 + 40 = 296 bytes, and counts it as decoded data
    // only. Code that adds up the cache must therefore not expect decoded sizes to equal the band
    // size.
    EXPECT_EQ(cache.DecodedBytes, 296);
    EXPECT_EQ(cache.Entries[0].RawSize, 0);
    EXPECT_EQ(cache.Entries[0].DecodedSize, 296);
    EXPECT_EQ(page.DecodeCalls(0), 0);
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), Bytes(band.data(), 256));
}

TEST(BandCacheUse, WithoutCachingTheSameBandTwiceReadsOnce)
{
    CTestPageBuffer page;
    page.SetCompressedBand(0, Pattern(256, 5), 8);
    page.SetRawBand(1, Pattern(256, 6));
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeDownSample, true, true));
    // Each repeat comes straight after the first request. The decode buffer holds one band at a
    // time and this mode keeps nothing in the cache, so only the band loaded last can be served
    // without a read.
    for (int band : {0, 0, 1, 1}) {
        ASSERT_TRUE(page.GetBand(band, 0));
        EXPECT_EQ(page.BandSource(), kBandInDecodeBuffer);
        EXPECT_EQ(Bytes(page.BandPointer(0), 256), Pattern(256, 5 + band));
    }
    EXPECT_EQ(page.ReadCalls(0), 1);
    EXPECT_EQ(page.ReadCalls(1), 1);
    EXPECT_EQ(page.DecodeCalls(0), 1);
    // Prepared in advance (mode 39) but never registered, and nothing kept.
    EXPECT_EQ(page.BandCache().RawBytes + page.BandCache().DecodedBytes, 0);
    EXPECT_EQ(FindBandCacheNode(&page.BandCache()), nullptr);
}

TEST(BandCacheUse, UnderLowMemoryANewerBandTakesAnOlderBlockOfTheSameSize)
{
    CFakeTicks clock;
    CTestPageBuffer page;
    page.SetCompressedBand(0, Pattern(256, 7), 8);
    page.SetCompressedBand(1, Pattern(256, 8), 8);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    ASSERT_TRUE(page.GetBand(0, 0));
    SBandCache const& cache = page.BandCache();
    // The address is noted now, because the entry is cleared when band 1 takes the block over.
    void* block = cache.Entries[0].DecodedData;

    // One tick makes band 0 older than band 1, and the lower budget comes only after band 0 has
    // been cached in the normal way.
    clock.Advance(1);
    qvtest::SetFreeBudget(4 * kMiB);
    ASSERT_TRUE(page.GetBand(1, 0));
    EXPECT_EQ(page.BandSource(), 1);
    EXPECT_EQ(cache.Entries[1].DecodedData, block);
    EXPECT_EQ(cache.Entries[0].DecodedSize, 0);
    EXPECT_EQ(cache.Entries[0].DecodedData, nullptr);
    EXPECT_NE(cache.Entries[0].RawSize, 0); // the older band keeps its stored bytes
    // The total stays at 256 and does not reach 512, because the block changed its owner and no
    // second one was allocated.
    EXPECT_EQ(cache.DecodedBytes, 256);
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), Pattern(256, 8));

    // The older band decodes again from its stored bytes, without reading.
    clock.Advance(1);
    ASSERT_TRUE(page.GetBand(0, 0));
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), Pattern(256, 7));
    EXPECT_EQ(page.ReadCalls(0), 1);
    // A second decode with still one read shows that band 0 lost only its decoded copy.
    EXPECT_EQ(page.DecodeCalls(0), 2);
}

TEST(BandCacheUse, UnderLowMemoryWithNothingToTakeOverTheBandIsNotKept)
{
    CFakeTicks clock;
    CTestPageBuffer page;
    page.SetCompressedBand(0, Pattern(256, 9), 8);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    // The budget drops before the first request, so no older block exists to take over. The
    // request still succeeds, but the band stays in the shared decode buffer and the next band
    // loaded there will replace it.
    qvtest::SetFreeBudget(4 * kMiB);
    ASSERT_TRUE(page.GetBand(0, 0));
    EXPECT_EQ(page.BandSource(), kBandInDecodeBuffer);
    EXPECT_EQ(page.BandCache().DecodedBytes, 0);
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), Pattern(256, 9));
}

TEST(BandCacheUse, HiddenSeparationsBandsGoFirst)
{
    CFakeTicks clock(100000);
    CTestPageBuffer page;
    page.SetCompressedBand(0, Pattern(256, 10), 8);
    page.SetCompressedBand(1, Pattern(256, 11), 8);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    ASSERT_TRUE(page.GetBand(0, 0));
    ASSERT_TRUE(page.GetBand(1, 0));
    page.HideSeparation(0);
    // Hiding also forgets the loaded band. Otherwise the page could go on serving a band whose
    // block the reclaim below frees.
    EXPECT_EQ(page.BandState().LoadedBand, -1);
    EXPECT_TRUE(ReclaimMemory(1)); // idle for ever now: the forced pass takes them
    EXPECT_EQ(page.BandCache().DecodedBytes, 0);
    // The next request starts afresh.
    ASSERT_TRUE(page.GetBand(1, 0));
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), Pattern(256, 11));
}

TEST(BandCacheUse, DestroyingThePageUnregistersAndFreesItsCache)
{
    // The total is taken before the page exists and compared after the inner scope has destroyed
    // it, so whatever the page allocated must be given back by then.
    int64_t before = GetAllocatedMemory();
    {
        CTestPageBuffer page;
        page.SetCompressedBand(0, Pattern(256, 12), 8);
        ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
        ASSERT_TRUE(page.GetBand(0, 0));
        // Without this check the zero after the scope would prove nothing, since a cache that
        // never registered would give it as well.
        EXPECT_GT(BandCacheSize(true, true), 0);
    }
    EXPECT_EQ(BandCacheSize(true, true), 0);
    EXPECT_EQ(GetAllocatedMemory(), before);
}

// ---- Failures ---------------------------------------------------------------------------

TEST(BandFailures, FailedReadKeepsNothingAndTheNextRequestReadsAgain)
{
    CRecordingDialogs dialogs;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        CTestPageBuffer page;
        std::vector<uint8_t> band = Pattern(256, 13);
        if (compressed)
            page.SetCompressedBand(0, band, 8);
        else
            page.SetRawBand(0, band);
        ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
        // Entry 0 fails once and then reads normally. The failed attempt counts as a read, hence
        // the 2 below.
        page.FailReads(0, 1);
        EXPECT_FALSE(page.GetBand(0, 0));
        EXPECT_FALSE(page.BandCache().Entries[0].Holds());
        EXPECT_EQ(page.BandCache().RawBytes, 0);
        // No band may count as loaded after a failure, or the next request would return the buffer
        // as it stands instead of reading again.
        EXPECT_EQ(page.BandState().LoadedBand, -1);
        ASSERT_TRUE(page.GetBand(0, 0));
        EXPECT_EQ(page.ReadCalls(0), 2);
        EXPECT_EQ(Bytes(page.BandPointer(0), 256), band);
    }
}

TEST(BandFailures, FailedDecodeKeepsNoDecodedBlock)
{
    CRecordingDialogs dialogs;
    CTestPageBuffer page;
    page.SetCompressedBand(0, Pattern(256, 14), 8);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    // Unlike FailReads, which takes a count, this index keeps failing until it is set back to -1.
    page.failDecodeIndex = 0;
    EXPECT_FALSE(page.GetBand(0, 0));
    EXPECT_EQ(page.BandCache().Entries[0].DecodedSize, 0);
    EXPECT_EQ(page.BandCache().DecodedBytes, 0);
    page.failDecodeIndex = -1;
    ASSERT_TRUE(page.GetBand(0, 0));
    EXPECT_EQ(page.DecodeCalls(0), 2);
    // The stored bytes survive the failed decode, so the retry decodes a second time without a
    // second read.
    EXPECT_EQ(page.ReadCalls(0), 1);
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), Pattern(256, 14));
}

TEST(BandFailures, ShortUncompressedBandIsRefused)
{
    for (int mode : {kModeView, kModeDownSample, 23}) {
        SCOPED_TRACE(mode);
        // A new recorder for each mode, so that messages of the previous mode do not count.
        CRecordingDialogs dialogs;
        CTestPageBuffer page;
        page.SetRawBand(0, Pattern(255, 15)); // one byte short of 32 rows of 8
        page.SetRawBand(1, {0x12, 0x34});    // a two-byte raw band
        ASSERT_TRUE(page.Open(nullptr, kPath, mode, true, true));
        EXPECT_FALSE(page.GetBand(0, 0));
        EXPECT_FALSE(page.GetBand(1, 0));
        // Down sampling refuses the bands without a message. The other two modes report each
        // refused band, and two refused bands give the same text twice.
        if (mode == kModeDownSample)
            EXPECT_TRUE(dialogs.Texts().empty());
        else
            EXPECT_EQ(dialogs.Texts(), std::vector<std::string>(2, "Corrupt Image (BandSize error).\r  Vol:pages:p1"));
    }
}

TEST(BandFailures, FailedAllocationsLeaveThePageUsable)
{
    CTestPageBuffer page;
    page.SetCompressedBand(0, Pattern(256, 16), 8);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    for (int succeed = 0; succeed < 4; ++succeed) {
        // Lets `succeed` allocations pass and fails the one after them, so each round moves the
        // failure one allocation further. The loop ends early once a request works in spite of it.
        InjectAllocationFailure(succeed, 1);
        if (page.GetBand(0, 0))
            break;
        InjectAllocationFailure(0, 0);
        EXPECT_EQ(page.BandState().LoadedBand, -1);
    }
    // After a break the injected failure may still be waiting, and it must not hit the final
    // request.
    InjectAllocationFailure(0, 0);
    ASSERT_TRUE(page.GetBand(0, 0));
    EXPECT_EQ(Bytes(page.BandPointer(0), 256), Pattern(256, 16));
}

// ---- Stored bands without decoding ----------------------------------------------------

TEST(RawBands, LoadedBandStaysItsOwnWhenReadWithoutCaching)
{
    // Mode 39: no caching. Band 0 is loaded raw, then read, then band 1 (which
    // goes through the shared buffers), then band 0 again.
    CTestPageBuffer page;
    page.SetRawBand(0, Pattern(256, 17));
    page.SetRawBand(1, Pattern(256, 18));
    page.SetRawBand(2, Pattern(256, 19));
    // Header() returns a reference, and the height is set before Open. 96 lines in bands of 32
    // give the three bands used here.
    STestPageHeader& h = page.Header();
    h.height = 96;
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeDownSample, true, true));
    ASSERT_TRUE(page.LoadRawBand(0, 0));
    // LoadRawBand keeps the stored bytes in the entry even in a mode that does not cache.
    EXPECT_EQ(page.BandCache().Entries[0].RawSize, 256);
    for (int band : {0, 1, 2, 0, 1, 0}) {
        ASSERT_TRUE(page.GetBand(band, 0));
        EXPECT_EQ(Bytes(page.BandPointer(0), 256), Pattern(256, 17 + band)) << band;
    }
    EXPECT_EQ(page.ReadCalls(0), 1);
    // Bands 1 and 2 were read in between, and their data must not have been written into the block
    // that belongs to entry 0.
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(page.BandCache().Entries[0].RawData), 256), Pattern(256, 17));
    // The loaded bytes stay until they are dropped, so a LoadRawBand needs its DropRawBand to
    // bring the byte count back to zero.
    page.DropRawBand(0, 0);
    EXPECT_EQ(page.BandCache().Entries[0].RawSize, 0);
    EXPECT_EQ(page.BandCache().RawBytes, 0);
}

TEST(RawBands, SizesAndLoadsFollowTheStyle)
{
    STestPageHeader h;
    h.style = 4;
    h.depth = 8;
    h.channels = 2;
    CTestPageBuffer page(h);
    page.SetRawBand(3, Pattern(100, 20)); // band 1 of separation 1
    ASSERT_TRUE(page.Open(nullptr, kPath, 135, true, true));
    // Raw sizes are the stored lengths as they are. 100 bytes are too few for a full band, yet the
    // band loads, because nothing is decoded here.
    EXPECT_EQ(page.RawBandSize(1, 1), 100);
    EXPECT_EQ(page.RawBandSize(1, 0), 0);
    EXPECT_TRUE(page.LoadRawBand(1, 1));
    EXPECT_EQ(page.BandCache().RawBytes, 100);
    EXPECT_EQ(page.ModeFlags(), 135); // caching was switched on for the load only
    page.DropRawBand(1, 1);
    EXPECT_EQ(page.BandCache().RawBytes, 0);

    STestPageHeader zero;
    // Style 0 is none of the layouts 1 to 4. Each call below refuses it in its own way, with size
    // 0, false or a null pointer, although entry 0 holds data.
    zero.style = 0;
    CTestPageBuffer odd(zero);
    odd.SetRawBand(0, Pattern(256, 21));
    ASSERT_TRUE(odd.Open(nullptr, kPath, kModeView, true, true));
    EXPECT_EQ(odd.RawBandSize(0, 0), 0);
    EXPECT_FALSE(odd.LoadRawBand(0, 0));
    EXPECT_FALSE(odd.ReadBand(0, true, true));
    EXPECT_EQ(odd.BandData(0, true, true), nullptr);
}

// ---- ReadBand and BandData ---------------------------------------------------------------

uint32_t Swap(uint32_t w) { return __builtin_bswap32(w); }

std::vector<uint32_t> Words(std::vector<uint8_t> const& bytes)
{
    std::vector<uint32_t> w(bytes.size() / 4);
    // Copying avoids reading bytes through a word pointer, and the words take the byte order of
    // the machine. Bytes at the end that do not fill a word are dropped.
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
}

std::vector<uint32_t> Words(uint8_t const* p, size_t bytes) { return Words(Bytes(p, bytes)); }

// The expected flags follow three rules. Words are swapped when the page is high byte first and
// the caller asks for a swap. They are inverted when either the RGB family or the channel's flag
// applies, but not both. The line buffer is used when a copy is asked for, when words are swapped,
// or when either of the two inversions applies.
struct SReadCase {
    char const* name;
    bool highByteFirst;
    int family;
    bool invert; // the channel's Invert flag
    bool swap;
    bool copy;
    bool swapped;   // expected: words byte-swapped
    bool inverted;  // expected: words complemented
    bool inLines;   // expected: BandData is the line buffer
};

class ReadBandOneBit : public testing::TestWithParam<SReadCase> {};

TEST_P(ReadBandOneBit, FillsTheLineBufferOnlyWhenNeeded)
{
    SReadCase const& c = GetParam();
    STestPageHeader h;
    h.highByteFirst = c.highByteFirst;
    h.family = c.family;
    h.invert = {c.invert};
    CTestPageBuffer page(h);
    std::vector<uint8_t> band = Pattern(256, 22);
    page.SetCompressedBand(0, band, 8);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    ASSERT_TRUE(page.ReadBand(0, c.swap, c.copy));

    std::vector<uint32_t> expected = Words(band);
    // Swapping moves whole bytes and complementing works on single bits, so the order of the two
    // steps does not change the result.
    for (uint32_t& w : expected) {
        if (c.swapped)
            w = Swap(w);
        if (c.inverted)
            w = ~w;
    }
    // BandData gets the same swap and copy values as ReadBand, because they decide which buffer
    // holds the rows.
    uint8_t* data = page.BandData(0, c.swap, c.copy);
    if (c.inLines) {
        EXPECT_EQ(data, page.ColorEntry(0)->LineBuffer);
        EXPECT_EQ(Words(page.ColorEntry(0)->LineBuffer, 256), expected);
    } else {
        EXPECT_EQ(data, page.BandPointer(0));
    }
    EXPECT_EQ(Words(data, 256), expected);
}

// In RGBInvertedChannel the two inversions cancel, so the words equal the stored ones, yet the
// rows still go through the line buffer.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBandOneBit,
    testing::Values(SReadCase{"Plain", false, kFamilyOther, false, true, false, false, false, false},
                    SReadCase{"Copy", false, kFamilyOther, false, true, true, false, false, true},
                    SReadCase{"HighByteFirstSwapped", true, kFamilyOther, false, true, false, true, false, true},
                    SReadCase{"HighByteFirstUnswapped", true, kFamilyOther, false, false, false, false, false, false},
                    SReadCase{"RGBStoresLight", false, kFamilyRGB, false, true, false, false, true, true},
                    SReadCase{"InvertedChannel", false, kFamilyCMYK, true, true, false, false, true, true},
                    SReadCase{"RGBInvertedChannel", false, kFamilyRGB, true, false, false, false, false, true},
                    SReadCase{"RGBHighByteFirst", true, kFamilyRGB, false, true, false, true, true, true}),
    [](testing::TestParamInfo<SReadCase> const& info) { return std::string(info.param.name); });

TEST(ReadBandChannels, ChannelsOneAfterAnotherPointIntoTheBandUnlessCopied)
{
    STestPageHeader h;
    h.width = 10;
    h.depth = 8;
    h.channels = 3;
    h.style = 3;
    h.bandHeight = 4;
    h.height = 8;
    CTestPageBuffer page(h);
    // Each channel takes 4 rows of 12 bytes, so channel s starts at byte s * 48 of the 144 byte
    // band.
    std::vector<uint8_t> band = Pattern(3 * 4 * 12, 23); // rows of 12 bytes
    page.SetRawBand(1, band);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    ASSERT_TRUE(page.ReadBand(1, true, false));
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(page.BandData(s, true, false), page.BandPointer(s * 48));
    // The same band is asked for again, now with a copy. That it is already loaded must not keep
    // the line buffers from being filled.
    ASSERT_TRUE(page.ReadBand(1, true, true));
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(page.BandData(s, true, true), page.ColorEntry(s)->LineBuffer);
        EXPECT_EQ(Bytes(page.ColorEntry(s)->LineBuffer, 48), Bytes(band.data() + s * 48, 48));
    }
}

class ReadBandInterleaved : public testing::TestWithParam<int> {};

TEST_P(ReadBandInterleaved, SplitsPixelsIntoPaddedPlanarRows)
{
    int const channels = GetParam();
    int const width = 13, lines = 3, packing = 8;
    // The stored row is padded once for all channels, each separated row on its own. With 3
    // channels 39 bytes become 40, with 5 channels 65 become 72, and the 13 bytes of one channel
    // become 16.
    int const srcRow = (width * channels + 7) / 8 * 8, dstRow = 16;
    STestPageHeader h;
    h.width = width;
    h.depth = 8;
    h.channels = channels;
    h.style = 2;
    h.packing = packing;
    h.bandHeight = lines;
    h.height = lines;
    CTestPageBuffer page(h);
    std::vector<uint8_t> band = Pattern(size_t(srcRow * lines), 24 + channels);
    page.SetRawBand(0, band);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    // Neither a swap nor a copy is asked for, but interleaved channels have to be split, so the
    // line buffers are used even so.
    ASSERT_TRUE(page.ReadBand(0, false, false));
    for (int s = 0; s < channels; ++s) {
        uint8_t const* data = page.BandData(s, false, false);
        ASSERT_EQ(data, page.ColorEntry(s)->LineBuffer);
        // With 3 channels, pixel 2 of channel 1 in row 1 comes from byte 40 + 2 * 3 + 1 = 47 and
        // lands at 16 + 2 = 18. The padding bytes are not compared.
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(data[y * dstRow + x], band[size_t(y * srcRow + x * channels + s)])
                    << "s " << s << " x " << x << " y " << y;
    }
}

// A width of 13 is no multiple of 4 or 8, so a loop that takes several pixels at a time has a
// remainder to handle for each channel count.
INSTANTIATE_TEST_SUITE_P(Channels, ReadBandInterleaved, testing::Values(1, 2, 3, 4, 5));

TEST(ReadBandSeparate, EachSeparationComesFromItsOwnEntry)
{
    STestPageHeader h;
    h.width = 8;
    h.depth = 8;
    h.channels = 3;
    h.style = 4;
    h.bandHeight = 2;
    h.height = 4;
    h.family = kFamilyRGB; // planar RGB stores light: the rows come inverted
    // The flag of channel 1 cancels the RGB inversion, so that channel alone comes back as stored.
    h.invert = {false, true, false};
    CTestPageBuffer page(h);
    // Two bands per separation put band 1 of separation s at entry 1 + 2 * s, which gives entries
    // 1, 3 and 5.
    for (int s = 0; s < 3; ++s)
        page.SetRawBand(1 + 2 * s, Pattern(16, 30 + s));
    page.SetEmptyBand(0, false);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    ASSERT_TRUE(page.ReadBand(1, false, false));
    for (int s = 0; s < 3; ++s) {
        std::vector<uint8_t> expected = Pattern(16, 30 + s);
        if (s != 1)
            for (uint8_t& b : expected)
                b = uint8_t(~b);
        EXPECT_EQ(Bytes(page.BandData(s, false, false), 16), expected) << s;
    }
    // Entry 3 is band 1 of separation 1. A new read of it would now fail, so the success of the
    // last ReadBand shows that the data came from the cache.
    page.FailReads(3, 1);
    CRecordingDialogs dialogs;
    ASSERT_TRUE(page.ReadBand(0, false, false));
    page.HideSeparation(0); // forget the loaded band
    EXPECT_TRUE(page.ReadBand(1, false, false)); // cached: no read needed
}

TEST(SeparationBuffers, SideRowsCoverTheWidthWhateverThePacking)
{
    for (int packing : {4, 8, 32, 64}) {
        STestPageHeader h;
        h.width = 70;
        h.depth = 8;
        h.packing = packing;
        CTestPageBuffer page(h);
        ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
        // Asks for 350 bytes of line buffer and rows 70 pixels wide, which makes 5 rows.
        ASSERT_TRUE(page.EnsureSeparationBuffers(70 * 5, 70));
        CRIPColorEntry const* e = page.ColorEntry(0);
        EXPECT_EQ(e->RunRecordCount, 3 + 2) << packing; // ceil(70 / 32) words and two pad words
        // Five words are 20 bytes a row, and the 5 rows need 100 bytes.
        EXPECT_EQ(e->RunRecordCapacity, 20 * 5);
        EXPECT_EQ(e->ReduceTempCapacity, 280);
        EXPECT_EQ(e->LineCapacity, 350);
        // Never shrinks.
        ASSERT_TRUE(page.EnsureSeparationBuffers(10, 10));
        EXPECT_EQ(e->LineCapacity, 350);
        EXPECT_EQ(e->RunRecordCount, 3);
        EXPECT_EQ(e->RunRecordCapacity, 100);
    }
}

// ---- Advance preparation at Open ---------------------------------------------------------

TEST(Preparation, ModesThatPrepareAllocateEverythingAtOpen)
{
    for (int mode : {135, 103, 119, 39, 19, 23, 1}) {
        SCOPED_TRACE(mode);
        STestPageHeader h;
        h.width = 100; // rows of 16 bytes
        CTestPageBuffer page(h);
        page.SetCompressedBand(0, Pattern(512, 40), 16);
        // 700 bytes is more than the 512 of a decoded band, so the read buffer has to be sized by
        // the largest stored band and not by the band geometry.
        page.SetRawBand(1, Pattern(700, 41));
        ASSERT_TRUE(page.Open(nullptr, kPath, mode, true, true));
        // Only these four modes prepare. The others leave the cache table and all the buffers
        // empty at Open.
        bool prepared = mode == 135 || mode == 103 || mode == 119 || mode == 39;
        SBandState const& st = page.BandState();
        EXPECT_EQ(page.BandCache().EntryCount, prepared ? 2 : 0);
        EXPECT_EQ(st.DecodeCapacity, prepared ? 512 : 0);
        EXPECT_EQ(st.BlankCapacity, prepared ? 512 : 0);
        EXPECT_EQ(st.ReadCapacity, prepared ? 700 : 0);
        EXPECT_EQ(page.ColorEntry(0)->LineCapacity, prepared ? 512 : 0);
        // Preparing does not register the cache. A node appears only once a band is requested in a
        // caching mode, as the test of the compressed band shows.
        EXPECT_EQ(FindBandCacheNode(&page.BandCache()), nullptr);
    }
}

// ---- A whole page of halftone -----------------------------------------------------------

TEST(WholePage, EveryBandOfAHalftoneReadsBackInBothByteOrders)
{
    for (bool highByteFirst : {false, true}) {
        qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, 300, 250, 3);
        STestPageHeader h;
        h.width = plan.width;
        h.height = plan.height;
        h.bandHeight = 64;
        h.highByteFirst = highByteFirst;
        CTestPageBuffer page(h);
        // 300 / 32 rounds up to 10 words, so each row ends with 20 pixels of padding.
        int const rowWords = 10; // 300 pixels in 32-bit words
        std::vector<uint32_t> whole = qvtest::GenerateRasterPage(plan, rowWords);
        for (int b = 0; b < 4; ++b) {
            // Three bands of 64 lines cover 192 of the 250 lines, and the last band has the other
            // 58.
            int lines = b == 3 ? 250 - 192 : 64;
            std::vector<uint8_t> stored(size_t(lines * rowWords * 4));
            for (int i = 0; i < lines * rowWords; ++i) {
                uint32_t w = whole[size_t(b * 64 * rowWords + i)];
                // The words are stored swapped for a high byte first page, so reading with swap on
                // must give back the original words.
                w = highByteFirst ? Swap(w) : w;
                std::memcpy(&stored[size_t(i) * 4], &w, 4);
            }
            page.SetCompressedBand(b, stored, rowWords * 4);
        }
        ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
        for (int b = 0; b < 4; ++b) {
            int lines = b == 3 ? 58 : 64;
            // Swap is on for both byte orders. It changes nothing on a low byte first page, so
            // callers need not know how the page was stored.
            ASSERT_TRUE(page.ReadBand(b, true, false));
            std::vector<uint32_t> got = Words(page.BandData(0, true, false), size_t(lines * rowWords * 4));
            std::vector<uint32_t> want(whole.begin() + b * 64 * rowWords, whole.begin() + (b * 64 + lines) * rowWords);
            EXPECT_EQ(got, want) << "band " << b << " high byte first " << highByteFirst;
        }
    }
}

} // namespace

// ---- Word functions ----------------------------------------------------------------

namespace {

// Pixel i (0 = leftmost) of two words that follow one another in a row.
int PixelOf(uint32_t first, uint32_t second, int i) { return i < 32 ? (first >> (31 - i)) & 1 : (second >> (63 - i)) & 1; }

TEST(BandWords, ShiftedWordsHoldThePixelsFromTheOffset)
{
    // The first pair has bits at both ends of each word, the second is irregular, and the third
    // has long runs that meet at the word boundary.
    uint32_t const pairs[][2] = {{0x80000001u, 0xC0000003u}, {0x12345678u, 0x9ABCDEF0u}, {0xFFFF0000u, 0x0000FFFFu}};
    for (auto const& p : pairs) {
        // Shift 0 needs care in the functions: taking the second word's part with a right shift of
        // 32 - shift would shift by 32, which C++ leaves undefined for a 32-bit word.
        for (int shift = 0; shift < 32; ++shift) {
            // For example, a shift of 4 on 0x12345678 and 0x9ABCDEF0 gives 0x23456789: the first
            // four pixels drop out and four of the next word come in.
            uint32_t got = ShiftWords(p[0], p[1], shift);
            // Stored most significant byte first and read as little-endian words.
            uint32_t gotBig = SwapWord32(ShiftWordsBigEndian(SwapWord32(p[0]), SwapWord32(p[1]), shift));
            for (int i = 0; i < 32; ++i) {
                ASSERT_EQ(int((got >> (31 - i)) & 1), PixelOf(p[0], p[1], shift + i)) << shift << " " << i;
                ASSERT_EQ(int((gotBig >> (31 - i)) & 1), PixelOf(p[0], p[1], shift + i)) << shift << " " << i;
            }
        }
    }
    EXPECT_EQ(SwapWord32(0x11223344u), 0x44332211u);
}

} // namespace

namespace {

TEST(BandWords, CopySwappedWordsAtEveryLengthAndAlignment)
{
    // The longest copy reads up to source word 142 and writes up to destination word 147, so both
    // vectors have words to spare and an overrun shows up in the marker values.
    std::vector<uint32_t> src(200), dst(220);
    // The four bytes of a word change by different steps, so both a wrong byte order and a wrong
    // position show. Word 0 is 0x0A0B0C0D and word 1 is 0x0B0D0F11.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint32_t(i * 0x01020304u + 0x0A0B0C0Du);
    // Nine word offsets cover each 4-byte step within 32 bytes and then repeat the first. The
    // lengths start at 0, where nothing may be written.
    for (int offset = 0; offset < 9; ++offset) {
        for (int n = 0; n <= 140; ++n) {
            std::fill(dst.begin(), dst.end(), 0xDEADBEEFu);
            CopySwappedWords(dst.data() + offset, src.data() + 3, n);
            for (int i = 0; i < int(dst.size()); ++i) {
                // Words before the offset and after the last copied word must still hold the
                // marker, so the whole destination is checked each time.
                uint32_t want = i >= offset && i < offset + n ? Swap(src[size_t(i - offset + 3)]) : 0xDEADBEEFu;
                ASSERT_EQ(dst[size_t(i)], want) << "offset " << offset << " n " << n << " i " << i;
            }
        }
    }
}

} // namespace
