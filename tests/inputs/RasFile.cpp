// RAS files written through CRASPageBufferWriter: round trips at depth 1
// and 8 on heights below one band, a multiple of it and one more; the
// written blocks at every offset (contiguous, offsets linked, the view header
// byte for byte, table entries on the end bytes); the thumbnail's size and
// colours; and the refusals: sources the writer cannot copy, names that do
// not fit their fields, missing bands, a failing disk.
#include "inputs/ras/RASPageBufferWriter.h"

#include "inputs/len/LENPageBuffer.h"
#include "inputs/ras/RASPageBuffer.h"
#include "platform/RecordingDialogs.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/RASBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using qvtest::GetRAS32;
using qvtest::SRASFixture;

namespace {

// Little-endian. The casts to uint8_t keep a byte of 0x80 or more from being sign-extended where
// char is signed.
uint32_t Get16(std::string const& s, size_t at) { return uint8_t(s[at]) | (uint32_t(uint8_t(s[at + 1])) << 8); }

// Makes one plane of pixels in the row layout of f. Different seeds give different pixels, so a
// test can tell the plane it wrote from the one already in the source file.
std::vector<uint32_t> Plane(SRASFixture const& f, uint32_t seed)
{
    if (f.depth == 1)
        return qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::FM, f.width, f.height, seed));
    // BytesPerLine includes the padding, which stays zero here. It has to be a multiple of 4, or
    // the copy into whole words below would not fit.
    int bpl = f.BytesPerLine();
    std::vector<uint8_t> bytes(size_t(bpl) * size_t(f.height), 0);
    // Values wrap at 256. With seed 7, x = 6 and y = 2 the byte is 42 + 6 = 48.
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            bytes[size_t(y * bpl + x)] = uint8_t(x * seed + y * 3);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// The thumbnail's size as the format says, written out plainly.
void PreviewSize(int w, int h, int* pw, int* ph)
{
    // The smallest factor that brings both sides to 256 or less. 301x2000 gives max(2, 8) = 8, and
    // so 38x250.
    int g = std::max((w + 255) / 256, (h + 255) / 256);
    *pw = (w + g - 1) / g;
    *ph = (h + g - 1) / g;
    // The width must be a multiple of 4. For 301x2000 the factors 9 and 10 give widths 34 and 31,
    // and 11 gives 28, so the result is 28x182.
    if (*pw % 4 != 0) {
        int k = g;
        // The search goes on only while a side is over 127, so it ends even when no factor suits.
        while (*pw % 4 != 0 && (*pw > 127 || *ph > 127)) {
            ++k;
            *pw = (w + k - 1) / k;
            *ph = (h + k - 1) / k;
        }
        // With no suitable factor the first one is used again and the width rounded up. 257x100
        // starts at 129x50, factor 3 gives 86x34 and ends the search, and the result is 132x50.
        // 1x1 never enters the loop and becomes 4x1.
        if (*pw % 4 != 0 || *pw == 0 || *ph == 0) {
            *pw = (w + g - 1) / g;
            *ph = (h + g - 1) / g;
            *pw = (*pw + 3) / 4 * 4;
        }
    }
}

// Source builds and opens a RAS file, and Write then makes out.ras from it with other pixels. Both
// use the same scratch folder, so each Write replaces the out.ras of the one before. A test has to
// call Source first, because the writer takes its layout from that page.
class RASWriteTest : public testing::Test {
protected:
    std::unique_ptr<CRASPageBuffer> Source(SRASFixture& f)
    {
        // Fills in the caller's fixture as well. The plane has seed 1, and tests write planes made
        // with other seeds.
        if (f.planes.empty())
            f.planes = {Plane(f, 1)};
        built = qvtest::BuildRAS(f);
        qvtest::WriteWholeFile(folder.Posix("source.ras"), built.bytes);
        auto page = std::make_unique<CRASPageBuffer>();
        // The result goes into a member because a function that returns a value cannot use
        // ASSERT_TRUE. Tests check it before they use the page.
        opened = page->Open(nullptr, folder.HFS("source.ras").c_str(), 0x87, true, true);
        return page;
    }

