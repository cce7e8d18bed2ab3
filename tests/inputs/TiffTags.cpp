// The private TIFF tags: the job name of tag 32781 and of a configured tag,
// the opaque block of tag 34756, values that go with their handle, and the
// configured tag of each thread's opens; the fixture writer checked by
// libtiff's own tiffdump.
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFFile.h"
#include "inputs/tiff/TIFFTags.h"

#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using qvtest::CTiffFolder;
using qvtest::FirstMessage;
using qvtest::OpenTiffPage;
using qvtest::STiffPage;

namespace {

// A page with pixel rows and no tags of its own, so each test adds just the tags it is about. The
// rows are made from the page as it stands here, so callers leave its size alone.
STiffPage Tagged()
{
    STiffPage p;
    p.data = qvtest::PatternRows(p, 1);
    return p;
}

// Opens the file through a fresh connection that carries the configured tag, where 0 stands for
// none. A failed open comes back as text, so the caller's comparison fails with the reason in its
// message.
std::string JobNameOf(std::string const& path, int tag)
{
    CTIFFConnection input;
    input.SetJobNameTag(tag);
    // Has to exist before the open, so that the message of a failed one can be returned.
    CRecordingDialogs dialogs;
    CTIFFPageBuffer page;
    if (!OpenTiffPage(page, path, false, &input))
        return "not opened: " + FirstMessage(dialogs);
    return page.JobName();
}

TEST(TiffPrivateTags, TheJobNameTagIsReadAndGoesWithItsHandle)
{
    CTiffFolder folder;
    STiffPage named = Tagged();
    named.jobName = "Brochure (C)";
    std::string withName = folder.Write("named.tif", named);
    std::string without = folder.Write("plain.tif", Tagged());
    EXPECT_EQ(JobNameOf(withName, 0), "Brochure (C)");
    // Handles come and go at the same addresses: a value never outlives its file.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(JobNameOf(withName, 0), "Brochure (C)");
        // With neither a job name nor a document name in the file, the page answers "noname".
        EXPECT_EQ(JobNameOf(without, 0), "noname");
    }
    CTIFFFile file;
    ASSERT_TRUE(file.Open(without.c_str(), kTIFFRead));
    char const* text = nullptr;
    // A missing tag is reported by the return value, both for the tag itself and for the lookup of
    // the job name.
    EXPECT_FALSE(GetTIFFText(file.Handle(), kTIFFTagJobName, &text));
    EXPECT_FALSE(GetTIFFJobName(file.Handle(), &text, nullptr));
}

TEST(TiffPrivateTags, AConfiguredTagIsReadOnlyWhenRegistered)
{
    CTiffFolder folder;
    STiffPage p = Tagged();
    p.jobName = "Private";
    p.customTag = 65000;
    p.customText = "Configured";
    std::string both = folder.Write("both.tif", p);
    // The configured tag wins over tag 32781. With 65001, which this file lacks, the lookup falls
    // back to 32781 and gives "Private".
    EXPECT_EQ(JobNameOf(both, 65000), "Configured");
    EXPECT_EQ(JobNameOf(both, 0), "Private");
    EXPECT_EQ(JobNameOf(both, 65001), "Private");

    STiffPage only = Tagged();
    only.customTag = 65000;
    only.customText = "Configured";
    only.documentName = "Document";
    std::string alone = folder.Write("alone.tif", only);
    EXPECT_EQ(JobNameOf(alone, 65000), "Configured");
    // Tag 65000 is in the file but not registered for this open, so the document name is used
    // instead.
    EXPECT_EQ(JobNameOf(alone, 0), "Document");

    // A tag libtiff knows as a number is never read as a text.
    EXPECT_EQ(JobNameOf(both, TIFFTAG_IMAGEWIDTH), "Private");
    // libtiff stores a value of the tag's own type through the pointer it is given. A number
    // stored where a text pointer is expected would then be followed as an address.
    EXPECT_EQ(JobNameOf(both, TIFFTAG_XRESOLUTION), "Private");
    // A tag libtiff knows as a text is read as such.
    STiffPage documented = Tagged();
    documented.documentName = "Document";
    documented.pageName = "Page";
    EXPECT_EQ(JobNameOf(folder.Write("doc.tif", documented), TIFFTAG_PAGENAME), "Page");
}

