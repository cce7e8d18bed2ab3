// LEN files read as page buffers: every line of every form (both byte
// orders, both code widths, with and without zlib) against the rows the
// fixture was built from, header values, codes written by hand, the
// authentication chain, and the message of each corrupt file.
#include "inputs/len/LENPageBuffer.h"

#include "foundation/CoreHelper.h"
#include "platform/RecordingDialogs.h"
#include "raster/ColorEntry.h"

#include "support/FilesTestSupport.h"
#include "support/LENBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using qvtest::BuildLEN;
using qvtest::BuildLENFile;
using qvtest::SLENFixture;

namespace {

// Keeps the part of each recorded text before the first carriage return, so tests compare the
// message alone. A text without one stays whole, since find then gives npos and substr takes
// everything.
std::vector<std::string> Messages(CRecordingDialogs const& dialogs)
{
    std::vector<std::string> out;
    for (std::string const& t : dialogs.Texts())
        out.push_back(t.substr(0, t.find('\r')));
    return out;
}

// A raster with blank lines, a line that starts with a set pixel and a line
// of set pixels only, over a halftone.
std::vector<uint32_t> TestRows(int width, int height)
{
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, width, height, 3);
    plan.lpi = 600;
    std::vector<uint32_t> rows = qvtest::GenerateRasterPage(plan);
    int const per = (width + 31) / 32;
    auto row = [&](int y) { return rows.data() + size_t(y) * size_t(per); };
    // Mask of the pixels in a line's last word: width 33 gives 0x80000000 and width 40 gives
    // 0xFF000000. A multiple of 32 needs its own branch, as the shift by 0 would give an empty
    // mask where all 32 pixels belong to the line.
    uint32_t const last = width % 32 == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (width % 32));
    if (height > 1)
        std::fill(row(1), row(1) + per, 0u);
    if (height > 2) {
        std::fill(row(2), row(2) + per, 0xFFFFFFFFu);
        // Has to follow the fill, which also set the bits past the width. The tests compare whole
        // words, so those bits must be clear in the expected rows.
        row(2)[per - 1] = last;
    }
    if (height > 3)
        row(3)[0] |= 0x80000000u;
    // A line that ends in a white run of one pixel: the bits past the width stay clear.
    if (height > 4 && width >= 2) {
        auto set = [&](int x, bool on) {
            uint32_t bit = 0x80000000u >> (x % 32);
            row(4)[x / 32] = on ? row(4)[x / 32] | bit : row(4)[x / 32] & ~bit;
        };
        set(width - 1, false);
        set(width - 2, true);
    }
    return rows;
}

// Each test builds the bytes of a file, has Open write them to page.len and read them, and then
// looks at the page, at opened and at the recorded messages. The recorder lives as long as the
// test, so tests that compare messages case by case clear it before each one.
class LENReadTest : public testing::Test {
protected:
    std::unique_ptr<CLENPageBuffer> Open(std::string const& bytes, int mode = kModeView)
    {
        qvtest::WriteWholeFile(folder.Posix("page.len"), bytes);
        auto page = std::make_unique<CLENPageBuffer>();
        // The result goes into opened and the page is returned either way, so a test can expect a
        // refusal and still get at the object. Tests of good files assert opened before they use
        // the page.
        opened = page->Open(nullptr, folder.HFS("page.len").c_str(), mode, true, true);
        return page;
    }

    // Every line of the page equals the rows, in host order.
    static void ExpectLines(CLENPageBuffer& page, std::vector<uint32_t> const& rows, int width, int height)
    {
        int const per = (width + 31) / 32;
        ASSERT_EQ(page.ImageWidth(false), width);
        ASSERT_EQ(page.ImageHeight(false), height);
        for (int y = 0; y < height; ++y) {
            SCOPED_TRACE(y);
            ASSERT_TRUE(page.ReadBand(y, true, false));
            auto const* got = reinterpret_cast<uint32_t const*>(page.BandData(0, true, false));
            // Checked before the copy below, which would otherwise read through a null pointer.
            ASSERT_NE(got, nullptr);
            std::vector<uint32_t> line(got, got + per);
            std::vector<uint32_t> want(rows.begin() + y * per, rows.begin() + (y + 1) * per);
            ASSERT_EQ(line, want);
        }
    }

