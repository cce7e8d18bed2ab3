// Writing and editing PGB files: band placement and the tables (checked
// byte by byte here and read back through the PGB reader), compression
// choices, the header edits and the in-place update.
#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"
#include "raster/PGBFile.h"
#include "raster/PGBFormat.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using qvtest::PGBEndMarker;
using qvtest::PGBPageKeys;
using qvtest::SPGBKeys;

namespace {

// Each char goes through uint8_t first; otherwise a byte of 0x80 or more could be sign-extended
// and spoil the higher bits. The bytes 00 00 10 00 read as 0x1000 with the high byte first.
uint32_t Word(std::string const& file, size_t at, bool high)
{
    auto b = [&](size_t i) { return uint32_t(uint8_t(file[at + i])); };
    return high ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
}

// Holds the entries as stored. Bit 0 of a size marks a compressed band, so callers mask it off to
// get the byte count. Narrow offsets are widened to 64 bits, which lets one comparison serve both
// table widths.
struct STables {
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> offsets;
};

// The tables of a file, read here from the format's description.
STables Tables(std::string const& file, size_t at, int n, bool wide, bool high, bool offsetsFirst)
{
    STables t;
    // Sizes take four bytes each in every layout; only the offsets grow to eight. With four bands
    // and wide offsets first, the sizes start 32 bytes after the offsets.
    size_t sizesAt = offsetsFirst ? at + size_t(n) * (wide ? 8 : 4) : at;
    size_t offsetsAt = offsetsFirst ? at : at + size_t(n) * 4;
    for (int i = 0; i < n; ++i) {
        t.sizes.push_back(Word(file, sizesAt + 4 * size_t(i), high));
        // A wide offset is stored with its low word first, whichever byte order is in use. The
        // byte order applies inside each 32-bit word only, so the eight bytes are not simply
        // reversed.
        if (wide)
            t.offsets.push_back(uint64_t(Word(file, offsetsAt + 8 * size_t(i) + 4, high)) << 32 |
                                Word(file, offsetsAt + 8 * size_t(i), high));
        else
            t.offsets.push_back(Word(file, offsetsAt + 4 * size_t(i), high));
    }
    return t;
}

// Noise that the codec cannot shorten by an eighth.
void Noise(uint32_t* words, size_t n, uint32_t seed)
{
    // The generator shifts and XORs its own state, and a state of zero would stay zero for ever.
    // Adding 1 keeps seed 0 from producing a blank band.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Takes 32 bits from the middle of the 64-bit state. The same seed gives the same words,
        // so a test can tell bands apart by seed.
        words[i] = uint32_t(x >> 16);
    }
}

// Writes a source header and bands through the file layer.
bool WriteFile(CPGBFile& file, std::string const& path, std::string const& header, int bands, int version, bool high,
               bool offsetsFirst, int depth, int packing, int64_t bandBytes, SPGBHeaderKeyList* keys = nullptr)
{
    // Without a key list the header is copied through an empty one, so the text on disk equals the
    // text passed in.
    SPGBHeaderKeyList none;
    if (keys == nullptr)
        keys = &none;
    int length = 0;
    // The order matters: the file is created, the header is measured and written, and the tables
    // follow directly behind it. Bands may be written only after that, since the header length
    // decides where they begin. A failed step stops the sequence and returns false.
    if (!file.Create(path.c_str(), bands, version, high, offsetsFirst, depth, packing, bandBytes))
        return false;
    if (!CPGBFile::EditHeaderText(keys, header.c_str(), 0, nullptr, 0, &length, nullptr, 0, nullptr))
        return false;
    // The measured length leaves out the terminating zero, so the buffer gets one byte more.
    std::vector<char> text(size_t(length) + 1);
    return file.RewriteHeader(keys, header.c_str(), 0, text.data(), length + 1, &length, nullptr, 0, nullptr) &&
           file.WriteBandTables(true);
}

// ---- Round trips -----------------------------------------------------------------------------------------

struct SRoundTrip {
    char const* name;
    // The version passed to Create can differ from the one in the header. Where they disagree the
    // header decides the offset width: 0 under an \"11\" header gives wide offsets, and 11 with no
    // version in the header gives narrow ones.
    int createVersion;
    char const* headerVersion; // "" for none
    bool wide;                 // the width a reader takes from that header
    bool high, offsetsFirst;
    int packing;
};

// One run for each table layout and packing listed below the test; the page content is the same
// except for the padding of its rows.
class PGBFileRoundTrip : public testing::TestWithParam<SRoundTrip> {};

