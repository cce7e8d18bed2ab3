// A view of a sheet under a colour method makes its composite's levels on the
// composite's own thread: while that thread is held, the view's slices make
// nothing of it; once let go, every level file (the plates' and the
// composite's) is byte for byte what the slices make when they reduce the
// composite themselves; the negative shown meanwhile gives the negative's
// files and none of the positive's. Through the TIFF kind's roam and
// down-sample managers on G4 plates, the slices driven by hand.
#include "viewmodel/RoamManagers.h"

#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleManager.h"
#include "viewmodel/RoamFixtures.h"

#include "platform/RecordingDialogs.h"
#include "support/BandThreads.h"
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
using SFiles = std::map<std::string, std::string>;

constexpr int kWidth = 3011, kHeight = 2207;
constexpr float kDpi = 600.0f;
char const* const kPlates[] = {"Sheet_C.tif", "Sheet_M.tif", "Sheet_K.tif"};

std::vector<uint8_t> PlateRows(qvtest::STiffPage const& p, uint32_t seed)
{
    const size_t line = qvtest::TiffScanline(p);
    std::vector<uint8_t> out(line * p.height, 0);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const int tone = int((x * 31 + y * 17 + seed * 101) / 89 % 100);
            const int dx = int(x % 10) - 5, dy = int(y % 10) - 5;
            if ((x / 500 + y / 400 + seed) % 3 == 0 || dx * dx + dy * dy < tone / 2)
                out[size_t(y) * line + x / 8] |= uint8_t(0x80u >> (x % 8));
        }
    return out;
}

SFiles FilesUnder(std::string const& posix)
{
    SFiles files;
    for (auto const& e : fs::recursive_directory_iterator(posix))
        if (e.is_regular_file() && e.path().extension() == ".PGB")
            files[fs::relative(e.path(), posix).string()] = qvtest::ReadWholeFile(e.path().string());
    return files;
}

// Every file of the wanted build made, byte for byte, and no other.
void ExpectTheFiles(SFiles const& got, SFiles const& wanted)
{
    EXPECT_EQ(got.size(), wanted.size());
    for (auto const& [path, bytes] : wanted) {
        auto const at = got.find(path);
        if (at == got.end())
            ADD_FAILURE() << path << " not made";
        else
            EXPECT_TRUE(at->second == bytes) << path << " differs";
    }
}

size_t CompositeFiles(SFiles const& files)
{
    size_t n = 0;
    for (auto const& [path, bytes] : files)
        n += path.find("CMM") != std::string::npos ? 1 : 0;
    return n;
}

using qvtest::SOnThread;
using qvtest::SPaused;

// The view of the sheet under colour method 1, as the View command opens it.
struct SSheetView {
    CScratchFolder work;
    CDiskGarbageCollector cache;
    CTestJobManager jobs;
    std::unique_ptr<CTIFFRoamManager> roam;

    SSheetView(std::string const& input, bool negative)
    {
        EXPECT_TRUE(cache.SetWorkSpace(work.HFS().c_str(), 1 << 20));
        std::vector<std::string> files(std::begin(kPlates), std::end(kPlates));
        qvtest::SRoamPage page = qvtest::RoamPageOf(files, kWidth, kHeight);
        page.xResolution = page.yResolution = kDpi;
        qvtest::AddRoamJob(jobs, 3, {page});
        roam = std::make_unique<CTIFFRoamManager>(&cache);
        roam->Initialize(&jobs, input.c_str(), 3, 0, true, 1, 0, "", 0, 600, 450, 0, 7, work.HFS().c_str());
        if (negative)
            roam->SetShowNegative(true);
        EXPECT_TRUE(roam->SyncViewedSeparations());
    }

