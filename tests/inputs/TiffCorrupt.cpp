// Damaged TIFF files: truncated, bit-flipped, with counts larger than the
// bytes behind them, and files that shrink while open. Each gives one of the
// reader's messages (or opens), never reads or allocates past what the file
// holds. Under AddressSanitizer a single allocation above 16 MiB aborts this
// program: no count from a small file may ask for that much.
#include "foundation/Memory.h"
#include "inputs/tiff/TIFFPageBuffer.h"

#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime looks this function up by name at start-up, so its name and C
// linkage must stay as they are. The limit applies to each single allocation, not to their sum,
// and is not there at all in builds without the macro.
extern "C" char const* __asan_default_options() { return "max_allocation_size_mb=16"; }
#endif

using qvtest::CTiffFolder;
using qvtest::FirstMessage;
using qvtest::OpenTiffPage;
using qvtest::STiffPage;

namespace {

// Every message the reader gives for a file it cannot use.
std::set<std::string> const kReaderMessages = {
    "Image doesn't exist!",
    "Memory exhaustion error",
    "Corrupt Image (ResolutionUnit error).",
    "Corrupt Image (SamplesPerPixel error).",
    "Corrupt Image (ExtraSamples error).",
    "Corrupt Image (PlanarConfig error).",
    "Gray Images with no channel not supported.",
    "RGB Images with missing channels not supported.",
    "Palette Images with multiple channels not supported.",
    "Palette Image has no ColorMap.",
    "Transparency Mask Images not supported.",
    "CMYK Images with no channels not supported.",
    "YCBCR Images not supported.",
    "CIELAB Images not supported.",
    "ITULAB Images not supported.",
    "LOGL Images not supported.",
    "LOGLUV Images not supported.",
    "Unknown Image format (not supported).",
    "Corrupt Image (BitsPerSample error).",
    "Bit Depth 2, 4 and 16 Images not supported.",
    "Palette Image Bit Depth not supported.",
    "Interleaved Bit Depth 1, 2, 4 and 16 Images not supported.",
    "Corrupt Image (ImageWidth error).",
    "Corrupt Image (ImageLength error).",
    "Corrupt Image (TileWidth error).",
    "Corrupt Image (TileLength error).",
    "Failed to allocate Tiled expansion buffer.",
    "Corrupt Image (RowsPerStrip error).",
    "Failed to allocate Palette expansion table.",
    "Failed to allocate Palette expansion buffer.",
    "Corrupt Image (InkSet error).",
    "Corrupt Image (NumberOfInks error).",
    "Corrupt Image (StripByteCounts error).",
    "Corrupt Image (TileByteCounts error).",
    "File read error.",
    "Corrupt Image (Decompress error).",
    "Corrupt Image (BandSize error).",
    "Unsupported Image format.",
    "Corrupt Image (ChannelCount error).",
};

// Opens the bytes as a file and reads every band of every separation; the
// messages shown, without file names.
std::vector<std::string> ReadAll(CTiffFolder const& folder, std::string const& bytes, bool* opened = nullptr)
{
    qvtest::WriteFileBytes(folder.Posix("damaged.tif"), bytes);
    // The two recorders are declared outside the inner block, so they outlive the page and also
    // catch what is shown while it is destroyed.
    CRecordingDialogs dialogs;
    qvtest::CDeferredWarnings deferred;
    {
        CTIFFPageBuffer page;
        bool ok = OpenTiffPage(page, folder.HFS("damaged.tif"));
        if (opened != nullptr)
            *opened = ok;
        if (ok) {
            // Only at interleaving style 4 does the last index run over the channels. In the other
            // styles one pass with index 0 reads each band once.
            int seps = page.InterleavingStyle() == 4 ? page.ChannelCount() : 1;
            for (int s = 0; s < seps; ++s)
                for (int b = 0; b < page.BandCount(); ++b)
                    qvtest::BandRows(page, b, s);
        }
    }
    // The messages without the file's name on their second line.
    std::vector<std::string> texts;
    // Deferred warnings go in before dialogs, so a caller that looks at the first text sees a
    // deferred warning if there was one. A text without a carriage return is kept whole, since
    // find then gives npos.
    for (std::string const& t : deferred.Texts())
        texts.push_back(t.substr(0, t.find('\r')));
    for (std::string const& t : dialogs.Texts())
        texts.push_back(t.substr(0, t.find('\r')));
    return texts;
}

// An empty list passes, so callers that care whether the file opened must check that themselves.
// The label in what names the failing cut or variant.
void ExpectOnlyReaderMessages(std::vector<std::string> const& texts, std::string const& what)
{
    for (std::string const& t : texts)
        EXPECT_TRUE(kReaderMessages.count(t) != 0) << what << ": " << t;
}

// Five 8-bit planes give the directory long arrays to damage. With strips of 16 rows, 40 rows make
// 3 strips a plane and 15 in all; with 32 by 16 tiles, a plane of 75 by 40 needs 3 across and 3
// down, so 45 in all. Several tests count on these sizes.
STiffPage RichPage(uint16_t compression, bool tiled)
{
    STiffPage p;
    p.width = 75;
    p.height = 40;
    p.photometric = PHOTOMETRIC_SEPARATED;
    p.samples = 5;
    p.bits = 8;
    p.planar = PLANARCONFIG_SEPARATE;
    p.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
    p.compression = compression;
    p.rowsPerStrip = tiled ? 0 : 16;
    p.tileWidth = tiled ? 32 : 0;
    p.tileLength = tiled ? 16 : 0;
    p.software = "Producer";
    p.jobName = "Brochure (C)";
    p.inkSet = INKSET_CMYK;
    p.xmp = {'<', 'x', '/', '>'};
    std::vector<uint8_t> res = {'8', 'B', 'I', 'M', 0x03, 0xEE, 0, 0, 0, 0, 0, 6, 5, 'S', 'p', 'o', 't', '1'};
    p.photoshop = res;
    p.creo = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    p.data = qvtest::PatternRows(p, 9, 16, 32);
    return p;
}

// A function that returns a value cannot use ASSERT_TRUE, so a failed write is reported here and
// the caller still goes on with whatever bytes were read back.
std::string Written(CTiffFolder const& folder, STiffPage const& p)
{
    EXPECT_TRUE(qvtest::WriteTiff(folder.Posix("source.tif"), p));
    return qvtest::ReadFileBytes(folder.Posix("source.tif"));
}

// A header whose width says far more than its compressed strips can decode
// to (two PackBits bytes give at most 128, an LZW code of 9 bits or more
// under 8192, Deflate at most 1032 to 1) is refused as it opens, before a
// band of that width is made and handed to the codec; a blank plane, which
// those codecs squeeze hardest, opens and reads at its true width.
TEST(TiffCorruptFiles, AWidthTheCompressedStripsCannotHoldIsRefusedAtOpen)
{
    for (uint16_t compression : {COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
        SCOPED_TRACE(compression);
        CTiffFolder folder;
        STiffPage p = RichPage(compression, false);
        std::string bytes = Written(folder, p);
        qvtest::SIfdEntry e = qvtest::FindIfdEntry(bytes, TIFFTAG_IMAGEWIDTH);
        ASSERT_TRUE(e.found);
        // At this width one strip of 16 rows would decode to 960,000,000 bytes. Even at 1032 to 1
        // that takes about 930,000 compressed bytes, far more than a page of 75 by 40 pixels can
        // have in a strip.
        qvtest::PatchIfdValue(bytes, e, 60000000u);
        qvtest::WriteFileBytes(folder.Posix("wide.tif"), bytes);
        {
            CRecordingDialogs dialogs;
            // Taken before the page is constructed and compared while it is still alive, so a
            // buffer that a refused page holds on to counts against the 4096 bytes.
            int64_t before = GetAllocatedMemory();
            CTIFFPageBuffer page;
            EXPECT_FALSE(OpenTiffPage(page, folder.HFS("wide.tif")));
            EXPECT_LT(GetAllocatedMemory() - before, 4096);
            EXPECT_EQ(FirstMessage(dialogs), "Corrupt Image (StripByteCounts error).");
        }

        STiffPage blank;
        blank.width = 4000;
        blank.height = 64;
        blank.bits = 8;
        blank.photometric = PHOTOMETRIC_MINISBLACK;
        blank.compression = compression;
        blank.rowsPerStrip = 64;
        // All 256,000 bytes lie in one strip, close to the limit the reader must allow. In
        // PackBits a row of 4000 zeros takes 32 runs of two bytes, so 64 rows make 4096 bytes,
        // which could stand for at most 262,144. A stricter limit would refuse this good file.
        blank.data.assign(size_t(4000) * 64, 0);
        std::string const path = folder.Write("blank.tif", blank);
        ASSERT_FALSE(path.empty());
        CRecordingDialogs dialogs;
        CTIFFPageBuffer page;
        ASSERT_TRUE(OpenTiffPage(page, path));
        EXPECT_EQ(qvtest::BandRows(page, 0, 0), std::vector<uint8_t>(size_t(4000) * 64, 0));
        EXPECT_TRUE(dialogs.Texts().empty());
    }
}

TEST(TiffCorruptFiles, TruncatedFilesGiveTheReadersMessages)
{
    CTiffFolder folder;
    // libtiff writes the directory last: cuts lose it. The hand-made tiled
    // file has it first: cuts lose tile data.
    STiffPage p = RichPage(COMPRESSION_LZW, false);
    std::string whole = Written(folder, p);
    // Bytes 4 to 7 of the header hold the offset of the first directory. Cuts below it must all
    // give one message, while later cuts may leave part of the directory and are checked less
    // strictly.
    size_t ifd = qvtest::TiffGet(whole, 4, 4);
    // Steps by single bytes through the first 16, by 97 through the strip data, and by 3 once
    // within 64 bytes of the directory. With the directory at 1000, n = 937 already steps by 3,
    // while n = 936 still jumps to 1033, so the exact cuts depend on the file's size.
    for (size_t n = 0; n < whole.size(); n += n < 16 ? 1 : n + 64 > ifd ? 3 : 97) {
        bool opened = false;
        std::vector<std::string> texts = ReadAll(folder, whole.substr(0, n), &opened);
        if (n < ifd)
            EXPECT_EQ(texts, std::vector<std::string>{"Image doesn't exist!"}) << n;
        else
            ExpectOnlyReaderMessages(texts, "cut at " + std::to_string(n));
        // Holds on both sides of the directory: a refused file must say why, and one that opens
        // must also give all its bands without a message, since ReadAll reads them before it
        // returns.
        EXPECT_EQ(opened, texts.empty()) << n;
    }
    STiffPage bilevel;
    bilevel.width = 100;
    bilevel.height = 40;
    bilevel.data = qvtest::PatternRows(bilevel, 3);
    std::string tiled = qvtest::HandMadeTiledTiff(100, 40, 100, 16, bilevel.data);
    SCOPED_TRACE("directory first");
    // Every cut from 200 on must give the same tile message, which needs the whole directory to
    // lie below that offset. A longer hand-made directory would need a later start.
    for (size_t n = 200; n < tiled.size(); n += 3) {
        // Starts as true so that the check below proves ReadAll stored the result of the open.
        bool opened = true;
        std::vector<std::string> texts = ReadAll(folder, tiled.substr(0, n), &opened);
        EXPECT_FALSE(opened) << n;
        EXPECT_EQ(texts, std::vector<std::string>{"Corrupt Image (TileByteCounts error)."}) << n;
    }
}

TEST(TiffCorruptFiles, FlippedBitsGiveTheReadersMessages)
{
    CTiffFolder folder;
    struct SSource {
        uint16_t compression;
        bool tiled;
    } const sources[] = {{COMPRESSION_LZW, false}, {COMPRESSION_PACKBITS, true}, {COMPRESSION_ADOBE_DEFLATE, false}};
    for (SSource const& source : sources) {
        std::string whole = Written(folder, RichPage(source.compression, source.tiled));
        // A fixed seed for each codec makes a failure repeatable. The state runs on from one
        // variant to the next, so variant 90 can be replayed only after the 89 before it and
        // variant 0. An odd constant times a small nonzero number is never zero, which matters
        // because the xorshift steps below would stay at zero for good.
        uint64_t x = 0x9E3779B97F4A7C15ull * (source.compression + 1);
        for (int variant = 0; variant < 150; ++variant) {
            std::string bytes = whole;
            // Gives 1, 2, 3, 4, 1 and so on. Together with the parity test below, even variants
            // make 1 or 3 flips aimed at the directory, and odd ones 2 or 4 anywhere in the file.
            int flips = 1 + variant % 4;
            for (int f = 0; f < flips; ++f) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                // Half of the flips land in the directory, where they matter most.
                size_t ifd = qvtest::TiffGet(bytes, 4, 4);
                // The directory offset is read again for each flip because an earlier one may have
                // changed it in the header. If it now points at or past the end, the flip falls
                // back to the whole file; without that test the subtraction would give zero or
                // wrap around.
                size_t at = variant % 2 == 0 && ifd < bytes.size() ? ifd + size_t(x % (bytes.size() - ifd))
                                                                    : size_t(x % bytes.size());
                bytes[at] = char(uint8_t(bytes[at]) ^ uint8_t(1u << ((x >> 32) % 8)));
            }
            // Whether the file opened is not checked, as a flip may do no harm. Only a text
            // outside the known set fails.
            ExpectOnlyReaderMessages(ReadAll(folder, bytes), "variant " + std::to_string(variant));
        }
    }
}

struct SCountCase {
    char const* name;
    uint16_t tag;
    // Changing the count leaves the entry pointing at its old data but claiming more of it;
    // changing the value alters the number or offset stored there.
    bool count;       // patch the entry's count, else its value
    uint32_t value;
    bool tiled;
    char const* message; // "" when the file still opens
};

class TiffOversizedCounts : public testing::TestWithParam<SCountCase> {};

TEST_P(TiffOversizedCounts, AreBoundedByTheBytesThere)
{
    SCountCase const& c = GetParam();
    CTiffFolder folder;
    // Without compression the size of a strip is known exactly: 75 bytes by 16 rows is 1200, so a
    // byte count of 100 is too short.
    STiffPage p = RichPage(COMPRESSION_NONE, c.tiled);
    std::string bytes = Written(folder, p);
    qvtest::SIfdEntry e = qvtest::FindIfdEntry(bytes, c.tag);
    ASSERT_TRUE(e.found) << c.tag;
    if (c.count) {
        qvtest::PatchIfdCount(bytes, e, c.value);
    } else if (e.count == 1) {
        // A single value sits in the entry itself, as ImageWidth does. The other branch follows
        // the entry's value as a file offset, which holds for arrays longer than four bytes, such
        // as the 15 strip byte counts.
        qvtest::PatchIfdValue(bytes, e, c.value);
    } else {
        // The first element of an array stored elsewhere.
        qvtest::TiffPut(bytes, e.value, e.type == TIFF_SHORT ? 2 : 4, c.value);
    }
    int64_t before = GetAllocatedMemory();
    bool opened = false;
    std::vector<std::string> texts = ReadAll(folder, bytes, &opened);
    // ReadAll has destroyed its page by now, so this limits what stays allocated after the file is
    // closed, not the peak while it was read.
    EXPECT_LT(GetAllocatedMemory() - before, 4096);
    // Only the first message is compared. For the cases that expect none, an empty list means that
    // every band was read without complaint too.
    EXPECT_EQ(texts.empty() ? std::string() : texts.front(), c.message);
    EXPECT_EQ(opened, c.message[0] == 0);
}

// The numbers sit near the limits of 32-bit sums: 0x7FFFFFF0 is 16 below the signed limit and
// 0xFFFFFFF0 is 16 below the unsigned wrap, so adding an offset to them in 32 bits could come out
// small or negative. Each name becomes part of a test name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, TiffOversizedCounts,
    testing::Values(
        SCountCase{"StripByteCountHuge", TIFFTAG_STRIPBYTECOUNTS, false, 0x7FFFFFF0u, false,
                   "Corrupt Image (StripByteCounts error)."},
        SCountCase{"StripByteCountShort", TIFFTAG_STRIPBYTECOUNTS, false, 100, false,
                   "Corrupt Image (StripByteCounts error)."},
        SCountCase{"StripOffsetPastTheEnd", TIFFTAG_STRIPOFFSETS, false, 0x00FFFFFFu, false,
                   "Corrupt Image (StripByteCounts error)."},
        SCountCase{"TileByteCountHuge", TIFFTAG_TILEBYTECOUNTS, false, 0xFFFFFFF0u, true,
                   "Corrupt Image (TileByteCounts error)."},
        SCountCase{"ImageLengthHuge", TIFFTAG_IMAGELENGTH, false, 0x7FFFFFF0u, false,
                   "Corrupt Image (StripByteCounts error)."},
        SCountCase{"ImageWidthHuge", TIFFTAG_IMAGEWIDTH, false, 0x7FFFFFF0u, false,
                   "Corrupt Image (StripByteCounts error)."},
        SCountCase{"XMPCountHuge", TIFFTAG_XMLPACKET, true, 0x7FFFFFF0u, false, ""},
        SCountCase{"PhotoshopCountHuge", TIFFTAG_PHOTOSHOP, true, 0x7FFFFFF0u, false, ""},
        SCountCase{"OpaqueBlockCountHuge", 34756, true, 0xFFFFu, false, ""},
        SCountCase{"JobNameCountHuge", 32781, true, 0x7FFFFFF0u, false, ""},
        SCountCase{"ExtraSamplesCountHuge", TIFFTAG_EXTRASAMPLES, true, 0x7FFFFFF0u, false, "Image doesn't exist!"}),
    [](testing::TestParamInfo<SCountCase> const& info) { return std::string(info.param.name); });

