// LEN files written through CLENPageBufferWriter: round trips of every form,
// the written layout at every offset (LFH words in the file's order, run
// codes in that order, line table, second block, MD5 block with the digest
// Python's hashlib gives for the raster), the run codes of long runs, and
// the refusals and disk failures that must not pass for a written file.
#include "inputs/len/LENPageBufferWriter.h"

#include "inputs/len/LENPageBuffer.h"
#include "inputs/pdi/PDIPageBuffer.h"
#include "platform/RecordingDialogs.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/LENBytes.h"
#include "support/PythonDigest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using qvtest::SLENFixture;

namespace {

// Makes one page of FM test raster, 32 pixels to a word with each line padded to whole words, so
// 33 pixels take 2 words. The seed picks the pattern: tests give the source and the written page
// different seeds, so that lines carried over from the source would show.
std::vector<uint32_t> Rows(int width, int height, uint32_t seed)
{
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::FM, width, height, seed);
    plan.cell = 3;
    std::vector<uint32_t> rows = qvtest::GenerateRasterPage(plan);
    int per = (width + 31) / 32;
    if (height > 1) // a blank line
        std::fill(rows.begin() + per, rows.begin() + 2 * per, 0u);
    return rows;
}

// Puts a 32-bit word together byte by byte, so the result doesn't depend on the host. The bytes 00
// 00 01 00 give 256 with big set and 0x00010000 without. The cast to uint8_t keeps a byte of 0x80
// or more from being sign-extended into the higher bits.
uint32_t FileWord(std::string const& bytes, size_t at, bool big)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t b = uint8_t(bytes[at + size_t(k)]);
        v |= big ? b << (24 - 8 * k) : b << (8 * k);
    }
    return v;
}

// The MD5 input the format asks for, from the pixels: ceil(w / 8) bytes a
// line, a set pixel giving a 0 bit, leftmost pixel in the high bit, bits
// past the width 0.
std::string DigestStream(std::vector<uint32_t> const& rows, int width, int height)
{
    std::string out;
    int per = (width + 31) / 32;
    for (int y = 0; y < height; ++y) {
        uint32_t const* row = rows.data() + size_t(y) * size_t(per);
        for (int b = 0; b < (width + 7) / 8; ++b) {
            uint8_t v = 0;
            for (int k = 0; k < 8; ++k) {
                int x = 8 * b + k;
                // The width test keeps the padding bits 0 although a clear pixel gives a 1: seven
                // clear pixels in a line of width 7 give 0xFE, not 0xFF.
                if (x < width && !qvtest::WordPixel(row, x))
                    v |= uint8_t(0x80 >> k);
            }
            out.push_back(char(v));
        }
    }
    return out;
}

// Tests run in the order Source, Write, ReadBack. Source leaves source.len in the scratch folder
// and Write makes out.len beside it, taking the file's form from the opened source page, which
// therefore has to stay alive during Write. Tests that look at raw bytes read out.len themselves.
class LENWriteTest : public testing::Test {
protected:
    // The source page: a LEN file of the fixture, opened.
    std::unique_ptr<CLENPageBuffer> Source(SLENFixture const& f)
    {
        sourceBytes = qvtest::BuildLENFile(f);
        qvtest::WriteWholeFile(folder.Posix("source.len"), sourceBytes);
        auto page = std::make_unique<CLENPageBuffer>();
        // EXPECT and not ASSERT, since ASSERT returns without a value and so can't stand in a
        // function that returns the page. A failed open is recorded and the page still goes back
        // to the caller.
        EXPECT_TRUE(page->Open(nullptr, folder.HFS("source.len").c_str(), 0x87, true, true));
        return page;
    }

    // Writes rows (width x height, host words) as out.len from the source;
    // false when any step fails.
    bool Write(CLENPageBuffer& source, std::vector<uint32_t> const& rows, int width, int height,
               int overrideWidth = -1, int overrideHeight = -1)
    {
        std::unique_ptr<CPageBufferWriter> writer(source.NewPageBufferWriter());
        // Set before Open, which fixes the shape of the file. Callers that leave both at -1 write
        // a page of the source's own size.
        writer->ImageWidth = overrideWidth;
        writer->ImageHeight = overrideHeight;
        if (!writer->Open(nullptr, folder.HFS("out.len").c_str(), "Black", &source))
            return false;
        int per = (width + 31) / 32;
        bool ok = true;
        for (int y = 0; y < height && ok; ++y) {
            // The writer gets a copy of the line, so the caller's rows stay as they were for the
            // later comparison.
            std::vector<uint32_t> row(rows.begin() + y * per, rows.begin() + (y + 1) * per);
            ok = writer->WriteBand(y, row.data(), width, 1, 1, 32);
        }
        // Close stands on the left of && so that it runs even after a refused line, and is then
        // told by its argument that the write failed. Only a write in which each line and the
        // closing succeeded counts as true.
        return writer->Close(!ok) && ok;
    }

