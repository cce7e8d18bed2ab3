// The rotate operation on test-kind page files through the operation
// framework: results read back and compared with the pixel-by-pixel
// reference rotation, the output's band height, blank bands, the open mode
// chosen from the machine's memory, progress throttled by the tick clock,
// and what a failed run leaves behind.
#include "operations/RotateManager.h"

#include "foundation/Memory.h"
#include "foundation/Translate.h"
#include "platform/RecordingDialogs.h"
#include "support/FilesTestSupport.h"
#include "support/OperationFakes.h"
#include "support/OperationFixtures.h"
#include "support/RotateFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace qvtest;

namespace {

std::string ReadAll(std::string const& posix)
{
    std::ifstream in(posix, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same stored bytes seen by the rotation fixtures. Both layouts agree
// for high-byte-first lines and for packing units of whole 32-bit words.
SRotateRaster AsRotateRaster(SRaster const& r)
{
    SRotateRaster out;
    out.width = r.width;
    out.height = r.height;
    out.depth = r.depth;
    out.packing = r.packing;
    out.highByteFirst = r.highByteFirst;
    out.bytesInLine = int(r.lineBytes);
    out.bytes = r.bytes;
    return out;
}

// A test-kind page whose chosen band has a stored size of 0, counting the
// reads of that band and the page buffers made for reopening.
class CBlankBandPage : public CTestKindPageBuffer {
public:
    int BandSize(int index) override { return index == blankBand ? 0 : CTestKindPageBuffer::BandSize(index); }
    bool ReadRawBand(int index, void* dest, unsigned size) override
    {
        if (index == blankBand)
            ++blankReads;
        return CTestKindPageBuffer::ReadRawBand(index, dest, size);
    }
    CPageBuffer* NewPageBuffer() override
    {
        ++made;
        return new (std::nothrow) CBlankBandPage;
    }

    static inline int blankBand = -1;
    static inline int blankReads = 0;
    static inline int made = 0;
};

class RotateManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.Valid());
        TestWriterScript() = STestWriterScript();
        CBlankBandPage::blankBand = -1;
        CBlankBandPage::blankReads = 0;
        CBlankBandPage::made = 0;
    }
    void TearDown() override
    {
        TestWriterScript() = STestWriterScript();
        SetRotateMemoryForTesting(-1, -1);
        SetInstalledMemoryForTesting(0);
        SetAvailableMemoryForTesting(0);
    }

    static std::string Temp(std::string const& name) { return name.substr(0, name.rfind('.')) + ".tmp"; }

    void Put(std::string const& name, SRaster const& r, int bandHeight = 32)
    {
        STestPageFile f;
        f.bandHeight = bandHeight;
        WriteRasterFile(m_Folder.Posix(name), r, f);
    }

    bool Add(CRotateManager& op, std::string const& name, int rotation, bool mirror, CPageBuffer* page = nullptr)
    {
        SOperationDetails d{};
        op.GetOperationDetails(&d);
        d.rotation = rotation;
        d.mirror = mirror;
        CopyStringField(d.sourcePath, m_Folder.HFS(name).c_str(), kOperationPathSize);
        CopyStringField(d.tempPath, m_Folder.HFS(Temp(name)).c_str(), kOperationPathSize);
        CopyStringField(d.sepName, name.c_str(), kOperationNameSize);
        CopyStringField(d.colorName, "Black", kOperationColorNameSize);
        return op.AddSeparation(page != nullptr ? page : new CBlankBandPage, d);
    }

    std::set<std::string> FolderFiles() const
    {
        std::set<std::string> names;
        for (auto const& e : std::filesystem::directory_iterator(m_Folder.Posix("")))
            names.insert(e.path().filename().string());
        return names;
    }

    CScratchFolder m_Folder;
    CRecordingDialogs m_Dialogs;
    CScriptedCoreHelper m_Helper;
};

// ---- Results ---------------------------------------------------------------------------