TEST(TiffOversizedCounts, InkNamesAreReadWithinTheirTagWhateverNumberOfInksSays)
{
    CTiffFolder folder;
    STiffPage p;
    p.width = 8;
    p.height = 2;
    p.photometric = PHOTOMETRIC_SEPARATED;
    p.samples = 6;
    p.planar = PLANARCONFIG_SEPARATE;
    p.inkSet = INKSET_MULTIINK;
    // The length is given because the names are separated by zero bytes: 6 + 1 + 5 + 1 = 13.
    // Without it the string would end after Orange.
    p.inkNames = std::string("Orange\0Green\0", 13);
    p.data = qvtest::PatternRows(p, 1);
    std::string bytes = Written(folder, p);
    qvtest::SIfdEntry inks = qvtest::FindIfdEntry(bytes, TIFFTAG_NUMBEROFINKS);
    ASSERT_TRUE(inks.found);
    qvtest::PatchIfdValue(bytes, inks, 6);
    qvtest::WriteFileBytes(folder.Posix("inks.tif"), bytes);
    CRecordingDialogs dialogs;
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, folder.HFS("inks.tif"), false)) << FirstMessage(dialogs);
    std::vector<std::string> names;
    for (int i = 0; i < page.ChannelCount(); ++i)
        names.push_back(page.ColorEntry(i)->ColorName());
    // The tag runs out after two names, so channels 2 to 5 must get the reader's own names instead
    // of bytes from beyond the tag.
    EXPECT_EQ(names, (std::vector<std::string>{"Orange", "Green", "Yellow", "Black", "Black", "Black"}));
}