    qvtest::CScratchFolder folder;
    CRecordingDialogs dialogs;
    bool opened = false;
};

// ---- Every form --------------------------------------------------------------------------------

TEST_F(LENReadTest, EveryLineOfEveryFormReadsAsBuilt)
{
    // Height 5 is the least that gives every special line of TestRows: blank, all set, starting
    // with a set pixel, and ending in a white run of one.
    for (bool big : {false, true})
        for (uint32_t compression : {1u, 2u, 65u, 66u})
            for (int width : {1, 7, 33, 1001 * 8}) {
                SCOPED_TRACE(testing::Message() << "big " << big << " compression " << compression << " width "
                                                << width);
                SLENFixture f;
                f.width = width;
                f.rows = TestRows(width, 5);
                f.bigEndian = big;
                f.compression = compression;
                auto page = Open(BuildLENFile(f));
                ASSERT_TRUE(opened) << testing::PrintToString(Messages(dialogs));
                EXPECT_EQ(page->BandHeight(), 1);
                EXPECT_EQ(page->ChannelCount(), 1);
                EXPECT_EQ(page->RasterDepth(), 1);
                // The page's own type number runs opposite to the file's compression word within
                // each pair: 1 and 2 give 24 and 23, 65 and 66 give 26 and 25.
                int const compType = compression == 1 ? 24 : compression == 2 ? 23 : compression == 65 ? 26 : 25;
                EXPECT_EQ(page->CompType(), compType);
                EXPECT_EQ(page->BandSize(1), 0); // the blank line is not stored
                EXPECT_EQ(page->OtherOrderLines(), 0);
                ExpectLines(*page, f.rows, width, 5);
                EXPECT_TRUE(Messages(dialogs).empty());
            }
}

TEST_F(LENReadTest, HeaderValuesOfAFileInTheOtherByteOrder)
{
    SLENFixture f;
    f.width = 40;
    f.rows = TestRows(40, 4);
    f.bigEndian = true;
    f.dotsPerMM = 47.25f;
    f.linePitch = 0.0423f;
    auto page = Open(BuildLENFile(f));
    ASSERT_TRUE(opened);
    // The byte-order word reads 0x78563412 on this host: every other word reversed.
    EXPECT_EQ(page->LFH()[kLFHByteOrder], 0x78563412u);
    // From here on the words are in host order, although the file stores them big-endian: 40 is
    // stored as 00 00 00 28 and must not come out as 0x28000000.
    EXPECT_EQ(page->LFH()[kLFHWidth], 40u);
    EXPECT_EQ(page->LFH()[kLFHHeight], 4u);
    EXPECT_EQ(std::string(page->DevName()), "LEN Device");
    EXPECT_EQ(std::string(page->JobName()), "noname");
    EXPECT_EQ(page->JobNumber(), 1);
    EXPECT_EQ(page->PageNumber(), 1);
    EXPECT_EQ(page->Version(), 20);
    EXPECT_EQ(page->ColorantFamily(), 2);
    EXPECT_EQ(std::string(page->ColorName(0)), "Black");
    uint8_t const* rgb = page->ColorantRGB(0, false);
    // The OR is 0 only when all three components are 0, which is black.
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    // Tenths of a dot per inch: round(25.4 x 47.25 x 10) and round(25.4 / 0.0423 x 10).
    double x10 = std::round(25.4 * double(47.25f) * 10.0);
    // 25.4 / 0.0423 is about 600.47, so the tenths round to 6005 and the page must say 600.5. The
    // value is widened from float because the fixture holds it as float, and the nearest float to
    // 0.0423 is not the same number as the double.
    double y10 = std::round(25.4 / double(0.0423f) * 10.0);
    EXPECT_NEAR(page->XResolution(false), x10 / 10.0, 1e-9);
    EXPECT_NEAR(page->YResolution(false), y10 / 10.0, 1e-9);
    ExpectLines(*page, f.rows, 40, 4);
}

