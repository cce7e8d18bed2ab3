// The per-kind roam managers on real files: a PGB page and a TIFF page of two
// separations are viewed through their kind's factories, reduced in slices
// to every level, and shown at a cached level from the disk cache.
#include "viewmodel/RoamManagers.h"

#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleManager.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "inputs/tiff/TIFFDownSampleManager.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "viewmodel/RoamFixtures.h"

#include "foundation/Paths.h"
#include "platform/RecordingDialogs.h"
#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

using qvtest::CScratchFolder;
using qvtest::ReduceAll;

constexpr int kWidth = 2100, kHeight = 1100; // the standard ladder writes factor 8 (263 x 138)

void WriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string PGBPage()
{
    qvtest::SPGBPageLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.bandHeight = 64;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
    return qvtest::BuildPGBPage(layout, keys).bytes;
}

bool WriteTIFF(std::string const& path, int seed)
{
    qvtest::STiffPage page;
    page.width = kWidth;
    page.height = kHeight;
    page.rowsPerStrip = 64;
    page.compression = COMPRESSION_CCITTFAX4;
    page.data = qvtest::PatternRows(page, seed);
    return qvtest::WriteTiff(path, page);
}

struct SKindView {
    CScratchFolder input, work;
    CDiskGarbageCollector cache;
    CTestJobManager jobs;
    std::unique_ptr<CRoamManager> roam;

    template <class Roam>
    void Make(std::vector<std::string> const& files)
    {
        ASSERT_TRUE(cache.SetWorkSpace(work.HFS().c_str(), 1 << 20));
        qvtest::SRoamPage page = qvtest::RoamPageOf(files, kWidth, kHeight);
        page.xResolution = page.yResolution = 2400;
        qvtest::AddRoamJob(jobs, 12, {page});
        Open<Roam>();
    }

    // A view of the job (a new one in place of any earlier).
    template <class Roam>
    void Open(int colorMethod = 0)
    {
        roam.reset();
        roam = std::make_unique<Roam>(&cache);
        roam->Initialize(&jobs, input.HFS().c_str(), 4, 0, false, colorMethod, 0, "", 0, 800, 600, 0, kConnection,
                         work.HFS().c_str());
    }
    static constexpr int kConnection = 5;

    // Every shown slot has level 6 (factor 8) as a complete file of its size.
    void ExpectCachedLevelShown()
    {
        int const level = roam->ZoomInLevels() + roam->DirectLevelCount() + 1;
        ASSERT_EQ(roam->SlotManager(0)->LevelFactor(level - roam->ZoomInLevels()), 8);
        EXPECT_TRUE(roam->LastLevelComplete());
        SLevelInfo info;
        roam->GetLevelInfo(level, &info);
        EXPECT_TRUE(info.complete);
        EXPECT_STREQ(info.label, "12.5%");
        ASSERT_TRUE(roam->SetDownSampleLevel(level, false, false, true, true));
        for (int i = 0; i < roam->SlotCount(); ++i) {
            CPageBuffer* b = roam->RenderedBuffer(i);
            EXPECT_NE(b, roam->SourceBuffer(i));
            EXPECT_NE(dynamic_cast<CRIPPageBuffer*>(b), nullptr);
            EXPECT_EQ(b->ImageWidth(false), (kWidth + 7) / 8);
            EXPECT_EQ(b->ImageHeight(false), (kHeight + 7) / 8);
            EXPECT_EQ(b->RasterDepth(), 8);
            EXPECT_TRUE(b->SeparationShown(0));
        }
        int w = 0, h = 0;
        roam->GetImageSize(&w, &h, true, false, false);
        EXPECT_EQ(w, (kWidth + 7) / 8);
        EXPECT_EQ(h, (kHeight + 7) / 8);
    }
};