    // Writes the plane (rows of the source's layout) band by band.
    bool Write(CRASPageBuffer& source, std::vector<uint32_t> const& plane, int width, int height, char const* color,
               int overrideWidth = -1, int overrideHeight = -1)
    {
        std::unique_ptr<CPageBufferWriter> writer(source.NewPageBufferWriter());
        // With -1 the output takes the size of the source. Another value replaces it, as in the
        // test that crops to 5 lines.
        writer->ImageWidth = overrideWidth;
        writer->ImageHeight = overrideHeight;
        if (!writer->Open(nullptr, folder.HFS("out.ras").c_str(), color, &source))
            return false;
        // WriteBand expects the source's own depth, packing and band height, so the bands are cut
        // to match.
        int const depth = source.RasterDepth(), unit = source.PackingUnit(), bh = source.BandHeight();
        size_t const words = size_t(CPageBufferWriter::RowBytes(width, depth, unit)) / 4;
        bool ok = true;
        // The last band holds what is left: 9 lines in bands of 4 go out as 4, 4 and 1. The loop
        // ends at the first band refused.
        for (int y = 0, band = 0; y < height && ok; y += bh, ++band) {
            int lines = std::min(bh, height - y);
            std::vector<uint32_t> rows(plane.begin() + ptrdiff_t(size_t(y) * words),
                                       plane.begin() + ptrdiff_t(size_t(y + lines) * words));
            ok = writer->WriteBand(band, rows.data(), width, lines, depth, unit);
        }
        // Close stands first so that it runs after a failed band too, where it is told to abandon
        // the file. Only a complete write that also closes well counts as written.
        return writer->Close(!ok) && ok;
    }

    qvtest::CScratchFolder folder;
    CRecordingDialogs dialogs;
    // The bytes and block offsets of the latest source file, against which the written file is
    // compared.
    qvtest::SRASBuilt built;
    bool opened = false;
};

TEST_F(RASWriteTest, EveryFormRoundTrips)
{
    for (int depth : {1, 8})
        for (int width : {1, 7, 33, 1001 * 8})
            for (int height : {3, 8, 9}) {
                // The width of 8008 is there for long rows at depth 1, where it makes 1001 bytes
                // of pixels.
                if (depth == 8 && width > 1000)
                    continue;
                SCOPED_TRACE(testing::Message() << "depth " << depth << " " << width << "x" << height);
                SRASFixture f;
                f.width = width;
                f.height = height;
                f.depth = depth;
                f.bandHeight = 4;
                auto source = Source(f);
                ASSERT_TRUE(opened);
                SRASFixture out = f;
                // Seed 7 differs from the source's seed 1, so a writer that passed on the source's
                // pixels would fail here.
                out.planes = {Plane(f, 7)};
                ASSERT_TRUE(Write(*source, out.planes[0], width, height, "Black"));
                CRASPageBuffer page;
                ASSERT_TRUE(page.Open(nullptr, folder.HFS("out.ras").c_str(), kModeView, true, true))
                    << testing::PrintToString(dialogs.Texts());
                size_t const words = size_t(f.BytesPerLine()) / 4;
                // Goes on while a band starts inside the image, so the short last band is read
                // too: height 9 gives bands 0, 1 and 2.
                for (int b = 0; b * 4 < height; ++b) {
                    int lines = std::min(4, height - 4 * b);
                    ASSERT_TRUE(page.ReadBand(b, true, false));
                    auto const* got = reinterpret_cast<uint32_t const*>(page.BandData(0, true, false));
                    // Whole words are compared, so the padding at the end of each row has to
                    // survive as well.
                    std::vector<uint32_t> want(out.planes[0].begin() + ptrdiff_t(size_t(4 * b) * words),
                                               out.planes[0].begin() + ptrdiff_t(size_t(4 * b + lines) * words));
                    ASSERT_EQ(std::vector<uint32_t>(got, got + want.size()), want) << b;
                }
            }
}