    // Slices as the navigator runs them by hand until `done` holds or
    // nothing is left to do; false when they never end.
    template <class F>
    bool SliceUntil(F const& done)
    {
        for (int guard = 0; guard < 200000; ++guard) {
            if (done())
                return true;
            int level = kNoLevel;
            if (roam->DownSampleSlice(&level, false, false) == kRoamError)
                return false;
            if (roam->SliceOnlyWaited()) {
                std::vector<CDownSampleManager*> managers;
                for (int i = 0; i < roam->SlotCount(); ++i)
                    managers.push_back(roam->SlotManager(i));
                CDownSampleManager::RunFirstLevels(managers, 1);
            }
        }
        return false;
    }

    bool Idle() const
    {
        const int c = roam->CompositeState();
        return roam->SeparationsState() == kRoamIdle && (c == kRoamNeverStarted || c == kRoamIdle);
    }
    bool CompositeOnItsThread() const
    {
        return roam->CompositeManager() != nullptr && roam->CompositeManager()->BandsOnThread();
    }
};

class CompositeOnItsThread : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sInput = new CScratchFolder;
        uint32_t seed = 1;
        for (char const* name : kPlates) {
            qvtest::STiffPage page;
            page.width = kWidth;
            page.height = kHeight;
            page.rowsPerStrip = 256;
            page.compression = COMPRESSION_CCITTFAX4;
            page.photometric = PHOTOMETRIC_MINISBLACK;
            page.xResolution = page.yResolution = kDpi;
            page.data = PlateRows(page, seed++);
            ASSERT_TRUE(qvtest::WriteTiff(sInput->Posix(name), page));
        }
        // The views as the slices made them, reducing the composite themselves.
        SOnThread slices(false);
        for (bool negative : {false, true}) {
            SSheetView view(sInput->HFS(), negative);
            ASSERT_TRUE(view.SliceUntil([&] { return view.Idle(); }));
            sFiles[negative] = FilesUnder(view.work.Posix());
        }
    }
    static void TearDownTestSuite()
    {
        delete sInput;
        sInput = nullptr;
    }

    static CScratchFolder* sInput;
    static SFiles sFiles[2];
    CRecordingDialogs dialogs;
};

CScratchFolder* CompositeOnItsThread::sInput = nullptr;
SFiles CompositeOnItsThread::sFiles[2];

} // namespace

TEST_F(CompositeOnItsThread, TheSlicesMakeNothingOfItAndItsFilesAreTheSlicesOwn)
{
    ASSERT_GE(CompositeFiles(sFiles[0]), 3u);
    SSheetView view(sInput->HFS(), false);
    {
        SPaused paused;
        ASSERT_TRUE(view.SliceUntil([&] { return view.CompositeOnItsThread(); }));
        CDownSampleManager* cm = view.roam->CompositeManager();
        // The plates are done; the view's slices only look in on the composite.
        for (int i = 0; i < 20; ++i) {
            int level = kNoLevel;
            EXPECT_NE(view.roam->DownSampleSlice(&level, false, false), kRoamError);
        }
        EXPECT_EQ(cm->ProgressLines(), 0);
        EXPECT_EQ(cm->DownSampleStatus(), kDownSampleRunning);
        EXPECT_TRUE(view.CompositeOnItsThread());
    }
    ASSERT_TRUE(view.SliceUntil([&] { return view.Idle(); }));
    ExpectTheFiles(FilesUnder(view.work.Posix()), sFiles[0]);
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(CompositeOnItsThread, TheNegativeShownMeanwhileGivesTheNegativesFilesAndNoneOfThePositives)
{
    ASSERT_GE(CompositeFiles(sFiles[1]), 3u);
    SSheetView view(sInput->HFS(), false);
    {
        SPaused paused;
        ASSERT_TRUE(view.SliceUntil([&] { return view.CompositeOnItsThread(); }));
        view.roam->SetShowNegative(true);
    }
    ASSERT_TRUE(view.SliceUntil([&] { return view.Idle(); }));
    ExpectTheFiles(FilesUnder(view.work.Posix()), sFiles[1]);
    EXPECT_TRUE(dialogs.Texts().empty());
}
