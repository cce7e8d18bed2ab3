// RAS (EWF) files read as page buffers: every band of every channel of
// files of one and four channels, depth 1 and 8, heights below one band, a
// multiple of it and one more; header values and colorants; both forms of a
// short channel's view table; and the message of each corrupt block.
#include "inputs/ras/RASPageBuffer.h"

#include "platform/RecordingDialogs.h"

#include "support/FilesTestSupport.h"
#include "support/RASBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using qvtest::BuildRAS;
using qvtest::BuildRASFile;
using qvtest::PutRAS16;
using qvtest::PutRAS32;
using qvtest::SRASBuilt;
using qvtest::SRASFixture;

namespace {

// Keeps only what stands before the first carriage return of each recorded text, in the order
// shown. A text without one stays whole, since find then gives npos and substr takes everything.
std::vector<std::string> Messages(CRecordingDialogs const& dialogs)
{
    std::vector<std::string> out;
    for (std::string const& t : dialogs.Texts())
        out.push_back(t.substr(0, t.find('\r')));
    return out;
}

// Depth-8 planes: every byte a function of its place and channel.
std::vector<std::vector<uint32_t>> BytePlanes(SRASFixture const& f)
{
    std::vector<std::vector<uint32_t>> planes;
    // Taken from the fixture, so width, height, depth and channels must be set before this is
    // called.
    int const bpl = f.BytesPerLine();
    for (int c = 0; c < f.channels; ++c) {
        // Starts as zeros, so the bytes of a row beyond the width stay 0. ExpectBands compares
        // whole rows, this padding included.
        std::vector<uint8_t> bytes(size_t(bpl) * size_t(f.height), 0);
        // Zeros are strewn among values that change from byte to byte, and their places shift with
        // row and channel. In row 0 of channel 0, x = 7 gives 21 % 7 == 0 and so 0, while x = 1
        // gives 1. In channel 1 the first zero is at x = 3, as 9 + 40 = 49. A mixed-up row or
        // channel therefore shows.
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                bytes[size_t(y * bpl + x)] = uint8_t((x * 3 + y * 5 + c * 40) % 7 == 0 ? 0 : x + y + c);
        // The copy needs a row length that is a multiple of four; otherwise the division would
        // round down and the words would be too few for the bytes. The bytes keep their order in
        // memory, as ExpectBands reads the page's own buffer as words too.
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        planes.push_back(words);
    }
    return planes;
}

class RASReadTest : public testing::Test {
protected:
    // Writes the bytes under one fixed name and opens that file. The page comes back even when
    // opening failed, so the result goes into the member opened, which each call overwrites; tests
    // check it before they use the page.
    std::unique_ptr<CRASPageBuffer> Open(std::string const& bytes, int mode = kModeView)
    {
        qvtest::WriteWholeFile(folder.Posix("page.ras"), bytes);
        auto page = std::make_unique<CRASPageBuffer>();
        opened = page->Open(nullptr, folder.HFS("page.ras").c_str(), mode, true, true);
        return page;
    }

