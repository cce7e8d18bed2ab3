// Whatever interrupts the view of a sheet while its levels are made, the
// picture it shows once it is asked again is the uninterrupted build's,
// pixel for pixel, the ladder ends by itself, and every level file is the
// whole build's, byte for byte, with nothing left beside them. The table
// runs over the steps of the level made first and of the rest of the ladder
// (each step reached with the level threads held, so that nothing races)
// and over what an operator does there: zoom keys, another job and the
// sheet again, a plate off and on, a plate cut short, replaced or deleted
// and then put back. Through the TIFF kind's roam and down-sample managers
// on G4 plates, the slices driven by hand.
#include "viewmodel/RoamManagers.h"

#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleManager.h"
#include "raster/BitMap.h"
#include "viewmodel/RoamFixtures.h"

#include "platform/FileCalls.h"
#include "platform/RecordingDialogs.h"
#include "support/FilesTestSupport.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qvtest::CScratchFolder;

constexpr int kWidth = 4011, kHeight = 3007;
// At 600 dpi the levels under 192 dpi are 5, 6, 7 and 8, each on a ladder
// of its own; the view's fit is 7 (573 x 430), the small level 8.
constexpr int kViewWidth = 600, kViewHeight = 450;
constexpr float kDpi = 600.0f;
char const* const kPlates[] = {"Sheet_C.tif", "Sheet_M.tif", "Sheet_K.tif"};
constexpr int kPlateCount = 3;