// The stored bytes are examined first, without the reader, and only then is the file opened with
// it. A mistake shared by writer and reader would therefore still show in the table checks.
TEST_P(PGBFileRoundTrip, EveryBandReadsBackWhereTheTablesSay)
{
    SRoundTrip const& c = GetParam();
    // 100 rows in bands of 32 make three full bands and a last one of 4 rows.
    constexpr int kWidth = 200, kHeight = 100, kBandHeight = 32, kBands = 4;
    // 200 pixels of one bit take 25 bytes, padded to 28 for 32-bit packing and to 32 for 64-bit
    // packing.
    int rowBytes = c.packing == 64 ? 32 : 28;
    int rowWords = rowBytes / 4;
    // Band 0 halftone (compresses), 1 blank, 2 noise (stays raw), 3 four halftone rows.
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, kHeight);
    // Starting from zeros makes band 1 blank, as the calls below fill rows 0-31, 64-95 and 96-99
    // only.
    std::vector<uint32_t> page(size_t(rowWords) * kHeight, 0);
    qvtest::GenerateRasterRows(plan, 0, 32, page.data(), size_t(rowWords));
    Noise(page.data() + 64 * rowWords, size_t(32 * rowWords), 3);
    qvtest::GenerateRasterRows(plan, 96, 4, page.data() + 96 * rowWords, size_t(rowWords));

    SPGBKeys k = PGBPageKeys(kWidth, kHeight, kBandHeight, 1);
    if (c.headerVersion[0] != 0)
        k.Set("/PageHeaderVersion", c.headerVersion);
    else
        k.Remove("/PageHeaderVersion");
    k.Set("/ColorBits", "[1 0 0 0]").Set("/PackingUnit", std::to_string(c.packing));
    // The reader gets nothing but the file, so these keys must agree with the byte order and table
    // order given to Create.
    k.Set("/HighByteFirst", c.high ? "true" : "false").Set("/FFFF", c.offsetsFirst ? "0" : "10000");
    std::string header = k.Text() + PGBEndMarker();

    qvtest::CScratchFolder folder;
    std::string path = folder.HFS("page.PGB");
    CRecordingDialogs dialogs;
    {
        CPGBFile file;
        ASSERT_TRUE(WriteFile(file, path, header, kBands, c.createVersion, c.high, c.offsetsFirst, 1, c.packing,
                              int64_t(rowBytes) * kBandHeight));
        // Already settled by the header that WriteFile wrote, before any band goes in.
        EXPECT_EQ(file.WideOffsets(), c.wide);
        for (int b = 0; b < kBands; ++b) {
            int lines = b == 3 ? 4 : 32;
            // Each band is passed as its own copy holding just its rows. The row width given to
            // WriteBand is in bits and includes the padding: 224 or 256 rather than 200.
            std::vector<uint32_t> rows(page.begin() + b * 32 * rowWords, page.begin() + (b * 32 + lines) * rowWords);
            ASSERT_TRUE(file.WriteBand(b, rows.data(), rowBytes * 8, lines)) << b;
        }
        // Close puts the final sizes and offsets into the tables; until then they hold what
        // WriteFile left there. The file must therefore be closed before its bytes are read.
        ASSERT_TRUE(file.Close(false));
    }

    std::string bytes = qvtest::ReadWholeFile(folder.Posix("page.PGB"));
    ASSERT_EQ(bytes.compare(0, header.size(), header), 0);
    STables t = Tables(bytes, header.size(), kBands, c.wide, c.high, c.offsetsFirst);
    // Four table entries of 12 bytes (wide) or 8 bytes (narrow) lie between the header and band 0,
    // with no gap on either side.
    size_t bandsAt = header.size() + kBands * (c.wide ? 12 : 8);
    EXPECT_EQ(t.offsets[0], bandsAt);
    EXPECT_EQ(t.sizes[0] & 1, 1u) << "a halftone band is stored compressed";
    // With 28-byte rows a raw band is 896 bytes, so a compressed one must stay below 784.
    EXPECT_LT(t.sizes[0] & ~1u, uint32_t(rowBytes * 32 * 7 / 8));
    EXPECT_EQ(t.sizes[1], 0u) << "a blank band takes no bytes";
    // The flag bit is not part of the length. Left in, it would put each band after a compressed
    // one a byte too far on.
    EXPECT_EQ(t.offsets[1], t.offsets[0] + (t.sizes[0] & ~1u));
    EXPECT_EQ(t.offsets[2], t.offsets[1]) << "the band after a blank one starts at its offset";
    EXPECT_EQ(t.sizes[2], uint32_t(rowBytes * 32)) << "noise is stored raw";
    EXPECT_EQ(t.offsets[3], t.offsets[2] + t.sizes[2]);
    // Band 3 may be stored either way, so its size is masked too. Nothing may follow the last
    // band.
    EXPECT_EQ(bytes.size(), t.offsets[3] + (t.sizes[3] & ~1u));

    qvtest::CFilePGBPageBuffer reader;
    ASSERT_TRUE(reader.Open(nullptr, path.c_str(), kModeView, true, true)) << dialogs.Texts().front();
    for (int b = 0; b < kBands; ++b) {
        SCOPED_TRACE(b);
        int lines = b == 3 ? 4 : 32;
        ASSERT_TRUE(reader.GetBand(b, 0));
        // The reader must return the rows in host order whatever the file's byte order, so they
        // can be compared with the page directly, padding included.
        EXPECT_EQ(std::memcmp(reader.BandPointer(0), page.data() + b * 32 * rowWords, size_t(lines * rowBytes)), 0);
    }
}

// Besides the matching versions, the list holds the cases where Create's version and the header
// disagree or the header has none. The lambda turns the name field into the test name, so names
// must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PGBFileRoundTrip,
    testing::Values(SRoundTrip{"Version10", 10, "10", false, false, false, 32},
                    SRoundTrip{"Version10HighOffsetsFirst", 10, "10", false, true, true, 32},
                    SRoundTrip{"Version11", 11, "11", true, false, false, 32},
                    SRoundTrip{"Version11HighOffsetsFirst", 11, "11", true, true, true, 32},
                    SRoundTrip{"VersionZeroUnderAVersion11Header", 0, "11", true, false, true, 32},
                    SRoundTrip{"VersionZeroWithoutAVersionInTheHeader", 0, "", false, true, false, 32},
                    SRoundTrip{"Version11WithoutAVersionInTheHeader", 11, "", false, false, false, 32},
                    SRoundTrip{"Packing64HostOrder", 15, "15", true, false, false, 64},
                    SRoundTrip{"Packing64HighByteFirst", 15, "15", true, true, false, 64}),
    [](testing::TestParamInfo<SRoundTrip> const& info) { return std::string(info.param.name); });