    // Every band of every channel equals the fixture's rows.
    static void ExpectBands(CRASPageBuffer& page, SRASFixture const& f)
    {
        size_t const words = size_t(f.BytesPerLine()) / 4;
        // Rounds up, so a rest of lines counts as a band: with bands of 4, heights 3, 8 and 9 give
        // 1, 2 and 3.
        int const bands = (f.height + f.bandHeight - 1) / f.bandHeight;
        // A fatal assertion leaves only this function, not the test that called it; a caller that
        // loops goes on with its next file.
        ASSERT_EQ(page.BandCount(), bands);
        for (int c = 0; c < f.channels; ++c)
            for (int b = 0; b < bands; ++b) {
                SCOPED_TRACE(testing::Message() << "channel " << c << " band " << b);
                // The last band may be short: at height 9 with bands of 4, band 2 has min(4, 9 -
                // 8) = 1 line.
                int lines = std::min(f.bandHeight, f.height - b * f.bandHeight);
                // BandData is given a channel but no band, so the band has to be read before its
                // pointer is asked for. The read is repeated for each channel.
                ASSERT_TRUE(page.ReadBand(b, true, false));
                auto const* got = reinterpret_cast<uint32_t const*>(page.BandData(c, true, false));
                ASSERT_NE(got, nullptr);
                auto const& plane = f.planes[size_t(c)];
                // The plane holds its rows without gaps, so band b starts b * bandHeight rows in.
                // Band 2 of the 9-line file is the words from 8 * words up to 9 * words. Only the
                // lines the band really has are compared; whatever the buffer holds after them is
                // not looked at.
                std::vector<uint32_t> want(plane.begin() + ptrdiff_t(size_t(b * f.bandHeight) * words),
                                           plane.begin() + ptrdiff_t(size_t(b * f.bandHeight + lines) * words));
                ASSERT_EQ(std::vector<uint32_t>(got, got + want.size()), want);
            }
    }