TEST(RoamKinds, APGBPageReducedThroughTheRIPKind)
{
    SKindView v;
    WriteFile(v.input.Posix("Job12-Black.pgb"), PGBPage());
    v.Make<CRIPRoamManager>({"Job12-Black.pgb"});
    ASSERT_TRUE(v.roam->SyncViewedSeparations());
    ASSERT_EQ(v.roam->SlotCount(), 1);
    EXPECT_NE(dynamic_cast<CRIPPageBuffer*>(v.roam->SourceBuffer(0)), nullptr);
    EXPECT_NE(dynamic_cast<CRIPDownSampleManager*>(v.roam->SlotManager(0)), nullptr);
    EXPECT_EQ(v.roam->SeparationsState(), kRoamStarted);
    EXPECT_EQ(ReduceAll(*v.roam), kRoamIdle);
    EXPECT_GE(v.roam->DSGeneration(), 1);
    v.ExpectCachedLevelShown();
}

TEST(RoamKinds, ATIFFPageOfTwoSeparationsReducedThroughTheTIFFKind)
{
    SKindView v;
    ASSERT_TRUE(WriteTIFF(v.input.Posix("Cyan.tif"), 3));
    ASSERT_TRUE(WriteTIFF(v.input.Posix("Black.tif"), 9));
    v.Make<CTIFFRoamManager>({"Cyan.tif", "Black.tif"});
    ASSERT_TRUE(v.roam->SyncViewedSeparations());
    ASSERT_EQ(v.roam->SlotCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(dynamic_cast<CTIFFPageBuffer*>(v.roam->SourceBuffer(i)), nullptr);
        EXPECT_NE(dynamic_cast<CTIFFDownSampleManager*>(v.roam->SlotManager(i)), nullptr);
    }
    EXPECT_EQ(ReduceAll(*v.roam), kRoamIdle);
    v.ExpectCachedLevelShown();
    // Back to the source at 100 %.
    ASSERT_TRUE(v.roam->SetDownSampleLevel(v.roam->ZoomInLevels(), false, false, true, true));
    EXPECT_EQ(v.roam->RenderedBuffer(1), v.roam->SourceBuffer(1));
    EXPECT_EQ(v.roam->PageWidth(), kWidth);
}

// The RIP kind's view, where another instance on the data root acts once,
// when armed, between a level found current and its file's opening: a level
// buffer is made just before the file is opened in it.
class CRacedRIPRoamManager : public CRIPRoamManager {
public:
    using CRIPRoamManager::CRIPRoamManager;
    std::function<void()> beforeLevelOpen;
    int levelOpensFirst = 0; // level files opened before it acts

protected:
    CPageBuffer* NewLevelPageBuffer() override
    {
        if (beforeLevelOpen && levelOpensFirst-- == 0)
            std::exchange(beforeLevelOpen, nullptr)();
        return CRIPRoamManager::NewLevelPageBuffer();
    }
};

// Where the level found current is gone when it is opened.
enum LevelGone_Type {
    kGoneSeparationOpened, // a separation viewed at a cached level whose file is complete
    kGoneBuildFinished,    // the build of a separation's level at the view's level finishing
    kGoneLevelSwitched,    // the view switched to a level complete for every separation
};

class RoamKindsLevelGone : public testing::TestWithParam<LevelGone_Type> {};

