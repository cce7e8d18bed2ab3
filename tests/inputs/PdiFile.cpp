// PDI files written through CPDIPageBufferWriter: round trips of every
// width and height, bands of several lines and rows of every packing unit,
// the header copied byte for byte with the size fields rewritten, and the
// refusals (a line length of seven digits, another source kind, missing
// lines, a failing disk).
#include "inputs/pdi/PDIPageBufferWriter.h"

#include "inputs/len/LENPageBuffer.h"
#include "inputs/pdi/PDIPageBuffer.h"
#include "platform/RecordingDialogs.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/PDIBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using qvtest::SPDIFixture;

namespace {

// Sources are made with seed 1 and the rows written over them in most tests with another seed, so
// picture data carried over from the source would not match.
std::vector<uint32_t> Rows(int width, int height, uint32_t seed)
{
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::FM, width, height, seed);
    return qvtest::GenerateRasterPage(plan);
}

// Rows of host words as the bytes of the file (high byte first), each row
// padded with zeros to stride bytes.
std::vector<uint8_t> FileRows(std::vector<uint32_t> const& rows, int width, int height, int stride)
{
    // Words in a row, rounded up: 8008 pixels give 8039 / 32 = 251 words, of which the file uses
    // 1001 bytes.
    int per = (width + 31) / 32;
    std::vector<uint8_t> out(size_t(stride) * size_t(height), 0);
    // Byte b sits in word b / 4 with the highest byte first: byte 5 is in word 1, shifted down by
    // 16. The stride must be at least (width + 7) / 8, or a row would run into the next and the
    // last one past the end of the vector.
    for (int y = 0; y < height; ++y)
        for (int b = 0; b < (width + 7) / 8; ++b)
            out[size_t(y * stride + b)] = uint8_t(rows[size_t(y * per + b / 4)] >> (24 - 8 * (b % 4)));
    return out;
}

// Source makes the page whose header is to be copied, and Write sends rows through a writer that
// page supplies. Both work in one scratch folder, so a test reads out.mag back from there and
// compares its header with sourceBytes.
class PDIWriteTest : public testing::Test {
protected:
    // Each call overwrites source.mag and sourceBytes. A failed open is recorded as a test
    // failure, but the page is still returned.
    std::unique_ptr<CPDIPageBuffer> Source(SPDIFixture const& f)
    {
        sourceBytes = qvtest::BuildPDIFile(f);
        qvtest::WriteWholeFile(folder.Posix("source.mag"), sourceBytes);
        auto page = std::make_unique<CPDIPageBuffer>();
        EXPECT_TRUE(page->Open(nullptr, folder.HFS("source.mag").c_str(), 0x87, true, true));
        return page;
    }

    // Writes the rows in bands of bandLines, each row stride bytes (packing unit given).
    bool Write(CPDIPageBuffer& source, std::vector<uint8_t> const& rows, int width, int height, int bandLines,
               int packingUnit, int overrideWidth = -1, int overrideHeight = -1)
    {
        std::unique_ptr<CPageBufferWriter> writer(source.NewPageBufferWriter());
        // The sizes must be set before Open, which already judges them. With -1 the size of the
        // source stands.
        writer->ImageWidth = overrideWidth;
        writer->ImageHeight = overrideHeight;
        if (!writer->Open(nullptr, folder.HFS("out.mag").c_str(), "Magenta", &source))
            return false;
        // The rows passed in must have been laid out with this same stride, since the bands below
        // are cut out of them by it.
        int64_t stride = CPageBufferWriter::RowBytes(width, 1, packingUnit);
        bool ok = true;
        // The last band may be shorter: 5 lines in bands of 2 go out as 2, 2 and 1. The first
        // refused band ends the loop.
        for (int y = 0, band = 0; y < height && ok; y += bandLines, ++band) {
            int lines = std::min(bandLines, height - y);
            std::vector<uint8_t> data(rows.begin() + y * stride, rows.begin() + (y + lines) * stride);
            ok = writer->WriteBand(band, data.data(), width, lines, 1, packingUnit);
        }
        // Close stands first so that it runs even after a failed band, and is then told to give
        // the file up. Only good bands and a good Close together count as written.
        return writer->Close(!ok) && ok;
    }

    qvtest::CScratchFolder folder;
    CRecordingDialogs dialogs;
    // The bytes of the last source built, kept as the reference for header comparisons.
    std::string sourceBytes;
};