TEST_F(RASWriteTest, BlocksAtEveryOffset)
{
    SRASFixture f;
    f.width = 100;
    f.height = 10;
    f.bandHeight = 4;
    f.jobName = "3. Brochure (C)";
    f.colorName = "Cyan";
    // Seven bytes put the next block at 484 + 7 = 491. The blocks after it then start at 607, 735,
    // 807 and 815, so the offsets cannot be right by mere alignment.
    f.extension = {1, 2, 3, 4, 5, 6, 7};
    // The source's thumbnail is 3x2, so sizes copied from it would not match the 100x10 expected
    // at the end.
    f.thumbnailWidth = 3;
    f.thumbnailHeight = 2;
    f.cinfo = {{"Cyan", 0, 0x00FFFF00u}};
    auto source = Source(f);
    ASSERT_TRUE(opened);
    std::vector<uint32_t> plane = Plane(f, 9);
    ASSERT_TRUE(Write(*source, plane, 100, 10, "Magenta"));
    std::string const out = qvtest::ReadWholeFile(folder.Posix("out.ras"));
    std::string const& in = built.bytes;

    // The RFH: the names and offsets changed, every other byte copied.
    size_t const nphi = 484 + 7, nrfp = nphi + 116, cinfo = nrfp + 128, cimage = cinfo + 72, view = cimage + 8;
    // Offset and length of the extension, which stays directly behind the 484-byte header.
    EXPECT_EQ(Get16(out, 448), 484u);
    EXPECT_EQ(Get16(out, 450), 7u);
    EXPECT_EQ(GetRAS32(out, 460), uint32_t(nphi));
    // The number prefix and the name stay, while the letter in brackets follows the new colour:
    // (C) becomes (M).
    EXPECT_EQ(out.substr(84, 16), std::string("3. Brochure (M)\0", 16));
    EXPECT_EQ(out.substr(344, 8), std::string("Magenta\0", 8));
    EXPECT_EQ(GetRAS32(out, 60), 100u);
    EXPECT_EQ(GetRAS32(out, 64), 10u);
    for (size_t i = 0; i < 484; ++i) {
        // The job name takes bytes 84 to 339 and the colour name 344 to 377. From 448 to 463 lie
        // the offsets and the thumbnail's size, which have their own checks.
        bool changed = (i >= 84 && i < 340) || (i >= 344 && i < 378) || (i >= 448 && i < 464);
        if (!changed) {
            ASSERT_EQ(out[i], in[i]) << i;
        }
    }
    EXPECT_EQ(out.substr(484, 7), std::string("\1\2\3\4\5\6\7", 7));
    // NPHI and NRFP: copied but for their offsets.
    EXPECT_EQ(GetRAS32(out, nphi + 8), uint32_t(cinfo));
    EXPECT_EQ(GetRAS32(out, nphi + 108), uint32_t(nrfp));
    EXPECT_EQ(GetRAS32(out, nphi + 112), uint32_t(cimage));
    // Bytes 8 to 11 and 108 to 115 hold the offsets checked above. The rest must equal the source,
    // each read at its own block's position because the blocks may lie elsewhere there.
    for (size_t i = 0; i < 116; ++i)
        if (!(i >= 8 && i < 12) && i < 108) {
            ASSERT_EQ(out[nphi + i], in[built.nphi + i]) << i;
        }
    for (size_t i = 0; i < 128; ++i)
        if (i < 124) {
            ASSERT_EQ(out[nrfp + i], in[built.nrfp + i]) << i;
        }
    EXPECT_EQ(GetRAS32(out, nrfp + 124), 0u);
    // The colour record: the new name, channel and colour as they were.
    EXPECT_EQ(out.substr(cinfo, 8), std::string("Magenta\0", 8));
    // Only the name is replaced. These 8 bytes still carry the source's values, although the
    // record is now called Magenta.
    EXPECT_EQ(out.substr(cinfo + 64, 8), in.substr(built.cinfo + 64, 8));
    // The view header, byte for byte: n = 10 / 4 = 2.
    std::string header(32, '\0');
    header[0] = 21;
    header[1] = char(0x82);
    header[3] = 1;
    // 100 pixels at one bit need 13 bytes, which padding to 32-bit units makes 16.
    header[4] = 16; // bytes per line
    header[12] = 2;
    header[14] = 4;
    header[16] = 10;
    uint8_t x = 0;
    // The last byte is the XOR of the 31 before it, here 0x8A, so that all 32 together give zero.
    for (int i = 0; i < 31; ++i)
        x ^= uint8_t(header[size_t(i)]);
    header[31] = char(x);
    EXPECT_EQ(out.substr(view, 32), header);
    // The table: each entry on its band's end byte; the CImage entry covers the view.
    uint32_t const first = GetRAS32(out, view + 32), second = GetRAS32(out, view + 36);
    // Table entries count from the start of the view, not from the start of the file.
    EXPECT_EQ(uint8_t(out[view + first]), 0xBE);
    EXPECT_EQ(uint8_t(out[view + second]), 0xBE);
    EXPECT_LT(first, second);
    uint32_t const viewSize = GetRAS32(out, cimage);
    EXPECT_EQ(GetRAS32(out, cimage + 4), uint32_t(view));
    // Ten lines in bands of 4 leave 2 lines over. They get no table entry, so the view has to
    // reach beyond the end byte of the second band.
    EXPECT_GT(viewSize, second + 1); // the short last band follows
    // The thumbnail right after the view.
    int pw = 0, ph = 0;
    // Factor 1 already gives a width divisible by 4, so the thumbnail is 100x10.
    PreviewSize(100, 10, &pw, &ph);
    EXPECT_EQ(GetRAS32(out, 452), uint32_t(view + viewSize));
    EXPECT_EQ(Get16(out, 456), uint32_t(pw));
    EXPECT_EQ(Get16(out, 458), uint32_t(ph));
    // Three bytes a pixel, here 3000 in all, and nothing may follow them.
    EXPECT_EQ(out.size(), view + viewSize + size_t(pw) * size_t(ph) * 3);
}