    qvtest::CScratchFolder folder;
    // Gathers the messages of every Open and ReadBand in a test, so a test that compares them for
    // several files must clear it in between.
    CRecordingDialogs dialogs;
    bool opened = false;
};

TEST_F(RASReadTest, EveryBandOfEveryForm)
{
    for (int channels : {1, 4})
        for (int depth : {1, 8})
            for (int width : {1, 7, 33, 1001 * 8})
                for (int height : {3, 8, 9}) {
                    // Leaves out the widest file, 8008 pixels, at depth 8. What remains is 12
                    // files at depth 1 and 9 at depth 8 for each channel count, 42 in all.
                    if (depth == 8 && width > 1000)
                        continue;
                    SCOPED_TRACE(testing::Message() << channels << " channels, depth " << depth << ", " << width << "x"
                                                    << height);
                    SRASFixture f;
                    f.width = width;
                    f.height = height;
                    f.depth = depth;
                    f.bandHeight = 4;
                    f.channels = channels;
                    f.colorSpace = channels == 4 ? "DeviceCMYK" : "DeviceGray";
                    // Comes after the other fields because BytePlanes reads them from the fixture.
                    f.planes = depth == 1 ? qvtest::RASPlanes(width, height, channels, qvtest::RasterKind::FM)
                                          : BytePlanes(f);
                    auto page = Open(BuildRASFile(f));
                    ASSERT_TRUE(opened) << testing::PrintToString(Messages(dialogs));
                    EXPECT_EQ(page->InterleavingStyle(), channels == 1 ? 1 : 4);
                    EXPECT_EQ(page->RasterDepth(), depth);
                    EXPECT_EQ(page->BandHeight(), 4);
                    ExpectBands(*page, f);
                }
}

TEST_F(RASReadTest, ShortChannelsReadWithEitherFormOfTheirTable)
{
    for (bool old : {false, true}) {
        SRASFixture f;
        f.width = 40;
        // Three lines in a band height of 16 make one band, (3 + 15) / 16 = 1, of which three
        // lines are compared. Both table forms must give the same rows.
        f.height = 3;
        f.bandHeight = 16;
        f.channels = 2;
        f.oldShortTable = old;
        f.planes = qvtest::RASPlanes(40, 3, 2, qvtest::RasterKind::Checkerboard);
        auto page = Open(BuildRASFile(f));
        ASSERT_TRUE(opened) << old;
        ExpectBands(*page, f);
    }
}

TEST_F(RASReadTest, BandsOfPaperAreEmpty)
{
    SRASFixture f;
    f.width = 64;
    f.height = 200;
    f.bandHeight = 100;
    f.planes = qvtest::RASPlanes(64, 200, 1, qvtest::RasterKind::Blank);
    f.planes[0][0] = 0x80000000u; // band 0 holds one pixel
    SRASBuilt built = BuildRAS(f);
    auto page = Open(built.bytes);
    ASSERT_TRUE(opened);
    // Band 1: two repeat bytes, no more than (100 + 63) / 64.
    EXPECT_EQ(page->StoredSize(1), 3u);
    // A band of paper reports size 0 although bytes are stored for it, so the two sizes must not
    // be taken for each other.
    EXPECT_EQ(page->BandSize(1), 0);
    EXPECT_GT(page->BandSize(0), 0);
    // Size 0 doesn't mean unreadable: ReadBand must still succeed for band 1, and its data must be
    // all zero words.
    ExpectBands(*page, f);
}

TEST_F(RASReadTest, HeaderValuesAndColorants)
{
    SRASFixture f;
    f.width = 50;
    f.height = 10;
    f.channels = 3;
    f.colorSpace = "DeviceRGB";
    f.negate = 1;
    // Records out of channel order; channel 1 has none.
    f.cinfo = {{"Pantone 485 C", 2, 0x00332211u}, {"Cyan", 0, 0xFFFFAA00u}, {"Extra", 7, 0x00010101u}};
    f.planes = qvtest::RASPlanes(50, 10, 3, qvtest::RasterKind::LineArt);
    auto page = Open(BuildRASFile(f));
    ASSERT_TRUE(opened) << testing::PrintToString(Messages(dialogs));
    // The version, names, numbers and resolutions expected here are not set by this test. They are
    // the fixture's defaults, so changing those means changing these lines.
    EXPECT_EQ(page->Version(), 20);
    EXPECT_EQ(std::string(page->JobName()), "12. Poster (K)");
    EXPECT_EQ(std::string(page->DevName()), "Imagesetter 9");
    EXPECT_EQ(page->JobNumber(), 4711);
    EXPECT_EQ(page->PageNumber(), 12);
    EXPECT_EQ(page->XResolution(false), 2400.0);
    EXPECT_EQ(page->YResolution(false), 1200.0);
    EXPECT_TRUE(page->ImageNegate());
    EXPECT_EQ(page->ColorantFamily(), 1);
    EXPECT_EQ(page->CompType(), 4);
    EXPECT_EQ(std::string(page->ColorName(0)), "Cyan");
    // The channel without a record gets the name Black and the colour 0, 0, 0.
    EXPECT_EQ(std::string(page->ColorName(1)), "Black");
    EXPECT_EQ(std::string(page->ColorName(2)), "Pantone 485 C");
    auto rgb = [&](int c, bool equivalent) {
        uint8_t const* p = page->ColorantRGB(c, equivalent);
        // Widened to int so that a failed comparison prints numbers rather than characters.
        return std::vector<int>{p[0], p[1], p[2]};
    };
    for (bool equivalent : {false, true}) {
        // The lowest byte of the record's colour comes first and the top byte is dropped:
        // 0xFFFFAA00 gives 00, AA, FF.
        EXPECT_EQ(rgb(0, equivalent), (std::vector<int>{0x00, 0xAA, 0xFF}));
        EXPECT_EQ(rgb(1, equivalent), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(rgb(2, equivalent), (std::vector<int>{0x11, 0x22, 0x33}));
    }
}

TEST_F(RASReadTest, NamesAndColourSpacesLeftEmptyOrUnknown)
{
    struct SCase {
        char const* space;
        int family;
    };
    // The family follows the name alone, as every file here has a single plane. The name is
    // matched by case: devicecmyk gets the same 5 as DeviceN, not the 2 of DeviceCMYK.
    SCase const cases[] = {{"DeviceCMYK", 2}, {"DeviceRGB", 1}, {"DeviceGray", 0}, {"DeviceN", 5}, {"devicecmyk", 5}};
    for (SCase const& c : cases) {
        SRASFixture f;
        f.colorSpace = c.space;
        f.jobName = "";
        f.deviceName = "";
        f.planes = qvtest::RASPlanes(64, 8, 1, qvtest::RasterKind::FM);
        auto page = Open(BuildRASFile(f));
        ASSERT_TRUE(opened);
        EXPECT_EQ(page->ColorantFamily(), c.family) << c.space;
        EXPECT_EQ(std::string(page->JobName()), "noname");
        EXPECT_EQ(std::string(page->DevName()), "RAS Device");
    }
}

struct SCorruptCase {
    char const* name;
    // Applied before the planes are made and the file is built, so it may alter sizes and channel
    // count. Null leaves the fixture at its defaults.
    std::function<void(SRASFixture&)> change;
    // Applied to the finished bytes, with the places of the blocks, for damage the fixture's
    // fields can't express.
    std::function<void(std::string&, SRASBuilt const&)> patch;
    // The whole list in order: one message too many fails the case as well.
    std::vector<std::string> messages;
};

TEST_F(RASReadTest, EachCorruptBlockGetsItsMessage)
{
    auto field = [](size_t at, uint32_t v, int width = 4) {
        return [=](std::string& s, SRASBuilt const&) { width == 2 ? PutRAS16(s, at, v) : PutRAS32(s, at, v); };
    };
    // A field of a block, by the block's place.
    auto in = [](size_t SRASBuilt::*block, size_t at, uint32_t v, int width = 4) {
        return [=](std::string& s, SRASBuilt const& b) {
            width == 2 ? PutRAS16(s, b.*block + at, v) : PutRAS32(s, b.*block + at, v);
        };
    };
    auto view = [](int channel, size_t at, uint32_t v, int width, bool fixCheck) {
        return [=](std::string& s, SRASBuilt const& b) {
            size_t h = b.views[size_t(channel)];
            width == 2 ? PutRAS16(s, h + at, v) : width == 1 ? void(s[h + at] = char(v)) : PutRAS32(s, h + at, v);
            // The cast to void gives the one-byte assignment the same type as the other branches,
            // which the conditional operator needs.
            if (fixCheck) {
                // Byte 31 of a view's header is the XOR of the 31 bytes before it. Renewing it
                // lets a changed field get past the checksum to the check the case is meant for;
                // without it such a case would end with the checksum message.
                uint8_t x = 0;
                for (int i = 0; i < 31; ++i)
                    x ^= uint8_t(s[h + size_t(i)]);
                s[h + 31] = char(x);
            }
        };
    };
    // Still positive as a signed 32-bit number, so it tests a place far past the end rather than a
    // negative one.
    uint32_t const huge = 0x7FFFFF00u;
    // Where a seek or read fails, two messages are expected, the file's and then the block's; a
    // value that was read but refused gives one.
    SCorruptCase const cases[] = {
        {"shorter than the RFH", nullptr, [](std::string& s, SRASBuilt const&) { s.resize(400); },
         {"File read error.", "Corrupt Image (RFH Read error)."}},
        {"signature", [](SRASFixture& f) { f.signature = "COMPOSE04"; }, nullptr, {"Unknown image type."}},
        {"signature in lower case", [](SRASFixture& f) { f.signature = "compose03"; }, nullptr, {"Unknown image type."}},
        {"signature a character longer", [](SRASFixture& f) { f.signature = "COMPOSE023"; }, nullptr,
         {"Unknown image type."}},
        {"first version word", [](SRASFixture& f) { f.version1 = 1; }, nullptr, {"Incompatible EWF version."}},
        {"second version word", [](SRASFixture& f) { f.version2 = 3; }, nullptr, {"Incompatible EWF version."}},
        {"platform byte", [](SRASFixture& f) { f.platformByte = 1; }, nullptr, {"Incompatible EWF platform."}},
        {"platform", [](SRASFixture& f) { f.platform = 1; }, nullptr, {"Incompatible EWF platform."}},
        {"raster type", [](SRASFixture& f) { f.rasterType = 5; }, nullptr, {"Incompatible EWF raster."}},
        {"thumbnail past the end",
         [](SRASFixture& f) {
             f.thumbnailWidth = 2;
             f.thumbnailHeight = 2;
         },
         field(452, huge), {"File seek error.", "Corrupt Image (Thumbnail Seek error)."}},
        {"thumbnail larger than the file", nullptr,
         [](std::string& s, SRASBuilt const&) {
             // The two sizes multiply to 3,600,000,000, far more than the file holds. The
             // thumbnail's place is left alone, so the read fails and not the seek.
             PutRAS16(s, 456, 60000);
             PutRAS16(s, 458, 60000);
         },
         {"File read error.", "Corrupt Image (Thumbnail Read error)."}},
        {"NPHI past the end", nullptr, field(460, huge), {"File seek error.", "Corrupt Image (NPHI Read error)."}},
        {"channels and colour records differ", nullptr, in(&SRASBuilt::nphi, 4, 2),
         {"Incompatible NumChannels/NumOfColorantInfo."}},
        {"no channels", nullptr,
         [](std::string& s, SRASBuilt const& b) {
             // Both counts go to 0 together; with only one changed, they would differ and the
             // message of the case before would come instead.
             PutRAS16(s, b.nphi + 2, 0);
             PutRAS32(s, b.nphi + 4, 0);
         },
         {"Corrupt Image (ChannelCount error)."}},
        {"NRFP past the end", nullptr, in(&SRASBuilt::nphi, 108, huge),
         {"File seek error.", "Corrupt Image (NRFP Seek error)."}},
        {"NRFP cut short", nullptr, [](std::string& s, SRASBuilt const& b) { PutRAS32(s, b.nphi + 108, uint32_t(s.size() - 20)); },
         {"File read error.", "Corrupt Image (NRFP Read error)."}},
        {"CInfo past the end", nullptr, in(&SRASBuilt::nphi, 8, huge),
         {"File seek error.", "Corrupt Image (CInfo Seek error)."}},
        {"CInfo cut short", nullptr, [](std::string& s, SRASBuilt const& b) { PutRAS32(s, b.nphi + 8, uint32_t(s.size() - 50)); },
         {"File read error.", "Corrupt Image (CInfo Read error)."}},
        {"RFC past the end", nullptr,
         [](std::string& s, SRASBuilt const& b) {
             // One record has to be claimed, so that there is something to seek to.
             PutRAS32(s, b.nrfp + 44, 1);
             PutRAS32(s, b.nrfp + 124, 0x7FFFFF00u);
         },
         {"File seek error.", "Corrupt Image (RFC Seek error)."}},
        {"more RFC records than the file holds", nullptr, in(&SRASBuilt::nrfp, 44, 0xFFFFFFFFu),
         {"File read error.", "Corrupt Image (RFC Read error)."}},
        {"CImage past the end", nullptr, in(&SRASBuilt::nphi, 112, huge),
         {"File seek error.", "Corrupt Image (CImage Seek error)."}},
        {"extension cut short", nullptr,
         [](std::string& s, SRASBuilt const&) {
             // The place is a 16-bit field, so it is capped for a file above 0xFFFF bytes.
             // Otherwise 10 bytes are left where 65535 are asked for. With the cap, the read ends
             // at 65520 + 65535 = 131055, so the file must stay shorter than that.
             PutRAS16(s, 448, uint32_t(s.size() > 0xFFFF ? 0xFFF0 : s.size() - 10));
             PutRAS16(s, 450, 0xFFFF);
         },
         {"File read error.", "Corrupt Image (RFH Read error)."}},
        {"view past the end", nullptr, in(&SRASBuilt::cimage, 4, huge),
         {"File seek error.", "Corrupt Image (Header Seek error)."}},
        {"view of 31 bytes", nullptr, in(&SRASBuilt::cimage, 0, 31), {"Corrupt Image (Header Size error)."}},
        {"view header cut short", nullptr,
         [](std::string& s, SRASBuilt const& b) { PutRAS32(s, b.cimage + 4, uint32_t(s.size() - 10)); },
         {"File read error.", "Corrupt Image (Header Read error)."}},
        {"check byte", nullptr, view(0, 31, 0x5A, 1, false), {"Invalid checksum in EWF file."}},
        {"one-dimensional", nullptr, view(0, 1, 0x81, 1, true), {"Unsupported EWF format file (1D)."}},
        {"not in view mode", nullptr, view(0, 1, 0x02, 1, true), {"Unsupported EWF format file (None View Mode)."}},
        {"a channel of another band height",
         [](SRASFixture& f) { f.channels = 2; }, view(1, 14, 8, 2, true),
         {"Unsupported EWF format file (Variable Band Size)."}},
        {"header size", nullptr, view(0, 8, 4, 4, true), {"Unsupported EWF format file (NoneHeaderSize)."}},
        {"band height 0", nullptr, view(0, 14, 0, 2, true), {"Corrupt EWF file."}},
        {"negative lines", nullptr, view(0, 16, 0x80000000u, 4, true), {"Corrupt EWF file."}},
        {"table of the wrong length", nullptr, view(0, 12, 1, 2, true), {"Invalid View Tables in EWF file."}},
        {"view smaller than its table", nullptr, in(&SRASBuilt::cimage, 0, 32 + 4), {"Corrupt Image (View Size error)."}},
        {"view past the end of the file", nullptr, in(&SRASBuilt::cimage, 0, 0x7FFFF000u),
         {"File read error.", "Corrupt Image (View Size error)."}},
        {"more lines than the table has bands", [](SRASFixture& f) { f.height = 12; },
         [](std::string& s, SRASBuilt const&) { PutRAS32(s, 64, 20); }, {"Invalid View Tables in EWF file."}},
        {"table entries falling",
         [](SRASFixture& f) { f.height = 12; },
         [](std::string& s, SRASBuilt const& b) {
             // The table starts right after the 32-byte header with four bytes an entry, so 36 is
             // the second entry; one less than the first makes the table fall.
             uint32_t first = qvtest::GetRAS32(s, b.views[0] + 32);
             PutRAS32(s, b.views[0] + 36, first - 1);
         },
         {"Invalid View Tables in EWF file."}},
        {"table entry past its view", nullptr,
         [](std::string& s, SRASBuilt const& b) { PutRAS32(s, b.views[0] + 36, b.viewSizes[0]); },
         {"Invalid View Tables in EWF file."}},
        {"depth 4", nullptr, in(&SRASBuilt::nphi, 0, 4, 2), {"Only 1 & 8 Bit Depth Images are supported."}},
        {"not coded", [](SRASFixture& f) { f.compression = 2; }, nullptr, {"Can't read uncompressed EWF files."}},
    };
    for (SCorruptCase const& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        SRASFixture f;
        // Must precede the planes, which are made from the fixture's final width, height and
        // channels.
        if (c.change)
            c.change(f);
        f.planes = qvtest::RASPlanes(f.width, f.height, f.channels, qvtest::RasterKind::FM);
        f.patch = c.patch;
        auto page = Open(BuildRASFile(f));
        EXPECT_FALSE(opened);
        EXPECT_EQ(Messages(dialogs), c.messages);
    }
}

TEST_F(RASReadTest, AnUndecodableBandIsSilentWhileDownSampling)
{
    SRASFixture f;
    f.planes = qvtest::RASPlanes(64, 8, 1, qvtest::RasterKind::FM);
    // Band 0's codes (after the header and two table entries) start with repeats past the band.
    f.patch = [](std::string& s, SRASBuilt const& b) { s[b.views[0] + 40] = char(0xC7); };
    for (int mode : {kModeView, kModeDownSample}) {
        dialogs.Clear();
        auto page = Open(BuildRASFile(f), mode);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(page->ReadBand(0, true, false));
        std::vector<std::string> expected;
        // ReadBand fails in both modes; only the message differs.
        if (mode != kModeDownSample)
            expected.push_back("Corrupt Image (Decompress error).");
        EXPECT_EQ(Messages(dialogs), expected);
    }
}

} // namespace