TEST(TiffUnreadableBands, AStripThatCannotBeReadFailsItsBand)
{
    struct SCase {
        char const* what;
        uint16_t compression;
        bool tiled;
    } const cases[] = {{"uncompressed strips", COMPRESSION_NONE, false},
                       {"uncompressed tiles", COMPRESSION_NONE, true},
                       {"compressed strips", COMPRESSION_LZW, false}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CTiffFolder folder;
        STiffPage p;
        p.width = 64;
        p.height = 64;
        p.rowsPerStrip = c.tiled ? 0 : 16;
        p.tileWidth = c.tiled ? 32 : 0;
        p.tileLength = c.tiled ? 16 : 0;
        p.compression = c.compression;
        p.data = qvtest::PatternRows(p, 4);
        std::string path = folder.Write("shrinks.tif", p);
        CRecordingDialogs dialogs;
        // Both modes must fail the band, but only kModeView shows a message; kModeDownSample fails
        // silently, so its caller has just the return value to go by.
        for (int mode : {kModeView, kModeDownSample}) {
            CTIFFPageBuffer page;
            ASSERT_TRUE(page.Open(nullptr, path.c_str(), mode, true, true)) << FirstMessage(dialogs);
            // The file loses its strips after the band table was checked.
            std::string bytes = qvtest::ReadFileBytes(folder.Posix("shrinks.tif"));
            // Sixteen bytes keep the header but none of the rows of band 1. The page stays open
            // throughout, so its checks at open cannot catch this and the read itself has to.
            std::filesystem::resize_file(folder.Posix("shrinks.tif"), 16);
            // Drops what was shown earlier, so the count below covers this one GetBand call.
            dialogs.Clear();
            EXPECT_FALSE(page.GetBand(1, 0));
            EXPECT_EQ(FirstMessage(dialogs), mode == kModeView ? "File read error." : "");
            EXPECT_EQ(dialogs.Texts().size(), mode == kModeView ? 1u : 0u);
            qvtest::WriteFileBytes(folder.Posix("shrinks.tif"), bytes);
            // Back in place, the band reads: nothing of the failure was kept.
            std::vector<uint8_t> rows = qvtest::BandRows(page, 1, 0);
            ASSERT_EQ(rows.size(), size_t(16 * 8));
            // Compares the first row of the band, which is image row 16 because each band has 16
            // rows. At one bit a pixel, 64 pixels make the 8 bytes compared.
            EXPECT_EQ(0, std::memcmp(rows.data(), qvtest::TiffRow(p, 0, 16), 8));
        }
    }
}

} // namespace