TEST_F(RASWriteTest, ThumbnailSizes)
{
    struct SCase {
        int width, height;
    };
    // Small, one side long, both long, odd sizes that need a larger factor
    // for a width of whole words, and those that do not find one.
    SCase const cases[] = {{1, 1}, {3, 5}, {100, 10}, {256, 256}, {257, 100}, {19843, 28063},
                           {1001, 7},   {5000, 5000}, {301, 2000}, {7, 30000}, {129, 1}};
    // Two separate calculations are compared, so a change to the size rule has to be made in
    // PreviewSize as well.
    for (SCase const& c : cases) {
        int pw = 0, ph = 0, want_w = 0, want_h = 0;
        RASPreviewSize(c.width, c.height, &pw, &ph);
        PreviewSize(c.width, c.height, &want_w, &want_h);
        EXPECT_EQ(pw, want_w) << c.width << "x" << c.height;
        EXPECT_EQ(ph, want_h) << c.width << "x" << c.height;
    }
}

TEST_F(RASWriteTest, ThumbnailColoursFollowTheColourName)
{
    struct SCase {
        char const* color;
        int index; // the byte that varies (blue, green, red), -1 grey
    };
    // Inks take light away: yellow removes blue, magenta green and cyan red, so only that byte
    // drops to 0. Black and names outside these three darken all of them equally.
    SCase const cases[] = {{"Yellow", 0}, {"Magenta", 1}, {"Cyan", 2}, {"Black", -1}, {"Pantone 185 C", -1}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.color);
        // Top half black, bottom half white.
        SRASFixture f;
        // At 64x64 the factor is 1, so each thumbnail pixel stands for one image pixel and is
        // either full ink or none.
        f.width = 64;
        f.height = 64;
        f.bandHeight = 16;
        auto source = Source(f);
        // A row is 64 bits, or 2 words, so the first 64 words are the top 32 rows. Set bits are
        // ink.
        std::vector<uint32_t> plane(64 * 2, 0u);
        std::fill(plane.begin(), plane.begin() + 64, 0xFFFFFFFFu);
        ASSERT_TRUE(Write(*source, plane, 64, 64, c.color));
        std::string out = qvtest::ReadWholeFile(folder.Posix("out.ras"));
        size_t at = GetRAS32(out, 452);
        int pw = int(Get16(out, 456)), ph = int(Get16(out, 458));
        ASSERT_EQ(pw, 64);
        ASSERT_EQ(ph, 64);
        for (int row = 0; row < ph; ++row) {
            bool ink = row >= ph / 2; // rows from the bottom up
            for (int xx = 0; xx < pw; ++xx)
                for (int k = 0; k < 3; ++k) {
                    uint8_t v = uint8_t(out[at + size_t(3 * (row * pw + xx) + k)]);
                    // Without ink each byte is 255. With ink a named colour clears just its own
                    // byte, and index -1 clears the three of them.
                    uint8_t want = (c.index < 0 || k == c.index) && ink ? 0 : 255;
                    ASSERT_EQ(v, want) << row << " " << xx << " " << k;
                }
        }
    }
}

