// The view model's down-sampling: a 2400 dpi A4 page of four 1-bit
// separations (19,843 x 28,063 pixels, bands of 256 lines, compression 7,
// made by the generator of tools/pgb_make_page.cpp with a seed per
// separation), each its own PGB file, reduced to every level of the
// standard ladders (mode 4).
//
// Through the roam manager: a RIP roam manager views the four separations
// and DownSampleSlice is called until they are idle, one slice after the
// other as the navigator's periodical would, untimed.
// Directly: four RIP down-sample managers started with the same arguments
// and driven one after the other, bands until done, then the level files
// finished: the work the roam manager hands out, without it.
//
// The two run in turn in every round (the cache's level files deleted
// before each), on the real clock; min and median of each, and the ratio of
// the roam manager's to the direct run; the same for the processor time of
// the process (steadier on a loaded machine: one chain of levels reduces on
// the calling thread). Also the longest slice of the roam manager on the
// real clock, in ticks of 1/60 s.
//
// QV_ROAM_BENCH_ROWS shortens the page; QV_ROAM_BENCH_ROUNDS sets the rounds
// (default 5); QV_ROAM_BENCH_DIR the folder for the files (default: the
// system's temporary folder).
#include "inputs/cache/DownSampleManager.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPJobManager.h"
#include "platform/Volumes.h"
#include "support/PGBBytes.h"
#include "viewmodel/RoamManagers.h"

#include "BenchTiming.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qvbench::SStats;
using qvbench::Stats;
using qvbench::WallSeconds;

constexpr int kWidth = 19843;
constexpr int kSeparations = 4;
constexpr double kTick = 1.0 / 60.0;
constexpr int kMode = 4;        // every level
constexpr int kLevelArgument = 3; // direct levels + custom factor 0 + 1, as the roam manager passes it


std::string HFS(std::string const& posix, bool folder)
{
    std::string hfs;
    return PlatformPOSIXToHFS(posix, folder, &hfs) ? hfs : std::string();
}

std::string FileName(int s) { return "Page-" + std::to_string(s) + ".PGB"; }

bool Direct(std::string const& input, std::string const& work)
{
    std::vector<std::unique_ptr<CRIPDownSampleManager>> managers;
    for (int s = 0; s < kSeparations; ++s) {
        managers.push_back(std::make_unique<CRIPDownSampleManager>(nullptr));
        if (!managers.back()->StartDownSample(input.c_str(), FileName(s).c_str(), 0, kMode, kLevelArgument, false,
                                              800, 600, 1, 1, work.c_str()))
            return false;
    }
    for (auto& m : managers) {
        while (m->DownSampleStatus() != kDownSampleBandsDone && m->DownSampleStatus() != kDownSampleIdle)
            if (!m->DownSampleBands(false))
                return false;
        if (m->DownSampleStatus() == kDownSampleBandsDone && !m->EndDownSample())
            return false;
    }
    return true;
}

bool ThroughRoamManager(CJobManager* jobs, std::string const& input, std::string const& work, double* longest,
                        int* slices)
{
    auto roam = std::make_unique<CRIPRoamManager>(nullptr);
    roam->Initialize(jobs, input.c_str(), kMode, 0, false, 0, 0, "", 0, 800, 600, 0, 1, work.c_str());
    if (!roam->SyncViewedSeparations())
        return false;
    int state = roam->SeparationsState();
    while (state != kRoamIdle) {
        double const s0 = WallSeconds();
        int switchTo;
        state = roam->DownSampleSlice(&switchTo, false, false);
        *longest = std::max(*longest, WallSeconds() - s0);
        ++*slices;
        if (state == kRoamError)
            return false;
    }
    return true;
}

} // namespace

int main()
{
    int height = 28063;
    if (char const* r = std::getenv("QV_ROAM_BENCH_ROWS"))
        height = std::max(1, std::min(height, std::atoi(r)));
    int rounds = 5;
    if (char const* r = std::getenv("QV_ROAM_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    char const* base = std::getenv("QV_ROAM_BENCH_DIR");
    std::string const root = (base != nullptr ? std::string(base) : fs::temp_directory_path().string())
                             + "/qv-roam-bench-" + std::to_string(getpid());
    std::string const input = root + "/Input", work = root + "/Work";
    fs::create_directories(input);
    fs::create_directories(work);
    std::string const inputHFS = HFS(input, true), workHFS = HFS(work, true);

    // The page: one job, one page, four one-channel separation files.
    CRIPJobManager jobs(nullptr);
    {
        CRIPJob job;
        job.SetJobNumber(1);
        job.SetLocation(kScanPathPageBuffers);
        job.Select();
        CRIPPage page;
        page.SetWidth(kWidth);
        page.SetHeight(height);
        page.SetXResolution(2400);
        page.SetYResolution(2400);
        page.Expand();
        for (int s = 0; s < kSeparations; ++s) {
            qvtest::SPGBPageLayout layout;
            layout.width = kWidth;
            layout.height = height;
            layout.bandHeight = 256;
            layout.kind = qvtest::RasterKind::AMHalftone;
            layout.seed = uint32_t(s + 1);
            qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
            keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
            std::ofstream(input + "/" + FileName(s), std::ios::binary) << qvtest::BuildPGBPage(layout, keys).bytes;
            CRIPSep sep;
            sep.SetFileName(FileName(s).c_str());
            sep.SetChannel(0);
            sep.Select();
            page.InsertSep(s, sep);
        }
        job.InsertPage(0, page);
        jobs.InsertJob(0, job);
    }

    std::vector<double> direct, roam, directCPU, roamCPU;
    double longest = 0.0;
    int slices = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            std::error_code ec;
            fs::remove_all(work + "/QVPGB", ec);
            double const w0 = WallSeconds(), c0 = qvbench::ProcessCPUSeconds();
            if ((k + round) % 2 == 0) {
                if (!Direct(inputHFS, workHFS)) {
                    std::fprintf(stderr, "the direct build failed\n");
                    return 1;
                }
                direct.push_back(WallSeconds() - w0);
                directCPU.push_back(qvbench::ProcessCPUSeconds() - c0);
            } else {
                int n = 0;
                if (!ThroughRoamManager(&jobs, inputHFS, workHFS, &longest, &n)) {
                    std::fprintf(stderr, "the build through the roam manager failed\n");
                    return 1;
                }
                roam.push_back(WallSeconds() - w0);
                roamCPU.push_back(qvbench::ProcessCPUSeconds() - c0);
                slices = n;
            }
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);

    SStats const d = Stats(direct), r = Stats(roam), dc = Stats(directCPU), rc = Stats(roamCPU);
    std::printf("page: %d x %d, %d separations, %d rounds\n", kWidth, height, kSeparations, rounds);
    std::printf("direct managers:     min %.3f s  median %.3f s\n", d.min, d.median);
    std::printf("through DownSampleSlice: min %.3f s  median %.3f s  (%d slices)\n", r.min, r.median, slices);
    std::printf("ratio roam / direct: min %.3f  median %.3f  (bound 1.05)\n", d.min > 0 ? r.min / d.min : 0.0,
                d.median > 0 ? r.median / d.median : 0.0);
    std::printf("processor time: direct min %.3f s median %.3f s; roam manager min %.3f s median %.3f s; "
                "ratio min %.3f median %.3f\n",
                dc.min, dc.median, rc.min, rc.median, dc.min > 0 ? rc.min / dc.min : 0.0,
                dc.median > 0 ? rc.median / dc.median : 0.0);
    std::printf("longest slice: %.2f ticks (aim 2)\n", longest / kTick);
    return 0;
}