// Fixes every table byte by hand, so the layout is checked without help from Word or Tables.
TEST(PGBFileTables, EightByteOffsetOfBandZeroAt4096)
{
    for (bool high : {true, false}) {
        SCOPED_TRACE(high);
        SPGBKeys k = PGBPageKeys(64, 32, 32, 1);
        std::string header = k.Text();
        // Pads the text to 4000 bytes. The marker brings the header to 4084, and one wide table
        // entry of 12 bytes then ends at 4096, where band 0 begins.
        header.resize(4096 - 12 - 84, ' ');
        header += PGBEndMarker();
        qvtest::CScratchFolder folder;
        CPGBFile file;
        ASSERT_TRUE(WriteFile(file, folder.HFS("p.PGB"), header, 1, 15, high, false, 1, 32, 256));
        std::vector<uint32_t> rows(64);
        // Noise keeps the band raw, so its size is known in advance: 8 bytes x 32 rows = 256.
        Noise(rows.data(), rows.size(), 9);
        ASSERT_TRUE(file.WriteBand(0, rows.data(), 64, 32));
        ASSERT_TRUE(file.Close(false));
        std::string bytes = qvtest::ReadWholeFile(folder.Posix("p.PGB"));
        ASSERT_EQ(bytes.size(), 4096u + 256u);
        std::string size = bytes.substr(4084, 4), offset = bytes.substr(4088, 8);
        // The size 256 is 0x100. The strings are built with explicit lengths because they contain
        // zero bytes, at which a plain literal would end.
        EXPECT_EQ(size, high ? std::string("\x00\x00\x01\x00", 4) : std::string("\x00\x01\x00\x00", 4));
        // The offset 4096 is 0x1000 in the first word, followed by an upper word of zeros, for
        // both byte orders.
        EXPECT_EQ(offset, high ? std::string("\x00\x00\x10\x00\x00\x00\x00\x00", 8)
                               : std::string("\x00\x10\x00\x00\x00\x00\x00\x00", 8));
    }
}

// WriteFile puts starting values into the tables, and closing without bands leaves them there. The
// file then ends right behind its tables.
TEST(PGBFileTables, AFileClosedBeforeItsBandsHasSizesOneAndOffsetsZero)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        SPGBKeys k = PGBPageKeys(64, 96, 32, 1);
        k.Set("/PageHeaderVersion", wide ? "11" : "10").Set("/ColorBits", "[1 0 0 0]");
        std::string header = k.Text() + PGBEndMarker();
        qvtest::CScratchFolder folder;
        {
            CPGBFile file;
            ASSERT_TRUE(WriteFile(file, folder.HFS("p.PGB"), header, 3, wide ? 11 : 10, true, false, 1, 32, 256));
            ASSERT_TRUE(file.Close(false));
        }
        std::string bytes = qvtest::ReadWholeFile(folder.Posix("p.PGB"));
        ASSERT_EQ(bytes.size(), header.size() + 3 * (wide ? 12 : 8));
        STables t = Tables(bytes, header.size(), 3, wide, true, false);
        // An unwritten band has size 1, which differs from the 0 of a blank band. A reader can
        // thus tell a band that was never stored from one that is empty.
        EXPECT_EQ(t.sizes, (std::vector<uint32_t>{1, 1, 1}));
        EXPECT_EQ(t.offsets, (std::vector<uint64_t>{0, 0, 0}));
        // Such a file is refused where every band must be there.
        CRecordingDialogs dialogs;
        qvtest::CFilePGBPageBuffer reader;
        EXPECT_FALSE(reader.Open(nullptr, folder.HFS("p.PGB").c_str(), 0x77, true, true));
    }
}

// ---- Band placement and compression ----------------------------------------------------------------