TEST_F(LENReadTest, ResolutionsThatAreNotPositiveReadAsUnknown)
{
    // NaN is the case that needs care: comparisons such as NaN <= 0 are false, so a check for
    // values of zero or less would let it through to the division.
    for (float pitch : {0.0f, -1.0f, NAN}) {
        SLENFixture f;
        f.width = 8;
        f.rows = TestRows(8, 1);
        f.linePitch = pitch;
        f.dotsPerMM = pitch;
        auto page = Open(BuildLENFile(f));
        ASSERT_TRUE(opened);
        EXPECT_EQ(page->XResolution(false), 0.0);
        EXPECT_EQ(page->YResolution(false), 0.0);
    }
}

// ---- Codes written by hand ----------------------------------------------------------------------

struct SCodesCase {
    char const* name;
    int width;
    uint32_t compression;
    bool big;
    std::vector<uint8_t> codes;
    std::vector<std::pair<int, int>> black; // [from, to) spans of set pixels; empty with ok false
    // The expected result of ReadBand, not of Open: the file opens in all cases, and bad codes are
    // found only when the line is read.
    bool ok;
};

TEST_F(LENReadTest, CodesWrittenByHand)
{
    // A zero code ends the line, and pixels still missing take the colour of the last run: 10
    // white, 5 black and a zero at width 100 give black from 10 to 100. Without the zero the codes
    // must reach the width, so 5 + 5 of 20 fails. Nothing may follow the zero. In the 16-bit cases
    // 40000 is 32767 + 7233, the second code being 0x8000 + 0x1C41 = 0x9C41.
    SCodesCase const cases[] = {
        {"run of 300 as 127 127 46", 300, 2, false, {0xFF, 0xFF, 0x80 | 46, 0}, {{0, 300}}, true},
        {"white then black", 20, 2, false, {5, 0x80 | 15, 0}, {{5, 20}}, true},
        {"no terminator after the last run", 20, 2, false, {5, 0x80 | 15}, {{5, 20}}, true},
        {"a zero code ends the line in its run", 100, 2, false, {10, 0x80 | 5, 0}, {{10, 100}}, true},
        {"two terminators", 20, 2, false, {5, 0x80 | 15, 0, 0}, {}, false},
        {"codes after the end", 20, 2, false, {5, 0x80 | 15, 3, 0}, {}, false},
        {"codes short of the width", 20, 2, false, {5, 0x80 | 5}, {}, false},
        {"16-bit, big-endian file", 40000, 1, true, {0xFF, 0xFF, 0x9C, 0x41, 0, 0}, {{0, 40000}}, true},
        {"16-bit, little-endian file", 40000, 1, false, {0xFF, 0xFF, 0x41, 0x9C, 0, 0}, {{0, 40000}}, true},
        {"16-bit white, black", 70, 1, false, {3, 0, 0x43, 0x80, 0, 0}, {{3, 70}}, true},
    };
    for (SCodesCase const& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        SLENFixture f;
        f.width = c.width;
        f.height = 1;
        // The rows themselves are blank, so any set pixel read back can only come from the codes
        // put in below.
        f.rows.assign(size_t((c.width + 31) / 32), 0u);
        f.compression = c.compression;
        f.bigEndian = c.big;
        f.lineOverride[0] = c.codes;
        auto page = Open(BuildLENFile(f));
        ASSERT_TRUE(opened);
        ASSERT_EQ(page->ReadBand(0, true, false), c.ok);
        if (!c.ok) {
            EXPECT_EQ(Messages(dialogs), std::vector<std::string>{"Corrupt Image (Decompress error)."});
            // After a refused line the band data is not looked at; the expected spans are empty
            // for these cases.
            continue;
        }
        auto const* row = reinterpret_cast<uint32_t const*>(page->BandData(0, true, false));
        for (int x = 0; x < c.width; ++x) {
            bool want = false;
            for (auto const& [from, to] : c.black)
                want = want || (x >= from && x < to);
            ASSERT_EQ(qvtest::WordPixel(row, x), want) << x;
        }
    }
}

