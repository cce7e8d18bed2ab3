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

#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using qvtest::CScratchFolder;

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

// Slices until the separations are idle (or failed); the last state.
int ReduceAll(CRoamManager& roam)
{
    int state = roam.SeparationsState();
    for (int guard = 0; guard < 100000 && state != kRoamIdle && state != kRoamError; ++guard) {
        int switchTo;
        state = roam.DownSampleSlice(&switchTo, false, false);
    }
    return state;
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
        roam = std::make_unique<Roam>(&cache);
        roam->Initialize(&jobs, input.HFS().c_str(), 4, 0, false, 0, 0, "", 0, 800, 600, 0, 5, work.HFS().c_str());
    }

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

} // namespace