TEST_P(RoamKindsLevelGone, AfterItWasFoundCurrentIsBuiltAgainWithoutAWordAndShown)
{
    // Another instance clears the job's cache, which takes every level file
    // nobody holds, just before a level found current is opened. Cyan and
    // Black are one page; the view ends at 12.5 %.
    LevelGone_Type const where = GetParam();
    CRecordingDialogs dialogs;
    SKindView v;
    for (char const* name : {"Job12-Cyan.pgb", "Job12-Black.pgb"})
        WriteFile(v.input.Posix(name), PGBPage());
    v.Make<CRacedRIPRoamManager>({"Job12-Cyan.pgb", "Job12-Black.pgb"});
    CRIPSep* black = v.jobs.GetJob(0)->GetPage(0)->GetSep(1);
    if (where == kGoneSeparationOpened) {
        // An earlier view made both separations' levels.
        ASSERT_TRUE(v.roam->SyncViewedSeparations());
        ASSERT_EQ(ReduceAll(*v.roam), kRoamIdle);
        v.Open<CRacedRIPRoamManager>();
    }
    // Black joins a view at Cyan's level, or both are switched to theirs.
    if (where != kGoneLevelSwitched)
        black->Deselect();
    ASSERT_TRUE(v.roam->SyncViewedSeparations());
    ASSERT_EQ(ReduceAll(*v.roam), kRoamIdle);
    int const level = v.roam->ZoomInLevels() + v.roam->DirectLevelCount() + 1;
    int const index = level - v.roam->ZoomInLevels();
    if (where != kGoneLevelSwitched)
        ASSERT_TRUE(v.roam->SetDownSampleLevel(level, false, false, true, true));

    auto* roam = static_cast<CRacedRIPRoamManager*>(v.roam.get());
    roam->beforeLevelOpen = [&] {
        std::string path;
        CDownSampleManager* m = roam->SlotManager(roam->SlotCount() - 1);
        ASSERT_TRUE(m->LevelFileName(index, nullptr, &path));
        ASSERT_TRUE(FileExists(path.c_str()));
        CDiskGarbageCollector theirs;
        ASSERT_TRUE(theirs.SetWorkSpace(v.work.HFS().c_str(), INT_MAX));
        EXPECT_TRUE(theirs.DeleteJobFiles(m->ConnectionName(), SKindView::kConnection, 12));
        EXPECT_FALSE(FileExists(path.c_str()));
    };
    if (where == kGoneLevelSwitched) {
        // Not there after all: awaited, as a level not built yet, and
        // switched to once built.
        EXPECT_FALSE(roam->SetDownSampleLevel(level, false, false, true, true));
        EXPECT_EQ(ReduceAll(*roam), kRoamIdle);
        EXPECT_TRUE(roam->SetDownSampleLevel(level, false, false, true, true));
    } else {
        black->Select();
        EXPECT_TRUE(roam->SyncViewedSeparations());
    }
    EXPECT_EQ(ReduceAll(*roam), kRoamIdle);
    EXPECT_TRUE(roam->beforeLevelOpen == nullptr); // it acted
    EXPECT_TRUE(dialogs.Texts().empty()) << dialogs.Texts().front();

    // Each separation shows its level, whole, from its current file; the
    // two are one page, pixel for pixel.
    for (auto const& e : std::filesystem::recursive_directory_iterator(v.work.Posix()))
        EXPECT_EQ(e.path().string().find(".building"), std::string::npos) << e.path();
    ASSERT_EQ(roam->SlotCount(), 2);
    std::string rows[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CDownSampleManager* m = roam->SlotManager(i);
        std::string path;
        ASSERT_TRUE(m->LevelFileName(index, nullptr, &path));
        EXPECT_EQ(m->LevelStatus(index), kLevelComplete);
        CPageBuffer* b = roam->RenderedBuffer(i);
        ASSERT_NE(b, roam->SourceBuffer(i));
        EXPECT_EQ(b->FileName(), path);
        EXPECT_EQ(b->ImageWidth(false), (kWidth + 7) / 8);
        EXPECT_EQ(b->ImageHeight(false), (kHeight + 7) / 8);
        EXPECT_TRUE(b->SeparationShown(0));
        ASSERT_TRUE(b->GetBand(0, 0));
        rows[i].assign(reinterpret_cast<char const*>(b->BandPointer(0)), size_t(b->BandState().BandBytes));
    }
    EXPECT_FALSE(rows[0].empty());
    EXPECT_TRUE(rows[0] == rows[1]);
    int w = 0, h = 0;
    roam->GetImageSize(&w, &h, true, false, false);
    EXPECT_EQ(w, (kWidth + 7) / 8);
    EXPECT_EQ(h, (kHeight + 7) / 8);
}