TEST_F(RASWriteTest, ShortImagesGetNoTableEntryAndReadBack)
{
    // A crop to fewer lines than a band: n = 0, and the file reads.
    SRASFixture f;
    f.width = 64;
    f.height = 100;
    f.bandHeight = 32;
    auto source = Source(f);
    SRASFixture shorter = f;
    // Serves only to generate 5 lines of pixels. The source itself keeps its 100 lines, and the
    // crop comes from the height passed to Write.
    shorter.height = 5;
    std::vector<uint32_t> plane = Plane(shorter, 3);
    ASSERT_TRUE(Write(*source, plane, 64, 5, "Black", -1, 5));
    std::string out = qvtest::ReadWholeFile(folder.Posix("out.ras"));
    // Follows the links as a reader would: byte 460 of the header leads to the NPHI block, whose
    // offset at 112 leads to the CImage entry, which gives the view.
    size_t const cimage = GetRAS32(out, GetRAS32(out, 460) + 112);
    size_t const view = GetRAS32(out, cimage + 4);
    // 5 / 32 is 0, so the one short band has no table entry and must be found without it.
    EXPECT_EQ(Get16(out, view + 12), 0u);
    EXPECT_EQ(GetRAS32(out, 64), 5u);
    CRASPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, folder.HFS("out.ras").c_str(), kModeView, true, true));
    ASSERT_TRUE(page.ReadBand(0, true, false));
    auto const* got = reinterpret_cast<uint32_t const*>(page.BandData(0, true, false));
    // Five rows of 2 words each.
    EXPECT_EQ(std::vector<uint32_t>(got, got + 10), plane);
}