TEST(PGBFileBands, CompressedOnlyWhenTheCodeIsShorterThanSevenEighths)
{
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, 256, 32);
    std::vector<uint32_t> rows = qvtest::GenerateRasterPage(plan);
    // 256 pixels are 32 bytes a row, so 32 rows make 1024 bytes raw.
    int raw = int(rows.size() * 4);
    std::vector<uint8_t> code(size_t(raw) * 2);
    // The band is compressed here first, to learn the exact length on which the two limits are
    // then built.
    int length = CompressPGBBand(rows.data(), 256, 32, code.data(), int(code.size()), false);
    ASSERT_GT(length, 0);
    // Keeps both band sizes tried below under the real 1024 bytes. The limit thus has to come from
    // the band size given to Create, not from the rows passed to WriteBand.
    ASSERT_LT(length + 1, raw * 7 / 8);
    // Band sizes whose seven eighths are the code length plus one, and the code length.
    for (int room : {length + 1, length}) {
        // Adding 6 before dividing by 7 rounds up, which undoes the truncation in the
        // seven-eighths rule. For a room of 100 this gives 115, and 115 x 7 / 8 is 100 again.
        int64_t bandBytes = (int64_t(room) * 8 + 6) / 7;
        ASSERT_EQ(bandBytes * 7 / 8, room);
        qvtest::CScratchFolder folder;
        CPGBFile file;
        ASSERT_TRUE(WriteFile(file, folder.HFS("p.PGB"), PGBPageKeys(256, 32, 32, 1).Text() + PGBEndMarker(), 1, 15,
                              false, false, 1, 32, bandBytes));
        // Writing works on a copy, so that the comparison below can show whether compression
        // altered the caller's buffer.
        std::vector<uint32_t> copy = rows;
        ASSERT_TRUE(file.WriteBand(0, copy.data(), 256, 32));
        EXPECT_EQ(copy, rows) << "the caller's rows are left as they were";
        // The comparison is strict. A code one byte below the limit is kept and flagged with bit
        // 0, while a code exactly at the limit is dropped in favour of the raw 1024 bytes.
        EXPECT_EQ(file.StoredSize(0), room > length ? uint32_t(length) | 1 : uint32_t(raw)) << room;
    }
}

// Bit 0 of a size is the compressed flag, so a raw band of odd length cannot be recorded as it is:
// a size of 3 would read as two compressed bytes. One padding byte makes it 4.
TEST(PGBFileBands, RowsOfOddByteCountsArePaddedToAnEvenSize)
{
    qvtest::CScratchFolder folder;
    CPGBFile file;
    // One pixel of 8 bits per row and three rows per band make three bytes.
    SPGBKeys k = PGBPageKeys(1, 6, 3, 8);
    ASSERT_TRUE(WriteFile(file, folder.HFS("p.PGB"), k.Text() + PGBEndMarker(), 2, 15, false, false, 8, 4, 3));
    uint8_t band0[3] = {7, 8, 9};
    uint8_t band1[3] = {10, 11, 12};
    ASSERT_TRUE(file.WriteBand(0, band0, 8, 3));
    ASSERT_TRUE(file.WriteBand(1, band1, 8, 3));
    EXPECT_EQ(file.StoredSize(0), 4u) << "even, compressed flag clear";
    EXPECT_EQ(file.StoredOffset(1), file.StoredOffset(0) + 4);
    ASSERT_TRUE(file.Close(false));
    std::string bytes = qvtest::ReadWholeFile(folder.Posix("p.PGB"));
    // The padding byte is written as zero, and band 1 starts after it. The stored offsets can
    // still be asked for after Close.
    EXPECT_EQ(bytes.substr(size_t(file.StoredOffset(0)), 8), std::string("\x07\x08\x09\x00\x0A\x0B\x0C\x00", 8));
}

// Each band's offset follows from the end of the one before, so a band can neither be skipped nor
// written twice. A refused call must not move the position: after three refusals band 1 is still
// accepted.
TEST(PGBFileBands, BandsGoInIndexOrderOnly)
{
    qvtest::CScratchFolder folder;
    CPGBFile file;
    ASSERT_TRUE(WriteFile(file, folder.HFS("p.PGB"), PGBPageKeys(64, 96, 32, 1).Text() + PGBEndMarker(), 3, 15, false,
                          false, 1, 32, 256));
    std::vector<uint32_t> rows(64, 0x0F0F0F0F);
    EXPECT_FALSE(file.WriteBand(1, rows.data(), 64, 32)) << "band 1 before band 0";
    ASSERT_TRUE(file.WriteBand(0, rows.data(), 64, 32));
    EXPECT_FALSE(file.WriteBand(0, rows.data(), 64, 32)) << "band 0 again";
    EXPECT_FALSE(file.WriteBand(2, rows.data(), 64, 32)) << "band 2 before band 1";
    EXPECT_FALSE(file.WriteBand(3, rows.data(), 64, 32)) << "past the table";
    EXPECT_TRUE(file.WriteBand(1, rows.data(), 64, 32));
}

// fits is the expected answer for a band of the given size placed at the given offset.
struct SFitCase {
    uint64_t offset, bytes;
    bool wide, fits;
};

TEST(PGBFileBands, BandsTheTablesCannotDescribeAreRefused)
{
    constexpr uint64_t k4GiB = uint64_t(1) << 32;
    // Two limits apply. With narrow offsets the band must end at or before 4 GiB: 4 GiB - 100 plus
    // 100 fits, plus 102 does not. With either width the size itself must stay below 0x80000000,
    // which is why the last case fails despite its wide offsets.
    for (SFitCase c : {SFitCase{k4GiB - 100, 100, false, true}, {k4GiB - 100, 102, false, false},
                       {k4GiB, 0, false, true}, {k4GiB, 2, false, false}, {k4GiB - 100, 102, true, true},
                       {uint64_t(1) << 40, 0x7FFFFFFE, true, true}, {4096, 0x7FFFFFFE, false, true},
                       {4096, 0x80000000, false, false}, {4096, 0x80000000, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.offset << " + " << c.bytes << (c.wide ? " wide" : " narrow"));
        EXPECT_EQ(PGBBandFits(c.offset, c.bytes, c.wide), c.fits);
    }
}

TEST(PGBFileCreate, APathLongerThanTheLayerHoldsFailsWithoutCreatingAFile)
{
    qvtest::CScratchFolder folder;
    // The name fills the path up to 256 characters, one more than the layer holds.
    std::string name(255 - folder.HFS().size() + 1, 'n');
    std::string path = folder.HFS(name);
    ASSERT_EQ(path.size(), 256u);
    CRecordingDialogs dialogs;
    CPGBFile file;
    EXPECT_FALSE(file.Create(path.c_str(), 1, 15, false, false, 1, 32, 256));
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"File open error"});
    // The length must be checked before anything is created, as a shortened path would leave a
    // file under another name.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Posix()));
    // One character less is a path the layer holds.
    path.pop_back();
    // The object that has just refused a path must still be usable for a new Create.
    EXPECT_TRUE(file.Create(path.c_str(), 1, 15, false, false, 1, 32, 256));
}