    // Opens the written file in a page object of its own, so nothing the source page holds can
    // stand in for what is on disk.
    std::unique_ptr<CLENPageBuffer> ReadBack()
    {
        auto page = std::make_unique<CLENPageBuffer>();
        EXPECT_TRUE(page->Open(nullptr, folder.HFS("out.len").c_str(), kModeView, true, true));
        return page;
    }

    // Sizes are checked before lines, because the words per line follow from the width. An ASSERT
    // that fails here leaves this helper only; the calling test goes on.
    static void ExpectLines(CLENPageBuffer& page, std::vector<uint32_t> const& rows, int width, int height)
    {
        int per = (width + 31) / 32;
        ASSERT_EQ(page.ImageWidth(false), width);
        ASSERT_EQ(page.ImageHeight(false), height);
        for (int y = 0; y < height; ++y) {
            ASSERT_TRUE(page.ReadBand(y, true, false)) << y;
            auto const* got = reinterpret_cast<uint32_t const*>(page.BandData(0, true, false));
            // Whole words are compared, so the padding has to match too: at width 33 that is the
            // 31 low bits of the second word.
            ASSERT_EQ(std::vector<uint32_t>(got, got + per),
                      std::vector<uint32_t>(rows.begin() + y * per, rows.begin() + (y + 1) * per))
                << y;
        }
    }

    qvtest::CScratchFolder folder;
    CRecordingDialogs dialogs;
    std::string sourceBytes;
};

// Covers 96 files: two byte orders, four compressions, four widths and three heights. Codes 1 and
// 65 stand for 16-bit run codes, 2 and 66 for 8-bit ones, and 65 and 66 add zlib. Height 1 has no
// blank line; heights 2 and 5 do.
TEST_F(LENWriteTest, EveryFormRoundTrips)
{
    for (bool big : {false, true})
        for (uint32_t compression : {1u, 2u, 65u, 66u})
            for (int width : {1, 7, 33, 1001 * 8})
                for (int height : {1, 2, 5}) {
                    SCOPED_TRACE(testing::Message() << big << " " << compression << " " << width << "x" << height);
                    SLENFixture f;
                    f.width = width;
                    f.rows = Rows(width, height, 1);
                    f.bigEndian = big;
                    f.compression = compression;
                    f.chain = {qvtest::LENMD5Block()};
                    auto source = Source(f);
                    std::vector<uint32_t> rows = Rows(width, height, 2);
                    ASSERT_TRUE(Write(*source, rows, width, height));
                    auto page = ReadBack();
                    EXPECT_EQ(page->CompType(), source->CompType());
                    EXPECT_EQ(page->LFH()[kLFHByteOrder], source->LFH()[kLFHByteOrder]);
                    EXPECT_EQ(page->OtherOrderLines(), 0);
                    ExpectLines(*page, rows, width, height);
                }
}