TEST_F(RotateManager, EveryTurnAndMirrorMatchesTheReferenceAtBothDepthsAndByteOrders)
{
    struct Case {
        int width, height, depth, packing;
        bool high;
        int bandHeight;
    } const cases[] = {
        {33, 70, 1, 32, true, 32},  // pad bits, a short last band
        {97, 45, 1, 64, false, 16}, // native words, a half-used 64-bit unit
        {35, 20, 8, 4, true, 8},
    };
    for (Case const& c : cases) {
        SRaster src(c.width, c.height, c.depth, c.packing, c.high);
        src.Fill(unsigned(c.width * 31 + c.depth));
        Put("S.qvt", src, c.bandHeight);
        std::string const before = ReadAll(m_Folder.Posix("S.qvt"));
        for (int rotation : {0, 90, 180, 270}) {
            for (bool mirror : {false, true}) {
                CRotateManager op;
                ASSERT_TRUE(op.InitOperation(nullptr));
                ASSERT_TRUE(Add(op, "S.qvt", rotation, mirror));
                ASSERT_TRUE(op.RunOperation(&m_Helper)) << c.width << " " << rotation << " " << mirror;
                SRotateRaster const want = ReferenceRotation(AsRotateRaster(src), rotation, mirror);
                STestPageFile header;
                SRaster const got = ReadRasterFile(m_Folder.HFS("S.tmp"), &header);
                EXPECT_EQ(got.width, want.width);
                EXPECT_EQ(got.height, want.height);
                EXPECT_EQ(got.depth, c.depth);
                EXPECT_EQ(got.highByteFirst, c.high);
                EXPECT_EQ(header.bandHeight, c.bandHeight);
                EXPECT_EQ(got.bytes, want.bytes) << c.width << " rotation " << rotation << " mirror " << mirror;
                EXPECT_EQ(ReadAll(m_Folder.Posix("S.qvt")), before);
                EXPECT_EQ(FolderFiles(), (std::set<std::string>{"S.qvt", "S.tmp"}));
                std::filesystem::remove(m_Folder.Posix("S.tmp"));
            }
        }
    }
}

TEST_F(RotateManager, NoTurnWritesTheSameRaster)
{
    SRaster src(128, 50, 1, 32, false); // whole words: no pad bits to clear
    src.Fill(7);
    Put("S.qvt", src, 16);
    CRotateManager op;
    ASSERT_TRUE(op.InitOperation(nullptr));
    ASSERT_TRUE(Add(op, "S.qvt", 0, false));
    ASSERT_TRUE(op.RunOperation(nullptr));
    STestPageFile header;
    SRaster const got = ReadRasterFile(m_Folder.HFS("S.tmp"), &header);
    EXPECT_EQ(got.width, 128);
    EXPECT_EQ(got.height, 50);
    EXPECT_EQ(header.bandHeight, 16);
    EXPECT_EQ(got.bytes, src.bytes);
}

TEST_F(RotateManager, QuarterTurnOfAnImageNarrowerThanItsBandWritesBandsOfTheImagesWidth)
{
    // 20 pixels wide in bands of 32 lines: the output is 20 lines high.
    SRaster src(20, 70, 1, 32, true);
    src.Fill(3);
    Put("S.qvt", src, 32);
    for (int rotation : {90, 270}) {
        CRotateManager op;
        ASSERT_TRUE(op.InitOperation(nullptr));
        ASSERT_TRUE(Add(op, "S.qvt", rotation, false));
        ASSERT_TRUE(op.RunOperation(nullptr));
        STestPageFile header;
        SRaster const got = ReadRasterFile(m_Folder.HFS("S.tmp"), &header);
        EXPECT_EQ(header.bandHeight, 20) << rotation;
        EXPECT_EQ(got.bytes, ReferenceRotation(AsRotateRaster(src), rotation, false).bytes) << rotation;
        std::filesystem::remove(m_Folder.Posix("S.tmp"));
    }
}

TEST_F(RotateManager, BlankBandIsRotatedAsZeroWithoutBeingRead)
{
    SRaster src(40, 64, 1, 32, true);
    src.Fill(11); // the blank band's bytes in the file are not zero
    Put("S.qvt", src, 16);
    SRaster zeroed = src;
    std::fill(zeroed.bytes.begin() + 16 * zeroed.lineBytes, zeroed.bytes.begin() + 32 * zeroed.lineBytes, 0);
    CBlankBandPage::blankBand = 1;
    for (int rotation : {90, 180}) {
        CBlankBandPage::blankReads = 0;
        CRotateManager op;
        ASSERT_TRUE(op.InitOperation(nullptr));
        ASSERT_TRUE(Add(op, "S.qvt", rotation, false));
        ASSERT_TRUE(op.RunOperation(nullptr));
        EXPECT_EQ(CBlankBandPage::blankReads, 0) << rotation;
        EXPECT_EQ(ReadRasterFile(m_Folder.HFS("S.tmp")).bytes,
                  ReferenceRotation(AsRotateRaster(zeroed), rotation, false).bytes)
            << rotation;
        std::filesystem::remove(m_Folder.Posix("S.tmp"));
    }
}