TEST_F(RASWriteTest, SourcesAndNamesTheWriterCannotKeepAreRefusedBeforeAFileIsMade)
{
    struct SCase {
        char const* name;
        std::function<void(SRASFixture&)> change;
        char const* color;
    };
    // The colour field is 34 bytes with its terminating zero, so 33 characters are the longest
    // name it can hold.
    std::string const long33(33, 'c'), long34(34, 'c');
    // In the last case the source's name, 244 bytes, still fits. Replacing " (K)" with the
    // bracketed new colour adds 16 bytes to the 240 letters, which makes 256, one too many.
    SCase const cases[] = {
        {"two colour records",
         [](SRASFixture& f) {
             f.channels = 2;
             f.planes = qvtest::RASPlanes(f.width, f.height, 2, qvtest::RasterKind::FM);
         },
         "Black"},
        {"RFC records", [](SRASFixture& f) { f.rfcCount = 1; }, "Black"},
        {"a colour name of 34 bytes", nullptr, long34.c_str()},
        {"a job name past 255 bytes", [](SRASFixture& f) { f.jobName = std::string(240, 'j') + " (K)"; },
         "Pantone 185 C"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        SRASFixture f;
        // A case made with nullptr holds an empty function, and calling that would throw.
        if (c.change)
            c.change(f);
        auto source = Source(f);
        ASSERT_TRUE(opened);
        CRASPageBufferWriter writer;
        EXPECT_FALSE(writer.Open(nullptr, folder.HFS("out.ras").c_str(), c.color, source.get()));
        EXPECT_FALSE(std::filesystem::exists(folder.Posix("out.ras")));
        // Open reports these refusals through its result alone and shows no message.
        EXPECT_TRUE(dialogs.Texts().empty());
    }
    // Names that just fit are taken: a colour of 33 bytes, a job name of 255.
    for (int variant = 0; variant < 2; ++variant) {
        SRASFixture f;
        // 251 letters and " (K)" make 255. Magenta shortens to a single letter too, so the length
        // does not change.
        f.jobName = variant == 0 ? "Job (K)" : std::string(251, 'j') + " (K)";
        auto source = Source(f);
        CRASPageBufferWriter writer;
        EXPECT_TRUE(writer.Open(nullptr, folder.HFS("out.ras").c_str(), variant == 0 ? long33.c_str() : "Magenta",
                                source.get()));
        // The test is about Open only, so the file is abandoned without any bands.
        writer.Close(true);
    }
    // The writer copies blocks of a RAS source, so a page of another format is refused.
    CLENPageBuffer len;
    CRASPageBufferWriter other;
    EXPECT_FALSE(other.Open(nullptr, folder.HFS("other.ras").c_str(), "Black", &len));
}

TEST_F(RASWriteTest, MissingOrWrongBandsAreNotAWrittenFile)
{
    SRASFixture f;
    f.width = 64;
    f.height = 10;
    f.bandHeight = 4;
    auto source = Source(f);
    std::vector<uint32_t> rows(8 * 4, 0x0F0F0F0Fu);
    {
        // The block ends this writer's life before the next one opens the same path.
        CRASPageBufferWriter writer;
        ASSERT_TRUE(writer.Open(nullptr, folder.HFS("out.ras").c_str(), "Black", source.get()));
        ASSERT_TRUE(writer.WriteBand(0, rows.data(), 64, 4, 1, 32));
        // Ten lines need bands of 4, 4 and 2. Close must fail although it is asked to keep the
        // file.
        EXPECT_FALSE(writer.Close(false)); // bands 1 and 2 missing
    }
    struct SBad {
        int band, width, lines, depth;
    };
    // In turn: a band out of order, a wrong width, a full band one line short and a wrong depth.
    SBad const bad[] = {{1, 64, 4, 1}, {0, 32, 4, 1}, {0, 64, 3, 1}, {0, 64, 4, 8}};
    for (SBad const& b : bad) {
        CRASPageBufferWriter writer;
        ASSERT_TRUE(writer.Open(nullptr, folder.HFS("out.ras").c_str(), "Black", source.get()));
        EXPECT_FALSE(writer.WriteBand(b.band, rows.data(), b.width, b.lines, b.depth, 32));
        // After a refused band the file can no longer be finished, even if the caller ignores the
        // result of WriteBand.
        EXPECT_FALSE(writer.Close(false));
    }
}

TEST_F(RASWriteTest, AFailingDiskNeverGivesAWrittenFile)
{
    SRASFixture f;
    f.width = 3000;
    f.height = 200;
    f.bandHeight = 64;
    auto source = Source(f);
    std::vector<uint32_t> plane = Plane(f, 5);
    // An undisturbed run counts the file calls, which gives the loop below its range.
    int steps = CountFileCalls([&] { ASSERT_TRUE(Write(*source, plane, 3000, 200, "Black")); }, folder.Posix());
    // Guards against a loop that proves nothing because hardly any calls were counted.
    ASSERT_GT(steps, 4);
    for (int k = 1; k <= steps; ++k) {
        CFileFaults faults;
        // Limits the faults to the scratch folder, as in the counting run, so that k means the
        // same call in both.
        faults.OnlyUnder(folder.Posix());
        faults.FailAt(k, ENOSPC);
        bool written = Write(*source, plane, 3000, 200, "Black");
        // Success is ruled out only if a call did fail, since a run may never reach the call that
        // was set to fail.
        EXPECT_FALSE(written && faults.FailedCount() > 0) << faults.Describe(k);
    }
}

} // namespace
