// Page thumbnails: a four-separation A4 page at 2400 dpi drawn from the
// cache's level files (at the factor the thumbnails pick for it), a
// 2,000 x 1,000 8-bit page of four separations drawn from its own files at
// reduction scale 4, and a thumbnail read back from its ".TMB" file.
// Aims: under 50 ms from level files, under 100 us from a file.
#include "database/DataBase.h"
#include "inputs/cache/Thumbnails.h"
#include "platform/Volumes.h"
#include "support/JobFixtures.h"
#include "support/PGBTestKind.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each benchmark sets up an SBenchInput in its own subfolder of gRoot, writes its files there, and
// then times only the CThumbnailManager call inside the loop. main has to fill gRoot before the
// benchmarks run, since their paths start from it, and it removes the whole tree afterwards. The
// library may call a benchmark function several times while it settles the iteration count, so the
// set-up has to work again over files that already exist. Failures are gathered in a flag and
// reported after the loop.
std::string gRoot; // POSIX folder of the run

std::string HFS(std::string const& posix, bool folder)
{
    std::string hfs;
    PlatformPOSIXToHFS(posix, folder, &hfs);
    return hfs;
}

// Creates the parent folders first, because a level file's folder may not exist yet. "wb"
// truncates, so a repeated set-up replaces the earlier file.
void Write(std::string const& posix, std::string const& bytes)
{
    fs::create_directories(fs::path(posix).parent_path());
    FILE* f = std::fopen(posix.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A ramp that wraps at 256, with slopes that depend on k so the separations differ: x = 10, y = 2
// gives 48 for k = 1 and 64 for k = 3.
uint8_t Ink(int x, int y, int k) { return uint8_t((x * (k + 3) + y * (5 - k)) & 0xFF); }

struct SBenchInput {
    explicit SBenchInput(std::string const& name)
    {
        folder = gRoot + "/" + name;
        fs::create_directories(folder);
        db.SetUserSpace(0x7B);
        input.SetID(2);
        input.SetImagePath(HFS(folder, true).c_str());
        jobs.SetContext(&db, &input, nullptr, nullptr, nullptr, 0);
        thumbs.SetManagers(&db, nullptr, nullptr, nullptr);
        thumbs.SetWorkSpace(HFS(folder + "/Work", true).c_str());
        thumbs.LoadThumbnails(&input);
    }
    // A page of four separations of the given size and depth as the job's only page.
    CRIPPage* AddPage(int width, int height, int depth, double dpi)
    {
        CRIPPage page = qvtest::MakePage(1, 4, width, height);
        page.SetRasterDepth(depth);
        page.SetXResolution(dpi);
        page.SetYResolution(dpi);
        uint8_t const colours[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
        for (int k = 0; k < 4; ++k)
            page.GetSep(k)->SetColor(colours[k][0], colours[k][1], colours[k][2]);
        // The local page ends with this function, so callers get the page looked up in the job.
        jobs.InsertJob(0, qvtest::MakeJob(0x2B, "Bench", kScanPathInput, {page}));
        return jobs.GetJob(0)->GetPage(0);
    }

    std::string folder;
    // db and input are declared before jobs and thumbs, which are given their addresses, and so
    // are destroyed after them.
    CDataBase db;
    CTestConnection input;
    qvtest::CPGBTestJobManager jobs;
    CThumbnailManager thumbs;
};

void BM_ThumbnailFromLevelFiles(benchmark::State& state)
{
    SBenchInput b("levels");
    // A4 at 2400 dpi: 8.27 x 11.69 in.
    CRIPPage* page = b.AddPage(19843, 28063, 1, 2400.0);
    CRIPJob* job = b.jobs.GetJob(0);
    int const factor = CThumbnailManager::ThumbnailFactor(page);
    // Rounds up so that a partial last cell still counts: at a factor of 4, 19843 would give 4961.
    int const w = (page->Width() + factor - 1) / factor, h = (page->Height() + factor - 1) / factor;
    for (int k = 0; k < 4; ++k) {
        std::string level, posix;
        // The manager itself names each level file, so the files lie where it expects them. The
        // path comes back in HFS form and fopen needs POSIX.
        b.thumbs.CachedLevelPath(job, page, page->GetSep(k), factor, &level, false);
        PlatformHFSToPOSIX(level.c_str(), &posix);
        int const dpi = 2400 / factor;
        Write(posix, qvtest::PGBGreyPage(w, h, [k](int x, int y) { return Ink(x, y, k); }, dpi, dpi));
    }
    bool built = true;
    for (auto _ : state) {
        CBitMap result;
        CBitMap* picture = b.thumbs.BuildThumbnail(&b.jobs, job, page, &result);
        // Only a picture built into the caller's bitmap counts; null or another bitmap fails the
        // run.
        built = built && picture == &result;
        benchmark::DoNotOptimize(picture);
    }
    if (!built)
        state.SkipWithError("no thumbnail built");
    state.counters["factor"] = factor;
    state.counters["level_w"] = w;
    state.counters["level_h"] = h;
}
BENCHMARK(BM_ThumbnailFromLevelFiles)->Unit(benchmark::kMillisecond);

void BM_ThumbnailFromSourceAtFactor4(benchmark::State& state)
{
    SBenchInput b("source");
    CRIPPage* page = b.AddPage(2000, 1000, 8, 600.0);
    CRIPJob* job = b.jobs.GetJob(0);
    for (int k = 0; k < 4; ++k)
        Write(b.folder + "/" + page->GetSep(k)->FileName(),
              qvtest::PGBGreyPage(2000, 1000, [k](int x, int y) { return Ink(x, y, k); }, 600, 600));
    bool built = true;
    for (auto _ : state) {
        CBitMap result;
        CBitMap* picture = b.thumbs.BuildThumbnail(&b.jobs, job, page, &result);
        built = built && picture == &result;
        benchmark::DoNotOptimize(picture);
    }
    if (!built)
        state.SkipWithError("no thumbnail built");
    // Nothing here forces the factor to 4, so the one chosen is reported.
    state.counters["factor"] = CThumbnailManager::ThumbnailFactor(page);
}
BENCHMARK(BM_ThumbnailFromSourceAtFactor4)->Unit(benchmark::kMillisecond);

void BM_ThumbnailFromFile(benchmark::State& state)
{
    SBenchInput b("file");
    CBitMap picture;
    picture.Allocate(64, 64, 4);
    // The mask clears the top byte of each word: i = 1 gives 0x9E3779B1, stored as 0x003779B1.
    for (size_t i = 0; i < picture.PixelCount(); ++i)
        picture.Words()[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
    b.thumbs.WriteThumbnail(1, picture);
    bool read = true;
    for (auto _ : state) {
        CBitMap bitmap;
        // The call stands left of && so that it still runs in every pass after a failure.
        read = b.thumbs.ReadThumbnail(1, &bitmap) && read;
        benchmark::DoNotOptimize(bitmap.Pixels());
    }
    if (!read)
        state.SkipWithError("thumbnail file not read");
}
BENCHMARK(BM_ThumbnailFromFile)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/qv-bench-thumbs-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    gRoot = tmpl;
    // A value set by the caller is kept; otherwise home lies in the run's folder and is removed
    // with it.
    if (std::getenv("QUARRYVIEW_HOME") == nullptr)
        setenv("QUARRYVIEW_HOME", tmpl, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    fs::remove_all(gRoot, ec);
    return 0;
}
