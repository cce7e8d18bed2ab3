// A workspace that fills while a plate's levels are made: the operator is
// told once, in the words for a full disk, with the level's file; no level
// file stands at its name unless it is whole (the small level, written in
// place, included) and nothing is left in the build folders; once there is
// room again the build asked for again makes every file as a clean build
// does. The disk fills at a write of the clean build's (every write from it
// on fails for want of room, as a full disk keeps doing), at several points
// of the plain build and of the level made first with the rest after it.
#include "inputs/cache/DownSampleManager.h"

#include "inputs/tiff/TIFFDownSampleManager.h"
#include "platform/FileCalls.h"
#include "platform/RecordingDialogs.h"

#include "support/FilesTestSupport.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// Writes counted from 1; from the k-th on each fails with ENOSPC (0: none).
struct SFillingDisk {
    std::atomic<int> writes{0};
    int fullFrom = 0;

    static int Hook(void* context, SFileCall const& call)
    {
        auto* disk = static_cast<SFillingDisk*>(context);
        if (call.kind != kFileCallWrite)
            return 0;
        const int n = ++disk->writes;
        return disk->fullFrom > 0 && n >= disk->fullFrom ? ENOSPC : 0;
    }
};

struct SDiskHook {
    explicit SDiskHook(SFillingDisk* disk) { PlatformSetFileFaultHook(&SFillingDisk::Hook, disk); }
    ~SDiskHook() { PlatformSetFileFaultHook(nullptr, nullptr); }
};

int Status(CDownSampleManager& m) { return m.DownSampleStatus(); }

// Slices as the view's do until nothing is left to build or a slice fails.
bool RunBuild(CDownSampleManager& m)
{
    for (int guard = 0; guard < 1000000; ++guard) {
        const int s = Status(m);
        if (s == kDownSampleIdle)
            return true;
        if (s == kDownSampleFailed)
            return false;
        if (!(s == kDownSampleBandsDone ? m.EndDownSample() : m.DownSampleBands(false)))
            return false;
    }
    return false;
}

std::map<std::string, std::string> FilesUnder(std::string const& posix)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(posix))
        return files;
    for (auto const& e : fs::recursive_directory_iterator(posix))
        if (e.is_regular_file())
            files[fs::relative(e.path(), posix).string()] = qvtest::ReadWholeFile(e.path().string());
    return files;
}

class LevelsOnAFullDisk : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        fs::create_directories(scratch.Posix("In"));
        qvtest::STiffPage page;
        page.width = 3001;
        page.height = 2203;
        page.rowsPerStrip = 128;
        page.compression = COMPRESSION_CCITTFAX4;
        page.photometric = PHOTOMETRIC_MINISBLACK;
        page.xResolution = page.yResolution = 600.0f;
        page.data = qvtest::PatternRows(page, 5);
        ASSERT_TRUE(qvtest::WriteTiff(scratch.Posix("In/Plate_K.tif"), page));
        CDownSampleManager::SetFirstLevelPieceLines(200);
    }
    void TearDown() override { CDownSampleManager::SetFirstLevelPieceLines(0); }

    // Every level in a workspace of its own; with `first`, the level of
    // factor 6 made first and the rest after it, as the view asks.
    bool Build(CDownSampleManager& m, char const* work, bool first)
    {
        if (!m.StartDownSample(scratch.HFS("In:").c_str(), "Plate_K.tif", 0, 4, 0, true, 0, 0, 3, 12,
                               scratch.HFS(std::string(work) + ":").c_str()))
            return false;
        if (first) {
            int index = -1;
            for (int i = 0; i < m.LevelCount(); ++i)
                if (m.LevelFactor(i) == 6)
                    index = i;
            EXPECT_GE(index, 0);
            EXPECT_TRUE(m.StartFirstLevel(index));
        }
        return RunBuild(m);
    }

    CScratchFolder scratch;
    CRecordingDialogs dialogs;
};

} // namespace

TEST_P(LevelsOnAFullDisk, IsToldOnceLeavesNoPartOfALevelAndTheBuildAskedAgainIsClean)
{
    const bool first = GetParam();
    SFillingDisk counted;
    std::map<std::string, std::string> clean;
    {
        SDiskHook hook(&counted);
        CTIFFDownSampleManager m(nullptr);
        ASSERT_TRUE(Build(m, "Clean", first));
        clean = FilesUnder(scratch.Posix("Clean"));
    }
    const int writes = counted.writes.load();
    ASSERT_GT(writes, 8);
    ASSERT_GE(clean.size(), 4u); // 5, 6, 7 and the small level 8
    ASSERT_TRUE(dialogs.Texts().empty());

    for (int from : {1, 2, writes / 4, writes / 2, writes * 3 / 4, writes - 1, writes}) {
        SCOPED_TRACE("the disk full from write " + std::to_string(from) + " of " + std::to_string(writes));
        const std::string work = "Work" + std::to_string(from);
        dialogs.Clear();
        CTIFFDownSampleManager m(nullptr);
        {
            SFillingDisk disk;
            disk.fullFrom = from;
            SDiskHook hook(&disk);
            EXPECT_FALSE(Build(m, work.c_str(), first));
        }
        // Told once, the words for a full disk with a level's file.
        int told = 0;
        for (std::string const& text : dialogs.Texts()) {
            EXPECT_NE(text.find("The Disk is full:"), std::string::npos) << text;
            EXPECT_NE(text.find(".PGB"), std::string::npos) << text;
            ++told;
        }
        EXPECT_EQ(told, 1);
        // What stands is whole: a clean build's file at its own name, nothing aside.
        for (auto const& [path, bytes] : FilesUnder(scratch.Posix(work))) {
            EXPECT_EQ(path.find(".building"), std::string::npos) << path << " left aside";
            auto const at = clean.find(path);
            if (at == clean.end())
                ADD_FAILURE() << path << " stands at a name no clean build leaves";
            else
                EXPECT_TRUE(at->second == bytes) << path << " stands at its name but is not whole";
        }
        // Room again: asked again, the build makes every file as the clean one.
        dialogs.Clear();
        ASSERT_TRUE(m.RestartDownSample());
        ASSERT_TRUE(RunBuild(m));
        std::map<std::string, std::string> const again = FilesUnder(scratch.Posix(work));
        EXPECT_EQ(again.size(), clean.size());
        for (auto const& [path, bytes] : clean) {
            auto const at = again.find(path);
            if (at == again.end())
                ADD_FAILURE() << path << " not made once there is room";
            else
                EXPECT_TRUE(at->second == bytes) << path << " differs from the clean build's";
        }
        EXPECT_TRUE(dialogs.Texts().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, LevelsOnAFullDisk, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) {
                             return std::string(info.param ? "LevelMadeFirst" : "PlainBuild");
                         });