TEST(TiffPrivateTags, ThreadsOpeningAtOnceEachSeeTheirOwnTag)
{
    CTiffFolder folder;
    STiffPage p = Tagged();
    p.jobName = "Private";
    p.customTag = 65000;
    p.customText = "Alpha";
    std::string path = folder.Posix("threads.tif");
    ASSERT_TRUE(qvtest::WriteTiff(path, p));
    // Re-write with a second configured tag next to the first.
    {
        // The tag must be set before the open, or libtiff would refuse to set 65001 as an unknown
        // field. The setting outlasts this block, so each reader below sets its own.
        SetTIFFJobNameTag(65001);
        CTIFFFile file;
        ASSERT_TRUE(file.Open(folder.HFS("threads.tif").c_str(), kTIFFUpdate));
        ASSERT_TRUE(TIFFSetField(file.Handle(), 65001, "Beta"));
        // The rewritten directory must still hold 65000 and the 32781 name, because two of the
        // three readers look for them.
        ASSERT_TRUE(TIFFRewriteDirectory(file.Handle()));
        ASSERT_TRUE(file.Close());
    }
    std::string hfs = folder.HFS("threads.tif");
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    // Each thread sets its tag once, then waits for the flag so that the 150 opens of each overlap
    // with the others'. Mismatches are only counted here and checked after the joins.
    auto reader = [&](int tag, char const* expected) {
        SetTIFFJobNameTag(tag);
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 150; ++i) {
            CTIFFFile file;
            char const* text = nullptr;
            // The order matters: the text is compared only after both calls succeed, while it is
            // still set, and before the file that owns it goes out of scope.
            if (!file.Open(hfs.c_str(), kTIFFRead) || !GetTIFFJobName(file.Handle(), &text, nullptr) ||
                std::string(text) != expected)
                ++wrong;
        }
    };
    std::thread a(reader, 65000, "Alpha");
    std::thread b(reader, 65001, "Beta");
    std::thread c(reader, 0, "Private");
    go = true;
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(TiffPrivateTags, SettingTheJobNameTwiceKeepsTheSecond)
{
    CTiffFolder folder;
    std::string path = folder.HFS("twice.tif");
    // Clears a tag that an earlier test may have left set on this thread.
    SetTIFFJobNameTag(0);
    {
        CTIFFFile file;
        ASSERT_TRUE(file.Open(path.c_str(), kTIFFCreate));
        TIFF* t = file.Handle();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        ASSERT_TRUE(TIFFSetField(t, kTIFFTagJobName, "First"));
        ASSERT_TRUE(TIFFSetField(t, kTIFFTagJobName, "Second"));
        char const* text = nullptr;
        // This reads the value held by the open handle; the check after the close reads it back
        // from the file.
        ASSERT_TRUE(GetTIFFText(t, kTIFFTagJobName, &text));
        EXPECT_STREQ(text, "Second");
        // Eight pixels of one bit make a row of exactly one byte.
        uint8_t row = 0x5A;
        ASSERT_EQ(TIFFWriteScanline(t, &row, 0, 0), 1);
        ASSERT_TRUE(TIFFWriteDirectory(t));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(JobNameOf(path, 0), "Second");
}

TEST(TiffPrivateTags, TheOpaqueBlockReadsBackByteForByte)
{
    CTiffFolder folder;
    STiffPage p = Tagged();
    p.creo = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    std::string path = folder.Write("creo.tif", p);
    CTIFFFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kTIFFRead));
    uint8_t const* bytes = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(GetTIFFBytes(file.Handle(), kTIFFTagCreoData, &bytes, &count));
    // The block ends in a zero byte, so its length must come from the count and not from a
    // terminator. The bytes are compared while the file is still open.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count), p.creo);
}

// What libtiff's own dump tool says of a file.
std::string Dump(std::string const& posix)
{
    std::string out;
    FILE* pipe = popen(("tiffdump '" + posix + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST(TiffFixtures, TiffdumpSeesWhatTheWriterWrote)
{
    if (std::system("command -v tiffdump >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tiffdump is not installed";
    CTiffFolder folder;
    STiffPage p;
    p.width = 100;
    p.height = 40;
    p.bigEndian = true;
    p.compression = COMPRESSION_CCITTFAX4;
    p.fillOrder = FILLORDER_LSB2MSB;
    p.rowsPerStrip = 16;
    p.jobName = "Brochure (C)";
    p.customTag = 65000;
    p.customText = "Configured";
    p.creo = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    p.cmykEquivalent = {10, 20, 30, 40};
    p.data = qvtest::PatternRows(p, 1);
    ASSERT_TRUE(qvtest::WriteTiff(folder.Posix("dump.tif"), p));
    std::string dump = Dump(folder.Posix("dump.tif"));
    // Forty rows at 16 per strip make strips of 16, 16 and 8, hence three offsets; their values
    // depend on the layout, so that match stops at the bracket. Text counts include the closing
    // zero: "Brochure (C)" is 12 characters and counts 13.
    for (char const* line : {"<big-endian>", "ImageWidth (256) SHORT (3) 1<100>", "Compression (259) SHORT (3) 1<4>",
                             "FillOrder (266) SHORT (3) 1<2>", "RowsPerStrip (278) SHORT (3) 1<16>",
                             "StripOffsets (273) LONG (4) 3<", "32781 (0x800d) ASCII (2) 13<Brochure (C)\\0>",
                             "34756 (0x87c4) BYTE (1) 10<0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9 0xa>",
                             "34032 (0x84f0) BYTE (1) 4<0xa 0x14 0x1e 0x28>",
                             "65000 (0xfde8) ASCII (2) 11<Configured\\0>"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

} // namespace