TEST_F(RotateManager, SpilledQuarterTurnGivesTheSameResultAndLeavesNoSpillFile)
{
    SRaster src(300, 280, 1, 32, false);
    src.Fill(5);
    Put("S.qvt", src, 64);
    SetRotateMemoryForTesting(0, 0); // every tile spilled
    CRotateManager op;
    ASSERT_TRUE(op.InitOperation(nullptr));
    ASSERT_TRUE(Add(op, "S.qvt", 270, true));
    ASSERT_TRUE(op.RunOperation(nullptr));
    ASSERT_NE(op.Engine(), nullptr);
    EXPECT_GT(op.Engine()->Statistics().tilesSpilled, 0);
    EXPECT_EQ(ReadRasterFile(m_Folder.HFS("S.tmp")).bytes, ReferenceRotation(AsRotateRaster(src), 270, true).bytes);
    EXPECT_EQ(FolderFiles(), (std::set<std::string>{"S.qvt", "S.tmp"}));
}

// ---- Failures ------------------------------------------------------------------------------

TEST_F(RotateManager, FailureOnTheSecondOfThreeSeparationsLeavesNoTemporaryOrSpillFile)
{
    struct Case {
        char const* what;
        int failCloseOfWriter; // the second writer's Close reports an incomplete file
        int secondRotation;
        int writersMade; // the third separation is never started
    } const cases[] = {
        {"no failure", -1, 90, 3},
        {"second writer's close", 1, 90, 2},
        {"second record's rotation", -1, 45, 1},
    };
    SRaster src[3];
    std::string before[3];
    for (int k = 0; k < 3; ++k) {
        src[k] = SRaster(200, 150, 1, 32, false); // inputs must agree on byte order
        src[k].Fill(unsigned(40 + k));
        Put("S" + std::to_string(k) + ".qvt", src[k], 32);
        before[k] = ReadAll(m_Folder.Posix("S" + std::to_string(k) + ".qvt"));
    }
    std::set<std::string> const sources{"S0.qvt", "S1.qvt", "S2.qvt"};
    for (Case const& c : cases) {
        TestWriterScript() = STestWriterScript();
        TestWriterScript().failCloseOfWriter = c.failCloseOfWriter;
        SetRotateMemoryForTesting(0, 0); // quarter turns spill into ".rot" files
        CRotateManager op;
        ASSERT_TRUE(op.InitOperation(nullptr));
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(Add(op, "S" + std::to_string(k) + ".qvt", k == 1 ? c.secondRotation : 90, false));
        bool const ok = op.RunOperation(&m_Helper);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ReadAll(m_Folder.Posix("S" + std::to_string(k) + ".qvt")), before[k]) << c.what;
        if (c.failCloseOfWriter < 0 && c.secondRotation == 90) {
            ASSERT_TRUE(ok);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ReadRasterFile(m_Folder.HFS("S" + std::to_string(k) + ".tmp")).bytes,
                          ReferenceRotation(AsRotateRaster(src[k]), 90, false).bytes);
            EXPECT_EQ(FolderFiles(),
                      (std::set<std::string>{"S0.qvt", "S1.qvt", "S2.qvt", "S0.tmp", "S1.tmp", "S2.tmp"}));
            for (int k = 0; k < 3; ++k)
                std::filesystem::remove(m_Folder.Posix("S" + std::to_string(k) + ".tmp"));
        } else {
            EXPECT_FALSE(ok) << c.what;
            // The first separation's writer was already closed complete.
            EXPECT_EQ(FolderFiles(), sources) << c.what;
        }
        EXPECT_EQ(TestWriterScript().made, c.writersMade) << c.what;
    }
}

TEST_F(RotateManager, MissingSourceIsNotAdded)
{
    CRotateManager op;
    ASSERT_TRUE(op.InitOperation(nullptr));
    EXPECT_FALSE(Add(op, "Missing.qvt", 90, false));
    EXPECT_EQ(op.InputCount(), 0);
}

// ---- Open mode --------------------------------------------------------------------------------

TEST_F(RotateManager, OpenModeMarksSourcesLargeAgainstInstalledMemory)
{
    // 33 x 70 at depth 1: 560 stored bytes, a raster of 33 * 70 / 8 = 288 bytes
    // (rounded toward zero), so the file is bigger than the raster.
    SRaster src(33, 70, 1, 32, true);
    Put("S.qvt", src, 32);
    int64_t const S = int64_t(std::filesystem::file_size(m_Folder.Posix("S.qvt")));
    int64_t const R = 33 * 70 / 8;
    int64_t const MiB64 = 64 * 1024 * 1024;
    struct Case {
        int rotation;
        int64_t memory;
        int mode;
        int reopened;
    } const cases[] = {
        {0, 2 * S + MiB64, 0x67, 0},         // not greater: not large
        {0, 2 * S + MiB64 - 1, 0x6F, 0},     // greater: large
        {180, 2 * S + MiB64 - 1, 0x6F, 0},
        {90, 3 * S, 0x57, 0},                // 3S not greater, 2S + R neither
        {90, 2 * S + R, 0x57, 1},            // large by the file, not by the raster: reopened
        {270, 2 * S + R - 1, 0x5F, 0},       // large by both
        {270, 2 * S + R + 1, 0x57, 1},
    };
    SetAvailableMemoryForTesting(int64_t(1) << 32); // allocations past the tiny budget are still served
    for (Case const& c : cases) {
        CBlankBandPage::made = 0;
        SetInstalledMemoryForTesting(c.memory);
        CRotateManager op;
        ASSERT_TRUE(op.InitOperation(nullptr));
        ASSERT_TRUE(Add(op, "S.qvt", c.rotation, false)) << c.rotation << " " << c.memory;
        ASSERT_NE(op.Input(0), nullptr);
        EXPECT_EQ(op.Input(0)->ModeFlags(), c.mode) << c.rotation << " " << c.memory - 2 * S;
        EXPECT_EQ(CBlankBandPage::made, c.reopened) << c.rotation << " " << c.memory - 2 * S;
        EXPECT_TRUE(op.Input(0)->Opened());
        op.EndOperation(true);
    }
}