TEST_F(PDIWriteTest, EverySizeRoundTrips)
{
    // These widths make lines of 1, 7, 33 and 1001 bytes, none a multiple of four, so each row
    // handed over has padding that must not reach the file. Height 1 with bands of 2 covers a band
    // that is never full.
    for (int width : {8, 56, 264, 8008})
        for (int height : {1, 2, 5})
            for (int bandLines : {1, 2}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " bands of " << bandLines);
                SPDIFixture f;
                f.width = width;
                f.rows = Rows(width, height, 1);
                auto source = Source(f);
                std::vector<uint32_t> rows = Rows(width, height, 2);
                int stride = (width + 31) / 32 * 4;
                ASSERT_TRUE(Write(*source, FileRows(rows, width, height, stride), width, height, bandLines, 32));
                std::string out = qvtest::ReadWholeFile(folder.Posix("out.mag"));
                // Same size: the header as the source had it, then the lines.
                EXPECT_EQ(out.substr(0, 2048), sourceBytes.substr(0, 2048));
                // The file holds the lines without padding: at width 264 the rows come in 36 bytes
                // and 33 of them are written.
                std::vector<uint8_t> lines = FileRows(rows, width, height, width / 8);
                EXPECT_EQ(out.substr(2048), std::string(lines.begin(), lines.end()));
                CPDIPageBuffer page;
                ASSERT_TRUE(page.Open(nullptr, folder.HFS("out.mag").c_str(), kModeView, true, true));
                int per = (width + 31) / 32;
                // When read back, each line is a band of its own, whatever bands it was written
                // in.
                for (int y = 0; y < height; ++y) {
                    ASSERT_TRUE(page.ReadBand(y, true, false));
                    auto const* got = reinterpret_cast<uint32_t const*>(page.BandData(0, true, false));
                    ASSERT_EQ(std::vector<uint32_t>(got, got + per),
                              std::vector<uint32_t>(rows.begin() + y * per, rows.begin() + (y + 1) * per));
                }
            }
}

TEST_F(PDIWriteTest, RowsOfEveryPackingUnitGiveTheSameLines)
{
    int const width = 8008, height = 3; // lines of 1001 bytes
    SPDIFixture f;
    f.width = width;
    f.rows = Rows(width, height, 1);
    auto source = Source(f);
    std::vector<uint32_t> rows = Rows(width, height, 3);
    // One expected result for all units: only the padding of the rows differs, and none of it
    // belongs in the file.
    std::vector<uint8_t> lines = FileRows(rows, width, height, 1001);
    for (int unit : {8, 32, 64}) {
        SCOPED_TRACE(unit);
        int stride = int(CPageBufferWriter::RowBytes(width, 1, unit));
        ASSERT_TRUE(Write(*source, FileRows(rows, width, height, stride), width, height, 3, unit));
        EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("out.mag")).substr(2048), std::string(lines.begin(), lines.end()));
    }
}

