// The view's first picture of a sheet comes from the level it shows, made
// first: the View command's request for the best-fit level that is not yet
// cached has every plate's down-sample manager make that level before the
// rest of its ladder, the slices report it as soon as every plate has it,
// and the picture composed from it is the picture the whole ladder gives.
// The rest of the ladder follows, and leaves every level file as the whole
// build leaves it. Through the TIFF kind's own roam and down-sample
// managers on G4 plates (no timing: the order and the pixels only).
#include "viewmodel/RoamManagers.h"

#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "raster/BitMap.h"
#include "viewmodel/RoamFixtures.h"

#include "platform/RecordingDialogs.h"
#include "support/FilesTestSupport.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qvtest::CScratchFolder;

// At 2400 dpi the levels under 192 dpi of the extended ladder are 14 (the
// view's fit, on the ladder of 7) and the small level 16 (on the ladder of 2).
constexpr int kWidth = 8011, kHeight = 6007;
constexpr int kViewWidth = 600, kViewHeight = 450;
char const* const kPlates[] = {"Sheet_C.tif", "Sheet_K.tif"};

// A screened plate as a platesetter's RIP writes it: dots whose size runs
// across the sheet, solids, rules on paper, and now and then a line of noise
// (too fine for the fax codec to hand over as runs).
std::vector<uint8_t> PlateRows(qvtest::STiffPage const& p, uint32_t seed)
{
    const size_t line = qvtest::TiffScanline(p);
    std::vector<uint8_t> out(line * p.height, 0);
    uint32_t r = seed;
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t* row = out.data() + size_t(y) * line;
        for (uint32_t x = 0; x < p.width; ++x) {
            bool on;
            if (y % 37 == 5) {
                r = r * 1664525u + 1013904223u;
                on = (r >> 16) & 1u;
            } else if ((x / 900 + y / 700 + seed) % 4 == 0) {
                on = true;
            } else if ((x / 900 + y / 700 + seed) % 4 == 1) {
                on = x % 250 < 2 || y % 173 < 3;
            } else {
                const int tone = int((x * 31 + y * 17 + seed * 101) / 89 % 100);
                const int dx = int(x % 10) - 5, dy = int(y % 10) - 5;
                on = dx * dx + dy * dy < tone / 2;
            }
            if (on)
                row[x / 8] |= uint8_t(0x80u >> (x % 8));
        }
    }
    return out;
}

// A view of the two plates' page in a workspace of its own, as the View
// command opens it (the options' levels under 192 dpi, the extended ladder).
struct SSheetView {
    CScratchFolder work;
    CDiskGarbageCollector cache;
    CTestJobManager jobs;
    std::unique_ptr<CTIFFRoamManager> roam;

    explicit SSheetView(std::string const& input)
    {
        EXPECT_TRUE(cache.SetWorkSpace(work.HFS().c_str(), 1 << 20));
        qvtest::SRoamPage page = qvtest::RoamPageOf({kPlates[0], kPlates[1]}, kWidth, kHeight);
        page.xResolution = page.yResolution = 2400;
        qvtest::AddRoamJob(jobs, 3, {page});
        roam = std::make_unique<CTIFFRoamManager>(&cache);
        roam->Initialize(&jobs, input.c_str(), 3, 0, true, 0, 0, "", 0, kViewWidth, kViewHeight, 0, 7,
                         work.HFS().c_str());
    }

    // The best-fit level as the core picks it.
    int BestFit()
    {
        int w = 0, h = 0;
        roam->GetImageSize(&w, &h, true, true, true);
        const double current = roam->LevelZoom(roam->DownSampleLevel());
        int best = roam->ZoomLevelCount() - 1;
        for (int level = roam->ZoomLevelCount() - 1; level >= 0; --level) {
            const double scale = roam->LevelZoom(level) / current;
            if (w * scale > kViewWidth || h * scale > kViewHeight)
                break;
            best = level;
        }
        return best;
    }

    // Every display tile of the whole picture at the current level.
    std::vector<std::vector<uint32_t>> Picture()
    {
        int w = 0, h = 0;
        roam->GetImageSize(&w, &h, true, true, true);
        std::vector<std::vector<uint32_t>> tiles;
        CBitMap* got[122];
        int done = 0, result = 3;
        for (int guard = 0; (result == 3 || result == 1) && guard < 1000; ++guard)
            result = roam->GetAreaTiles(0, 0, w - 1, h - 1, got, nullptr, &done);
        EXPECT_EQ(result, 2);
        for (int i = 0; i < 122 && got[i] != nullptr; ++i)
            tiles.emplace_back(got[i]->Words(), got[i]->Words() + size_t(got[i]->Width()) * size_t(got[i]->Height()));
        return tiles;
    }

    // The level files under the workspace, by their path below it.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (auto const& e : fs::recursive_directory_iterator(work.Posix()))
            if (e.is_regular_file() && e.path().extension() == ".PGB")
                files[fs::relative(e.path(), work.Posix()).string()] = qvtest::ReadWholeFile(e.path().string());
        return files;
    }
};

class FirstPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(input.Valid());
        uint32_t seed = 1;
        for (char const* name : kPlates) {
            qvtest::STiffPage page;
            page.width = kWidth;
            page.height = kHeight;
            page.rowsPerStrip = 256;
            page.compression = COMPRESSION_CCITTFAX4;
            page.photometric = PHOTOMETRIC_MINISBLACK; // as tiffsep1 writes its plates
            page.data = PlateRows(page, seed++);
            ASSERT_TRUE(qvtest::WriteTiff(input.Posix(name), page));
        }
        // Pieces much smaller than the plates, so that each has many.
        CDownSampleManager::SetFirstLevelPieceLines(300);
    }
    void TearDown() override { CDownSampleManager::SetFirstLevelPieceLines(0); }

    CScratchFolder input;
    CRecordingDialogs dialogs;
};

} // namespace

TEST_F(FirstPicture, TheFitPictureComesFromItsLevelMadeFirstAndIsTheWholeLaddersPicture)
{
    // The whole ladder first, the old way: every level built, then the fit.
    SSheetView whole(input.HFS());
    ASSERT_TRUE(whole.roam->SyncViewedSeparations());
    ASSERT_EQ(qvtest::ReduceAll(*whole.roam), kRoamIdle);
    const int fit = whole.BestFit();
    const int Z = whole.roam->ZoomInLevels();
    CDownSampleManager* wm = whole.roam->SlotManager(0);
    ASSERT_GT(wm->LevelFactor(fit - Z), 4) << "a level of the disk cache";
    ASSERT_TRUE(whole.roam->SetDownSampleLevel(fit, false, false, true, true));
    std::vector<std::vector<uint32_t>> const wanted = whole.Picture();
    ASSERT_FALSE(wanted.empty());

    // The View command: the plates opened, the fit asked for.
    SSheetView view(input.HFS());
    ASSERT_TRUE(view.roam->SyncViewedSeparations());
    ASSERT_EQ(view.BestFit(), fit);
    EXPECT_FALSE(view.roam->SetDownSampleLevel(fit, false, false, true, true)) << "not made yet";
    for (int i = 0; i < view.roam->SlotCount(); ++i)
        EXPECT_TRUE(view.roam->SlotManager(i)->FirstLevelRunning()) << "plate " << i << " makes the fit level first";

    // The slices until the view is told to switch.
    int reported = kNoLevel;
    for (int guard = 0; guard < 100000 && reported < 0; ++guard) {
        int level = kNoLevel;
        ASSERT_NE(view.roam->DownSampleSlice(&level, false, false), kRoamError);
        if (level >= 0)
            reported = level;
    }
    ASSERT_EQ(reported, fit);
    // Every plate has the level, and nothing of the rest of its ladder
    // below the root is made yet (the small level is on another chain).
    CDownSampleManager* m0 = view.roam->SlotManager(0);
    int small = -1;
    for (int i = 0; i < m0->LevelCount(); ++i)
        if (m0->LevelFactor(i) == 16)
            small = i;
    ASSERT_GE(small, 0);
    ASSERT_EQ(m0->LevelFactor(fit - Z), 14);
    for (int i = 0; i < view.roam->SlotCount(); ++i) {
        CDownSampleManager* m = view.roam->SlotManager(i);
        EXPECT_FALSE(m->FirstLevelRunning());
        EXPECT_TRUE(m->LevelComplete(fit - Z) && m->LevelCached(fit - Z)) << "plate " << i;
        EXPECT_FALSE(m->LevelCached(small)) << "plate " << i << ": the rest waits for the picture";
    }
    ASSERT_TRUE(view.roam->SetDownSampleLevel(fit, false, false, true, true));
    for (int i = 0; i < view.roam->SlotCount(); ++i) {
        CPageBuffer* shown = view.roam->RenderedBuffer(i);
        EXPECT_NE(shown, view.roam->SourceBuffer(i)) << "plate " << i << " is shown from its level";
        EXPECT_NE(dynamic_cast<CRIPPageBuffer*>(shown), nullptr);
        EXPECT_EQ(shown->ImageWidth(false), (kWidth + wm->LevelFactor(fit - Z) - 1) / wm->LevelFactor(fit - Z));
    }
    std::vector<std::vector<uint32_t>> const got = view.Picture();
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t t = 0; t < got.size(); ++t)
        EXPECT_TRUE(got[t] == wanted[t]) << "tile " << t << " differs from the whole ladder's picture";

    // The rest of the ladder afterwards: every file as the whole build's.
    ASSERT_EQ(qvtest::ReduceAll(*view.roam), kRoamIdle);
    for (int i = 0; i < view.roam->SlotCount(); ++i)
        for (int l = 0; l < m0->LevelCount(); ++l)
            EXPECT_EQ(view.roam->SlotManager(i)->LevelComplete(l), whole.roam->SlotManager(i)->LevelComplete(l))
                << "plate " << i << " factor " << m0->LevelFactor(l);
    std::map<std::string, std::string> const a = whole.Files(), b = view.Files();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (auto const& [path, bytes] : a) {
        ASSERT_EQ(b.count(path), 1u) << path;
        EXPECT_TRUE(b.at(path) == bytes) << path << " differs from the whole build's";
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}