TEST(PGBFileCreate, AFolderThatCannotBeMadeFailsWithTheMessage)
{
    qvtest::CScratchFolder folder;
    // A plain file already has the name that the path needs for a folder, so the folder cannot be
    // made.
    qvtest::WriteWholeFile(folder.Posix("plain"), "x");
    CRecordingDialogs dialogs;
    CPGBFile file;
    EXPECT_FALSE(file.Create(folder.HFS("plain:p.PGB").c_str(), 1, 15, false, false, 1, 32, 256));
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"File open error"});
}

// Close writes the tables, and without them the bands cannot be found. If that write fails, the
// object has to keep the file and its tables so that a second Close can finish the work.
TEST(PGBFileClose, AFailedTableWriteLeavesTheFileOpenToTryAgain)
{
    qvtest::CScratchFolder folder;
    std::string header = PGBPageKeys(64, 32, 32, 1).Text() + PGBEndMarker();
    CPGBFile file;
    ASSERT_TRUE(WriteFile(file, folder.HFS("p.PGB"), header, 1, 15, false, false, 1, 32, 256));
    std::vector<uint32_t> rows(64);
    Noise(rows.data(), rows.size(), 4);
    ASSERT_TRUE(file.WriteBand(0, rows.data(), 64, 32));
    {
        // The fault applies only inside this block, so the Close after it runs normally.
        CFileFaults faults;
        faults.FailAt(1);
        EXPECT_FALSE(file.Close(false));
        EXPECT_TRUE(file.FileIsOpen());
    }
    ASSERT_TRUE(file.Close(false));
    // Reading the band back shows that the second Close wrote complete tables and did not merely
    // report success.
    qvtest::CFilePGBPageBuffer reader;
    ASSERT_TRUE(reader.Open(nullptr, folder.HFS("p.PGB").c_str(), 0x77, true, true));
    ASSERT_TRUE(reader.GetBand(0, 0));
    EXPECT_EQ(std::memcmp(reader.BandPointer(0), rows.data(), 256), 0);
}

// ---- Header edits -----------------------------------------------------------------------------------------

constexpr char kSource[] = "/PGB\n<<\n"
                           "  /JobName (Job (K) /ImageWidth 1)\n"
                           "  /ImageWidth 640\n"
                           "  /XResFrac 0.5\n"
                           "  /HighByteFirst false\n"
                           "  /ColorBits\n  [\n    1\n    0\n    0\n    0\n  ]\n"
                           "  /JobNameUTF8 (Job (K) /ImageWidth 1)\n"
                           "  /Colorants\n  [\n"
                           "    <<\n      /Channel 0\n      /ColorantName (Cyan)\n      /NeutralDensity 0.54\n    >>\n"
                           "    <<\n      /Channel 1\n      /ColorantName (Black)\n      /NeutralDensity 1.72\n"
                           "      /AreaCoverage 12.5\n    >>\n"
                           "  ]\n"
                           ">>\n\n%%PGBEndHeader: *** DO NOT ALTER THIS COMMENT (OR ANYTHING BEYOND IT) ***\n\npgbimage\n";

// Runs the edit twice, as a caller does: once without a buffer to measure and once to write. The
// first pass already locates and sorts the keys in the lists, so the second one also shows that a
// list can be used again.
std::string Edit(SPGBHeaderKeyList* list, char const* source, SPGBHeaderKeyList* channels = nullptr, int count = 0,
                 char const* colorants = nullptr, bool* ok = nullptr)
{
    // The two lengths start at different values, so they cannot be equal by both being left unset.
    int measured = -1;
    bool measuredOk = CPGBFile::EditHeaderText(list, source, 0, nullptr, 0, &measured, channels, count, colorants);
    // One byte more than the text, filled with '#', so that a missing terminating zero is noticed
    // below.
    std::vector<char> out(size_t(measured > 0 ? measured : 0) + 1, '#');
    int written = -2;
    bool writtenOk =
        measuredOk && CPGBFile::EditHeaderText(list, source, 0, out.data(), int(out.size()), &written, channels,
                                               count, colorants);
    if (ok != nullptr)
        *ok = writtenOk;
    if (!writtenOk)
        return "(failed)";
    EXPECT_EQ(measured, written);
    EXPECT_EQ(out[size_t(written)], 0);
    return std::string(out.data(), size_t(written));
}