TEST_F(PDIWriteTest, ANewSizeIsWrittenIntoTheHeaderFields)
{
    SPDIFixture f;
    f.width = 9000;
    f.rows = Rows(9000, 4, 1);
    auto source = Source(f);
    std::vector<uint32_t> rows = Rows(8001, 2, 4);
    // 8001 pixels need 1001 bytes, one bit being enough to start a new byte, and 251 words or 1004
    // bytes in memory. Both overrides differ from the source's 9000 x 4.
    ASSERT_TRUE(Write(*source, FileRows(rows, 8001, 2, (8001 + 31) / 32 * 4), 8001, 2, 1, 32, 8001, 2));
    std::string out = qvtest::ReadWholeFile(folder.Posix("out.mag"));
    // The line length is filled up with leading zeros to six digits and ended by a zero byte,
    // while the height after it starts at the left and is followed by zero bytes.
    EXPECT_EQ(out.substr(39, 7), std::string("001001\0", 7));
    EXPECT_EQ(out.substr(46, 13), std::string("2\0\0\0\0\0\0\0\0\0\0\0\0", 13));
    // Every other header byte as the source had it.
    for (size_t i = 0; i < 2048; ++i)
        if (i < 39 || i >= 59) {
            // The two fields cover bytes 39 to 58: 39 + 7 = 46, and 46 + 13 = 59.
            ASSERT_EQ(out[i], sourceBytes[i]) << i;
        }

    // A height of four digits: the digits and zeros to the end of the field.
    std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
    // Only the height is set, so the width stays that of the source.
    writer->ImageHeight = 3000;
    ASSERT_TRUE(writer->Open(nullptr, folder.HFS("tall.mag").c_str(), "Magenta", source.get()));
    // Rows of 282 words, 1128 bytes each, of which 1125 go into the file.
    std::vector<uint8_t> blank(size_t(9000 + 31) / 32 * 4 * 3000, 0);
    ASSERT_TRUE(writer->WriteBand(0, blank.data(), 9000, 3000, 1, 32));
    ASSERT_TRUE(writer->Close(false));
    out = qvtest::ReadWholeFile(folder.Posix("tall.mag"));
    EXPECT_EQ(out.size(), 2048u + 3000u * 1125u);
    EXPECT_EQ(out.substr(46, 13), std::string("3000\0\0\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(out.substr(39, 7), sourceBytes.substr(39, 7)); // the width was not changed
}

TEST_F(PDIWriteTest, RefusalsLeaveNoFinishedFile)
{
    SPDIFixture f;
    f.width = 64;
    f.rows = Rows(64, 3, 1);
    auto source = Source(f);
    std::string path = folder.HFS("out.mag");
    {
        // A line length of seven digits would run into the last mark.
        CPDIPageBufferWriter writer;
        // A line of 1000000 bytes has seven digits, which leaves no room for the ending zero in a
        // field of seven bytes. The refusal comes before a file is created.
        writer.ImageWidth = 8 * 1000000;
        EXPECT_FALSE(writer.Open(nullptr, path.c_str(), "Magenta", source.get()));
        EXPECT_FALSE(std::filesystem::exists(folder.Posix("out.mag")));
        // The largest length that fits, tried on the same writer: a refused Open does not spoil it
        // for another.
        writer.ImageWidth = 8 * 999999;
        EXPECT_TRUE(writer.Open(nullptr, path.c_str(), "Magenta", source.get()));
        writer.Close(true);
    }
    {
        CLENPageBuffer len;
        CPDIPageBufferWriter writer;
        EXPECT_FALSE(writer.Open(nullptr, folder.HFS("other.mag").c_str(), "Magenta", &len));
        EXPECT_FALSE(std::filesystem::exists(folder.Posix("other.mag")));
    }
    // Three rows of 64 pixels, 8 bytes each. The refusals below name more data than this holds, so
    // they must come before the rows are read.
    uint8_t rows[3 * 8] = {};
    {
        // Lines short of the height: not a written file.
        CPDIPageBufferWriter writer;
        ASSERT_TRUE(writer.Open(nullptr, path.c_str(), "Magenta", source.get()));
        ASSERT_TRUE(writer.WriteBand(0, rows, 64, 2, 1, 32));
        // Two of three lines were written, and Close must report that even though each band
        // succeeded.
        EXPECT_FALSE(writer.Close(false));
    }
    {
        // More lines than the height, another width or depth: refused.
        CPDIPageBufferWriter writer;
        ASSERT_TRUE(writer.Open(nullptr, path.c_str(), "Magenta", source.get()));
        EXPECT_FALSE(writer.WriteBand(0, rows, 64, 4, 1, 32));
        // A refused band leaves the file without its lines, so Close fails as well.
        EXPECT_FALSE(writer.Close(false));
    }
    // A new writer for each variant, so that the second refusal cannot be a result of the first.
    for (int variant = 0; variant < 2; ++variant) {
        CPDIPageBufferWriter writer;
        ASSERT_TRUE(writer.Open(nullptr, path.c_str(), "Magenta", source.get()));
        EXPECT_FALSE(variant == 0 ? writer.WriteBand(0, rows, 56, 3, 1, 32) : writer.WriteBand(0, rows, 64, 3, 8, 4));
        EXPECT_FALSE(writer.Close(false));
    }
}

TEST_F(PDIWriteTest, AFailingDiskNeverGivesAWrittenFile)
{
    int const width = 8000, height = 300; // several buffers of lines
    SPDIFixture f;
    f.width = width;
    f.rows = Rows(width, height, 1);
    auto source = Source(f);
    std::vector<uint8_t> rows = FileRows(f.rows, width, height, width / 8);
    // A run without faults counts the file calls of one write. The source is built and opened
    // before it, so that its setup is not counted.
    int steps = CountFileCalls([&] { ASSERT_TRUE(Write(*source, rows, width, height, 50, 32)); }, folder.Posix());
    ASSERT_GT(steps, 5);
    // Each call fails once in its turn, with a fresh fault object so that FailedCount speaks of
    // this run alone.
    for (int k = 1; k <= steps; ++k) {
        CFileFaults faults;
        faults.OnlyUnder(folder.Posix());
        faults.FailAt(k, ENOSPC);
        bool written = Write(*source, rows, width, height, 50, 32);
        // A run may succeed if its fault was never reached. What must not happen is a reported
        // success after a call has failed.
        EXPECT_FALSE(written && faults.FailedCount() > 0) << faults.Describe(k);
    }
}

} // namespace
