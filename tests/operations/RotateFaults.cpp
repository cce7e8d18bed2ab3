// Disk faults during a quarter turn that spills: every file call of the run
// failed in turn. A failed spill write only keeps the tile in memory; any
// other fault fails the rotation; no spill file is left either way, and the
// source is never written.
#include "operations/BKWRotate.h"

#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/RotateFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace qvtest;

namespace {

bool EndsWith(std::string const& s, std::string const& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class RotateFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRotateMemoryForTesting(0, 0); // every finished tile parked, then spilled
        m_Spill = m_Folder.Posix() + "/page.rot";
        m_Out = m_Folder.Posix() + "/page.tmp";
    }
    void TearDown() override { SetRotateMemoryForTesting(-1, -1); }

    // The output goes to a file the way a page writer would write it.
    void WriteToFile(CRotateHarness& h)
    {
        m_OutHFS = HFSOf(m_Out, false);
        h.onOpen = [this] { return CreateEmptyFile(m_OutHFS.data()) && m_File.Open(m_OutHFS.c_str(), kFileWrite | kFileTruncate); };
        h.onWriteBand = [this](int, void const* data, size_t n) { return m_File.Write(data, unsigned(n)) == int(n); };
        h.onOutputDone = [this] { return m_File.Close(); };
    }

    bool Rotate(CRotateHarness& h, int rotation, bool mirror)
    {
        CBKWRotate engine;
        const std::string spill = HFSOf(m_Spill, false);
        const bool ok = engine.Rotate(h.Image(), h.Callbacks(), rotation, mirror, spill.c_str());
        m_Spilled = engine.Statistics().tilesSpilled;
        if (m_File.FileIsOpen())
            m_File.Close();
        return ok;
    }

    CScratchFolder m_Folder;
    std::string m_Spill, m_Out, m_OutHFS;
    CFileIO m_File;
    int64_t m_Spilled = 0;
};

TEST_F(RotateFaults, EveryFileCallFailedInTurn)
{
    // Structured and random halves: spilled tiles of both kinds, compressed and raw.
    SRotateRaster src = MakeRotateRaster(1100, 800, 1, 64, true, RotateContent::Structured);
    const SRotateRaster noise = MakeRotateRaster(1100, 400, 1, 64, true, RotateContent::Random);
    std::copy(noise.bytes.begin(), noise.bytes.end(), src.bytes.begin());
    const std::vector<uint8_t> expected = ReferenceRotation(src, 90, false).bytes;

    std::vector<CFileFaults::SCall> clean;
    {
        CRotateHarness h(src, 128, 200);
        WriteToFile(h);
        CFileFaults counting;
        counting.OnlyUnder(m_Folder.Posix());
        ASSERT_TRUE(Rotate(h, 90, false));
        clean = counting.Calls();
        if (getenv("SHOWCALLS")) printf("%s\n", counting.Describe(0).c_str());
        EXPECT_GT(m_Spilled, 10);
    }
    ASSERT_EQ(ReadWholeFile(m_Out), std::string(expected.begin(), expected.end()));
    int spillWrites = 0;
    for (auto const& c : clean)
        spillWrites += c.kind == kFileCallWrite && EndsWith(c.path, ".rot");
    ASSERT_GT(spillWrites, 10);

    int survivedSpillWrite = 0;
    for (int k = 1; k <= int(clean.size()); ++k) {
        std::filesystem::remove(m_Out);
        CRotateHarness h(src, 128, 200);
        WriteToFile(h);
        bool ok;
        std::string what;
        {
            CFileFaults faults;
            faults.OnlyUnder(m_Folder.Posix());
            faults.FailAt(k);
            ok = Rotate(h, 90, false);
            what = faults.Describe(k);
        }
        CFileFaults::SCall const& call = clean[size_t(k - 1)];
        const bool spillFile = EndsWith(call.path, ".rot");
        if (spillFile && call.kind == kFileCallWrite) {
            // The tile stays parked in memory; the output is the same.
            EXPECT_TRUE(ok) << what;
            EXPECT_EQ(ReadWholeFile(m_Out), std::string(expected.begin(), expected.end())) << what;
            ++survivedSpillWrite;
        } else {
            EXPECT_FALSE(ok) << what;
        }
        if (spillFile && call.kind == kFileCallUnlink) {
            std::filesystem::remove(m_Spill); // the one fault that can keep it
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(m_Spill)) << what;
        EXPECT_TRUE(h.SourceUnchanged()) << what;
    }
    EXPECT_EQ(survivedSpillWrite, spillWrites);
}

// A spilled tile that cannot be read back (the file cut short behind the
// engine's back once everything is spilled, after the first output tile row)
// fails the rotation as a read failure.
TEST_F(RotateFaults, ASpillFileCutShortFailsTheReload)
{
    const SRotateRaster src = MakeRotateRaster(1100, 800, 1, 32, false, RotateContent::Random);
    const int sourceBands = (800 + 127) / 128;
    for (int rotation : {90, 270}) {
        CRotateHarness h(src, 128, 200);
        bool cut = false;
        h.onProgress = [&](int step, int) {
            if (step > sourceBands && !cut) {
                std::filesystem::resize_file(m_Spill, 100);
                cut = true;
            }
            return true;
        };
        EXPECT_FALSE(Rotate(h, rotation, true));
        EXPECT_TRUE(cut);
        EXPECT_GT(m_Spilled, 0);
        EXPECT_FALSE(std::filesystem::exists(m_Spill));
        EXPECT_LT(h.output.size(), size_t(1100) * 100) << "the rotation stops at the tile it cannot read";
    }
}

// Damaged compressed data in the spill file fails the rotation too.
TEST_F(RotateFaults, DamagedSpilledDataFailsTheReload)
{
    const SRotateRaster src = MakeRotateRaster(1100, 800, 1, 32, false, RotateContent::Structured);
    CRotateHarness h(src, 128, 200);
    h.onProgress = [&](int done, int) {
        if (done == 7) {
            const auto size = std::filesystem::file_size(m_Spill);
            WriteWholeFile(m_Spill, std::string(size, char(0xFF)));
        }
        return true;
    };
    EXPECT_FALSE(Rotate(h, 90, false));
    EXPECT_GT(m_Spilled, 0);
    EXPECT_FALSE(std::filesystem::exists(m_Spill));
}

} // namespace