// Only the compressions with 16-bit codes take part, as a one-byte code has no byte order. The
// header stays in the file's order while the codes are in the opposite one, and the pixels must
// come out right all the same.
TEST_F(LENReadTest, WordCodesInTheOtherByteOrderStillRead)
{
    for (bool big : {false, true})
        for (uint32_t compression : {1u, 65u}) {
            SCOPED_TRACE(testing::Message() << big << " " << compression);
            SLENFixture f;
            f.width = 300;
            f.rows = TestRows(300, 6);
            f.bigEndian = big;
            f.compression = compression;
            f.codesOtherOrder = true;
            auto page = Open(BuildLENFile(f));
            ASSERT_TRUE(opened);
            ExpectLines(*page, f.rows, 300, 6);
            // The blank line has no codes; every other line needed the other order.
            EXPECT_EQ(page->OtherOrderLines(), 5);
        }
}

// The same broken line is read in both modes. ReadBand fails in each, so the caller always learns
// of it, but the message appears only when viewing.
TEST_F(LENReadTest, UndecodableLineIsSilentWhileDownSampling)
{
    SLENFixture f;
    f.width = 20;
    f.height = 1;
    f.rows.assign(1, 0u);
    f.compression = 66;
    // The override stands in the file as given and isn't compressed first, so the reader's inflate
    // step meets these four bytes directly.
    f.lineOverride[0] = {1, 2, 3, 4}; // not a zlib stream
    for (int mode : {kModeView, kModeDownSample}) {
        dialogs.Clear();
        auto page = Open(BuildLENFile(f), mode);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(page->ReadBand(0, true, false));
        std::vector<std::string> expected;
        if (mode != kModeDownSample)
            expected.push_back("Corrupt Image (Decompress error).");
        EXPECT_EQ(Messages(dialogs), expected);
    }
}

// ---- Second block and authentication ----------------------------------------------------------------