// Follows the file from front to back and works out each offset from the end of the part before,
// so one wrong length shows in everything after it. The expected run codes come from the test
// support and the expected digest from Python, not from the writer under test.
TEST_F(LENWriteTest, LayoutAtEveryOffset)
{
    int const width = 70, height = 4;
    SLENFixture f;
    f.width = width;
    f.rows = Rows(width, height, 5);
    f.bigEndian = true;
    f.compression = 1;
    f.secondBlock = true;
    qvtest::SLENAuthBlock other;
    other.bytes.assign(20, 0x33);
    // The first block is no MD5 block and must be gone from the output, where a single block is
    // expected.
    f.chain = {other, qvtest::LENMD5Block()};
    auto source = Source(f);
    std::vector<uint32_t> rows = Rows(width, height, 6);
    rows[0] |= 0x80000000u; // line 0 starts with a set pixel
    ASSERT_TRUE(Write(*source, rows, width, height));
    std::string out = qvtest::ReadWholeFile(folder.Posix("out.len"));

    // The lines from 256 on, each the codes of its pixels in the file's
    // (big-endian) order; the blank line not stored.
    size_t at = 256;
    std::vector<int64_t> offsets;
    int per = (width + 31) / 32;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> codes = qvtest::LENRunCodes(rows.data() + y * per, width, true, true);
        // A blank line has no codes: at doesn't move, and -1 stands for the 0xFFFFFFFF its table
        // entry must hold.
        offsets.push_back(codes.empty() ? -1 : int64_t(at));
        ASSERT_EQ(std::string(out, at, codes.size()), std::string(codes.begin(), codes.end())) << y;
        at += codes.size();
    }
    EXPECT_EQ(uint8_t(out[256]) & 0x80, 0x80); // the first code is black
    size_t const table = at;
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(FileWord(out, table + 4 * size_t(y), true), offsets[size_t(y)] < 0 ? 0xFFFFFFFFu : uint32_t(offsets[size_t(y)]));
    size_t const second = table + 4 * height;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(uint8_t(out[second + size_t(i)]), qvtest::LENPatternByte(i + 5)) << i;
    size_t const auth = second + 256;
    // 220 is the 4-byte length word plus the 216 bytes of the block, and nothing may follow.
    // Within the block, bytes 0 to 3 are the tag, 4 to 199 come over from the source's block and
    // 200 to 215 hold the new digest.
    ASSERT_EQ(out.size(), auth + 220);
    EXPECT_EQ(FileWord(out, auth, true), 216u);
    EXPECT_EQ(out.substr(auth + 4, 4), std::string("MD5\0", 4));
    for (int i = 4; i < 200; ++i)
        ASSERT_EQ(uint8_t(out[auth + 4 + size_t(i)]), uint8_t(i * 7 + 3)) << i;
    qvtest::WriteWholeFile(folder.Posix("stream"), DigestStream(rows, width, height));
    std::string digest = qvtest::PythonMD5(folder.Posix("stream"));
    ASSERT_EQ(digest.size(), 32u);
    std::string stored;
    for (int i = 0; i < 16; ++i) {
        char two[3];
        // Without the cast a byte such as 0xF0 could be passed as a negative int and print as
        // fffffff0, cut down to "ff".
        std::snprintf(two, sizeof two, "%02x", uint8_t(out[auth + 4 + 200 + size_t(i)]));
        stored += two;
    }
    EXPECT_EQ(stored, digest);

    // The LFH: the geometry and offsets in big-endian words, everything else
    // as the source had it.
    EXPECT_EQ(FileWord(out, 0, true), uint32_t(height));
    EXPECT_EQ(FileWord(out, 20, true), uint32_t(width));
    EXPECT_EQ(FileWord(out, 72, true), uint32_t(table));
    EXPECT_EQ(FileWord(out, 96, true), uint32_t(second));
    EXPECT_EQ(FileWord(out, 108, true), uint32_t(auth));
    EXPECT_EQ(FileWord(out, 112, true), 1u);
    for (int word = 0; word < 64; ++word) {
        // These six words were checked above at byte offsets four times their index: 0, 20, 72,
        // 96, 108 and 112.
        if (word == 0 || word == 5 || word == 18 || word == 24 || word == 27 || word == 28)
            continue;
        EXPECT_EQ(out.substr(size_t(4 * word), 4), sourceBytes.substr(size_t(4 * word), 4)) << word;
    }
}

// An 8-bit code holds a length up to 127 and a 16-bit code one up to 32767, with the top bit set
// for black. Longer runs continue in further codes of the same colour, and a zero code ends the
// line. So 300 black pixels become 127 + 127 + 46, and 32768 become 32767 + 1.
TEST_F(LENWriteTest, LongRunsAreCutIntoCodesOfTheirWidth)
{
    struct SCase {
        int width;
        uint32_t compression;
        bool big;
        int white; // leading white pixels, then black to the end
        std::vector<uint8_t> codes;
    };
    // The last case in full: 32768 white pixels are 0x7FFF and 0x0001, the other 7232 black ones
    // are 0x8000 + 0x1C40 = 0x9C40, and each code is stored low byte first.
    SCase const cases[] = {
        {127, 2, false, 0, {0xFF, 0}},
        {128, 2, false, 0, {0xFF, 0x81, 0}},
        {300, 2, true, 0, {0xFF, 0xFF, 0x80 | 46, 0}},
        {8, 2, false, 3, {3, 0x85, 0}},
        {32767, 1, true, 0, {0xFF, 0xFF, 0, 0}},
        {32768, 1, true, 0, {0xFF, 0xFF, 0x80, 0x01, 0, 0}},
        {32768, 1, false, 0, {0xFF, 0xFF, 0x01, 0x80, 0, 0}},
        {40000, 1, false, 32768, {0xFF, 0x7F, 0x01, 0x00, 0x40, 0x9C, 0, 0}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.compression << " " << c.big << " " << c.white);
        int per = (c.width + 31) / 32;
        std::vector<uint32_t> rows(size_t(per), 0u);
        for (int x = c.white; x < c.width; ++x)
            rows[size_t(x / 32)] |= 0x80000000u >> (x % 32);
        SLENFixture f;
        f.width = c.width;
        f.rows = rows;
        f.bigEndian = c.big;
        f.compression = c.compression;
        auto source = Source(f);
        ASSERT_TRUE(Write(*source, rows, c.width, 1));
        std::string out = qvtest::ReadWholeFile(folder.Posix("out.len"));
        EXPECT_EQ(out.substr(256, c.codes.size()), std::string(c.codes.begin(), c.codes.end()));
        // With one line the table starts right behind its codes, so this also catches a surplus
        // code or padding: 300 pixels take 4 bytes and put the table at 260.
        EXPECT_EQ(FileWord(out, 72, c.big), uint32_t(256 + c.codes.size()));
        ExpectLines(*ReadBack(), rows, c.width, 1);
    }
}