std::string LevelGoneName(testing::TestParamInfo<LevelGone_Type> const& info)
{
    char const* const names[] = {"SeparationOpened", "BuildFinished", "LevelSwitched"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Where, RoamKindsLevelGone,
                         testing::Values(kGoneSeparationOpened, kGoneBuildFinished, kGoneLevelSwitched),
                         LevelGoneName);

class RoamKindsCompositeLevelGone : public testing::TestWithParam<bool> {};

TEST_P(RoamKindsCompositeLevelGone, AfterItWasFoundCurrentIsBuiltAgainWithoutAWordAndShown)
{
    // A view with a colour method switched to 12.5 %: the separation's level
    // is opened, and the composite's at once when it is built already, or
    // when its build finishes. The other instance's clearing of the job's
    // cache takes the composite's just before.
    bool const built = GetParam();
    CRecordingDialogs dialogs;
    SKindView v;
    WriteFile(v.input.Posix("Job12-Cyan.pgb"), PGBPage());
    v.Make<CRacedRIPRoamManager>({"Job12-Cyan.pgb"});
    v.Open<CRacedRIPRoamManager>(1);
    auto* roam = static_cast<CRacedRIPRoamManager*>(v.roam.get());
    ASSERT_TRUE(roam->SyncViewedSeparations());
    if (built) {
        ASSERT_EQ(ReduceAll(*roam), kRoamIdle);
    } else {
        // The composite's build comes after the separations'.
        int sw;
        while (roam->SeparationsState() != kRoamIdle)
            ASSERT_NE(roam->DownSampleSlice(&sw, false, false), kRoamError);
        ASSERT_EQ(roam->CompositeState(), kRoamStarted);
    }
    int const level = roam->ZoomInLevels() + roam->DirectLevelCount() + 1;
    int const index = level - roam->ZoomInLevels();
    CDownSampleManager* cm = roam->CompositeManager();
    ASSERT_NE(cm, nullptr);
    std::string path;
    ASSERT_TRUE(cm->LevelFileName(index, nullptr, &path));
    EXPECT_EQ(cm->LevelStatus(index), built ? kLevelComplete : kLevelBuilding);

    roam->levelOpensFirst = 1; // the separation's
    roam->beforeLevelOpen = [&] {
        ASSERT_TRUE(FileExists(path.c_str()));
        CDiskGarbageCollector theirs;
        ASSERT_TRUE(theirs.SetWorkSpace(v.work.HFS().c_str(), INT_MAX));
        EXPECT_TRUE(theirs.DeleteJobFiles(roam->SlotManager(0)->ConnectionName(), SKindView::kConnection, 12));
        EXPECT_FALSE(FileExists(path.c_str()));
    };
    ASSERT_TRUE(roam->SetDownSampleLevel(level, false, false, true, true));
    // Drawn by the separation's level meanwhile.
    EXPECT_EQ(roam->CompositeLevelBuffer(), nullptr);
    EXPECT_NE(roam->RenderedBuffer(0), roam->SourceBuffer(0));
    EXPECT_EQ(roam->CompositeState(), kRoamStarted);
    EXPECT_EQ(ReduceAll(*roam), kRoamIdle);
    EXPECT_TRUE(roam->beforeLevelOpen == nullptr); // it acted
    EXPECT_TRUE(dialogs.Texts().empty()) << dialogs.Texts().front();
    EXPECT_EQ(cm->LevelStatus(index), kLevelComplete);
    CPageBuffer* composite = roam->CompositeLevelBuffer();
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->FileName(), path);
    EXPECT_EQ(composite->ImageWidth(false), (kWidth + 7) / 8);
    EXPECT_EQ(composite->ImageHeight(false), (kHeight + 7) / 8);
}

INSTANTIATE_TEST_SUITE_P(Where, RoamKindsCompositeLevelGone, testing::Values(true, false),
                         [](testing::TestParamInfo<bool> const& info) {
                             return std::string(info.param ? "BuiltBeforeTheSwitch" : "BuildFinished");
                         });

} // namespace