TEST_F(LENReadTest, SecondBlockAndTheMD5BlockOfTheChain)
{
    SLENFixture f;
    f.width = 50;
    f.rows = TestRows(50, 3);
    f.bigEndian = true;
    f.secondBlock = true;
    qvtest::SLENAuthBlock other;
    other.bytes.assign(100, 0x5A);
    qvtest::SLENAuthBlock notMD5 = qvtest::LENMD5Block();
    // The block keeps the right length but loses its tag, while the one before it in the chain has
    // neither. A block needs both to be taken, so the reader has to pass over two before it gets
    // to the real one.
    notMD5.bytes[0] = 'X'; // 216 bytes, but no "MD5"
    std::vector<uint8_t> digest(16);
    // Sixteen different bytes, 0xA0 to 0xAF, so a digest taken from a shifted position can't
    // match.
    for (int i = 0; i < 16; ++i)
        digest[size_t(i)] = uint8_t(0xA0 + i);
    f.chain = {other, notMD5, qvtest::LENMD5Block(digest), other};
    qvtest::SLENBuilt built = BuildLEN(f);
    auto page = Open(built.bytes);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(page->HasDigest());
    EXPECT_EQ(std::vector<uint8_t>(page->Digest(), page->Digest() + 16), digest);
    // The chain becomes the one block found; its offset stays the chain's first.
    EXPECT_EQ(page->LFH()[kLFHAuthOffset], uint32_t(built.chain));
    // The file's count was 4; a reader of this page sees a chain of one.
    EXPECT_EQ(page->LFH()[kLFHAuthCount], 1u);
    SLENHeaderBlocks blocks;
    page->GetHeaderBlocks(&blocks);
    EXPECT_EQ(blocks.AuthLength, 216u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(blocks.SecondBlock[i], qvtest::LENPatternByte(i + 5)) << i;
    // Starts at 4 because bytes 0 to 3 are the tag, and stops at 200 where the digest begins,
    // which was compared above.
    for (int i = 4; i < 200; ++i)
        ASSERT_EQ(blocks.MD5Block[i], uint8_t(i * 7 + 3)) << i;
    ExpectLines(*page, f.rows, 50, 3);
}

// A chain in which no block qualifies is no error: the file opens, but offset and count are
// cleared, so the page looks like one that never had a chain.
TEST_F(LENReadTest, ChainsWithoutAnMD5BlockLeaveNoAuthentication)
{
    qvtest::SLENAuthBlock other;
    // 216 bytes is the length of an MD5 block, so it's the missing tag alone that rules this one
    // out.
    other.bytes.assign(216, 0x11);
    for (int count : {1, 2}) {
        SLENFixture f;
        f.width = 10;
        f.rows = TestRows(10, 2);
        f.chain.assign(size_t(count), other);
        auto page = Open(BuildLENFile(f));
        ASSERT_TRUE(opened);
        EXPECT_FALSE(page->HasDigest());
        EXPECT_EQ(page->LFH()[kLFHAuthOffset], 0u);
        EXPECT_EQ(page->LFH()[kLFHAuthCount], 0u);
    }
    // The walk stops at the count: an MD5 block after it is not looked at.
    SLENFixture f;
    f.width = 10;
    f.rows = TestRows(10, 2);
    f.chain = {other, qvtest::LENMD5Block()};
    // The chain really holds two blocks, but the header now admits to one, which isn't the MD5
    // block.
    f.words[kLFHAuthCount] = 1;
    auto page = Open(BuildLENFile(f));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(page->HasDigest());
}

// ---- Corrupt files ----------------------------------------------------------------------------------

struct SCorruptCase {
    char const* name;
    // Changes the fixture before the file is built, for faults that header words or table entries
    // can express. The other function below works on the finished bytes, for faults that depend on
    // the file's length.
    std::function<void(SLENFixture&)> change;
    std::function<void(std::string&)> bytes; // after building (may be null)
    // In the order they are shown: a failed read or seek gives its own message first, then the one
    // that names the part of the file.
    std::vector<std::string> messages;
};

TEST_F(LENReadTest, EachCorruptFileGetsItsMessage)
{
    // Makes a change that overwrites one header word. Word i lies at byte 4 * i, so word 24 is the
    // place the byte edits below reach as s[96]. The inner lambda captures by value, because i and
    // v are gone by the time it runs.
    auto word = [](int i, uint32_t v) { return [=](SLENFixture& f) { f.words[i] = v; }; };
    // Each case breaks one thing in a file that otherwise opens. Some values sit just past a
    // limit, such as a width of kLENMaxWidth + 1 or a table at 200, inside the 256 header bytes;
    // others are far past it, such as 100000000 lines, whose table alone would need 400 MB.
    SCorruptCase const cases[] = {
        {"shorter than the LFH", nullptr, [](std::string& s) { s.resize(200); },
         {"File read error.", "Corrupt Image (LFH error)."}},
        {"type tag", word(63, 0x004C5343), nullptr, {"Unknown image type (lsb)."}},
        {"byte-order word", word(14, 0x12345679), nullptr, {"Unknown image type (s123)."}},
        {"second block past the end", word(24, 0x7FFFFFF0), nullptr,
         {"File seek error.", "Corrupt Image (LFH Offset Seek error)."}},
        {"second block cut short", nullptr,
         [](std::string& s) {
             // Only 100 of the second block's 256 bytes are left after this offset, so the seek
             // succeeds and the read fails. The offset depends on the built size and can't be set
             // in the fixture.
             uint32_t at = uint32_t(s.size() - 100);
             std::memcpy(&s[96], &at, 4);
         },
         {"File read error.", "Corrupt Image (LFH Offset Read error)."}},
        {"second block not after the table",
         [](SLENFixture& f) {
             f.secondBlock = true;
             // Moves the second block 4 bytes from where the table ends; the reader requires it to
             // follow the table directly.
             f.secondBlockShift = 4;
         },
         nullptr, {"Corrupt LEN file (tables)."}},
        {"authentication past the end",
         [](SLENFixture& f) {
             f.words[27] = 0x7FFFFFF0;
             f.words[28] = 1;
         },
         nullptr,
         {"File seek error.", "Corrupt Image (Auth Length Seek error)."}},
        {"authentication length cut short",
         [](SLENFixture& f) {
             f.words[27] = 0;
             f.words[28] = 1;
         },
         [](std::string& s) {
             // Leaves 2 bytes for the 4-byte length word, so the walk of the chain fails on its
             // very first read.
             uint32_t at = uint32_t(s.size() - 2);
             std::memcpy(&s[108], &at, 4);
             uint32_t count = 1;
             std::memcpy(&s[112], &count, 4);
         },
         {"File read error.", "Corrupt Image (Auth Length Read error)."}},
        {"MD5 block cut short", [](SLENFixture& f) { f.chain = {qvtest::LENMD5Block()}; },
         [](std::string& s) { s.resize(s.size() - 10); }, {"File read error.", "Corrupt Image (Auth Block Read error)."}},
        {"negative width", word(5, 0x80000000u), nullptr, {"Corrupt LEN file (width/height)."}},
        {"negative height", word(0, 0xFFFFFFFFu), nullptr, {"Corrupt LEN file (width/height)."}},
        {"width beyond any buffer", word(5, uint32_t(kLENMaxWidth) + 1), nullptr, {"Corrupt LEN file (width/height)."}},
        {"height beyond the file", word(0, 100000000), nullptr, {"Corrupt LEN file (tables)."}},
        {"table inside the LFH", word(18, 200), nullptr, {"Corrupt LEN file (tables)."}},
        {"table past the end", word(18, 0x7FFFFFF0), nullptr, {"Corrupt LEN file (tables)."}},
        {"compression", word(4, 3), nullptr, {"Unknown LEN compression format."}},
        {"lines out of order", [](SLENFixture& f) { f.tableOverride[2] = 256; }, nullptr,
         {"Corrupt LEN file (tables)."}},
        {"line inside the LFH", [](SLENFixture& f) { f.tableOverride[0] = 100; }, nullptr,
         {"Corrupt LEN file (tables)."}},
        {"line starting in the table", [](SLENFixture& f) { f.tableOverride[4] = 0x7FFFFFF0; }, nullptr,
         {"Corrupt LEN file (tables)."}},
        {"zero width", word(5, 0), nullptr, {"Unsupported Image format."}},
    };
    for (SCorruptCase const& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        SLENFixture f;
        f.width = 64;
        f.rows = TestRows(64, 5);
        // Either function may be null, and calling an empty std::function throws, hence both
        // checks.
        if (c.change)
            c.change(f);
        std::string bytes = BuildLENFile(f);
        if (c.bytes)
            c.bytes(bytes);
        auto page = Open(bytes);
        EXPECT_FALSE(opened);
        // The whole list is compared, so a further message after the expected one fails the case
        // as well.
        EXPECT_EQ(Messages(dialogs), c.messages);
    }
}

TEST_F(LENReadTest, AMissingFileIsReportedSilently)
{
    // The deferred warnings are shared by the whole process; any left by an earlier test would
    // raise the count expected below.
    ClearDeferredWarnings();
    CLENPageBuffer page;
    EXPECT_FALSE(page.Open(nullptr, folder.HFS("none.len").c_str(), kModeView, true, true));
    // Open returns false without showing a dialog; the message waits until ShowDeferredWarnings is
    // called, which returns how many it showed.
    EXPECT_TRUE(dialogs.Shown().empty());
    // Shown later, by the main thread's idle work.
    EXPECT_EQ(ShowDeferredWarnings(), 1);
    EXPECT_EQ(Messages(dialogs), std::vector<std::string>{"Image doesn't exist!"});
}

TEST_F(LENReadTest, BytesInMemoryReadAsTheFile)
{
    SLENFixture f;
    f.width = 77;
    f.rows = TestRows(77, 6);
    f.compression = 65;
    std::string bytes = BuildLENFile(f);
    CLENPageBuffer page;
    // Has to come before Open, which then takes these bytes and needs no file of the given name.
    // The string is declared before the page and so outlives it.
    page.UseMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(page.Open(nullptr, "memory", kModeView, true, true));
    ExpectLines(page, f.rows, 77, 6);
}

} // namespace