// The digest covers the pixels and not the stored bytes, so it has to match even though the lines
// are compressed here. Each width keeps a stream file of its own, because Python is called once,
// after the loop, for all of them.
TEST_F(LENWriteTest, DigestMatchesPythonForEveryWidth)
{
    std::vector<int> const widths = {1, 7, 33, 1001 * 8};
    std::vector<std::string> streams, stored;
    for (int width : widths) {
        SLENFixture f;
        f.width = width;
        f.rows = Rows(width, 3, 7);
        f.compression = 66;
        f.chain = {qvtest::LENMD5Block()};
        auto source = Source(f);
        std::vector<uint32_t> rows = Rows(width, 3, 8);
        ASSERT_TRUE(Write(*source, rows, width, 3));
        auto page = ReadBack();
        ASSERT_TRUE(page->HasDigest());
        std::string hex;
        for (int i = 0; i < 16; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", page->Digest()[i]);
            hex += two;
        }
        stored.push_back(hex);
        streams.push_back(folder.Posix("stream" + std::to_string(width)));
        qvtest::WriteWholeFile(streams.back(), DigestStream(rows, width, 3));
    }
    EXPECT_EQ(qvtest::PythonMD5(streams), stored);
}

TEST_F(LENWriteTest, WithoutAnMD5BlockNoneIsWritten)
{
    SLENFixture f;
    f.width = 40;
    f.rows = Rows(40, 3, 1);
    qvtest::SLENAuthBlock other;
    other.bytes.assign(30, 1);
    f.chain = {other};
    auto source = Source(f);
    ASSERT_TRUE(Write(*source, f.rows, 40, 3));
    std::string out = qvtest::ReadWholeFile(folder.Posix("out.len"));
    uint32_t table = FileWord(out, 72, false);
    // The 12 bytes are the table of three lines at 4 bytes each. The file ends there: the source's
    // 30-byte block is dropped, and its offset and count are written as 0.
    EXPECT_EQ(out.size(), size_t(table) + 12);
    EXPECT_EQ(FileWord(out, 108, false), 0u);
    EXPECT_EQ(FileWord(out, 112, false), 0u);
    EXPECT_EQ(FileWord(out, 96, false), 0u);
}

// The source has 4 words a line and the written page 2, so a writer that kept the source's size
// for the header or the line length would fail the comparison.
TEST_F(LENWriteTest, OverriddenSizeShapesTheFile)
{
    SLENFixture f;
    f.width = 100;
    f.rows = Rows(100, 6, 1);
    f.compression = 65;
    auto source = Source(f);
    std::vector<uint32_t> rows = Rows(61, 4, 3);
    ASSERT_TRUE(Write(*source, rows, 61, 4, 61, 4));
    ExpectLines(*ReadBack(), rows, 61, 4);
}

TEST_F(LENWriteTest, RowsOfWholeBytesAreCodedFromTheirBytes)
{
    SLENFixture f;
    f.width = 20;
    f.rows = Rows(20, 2, 1);
    auto source = Source(f);
    std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
    ASSERT_TRUE(writer->Open(nullptr, folder.HFS("out.len").c_str(), "Black", source.get()));
    // Packing unit 8: three bytes a row, rows one after the other.
    uint8_t band[6] = {0xF0, 0x0F, 0xA0, 0x12, 0x34, 0x50};
    ASSERT_TRUE(writer->WriteBand(0, band, 20, 1, 1, 8));
    ASSERT_TRUE(writer->WriteBand(1, band + 3, 20, 1, 1, 8));
    ASSERT_TRUE(writer->Close(false));
    // The bytes F0 0F A0 are pixels from left to right and so read back as the word 0xF00FA000.
    // Loading them as a word on a little-endian host would reverse them. The last four bits of the
    // third byte lie past the 20 pixels.
    ExpectLines(*ReadBack(), {0xF00FA000u, 0x12345000u}, 20, 2);
}