TEST_F(RotateManager, ReopenWithoutAFreshPageBufferReportsMemoryExhaustion)
{
    SRaster src(33, 70, 1, 32, true);
    Put("S.qvt", src, 32);
    int64_t const S = int64_t(std::filesystem::file_size(m_Folder.Posix("S.qvt")));
    SetAvailableMemoryForTesting(int64_t(1) << 32);
    SetInstalledMemoryForTesting(2 * S + 33 * 70 / 8); // reopened without the flag

    class CNoFreshPage : public CTestKindPageBuffer {
    public:
        CPageBuffer* NewPageBuffer() override { return nullptr; }
    };
    CRotateManager op;
    ASSERT_TRUE(op.InitOperation(nullptr));
    EXPECT_FALSE(Add(op, "S.qvt", 90, false, new CNoFreshPage));
    EXPECT_EQ(op.InputCount(), 0);
    EXPECT_EQ(m_Dialogs.Texts(), std::vector<std::string>{TranslateMessage("Memory exhaustion error")});
}

// ---- Progress --------------------------------------------------------------------------------

TEST_F(RotateManager, ProgressIsThrottledBySevenTicksAndCatchesUpAfterAStall)
{
    SRaster src(256, 512, 1, 32, true);
    Put("S.qvt", src, 16);
    auto reports = [&](unsigned step) {
        CFakeTicks ticks(1000, step);
        CScriptedCoreHelper helper;
        CRotateManager op;
        EXPECT_TRUE(op.InitOperation(nullptr));
        EXPECT_TRUE(Add(op, "S.qvt", 90, false));
        EXPECT_TRUE(op.RunOperation(&helper));
        std::filesystem::remove(m_Folder.Posix("S.tmp"));
        for (size_t k = 1; k < helper.progress.size(); ++k)
            EXPECT_GE(helper.progress[k].value, helper.progress[k - 1].value);
        return helper.progress.size();
    };
    // A clock that stands still never passes the due tick set at the start.
    EXPECT_EQ(reports(0), 0u);
    // A clock far ahead of the due tick reports on every call; one that
    // moves less than 7 ticks a call reports on fewer, but still reports.
    size_t const every = reports(100);
    size_t const throttled = reports(2);
    EXPECT_GE(every, 2u);
    EXPECT_GT(throttled, 0u);
    EXPECT_LT(throttled, every);
}

// ---- Texts and defaults ----------------------------------------------------------------------

TEST_F(RotateManager, DefaultsAndTexts)
{
    CRotateManager op;
    SOperationDetails d{};
    d.rotation = 77;
    d.mirror = true;
    d.cleanType = 5;
    op.GetOperationDetails(&d);
    EXPECT_EQ(d.operationType, kOperationTypeRotate);
    EXPECT_EQ(d.rotation, 0);
    EXPECT_FALSE(d.mirror);
    EXPECT_TRUE(d.replaceOriginal);
    EXPECT_EQ(d.cleanType, 5); // other fields are left as they are

    EXPECT_STREQ(op.GetConfirmationMessage(), "Are you sure you want to Rotate these Separations?");
    EXPECT_STREQ(op.GetFinalConfirmationMessage(), "Please Confirm that you want to Rotate these Separations");
    EXPECT_STREQ(op.GetErrorMessage(), "Error Rotating Separation(s)");
    EXPECT_STREQ(op.GetOperationName(), "RotateSelectedSeps");
    EXPECT_STREQ(op.OperationStartStatus(), "Rotating selected Separations...");
    // The job notes get the same text at the end as at the start.
    EXPECT_STREQ(op.OperationEndStatus(), "Rotating selected Separations...");
}

} // namespace