std::vector<uint8_t> PlateRows(qvtest::STiffPage const& p, uint32_t seed)
{
    const size_t line = qvtest::TiffScanline(p);
    std::vector<uint8_t> out(line * p.height, 0);
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t* row = out.data() + size_t(y) * line;
        for (uint32_t x = 0; x < p.width; ++x) {
            bool on;
            if ((x / 600 + y / 500 + seed) % 3 == 0) {
                on = true;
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

std::string Bytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file put at a name as a writer puts it: written aside, then renamed.
void PutFile(std::string const& path, std::string const& bytes)
{
    std::string const aside = path + ".new";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    fs::rename(aside, path);
}

// The view of the sheet in a workspace, as the View command opens it.
struct SSheetView {
    std::string input, workspace, posix;
    CDiskGarbageCollector cache;
    CTestJobManager jobs;
    std::unique_ptr<CTIFFRoamManager> roam;

    SSheetView(std::string in, CScratchFolder const& work) : input(std::move(in)), workspace(work.HFS()), posix(work.Posix())
    {
        EXPECT_TRUE(cache.SetWorkSpace(workspace.c_str(), 1 << 20));
        std::vector<std::string> files(kPlates, kPlates + kPlateCount);
        qvtest::SRoamPage page = qvtest::RoamPageOf(files, kWidth, kHeight);
        page.xResolution = page.yResolution = kDpi;
        qvtest::AddRoamJob(jobs, 3, {page});
        Open();
    }

    void Open()
    {
        roam = std::make_unique<CTIFFRoamManager>(&cache);
        roam->Initialize(&jobs, input.c_str(), 3, 0, true, 0, 0, "", 0, kViewWidth, kViewHeight, 0, 7,
                         workspace.c_str());
    }

    CRIPSep* Sep(int s) { return jobs.GetJob(0)->GetPage(0)->GetSep(s); }

    std::vector<CDownSampleManager*> Managers()
    {
        std::vector<CDownSampleManager*> all;
        for (int i = 0; i < roam->SlotCount(); ++i)
            all.push_back(roam->SlotManager(i));
        return all;
    }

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

    // One slice as the navigator's periodical runs it: a level it reports
    // is switched to, as the view does.
    int Slice()
    {
        int level = kNoLevel;
        const int state = roam->DownSampleSlice(&level, false, false);
        if (level >= 0)
            roam->SetDownSampleLevel(level, false, false, true, true);
        return state;
    }

    bool Busy()
    {
        const int composite = roam->CompositeState();
        return roam->SeparationsState() != kRoamIdle || (composite != kRoamNeverStarted && composite != kRoamIdle);
    }

    // Slices until the view has nothing more to do; false when they never end.
    bool SliceToTheEnd()
    {
        for (int guard = 0; guard < 20000; ++guard) {
            Slice();
            if (!Busy())
                return true;
            if (roam->SliceOnlyWaited())
                CDownSampleManager::RunFirstLevels(Managers(), 1);
        }
        return false;
    }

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

    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (auto const& e : fs::recursive_directory_iterator(posix))
            if (e.is_regular_file() && e.path().extension() == ".PGB")
                files[fs::relative(e.path(), posix).string()] = Bytes(e.path().string());
        return files;
    }
};

// Where the build is when the operator acts.
enum EStep {
    kFirstBegun,     // the fit level's pieces planned, none made
    kFirstMade,      // every piece made, the level not finished
    kFirstShown,     // the fit level finished and shown, the rest not begun
    kRestBegun1,     // the rest's first chain begun, nothing of it made
    kRestMade1,      // the rest's first chain made, not finished
    kRestBegun2,     // the rest's second chain begun
    kRestMade2,      // the rest's second read made (every chain it makes), not finished
    kRestLate,       // the rest's last work, whatever it is
};

// What the operator does there.
enum EAct {
    kZoomKeys,      // zoom in and back to the fit
    kAnotherJob,    // the view closed, and the sheet opened again
    kPlateOffOn,    // one plate hidden, a slice, shown again
    kCutShort,      // a plate cut short, slices, put back
    kReplaced,      // a plate replaced by another page, slices, put back
    kDeleted,       // a plate deleted, slices, put back
};

struct SCase {
    EStep step;
    EAct act;
};

std::string Name(SCase const& c)
{
    static char const* const steps[] = {"FirstBegun", "FirstMade", "FirstShown", "RestBegun1",
                                        "RestMade1",  "RestBegun2", "RestMade2", "RestLate"};
    static char const* const acts[] = {"ZoomKeys", "AnotherJob", "PlateOffOn", "CutShort", "Replaced", "Deleted"};
    return std::string(steps[c.step]) + "_" + acts[c.act];
}

class PictureInterrupted : public ::testing::TestWithParam<SCase> {
protected:
    static void SetUpTestSuite()
    {
        sInput = new CScratchFolder;
        uint32_t seed = 1;
        for (char const* name : kPlates) {
            if (seed > uint32_t(kPlateCount))
                break;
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
        CDownSampleManager::SetFirstLevelPieceLines(300);
        // The whole build, the old way: every level, then the fit picture.
        CScratchFolder work;
        SSheetView whole(sInput->HFS(), work);
        ASSERT_TRUE(whole.roam->SyncViewedSeparations());
        ASSERT_EQ(qvtest::ReduceAll(*whole.roam), kRoamIdle);
        sFit = whole.BestFit();
        ASSERT_GT(whole.roam->SlotManager(0)->LevelFactor(sFit - whole.roam->ZoomInLevels()), 4);
        for (int i = 0; i < whole.roam->SlotCount(); ++i)
            ASSERT_TRUE(whole.roam->SlotManager(i)->LevelCached(sFit - whole.roam->ZoomInLevels()))
                << i << " " << sFit << " " << whole.roam->SlotManager(i)->DownSampleStatus() << " f "
                << whole.roam->SlotManager(i)->LevelFactor(sFit - whole.roam->ZoomInLevels()) << " files "
                << whole.Files().size() << " count " << whole.roam->SlotManager(i)->LevelCount();
        ASSERT_TRUE(whole.roam->SetDownSampleLevel(sFit, false, false, true, true)) << sFit;
        sPicture = new std::vector<std::vector<uint32_t>>(whole.Picture());
        sFiles = new std::map<std::string, std::string>(whole.Files());
    }
    static void TearDownTestSuite()
    {
        CDownSampleManager::SetFirstLevelPieceLines(0);
        delete sPicture;
        delete sFiles;
        delete sInput;
    }
    void TearDown() override { CDownSampleManager::PauseFirstLevels(false); }

    // One slice with the level threads held: what it begins waits.
    static void HeldSlice(SSheetView& v)
    {
        CDownSampleManager::PauseFirstLevels(true);
        v.Slice();
    }
    // The level threads let go until a piece of what they make is made.
    static void Let(SSheetView& v)
    {
        CDownSampleManager::PauseFirstLevels(false);
        CDownSampleManager::RunFirstLevels(v.Managers(), 1);
        CDownSampleManager::PauseFirstLevels(true);
    }
    // The chains of the rest begun so far, counted as the slices go.
    static bool ToRestChain(SSheetView& v, int chain, bool made, int* begun)
    {
        std::vector<int> targets(size_t(v.roam->SlotCount()), -1);
        for (int guard = 0; guard < 20000; ++guard) {
            bool any = false;
            for (int i = 0; i < v.roam->SlotCount(); ++i) {
                CDownSampleManager* m = v.roam->SlotManager(i);
                if (m->FirstLevelRunning())
                    any = true;
            }
            if (*begun >= chain) {
                if (!made)
                    return true;
                // Every piece of it made, not finished.
                bool all = true;
                for (CDownSampleManager* m : v.Managers())
                    all = all && (!m->FirstLevelRunning() || m->DownSampleStatus() == kDownSampleBandsDone);
                if (all && any)
                    return true;
                Let(v);
                continue;
            }
            const std::vector<bool> before = Running(v);
            HeldSlice(v);
            const std::vector<bool> after = Running(v);
            for (size_t i = 0; i < after.size(); ++i)
                if (after[i] && !before[i])
                    ++*begun;
            if (!v.Busy())
                return false;
            if (any || v.roam->SliceOnlyWaited())
                Let(v);
        }
        return false;
    }
    static std::vector<bool> Running(SSheetView& v)
    {
        std::vector<bool> r;
        for (CDownSampleManager* m : v.Managers())
            r.push_back(m->FirstLevelRunning() && m->DownSampleStatus() == kDownSampleRunning);
        return r;
    }

    static CScratchFolder* sInput;
    static int sFit;
    static std::vector<std::vector<uint32_t>>* sPicture;
    static std::map<std::string, std::string>* sFiles;
    CRecordingDialogs dialogs;
};

CScratchFolder* PictureInterrupted::sInput = nullptr;
int PictureInterrupted::sFit = 0;
std::vector<std::vector<uint32_t>>* PictureInterrupted::sPicture = nullptr;
std::map<std::string, std::string>* PictureInterrupted::sFiles = nullptr;

} // namespace

TEST_P(PictureInterrupted, TheViewAskedAgainIsTheCleanRunsAndTheLadderEndsByItself)
{
    SCase const c = GetParam();
    CScratchFolder work;
    SSheetView v(sInput->HFS(), work);
    const int fit = sFit;
    ASSERT_TRUE(v.roam->SyncViewedSeparations());
    ASSERT_EQ(v.BestFit(), fit);

    // The step: reached with the level threads held.
    CDownSampleManager::PauseFirstLevels(true);
    EXPECT_FALSE(v.roam->SetDownSampleLevel(fit, false, false, true, true));
    if (c.step >= kFirstMade) {
        for (int guard = 0; guard < 20000; ++guard) {
            bool all = true;
            for (CDownSampleManager* m : v.Managers())
                all = all && m->DownSampleStatus() == kDownSampleBandsDone;
            if (all)
                break;
            Let(v);
        }
        for (CDownSampleManager* m : v.Managers())
            ASSERT_EQ(m->DownSampleStatus(), kDownSampleBandsDone);
    }
    if (c.step >= kFirstShown) {
        CDownSampleManager::PauseFirstLevels(false);
        for (int guard = 0; guard < 100 && v.roam->DownSampleLevel() != fit; ++guard)
            v.Slice();
        ASSERT_EQ(v.roam->DownSampleLevel(), fit);
        CDownSampleManager::PauseFirstLevels(true);
    }
    int begun = 0;
    if (c.step == kRestBegun1 || c.step == kRestMade1)
        ASSERT_TRUE(ToRestChain(v, 1, c.step == kRestMade1, &begun));
    if (c.step == kRestBegun2)
        ASSERT_TRUE(ToRestChain(v, 2, false, &begun));
    if (c.step == kRestMade2)
        ASSERT_TRUE(ToRestChain(v, 2, true, &begun));
    if (c.step == kRestLate) {
        // The last chain begun: the one after which nothing else begins.
        ASSERT_TRUE(ToRestChain(v, 5, false, &begun) || begun > 0);
    }
    CDownSampleManager::PauseFirstLevels(false);

    // The act.
    std::string const plate = sInput->Posix(kPlates[1]);
    std::string const bytes = Bytes(plate);
    auto someSlices = [&] {
        for (int i = 0; i < 6; ++i) {
            v.Slice();
            if (v.roam->SliceOnlyWaited())
                CDownSampleManager::RunFirstLevels(v.Managers(), 1);
        }
    };
    switch (c.act) {
        case kZoomKeys: {
            const int closer = fit - 1;
            const int index = closer - v.roam->ZoomInLevels();
            v.roam->SetDownSampleLevel(closer, false, false, true, true);
            // The level the view needs now goes ahead of whatever was being made.
            for (CDownSampleManager* m : v.Managers())
                if (!m->LevelCached(index))
                    EXPECT_EQ(m->FirstLevelIndex(), index) << "the zoom's level waits behind the ladder";
            someSlices();
            v.roam->SetDownSampleLevel(fit, false, false, true, true);
            break;
        }
        case kAnotherJob:
            v.roam.reset();
            v.Open();
            ASSERT_TRUE(v.roam->SyncViewedSeparations());
            v.roam->SetDownSampleLevel(fit, false, false, true, true);
            break;
        case kPlateOffOn:
            v.Sep(1)->Deselect();
            ASSERT_TRUE(v.roam->SyncViewedSeparations());
            someSlices();
            v.Sep(1)->Select();
            ASSERT_TRUE(v.roam->SyncViewedSeparations());
            v.roam->SetDownSampleLevel(fit, false, false, true, true);
            break;
        case kCutShort:
        case kReplaced:
        case kDeleted:
            if (c.act == kCutShort)
                PutFile(plate, bytes.substr(0, bytes.size() / 3));
            else if (c.act == kReplaced)
                PutFile(plate, Bytes(sInput->Posix(kPlates[0])));
            else
                fs::remove(plate);
            // The view goes on while the plate is so, as far as it goes.
            v.SliceToTheEnd();
            PutFile(plate, bytes);
            // Best Fit pressed again on the view as it stands.
            v.roam->SetDownSampleLevel(fit, false, false, true, true);
            break;
    }

    // Asked again, the view shows the fit once its levels are made, and the
    // ladder ends by itself.
    ASSERT_TRUE(v.SliceToTheEnd()) << "the ladder never ends";
    ASSERT_EQ(v.roam->DownSampleLevel(), fit) << "the fit asked for is not shown";
    for (int i = 0; i < v.roam->SlotCount(); ++i) {
        CDownSampleManager* m = v.roam->SlotManager(i);
        EXPECT_EQ(m->DownSampleStatus(), kDownSampleIdle) << "plate " << i;
        for (int l = 0; l < m->LevelCount(); ++l)
            EXPECT_TRUE(m->LevelComplete(l)) << "plate " << i << " factor " << m->LevelFactor(l) << " not made";
        EXPECT_NE(v.roam->RenderedBuffer(i), v.roam->SourceBuffer(i)) << "plate " << i << " shown from its level";
    }
    std::vector<std::vector<uint32_t>> const got = v.Picture();
    ASSERT_EQ(got.size(), sPicture->size());
    for (size_t t = 0; t < got.size(); ++t)
        EXPECT_TRUE(got[t] == (*sPicture)[t]) << "tile " << t << " differs from the clean run's picture";

    // Every level file as the whole build makes it of the plates as they
    // stand now, and nothing else.
    std::map<std::string, std::string> const b = v.Files();
    std::map<std::string, std::string> wanted = *sFiles;
    if (c.act >= kCutShort) {
        CScratchFolder again;
        SSheetView whole(sInput->HFS(), again);
        ASSERT_TRUE(whole.roam->SyncViewedSeparations());
        ASSERT_EQ(qvtest::ReduceAll(*whole.roam), kRoamIdle);
        wanted = whole.Files();
        *sFiles = wanted; // the plate stands anew for the next cases
    }
    for (auto const& [path, data] : b)
        EXPECT_EQ(wanted.count(path), 1u) << path << " left in the workspace";
    for (auto const& [path, data] : wanted) {
        ASSERT_EQ(b.count(path), 1u) << path << " missing";
        EXPECT_TRUE(b.at(path) == data) << path << " differs from the whole build's";
    }
}

namespace {

std::vector<SCase> AllCases()
{
    std::vector<SCase> all;
    for (int s = kFirstBegun; s <= kRestLate; ++s)
        for (int a = kZoomKeys; a <= kDeleted; ++a)
            all.push_back({EStep(s), EAct(a)});
    return all;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Steps, PictureInterrupted, ::testing::ValuesIn(AllCases()),
                         [](::testing::TestParamInfo<SCase> const& info) { return Name(info.param); });

namespace {

// Writes counted from 1; from the k-th on each fails for want of room (0: none).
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

// The same sheet, its workspace filling while the view makes its levels.
class PictureOnAFullDisk : public PictureInterrupted {};

} // namespace

TEST_F(PictureOnAFullDisk, IsToldOnceAndTheViewSentAgainWithRoomIsTheCleanRuns)
{
    const int fit = sFit;
    // The View command (on a full disk a plate may not open for want of room).
    auto view = [&](SSheetView& v) {
        if (v.roam->SyncViewedSeparations())
            v.roam->SetDownSampleLevel(fit, false, false, true, true);
    };
    SFillingDisk counted;
    {
        CScratchFolder work;
        SSheetView v(sInput->HFS(), work);
        PlatformSetFileFaultHook(&SFillingDisk::Hook, &counted);
        view(v);
        const bool ended = v.SliceToTheEnd();
        PlatformSetFileFaultHook(nullptr, nullptr);
        ASSERT_TRUE(ended);
    }
    const int writes = counted.writes.load();
    ASSERT_GT(writes, 10);
    for (int from : {1, writes / 5, writes / 2, writes - 2}) {
        SCOPED_TRACE("the disk full from write " + std::to_string(from) + " of " + std::to_string(writes));
        dialogs.Clear();
        CScratchFolder work;
        SSheetView v(sInput->HFS(), work);
        SFillingDisk disk;
        disk.fullFrom = from;
        PlatformSetFileFaultHook(&SFillingDisk::Hook, &disk);
        view(v);
        for (int guard = 0; guard < 5000 && v.Busy() && v.roam->SeparationsState() != kRoamError; ++guard) {
            v.Slice();
            if (v.roam->SliceOnlyWaited())
                CDownSampleManager::RunFirstLevels(v.Managers(), 1);
        }
        PlatformSetFileFaultHook(nullptr, nullptr);
        int told = 0;
        for (std::string const& text : dialogs.Texts()) {
            EXPECT_NE(text.find("The Disk is full:"), std::string::npos) << text;
            ++told;
        }
        EXPECT_EQ(told, 1) << "a full disk is said once";
        // Room again, and View sent again: the clean run's picture and files.
        dialogs.Clear();
        v.roam.reset();
        v.Open();
        view(v);
        ASSERT_TRUE(v.SliceToTheEnd()) << "the ladder never ends";
        ASSERT_EQ(v.roam->DownSampleLevel(), fit);
        std::vector<std::vector<uint32_t>> const got = v.Picture();
        ASSERT_EQ(got.size(), sPicture->size());
        for (size_t t = 0; t < got.size(); ++t)
            EXPECT_TRUE(got[t] == (*sPicture)[t]) << "tile " << t << " differs from the clean run's picture";
        std::map<std::string, std::string> const b = v.Files();
        for (auto const& [path, data] : b)
            EXPECT_EQ(sFiles->count(path), 1u) << path << " left in the workspace";
        for (auto const& [path, data] : *sFiles) {
            ASSERT_EQ(b.count(path), 1u) << path << " missing";
            EXPECT_TRUE(b.at(path) == data) << path << " differs from the whole build's";
        }
        EXPECT_TRUE(dialogs.Texts().empty());
    }
}

// Nothing interrupts: the view's slices alone make the rest of the ladder,
// plate after plate, chain after chain, and never say the view is idle while
// a plate has more of its ladder to make (the navigator then stops asking,
// and the last plate's ladder would end short of its levels).
TEST_F(PictureInterrupted, TheSlicesAloneGoOnToTheEndOfEveryPlatesLadder)
{
    CScratchFolder work;
    SSheetView v(sInput->HFS(), work);
    const int fit = sFit;
    ASSERT_TRUE(v.roam->SyncViewedSeparations());
    ASSERT_EQ(v.BestFit(), fit);
    EXPECT_FALSE(v.roam->SetDownSampleLevel(fit, false, false, true, true));
    bool ended = false;
    for (int guard = 0; guard < 20000 && !ended; ++guard) {
        const int state = v.Slice();
        if (state == kRoamIdle) {
            for (int i = 0; i < v.roam->SlotCount(); ++i)
                ASSERT_EQ(v.roam->SlotManager(i)->DownSampleStatus(), kDownSampleIdle)
                    << "the view is idle while plate " << i << " has more of its ladder to make";
            ended = true;
        }
        if (v.roam->SliceOnlyWaited())
            CDownSampleManager::RunFirstLevels(v.Managers(), 1);
    }
    ASSERT_TRUE(ended) << "the ladder never ends";
    ASSERT_EQ(v.roam->DownSampleLevel(), fit);
    for (int i = 0; i < v.roam->SlotCount(); ++i) {
        CDownSampleManager* m = v.roam->SlotManager(i);
        for (int l = 0; l < m->LevelCount(); ++l)
            EXPECT_TRUE(m->LevelComplete(l)) << "plate " << i << " factor " << m->LevelFactor(l) << " not made";
    }
    std::map<std::string, std::string> const b = v.Files();
    ASSERT_EQ(b.size(), sFiles->size());
    for (auto const& [path, data] : *sFiles) {
        ASSERT_EQ(b.count(path), 1u) << path << " missing";
        EXPECT_TRUE(b.at(path) == data) << path << " differs";
    }
    std::vector<std::vector<uint32_t>> const got = v.Picture();
    ASSERT_EQ(got.size(), sPicture->size());
    for (size_t t = 0; t < got.size(); ++t)
        EXPECT_TRUE(got[t] == (*sPicture)[t]) << "tile " << t << " differs from the clean run's picture";
}

// Once the fit is shown, the rest of each plate's ladder takes one read of
// the plate: the level of every other chain comes with it, the levels either
// side of the fit among them, so that Zoom In and Zoom Out then switch at
// once, the pictures the whole build's levels give.
TEST_F(PictureInterrupted, OneReadAfterThePictureTheZoomsEitherSideSwitchAtOnce)
{
    CScratchFolder work;
    SSheetView v(sInput->HFS(), work);
    const int fit = sFit;
    ASSERT_TRUE(v.roam->SyncViewedSeparations());
    // The reads of each plate, counted as they begin: the fit's, then the rest's.
    std::vector<CDownSampleManager*> const managers = v.Managers();
    std::vector<int> reads(managers.size(), 0);
    std::vector<bool> was(managers.size(), false);
    auto look = [&] {
        for (size_t i = 0; i < managers.size(); ++i) {
            const bool running = managers[i]->FirstLevelRunning();
            if (running && !was[i])
                ++reads[i];
            was[i] = running;
        }
    };
    EXPECT_FALSE(v.roam->SetDownSampleLevel(fit, false, false, true, true));
    look();
    for (int guard = 0; guard < 20000 && v.roam->DownSampleLevel() != fit; ++guard) {
        v.Slice();
        if (v.roam->SliceOnlyWaited())
            CDownSampleManager::RunFirstLevels(v.Managers(), 1);
        look();
    }
    ASSERT_EQ(v.roam->DownSampleLevel(), fit);
    // Slices until every plate's first read of the rest has ended.
    auto oneRead = [&] {
        for (size_t i = 0; i < managers.size(); ++i)
            if (reads[i] < 2 || managers[i]->FirstLevelRunning())
                return false;
        return true;
    };
    for (int guard = 0; guard < 20000 && !oneRead(); ++guard) {
        v.Slice();
        if (v.roam->SliceOnlyWaited())
            CDownSampleManager::RunFirstLevels(managers, 1);
        look();
    }
    ASSERT_TRUE(oneRead());
    const int Z = v.roam->ZoomInLevels();
    for (size_t i = 0; i < managers.size(); ++i) {
        EXPECT_EQ(reads[i], 2) << "plate " << i << ": reads of its ladder, the fit's first";
        EXPECT_TRUE(managers[i]->LevelComplete(fit - 1 - Z)) << "plate " << i;
        EXPECT_TRUE(managers[i]->LevelComplete(fit + 1 - Z)) << "plate " << i;
    }
    // Zoom In, Best Fit, Zoom Out, Best Fit: each shown as it is asked for.
    for (int level : {fit - 1, fit, fit + 1, fit}) {
        EXPECT_TRUE(v.roam->SetDownSampleLevel(level, false, false, true, true)) << "level " << level << " waits";
        EXPECT_EQ(v.roam->DownSampleLevel(), level);
    }
    ASSERT_TRUE(v.SliceToTheEnd()) << "the ladder never ends";
    std::vector<std::vector<uint32_t>> const got = v.Picture();
    ASSERT_EQ(got.size(), sPicture->size());
    for (size_t t = 0; t < got.size(); ++t)
        EXPECT_TRUE(got[t] == (*sPicture)[t]) << "tile " << t << " differs from the clean run's picture";
    std::map<std::string, std::string> const b = v.Files();
    ASSERT_EQ(b.size(), sFiles->size());
    for (auto const& [path, data] : *sFiles) {
        ASSERT_EQ(b.count(path), 1u) << path << " missing";
        EXPECT_TRUE(b.at(path) == data) << path << " differs";
    }
}