TEST_F(LENWriteTest, RefusalsLeaveNoFinishedFile)
{
    SLENFixture f;
    f.width = 20;
    f.rows = Rows(20, 3, 1);
    auto source = Source(f);
    std::string path = folder.HFS("out.len");
    {
        // Not a LEN source.
        CPDIPageBuffer pdi;
        CLENPageBufferWriter writer;
        EXPECT_FALSE(writer.Open(nullptr, path.c_str(), "Black", &pdi));
        // A refused Open must come before the output file is created, so that nothing is left
        // under its name.
        EXPECT_FALSE(std::filesystem::exists(folder.Posix("out.len")));
    }
    {
        // Wider than a LEN reader takes.
        CLENPageBufferWriter writer;
        writer.ImageWidth = kLENMaxWidth + 1;
        EXPECT_FALSE(writer.Open(nullptr, path.c_str(), "Black", source.get()));
        EXPECT_FALSE(std::filesystem::exists(folder.Posix("out.len")));
    }
    uint32_t row = 0xFFF00000u;
    {
        // Lines out of order, another depth or width: refused; the file does not close as written.
        CLENPageBufferWriter writer;
        ASSERT_TRUE(writer.Open(nullptr, path.c_str(), "Black", source.get()));
        EXPECT_FALSE(writer.WriteBand(1, &row, 20, 1, 1, 32));
        EXPECT_FALSE(writer.Close(false));
    }
    for (int variant = 0; variant < 3; ++variant) {
        CLENPageBufferWriter writer;
        ASSERT_TRUE(writer.Open(nullptr, path.c_str(), "Black", source.get()));
        // Variant 2 writes a valid line but only one of three, so the shortfall can be noticed
        // only in Close.
        bool wrote = variant == 0   ? writer.WriteBand(0, &row, 20, 1, 8, 4)
                     : variant == 1 ? writer.WriteBand(0, &row, 21, 1, 1, 32)
                                    : writer.WriteBand(0, &row, 20, 1, 1, 32); // then stop short of the height
        EXPECT_EQ(wrote, variant == 2);
        EXPECT_FALSE(writer.Close(false));
    }
}

TEST_F(LENWriteTest, AFailingDiskNeverGivesAWrittenFile)
{
    SLENFixture f;
    f.width = 3000;
    f.rows = Rows(3000, 40, 1);
    f.compression = 66;
    f.chain = {qvtest::LENMD5Block()};
    auto source = Source(f);
    // A run without faults counts the file calls one write makes under the scratch folder. The
    // loop below then strikes at each of these in turn, once as a failure and once as a crash.
    int steps = CountFileCalls([&] { ASSERT_TRUE(Write(*source, f.rows, 3000, 40)); }, folder.Posix());
    ASSERT_GT(steps, 3);
    for (int k = 1; k <= steps; ++k) {
        for (bool crash : {false, true}) {
            CFileFaults faults;
            faults.OnlyUnder(folder.Posix());
            if (crash)
                faults.CrashAt(k, ENOSPC);
            else
                faults.FailAt(k, ENOSPC);
            bool written = Write(*source, f.rows, 3000, 40);
            // A failed step reaches the caller, whichever it was.
            EXPECT_FALSE(written && faults.FailedCount() > 0) << faults.Describe(k);
        }
    }
}

// Behind the line data come 4 bytes for each line and a 256-byte second block, and the offset
// after them must still fit 32 bits. For 10 lines the data may end at 4294967295 - 40 - 256 =
// 4294966999 at the latest. Ends are 64-bit, so that 5 << 30 is seen as too large and doesn't
// wrap.
TEST(LENOffsets, TheLastFileOffsetMustFitAWord)
{
    struct SCase {
        int64_t end;
        int64_t height;
        bool fits;
    };
    int64_t const limit = 0xFFFFFFFFLL;
    SCase const cases[] = {
        {1000, 10, true},
        {limit - 4 * 10 - 256, 10, true},
        {limit - 4 * 10 - 256 + 1, 10, false},
        {limit - 4 * 1000000 - 256, 1000000, true},
        {limit, 0, false},
        {int64_t(5) << 30, 1, false},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(LENOffsetsFit(c.end, c.height), c.fits) << c.end << " " << c.height;
}

} // namespace