// Replaces the first match only. A text that is not found is reported and the string is returned
// unchanged, so an outdated expectation does not pass unseen.
std::string Replace(std::string s, std::string const& from, std::string const& to)
{
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

TEST(PGBHeaderEdit, ValuesOfEveryTypeAreReplacedInTextOrder)
{
    SPGBHeaderKeyList list;
    // Listed out of text order; the key in the job name is text, not a key.
    ASSERT_TRUE(list.Add(kPGBArrayKey, "/ColorBits", "[8 8 8 0]", 4));
    ASSERT_TRUE(list.Add(kPGBStringKey, "/JobNameUTF8", "(New)"));
    // /AreaCoverage stands inside a colorant's dictionary, so the main list also reaches nested
    // keys.
    ASSERT_TRUE(list.Add(kPGBRealKey | kPGBKeyOptional, "/AreaCoverage", "-1.0"));
    // The old text of /JobName contains \"/ImageWidth 1\" inside nested parentheses. A search that
    // ignored strings would change the name and leave the real width alone.
    ASSERT_TRUE(list.Add(kPGBIntegerKey, "/ImageWidth", "320"));
    ASSERT_TRUE(list.Add(kPGBBooleanKey, "/HighByteFirst", "true"));
    ASSERT_TRUE(list.Add(kPGBRealKey, "/XResFrac", "0.25"));
    // The header has no such key. Being optional, it is dropped without an error, and its value,
    // which is no integer, is never put in.
    ASSERT_TRUE(list.Add(kPGBIntegerKey | kPGBKeyOptional, "/PageSetup", "(never)"));
    std::string expected = kSource;
    expected = Replace(expected, "/ImageWidth 640", "/ImageWidth 320");
    expected = Replace(expected, "/XResFrac 0.5", "/XResFrac 0.25");
    expected = Replace(expected, "/HighByteFirst false", "/HighByteFirst true");
    expected = Replace(expected, "/ColorBits\n  [\n    1\n    0\n    0\n    0\n  ]", "/ColorBits\n  [8 8 8 0]");
    expected = Replace(expected, "/JobNameUTF8 (Job (K) /ImageWidth 1)", "/JobNameUTF8 (New)");
    expected = Replace(expected, "/AreaCoverage 12.5", "/AreaCoverage -1.0");
    EXPECT_EQ(Edit(&list, kSource), expected);
    // Located, the optional key the header lacks dropped, sorted by position.
    ASSERT_EQ(list.Count, 6);
    EXPECT_EQ(list.Sorted, 1u);
    std::vector<std::string> order;
    for (int i = 0; i < list.Count; ++i)
        order.push_back(list.Keys[i].Key);
    EXPECT_EQ(order, (std::vector<std::string>{"/ImageWidth", "/XResFrac", "/HighByteFirst", "/ColorBits",
                                               "/JobNameUTF8", "/AreaCoverage"}));
    // Position is the offset of the old value, not of the key's name.
    EXPECT_EQ(list.Keys[0].Position, int(std::string(kSource).find("640")));
}

TEST(PGBHeaderEdit, FailuresChangeNothingTheyReport)
{
    struct SCase {
        char const* name;
        unsigned flags;
        char const* key;
        char const* value;
        int parameter;
    };
    // Each list also carries a good /ImageWidth edit, so one bad key has to fail the whole edit.
    // /XResFrac holds 0.5, which is no integer, and /ColorBits has four elements where five are
    // asked for.
    for (SCase c : {SCase{"required key missing", kPGBIntegerKey, "/PageSetup", "1", 0},
                    SCase{"old value unreadable as its type", kPGBIntegerKey, "/XResFrac", "1", 0},
                    SCase{"array shorter than said", kPGBArrayKey, "/ColorBits", "[0]", 5},
                    SCase{"integer that is a boolean", kPGBIntegerKey, "/HighByteFirst", "1", 0}}) {
        SCOPED_TRACE(c.name);
        SPGBHeaderKeyList list;
        ASSERT_TRUE(list.Add(kPGBIntegerKey, "/ImageWidth", "1"));
        ASSERT_TRUE(list.Add(c.flags, c.key, c.value, c.parameter));
        // Starts as true, so that only a reported failure can satisfy the check.
        bool ok = true;
        Edit(&list, kSource, nullptr, 0, nullptr, &ok);
        EXPECT_FALSE(ok);
    }
    // The same key twice would write over itself.
    SPGBHeaderKeyList twice;
    twice.Add(kPGBIntegerKey, "/ImageWidth", "1");
    twice.Add(kPGBIntegerKey, "/ImageWidth", "2");
    bool ok = true;
    Edit(&twice, kSource, nullptr, 0, nullptr, &ok);
    EXPECT_FALSE(ok);
    // A buffer one byte short of the result.
    SPGBHeaderKeyList list;
    list.Add(kPGBIntegerKey, "/ImageWidth", "1");
    int length = 0;
    ASSERT_TRUE(CPGBFile::EditHeaderText(&list, kSource, 0, nullptr, 0, &length, nullptr, 0, nullptr));
    // Exactly the measured length: the text would fit, but its terminating zero would not.
    std::vector<char> out(static_cast<size_t>(length), 0);
    EXPECT_FALSE(CPGBFile::EditHeaderText(&list, kSource, 0, out.data(), length, &length, nullptr, 0, nullptr));
    // Values that do not fit the list.
    EXPECT_FALSE(list.Add(kPGBStringKey, "/JobName", std::string(128, 'x').c_str()));
    // 127 characters and the terminating zero make 128 bytes, the most a value may take.
    EXPECT_TRUE(list.Add(kPGBStringKey, "/JobName", std::string(127, 'x').c_str()));
}

// The /Channel number in a dictionary picks the list by index, so each list edits one colorant
// only. An anchored key is replaced where it exists; where it is absent it goes on a new line
// after the anchor, with the given indentation.
TEST(PGBHeaderEdit, ChannelListsEditTheirOwnDictionary)
{
    SPGBHeaderKeyList channels[2];
    for (SPGBHeaderKeyList& c : channels)
        ASSERT_TRUE(c.AddAnchored(kPGBRealKey, "/AreaCoverage", "-1.0", "/NeutralDensity", kPGBRealKey, "\t\t\t"));
    // Sits beside the anchored key in the same list although it comes earlier in the text, so
    // sorting has to work for channel lists as well.
    ASSERT_TRUE(channels[1].Add(kPGBStringKey, "/ColorantName", "(Key)"));
    SPGBHeaderKeyList main;
    ASSERT_TRUE(main.Add(kPGBIntegerKey, "/ImageWidth", "1"));
    std::string expected = kSource;
    expected = Replace(expected, "/ImageWidth 640", "/ImageWidth 1");
    // Channel 0 has no coverage: it is inserted after its own /NeutralDensity,
    // never taken from channel 1's dictionary.
    expected = Replace(expected, "/NeutralDensity 0.54\n", "/NeutralDensity 0.54\n\t\t\t/AreaCoverage -1.0\n");
    expected = Replace(expected, "(Black)", "(Key)");
    expected = Replace(expected, "/AreaCoverage 12.5", "/AreaCoverage -1.0");
    EXPECT_EQ(Edit(&main, kSource, channels, 2), expected);
    EXPECT_EQ(channels[0].Sorted, 1u);
    EXPECT_EQ(channels[1].Sorted, 1u);
}

TEST(PGBHeaderEdit, ChannelNumbersMustBeListIndices)
{
    // With two lists the valid numbers are 0 and 1. These cases lie below and above that range or
    // are no number at all. The lists are empty, so the number alone has to cause the failure.
    for (char const* channel : {"/Channel -1", "/Channel 2", "/Channel x"}) {
        SCOPED_TRACE(channel);
        std::string source = Replace(kSource, "/Channel 1", channel);
        SPGBHeaderKeyList channels[2];
        SPGBHeaderKeyList main;
        bool ok = true;
        Edit(&main, source.c_str(), channels, 2, nullptr, &ok);
        EXPECT_FALSE(ok);
    }
}

TEST(PGBHeaderEdit, NewColorantsReplaceTheBlockUpToPaperTypeOrTheDictionaryEnd)
{
    char const* colorants = "/Colorants\n\t[\n\t]\n";
    SPGBHeaderKeyList none;
    // Puts /PaperType behind the colorants, as the last key before the dictionary closes.
    std::string withPaper = Replace(kSource, ">>\n\n%%PGB", "  /PaperType\n  [\n  ]\n>>\n\n%%PGB");
    std::string block = std::string(kSource).substr(std::string(kSource).find("/Colorants"));
    // Adding 4 keeps the closing bracket line with its two blanks and line end, but not the \">>\"
    // after it.
    block = block.substr(0, block.find("  ]\n>>") + 4);
    // The replaced stretch runs right up to /PaperType, so the two blanks that indent it go as
    // well.
    EXPECT_EQ(Edit(&none, withPaper.c_str(), nullptr, 0, colorants), Replace(withPaper, block + "  ", colorants));
    // Without /PaperType the block ends one character before the closing ">>".
    EXPECT_EQ(Edit(&none, kSource, nullptr, 0, colorants), Replace(kSource, block, std::string(colorants) + "\n"));
}

// ---- In-place update of a finished file ------------------------------------------------------------------

class CNamedPage : public qvtest::CTestPageBuffer {
public:
    using CTestPageBuffer::CTestPageBuffer;
    // Sets only this one name; the page's UTF-8 job name is a separate value.
    void SetJobName(char const* name) { SetHeaderString(m_JobName, name); }
};

// The whole file on either side of an update, so that bytes which must not change can be compared
// as well.
struct SUpdated {
    std::string before, after;
};

class PGBUpdateInPlace : public testing::Test {
protected:
    // The header comes from the page buffer's own builder, which leaves 32 blanks before the end
    // marker. The updates below draw on that reserve.
    void SetUp() override
    {
        qvtest::STestPageHeader h;
        h.channels = 2;
        h.style = 4;
        h.colorNames = {"Cyan", "Black"};
        CNamedPage page(h);
        ASSERT_TRUE(page.Open(nullptr, "Mem:page", kModeView, true, false));
        page.SetJobName("job");
        ASSERT_TRUE(page.BuildPGBHeader());
        int length = 0;
        header = page.PGBHeader(length);
        path = folder.HFS("p.PGB");
        Write(header);
    }

    // A finished file of four bands under this header, open again.
    void Write(std::string const& text)
    {
        // Version 0 leaves the offset width to the header text.
        ASSERT_TRUE(WriteFile(file, path, text, 4, 0, false, false, 1, 32, 256));
        std::vector<uint32_t> rows(64);
        for (int b = 0; b < 4; ++b) {
            // A different seed for each band makes exchanged or moved bands visible in a byte
            // comparison.
            Noise(rows.data(), rows.size(), uint32_t(b + 1));
            ASSERT_TRUE(file.WriteBand(b, rows.data(), 64, 32));
        }
        // Close completes the tables, and Reopen then gives the tests a finished file on which the
        // header can be updated.
        ASSERT_TRUE(file.Close(false));
        ASSERT_TRUE(file.Reopen());
    }

    std::string Bytes() { return qvtest::ReadWholeFile(folder.Posix("p.PGB")); }

    // Runs the update and the close; what the file held before and after.
    SUpdated Update(SPGBHeaderKeyList* list, SPGBHeaderKeyList* channels, int count, bool expect)
    {
        SUpdated u;
        u.before = Bytes();
        EXPECT_EQ(file.UpdateHeaderInPlace(list, channels, count), expect);
        // The file is closed before it is read again, so that buffered writes are included.
        // Closing must succeed after a refused update too.
        EXPECT_TRUE(file.Close(false));
        u.after = Bytes();
        return u;
    }

    // Members are destroyed in reverse order, so the file object goes before the folder that holds
    // its file.
    qvtest::CScratchFolder folder;
    std::string header;
    std::string path;
    CPGBFile file;
};

TEST_F(PGBUpdateInPlace, ALongerValueTakesUpTheBlanksBeforeTheMarker)
{
    // 32 characters longer than \"(job)\", which uses up the blanks exactly.
    std::string name = "(job" + std::string(32, '+') + ")";
    SPGBHeaderKeyList list;
    ASSERT_TRUE(list.Add(kPGBStringKey, "/JobName", name.c_str()));
    SUpdated u = Update(&list, nullptr, 0, true);
    ASSERT_EQ(u.after.size(), u.before.size());
    // Points at the line end just before the marker. Everything from there on must stay where it
    // is, because the tables hold absolute band offsets.
    size_t a = header.find("%%PGBEndHeader") - 1;
    EXPECT_EQ(u.after.substr(a), u.before.substr(a)) << "the marker, tables and bands stay";
    std::string expected = Replace(header.substr(0, a), "/JobName (job)", "/JobName " + name);
    // The longer name pushed the text out by 32 characters; cutting it back to the old length
    // removes the 32 trailing blanks.
    expected.resize(a); // 32 blanks fewer
    EXPECT_EQ(u.after.substr(0, a), expected);
    qvtest::CFilePGBPageBuffer reader;
    ASSERT_TRUE(reader.Open(nullptr, path.c_str(), kModeView, true, true));
    EXPECT_EQ(std::string(reader.JobName()), name.substr(1, name.size() - 2));
    // Only /JobName was in the list, so the UTF-8 name keeps its old value.
    EXPECT_STREQ(reader.JobNameUTF8(), "job");
}

TEST_F(PGBUpdateInPlace, AShorterValueIsPaddedWithBlanks)
{
    SPGBHeaderKeyList channels[2];
    // The key already exists in the header, so its value is replaced and no line is added. The
    // first list stays empty, and channel 0 must keep its -1.0.
    ASSERT_TRUE(channels[1].AddAnchored(kPGBRealKey, "/AreaCoverage", "5", "/NeutralDensity", kPGBRealKey, "\t"));
    SUpdated u = Update(nullptr, channels, 2, true);
    ASSERT_EQ(u.after.size(), u.before.size());
    qvtest::CFilePGBPageBuffer reader;
    ASSERT_TRUE(reader.Open(nullptr, path.c_str(), kModeView, true, true));
    EXPECT_DOUBLE_EQ(reader.AreaCoverage(1), 5.0);
    EXPECT_DOUBLE_EQ(reader.AreaCoverage(0), -1.0);
    size_t a = header.find("%%PGBEndHeader") - 1;
    // The new value is one character shorter, so 33 blanks now stand before the line end instead
    // of 32.
    EXPECT_EQ(u.after.substr(a - 33, 34), std::string(33, ' ') + "\n") << "one blank more than before";
}

TEST_F(PGBUpdateInPlace, FailedUpdatesLeaveTheFileByteForByte)
{
    struct SCase {
        char const* name;
        unsigned type;
        char const* key;
        std::string value;
        int channels;
    };
    // The first name needs one blank more than the 32 available. The last case would switch the
    // header to four-byte offsets, while the tables already in the file use eight.
    for (SCase const& c : {SCase{"33 characters longer", kPGBStringKey, "/JobName", "(job" + std::string(33, '+') + ")", 0},
                           SCase{"required key missing", kPGBStringKey, "/PageSetup", "(x)", 0},
                           SCase{"channel number not a list", kPGBStringKey, "/JobName", "(job)", 2},
                           SCase{"table width changes", kPGBIntegerKey, "/PageHeaderVersion", "10", 0}}) {
        SCOPED_TRACE(c.name);
        // Update closes the file, so each round opens it again. The channel case instead writes a
        // new file whose second colorant is numbered 7, outside the two lists.
        if (c.channels > 0)
            Write(Replace(header, "/Channel 1\n", "/Channel 7\n"));
        else
            ASSERT_TRUE(file.Reopen());
        SPGBHeaderKeyList list;
        ASSERT_TRUE(list.Add(c.type, c.key, c.value.c_str()));
        SPGBHeaderKeyList channels[2];
        SUpdated u = Update(&list, c.channels > 0 ? channels : nullptr, c.channels, false);
        // A refusal has to come before the first byte is written, since the header is edited in
        // the file itself and a partial change could not be undone.
        EXPECT_EQ(u.after, u.before);
    }
}

} // namespace
