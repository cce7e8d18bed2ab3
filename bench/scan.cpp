// Input scanning: the folder walk of a folder input holding 2,000 page files
// (a first walk, every file new; a rescan, every file unchanged) against a
// plain readdir + stat walk of the same folder, and the job-name matcher on
// the default filters and on a pathological pattern.
//
// Besides the Google Benchmark runs, main measures the three walks side by
// side in rounds (plain, first, rescan in every round, so that all see the
// same state of the machine) and prints min and median with the ratios.
#include "inputs/JobNameMatcher.h"
#include "inputs/ScanManager.h"
#include "platform/Volumes.h"

#include "support/TestKind.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kFiles = 2000;

std::string ScratchRoot()
{
    static std::string root = [] {
        char const* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvbench-scan-XXXXXX";
        char* made = mkdtemp(tmpl.data());
        std::string path = made ? made : "/tmp";
        char resolved[4096];
        if (realpath(path.c_str(), resolved))
            path = resolved;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchRoot(), ec);
        });
        return path;
    }();
    return root;
}

// The input folder: 2,000 page files of four colours, 500 jobs.
std::string const& InputFolder()
{
    static std::string folder = [] {
        std::string path = ScratchRoot() + "/Input";
        std::filesystem::create_directories(path);
        static char const* const kColours[] = {"Cyan", "Magenta", "Yellow", "Black"};
        for (int i = 0; i < kFiles; ++i) {
            qvtest::STestPageFile page;
            page.withoutBands = true;
            page.job = "Job " + std::to_string(i / 4);
            page.channels = {{kColours[i % 4], 0, 0, 0, -1.0}};
            char name[64];
            std::snprintf(name, sizeof name, "/Job %04d (%s).qvt", i / 4, kColours[i % 4]);
            qvtest::WriteTestPageFile(path + name, page);
        }
        return path;
    }();
    return folder;
}

std::string const& InputHFS()
{
    static std::string hfs = [] {
        std::string out;
        PlatformPOSIXToHFS(InputFolder(), true, &out);
        return out;
    }();
    return hfs;
}

struct SPlainEntry {
    std::string name;
    long long size;
    long long date;
};

// What any folder watcher has to do: list the names, ask each for its size
// and date.
size_t PlainWalk(std::string const& folder, std::vector<SPlainEntry>* out)
{
    out->clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    while (struct dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        out->push_back({e->d_name, static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime)});
    }
    closedir(dir);
    return out->size();
}

CTestConnection& Input()
{
    static CTestConnection input = [] {
        CTestConnection c;
        c.SetImagePath(InputHFS().c_str());
        return c;
    }();
    return input;
}

// A walk of a scan manager that has listed nothing yet: every file is new.
int FirstWalk(CTestScanManager* scan)
{
    scan->SetContext(nullptr, nullptr, nullptr, &Input());
    bool newFiles = false;
    scan->ScanFolder(InputHFS().c_str(), false, &newFiles);
    return scan->GetEntryCount();
}

// A scan manager that has listed the folder once.
CTestScanManager& Listed()
{
    static CTestScanManager* scan = [] {
        auto* s = new CTestScanManager;
        s->SetContext(nullptr, nullptr, nullptr, &Input());
        bool newFiles = false;
        s->ScanFolder(InputHFS().c_str(), false, &newFiles);
        return s;
    }();
    return *scan;
}

int Rescan()
{
    bool newFiles = false;
    Listed().ScanFolder(InputHFS().c_str(), false, &newFiles);
    return Listed().GetEntryCount() + (newFiles ? 1000000 : 0);
}

void BM_PlainWalk(benchmark::State& state)
{
    std::vector<SPlainEntry> entries;
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainWalk(InputFolder(), &entries));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMicrosecond);

void BM_ScanFolderFirstWalk(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto* scan = new CTestScanManager;
        state.ResumeTiming();
        benchmark::DoNotOptimize(FirstWalk(scan));
        state.PauseTiming();
        delete scan; // the records go with the refresh, not with the walk
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ScanFolderFirstWalk)->Unit(benchmark::kMicrosecond);

void BM_ScanFolderRescan(benchmark::State& state)
{
    Listed();
    for (auto _ : state)
        benchmark::DoNotOptimize(Rescan());
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ScanFolderRescan)->Unit(benchmark::kMicrosecond);

// ---- The matcher --------------------------------------------------------------------

struct SMatchCase {
    char const* filter;
    char const* name;
};

// The seven ready-made filters, each on a name it takes apart and one it does not.
SMatchCase const kDefaultFilterCases[] = {
    {"%j.tif[f]", "Annual Report 2024 Cover.tif"},
    {"%j.tif[f]", "Annual Report 2024 Cover.len"},
    {"%~{_}j_[%t_]%~{_}c.len", "Job42_Front_Cyan.len"},
    {"%~{_}j_[%t_]%~{_}c.len", "Job42 Front Cyan.tif"},
    {"%j%3p.%3c", "Brochure0012.mag"},
    {"%j%3p.%3c", "Brochure12.cyn"},
    {"[%p]%j%1{cmyk}c%2i.tif[f]", "12MyJobC01.tif"},
    {"[%p]%j%1{cmyk}c%2i.tif[f]", "12MyJobX01.tif"},
    {"[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]", "3MyJobPantone 185 CVC01.tif"},
    {"[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]", "3MyJobPantone 185 CVC.tif"},
    {"%j_%~{_}c.tif[f]", "Annual_Report_Cyan.tif"},
    {"%j_%~{_}c.tif[f]", "Annual Report Cyan.tif"},
    {"%j[%1{cmyk}c].tif[f]", "LabelsC.tif"},
    {"%j[%1{cmyk}c].tif[f]", "LabelsC.len"},
};

std::string const& LongName()
{
    static std::string name(255, 'a');
    return name;
}

void BM_MatchDefaultFilters(benchmark::State& state)
{
    for (auto _ : state) {
        for (SMatchCase const& c : kDefaultFilterCases) {
            SJobNameFields f;
            CJobNameMatcher matcher;
            benchmark::DoNotOptimize(matcher.Match(&f, c.name, c.filter));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kDefaultFilterCases)));
}
BENCHMARK(BM_MatchDefaultFilters)->Unit(benchmark::kMicrosecond);

void BM_MatchPathological(benchmark::State& state)
{
    for (auto _ : state) {
        SJobNameFields f;
        CJobNameMatcher matcher;
        benchmark::DoNotOptimize(matcher.Match(&f, LongName().c_str(), "*a*a*a*a*b"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchPathological)->Unit(benchmark::kMillisecond);

// ---- Side by side -------------------------------------------------------------------------

template <class F>
double Microseconds(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count();
}

struct SStats {
    double min;
    double median;
};

SStats Stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

void SideBySide()
{
    constexpr int kRounds = 101;
    std::vector<double> plain, first, rescan, firstRatio, rescanRatio;
    std::vector<SPlainEntry> entries;
    int sink = 0;
    CTestScanManager* scan = nullptr;
    for (int round = -3; round < kRounds; ++round) { // three rounds to warm up
        // The records of the last round go, then a walk untimed, so that
        // freeing them slows none of the timed walks.
        delete scan;
        scan = new CTestScanManager;
        PlainWalk(InputFolder(), &entries);
        double p = Microseconds([&] { sink += int(PlainWalk(InputFolder(), &entries)); });
        double f = Microseconds([&] { sink += FirstWalk(scan); });
        // The same scan manager again: every file listed and unchanged, as
        // after a refresh has carried the job list over.
        double r = Microseconds([&] {
            bool newFiles = false;
            scan->ScanFolder(InputHFS().c_str(), false, &newFiles);
            sink += newFiles ? 1 : 0;
        });
        if (round < 0)
            continue;
        plain.push_back(p);
        first.push_back(f);
        rescan.push_back(r);
        // Paired with the plain walk of the same round: a busy moment of the
        // machine slows both.
        firstRatio.push_back(f / p);
        rescanRatio.push_back(r / p);
    }
    delete scan;
    SStats ps = Stats(plain), fs = Stats(first), rs = Stats(rescan);
    SStats fr = Stats(firstRatio), rr = Stats(rescanRatio);
    std::printf("\nScanFolder of %d page files, %d rounds side by side (sink %d)\n", kFiles, kRounds, sink & 1);
    std::printf("  %-24s %9s %10s %10s %13s %14s\n", "", "min us", "median us", "min/min", "median/median",
                "median of the\n");
    std::printf("  %-24s %9s %10s %10s %13s %14s\n", "", "", "", "", "", "round ratios");
    std::printf("  %-24s %9.0f %10.0f\n", "readdir + stat", ps.min, ps.median);
    std::printf("  %-24s %9.0f %10.0f %10.2f %13.2f %14.2f   (target <= 2.0)\n", "first walk (all new)", fs.min,
                fs.median, fs.min / ps.min, fs.median / ps.median, fr.median);
    std::printf("  %-24s %9.0f %10.0f %10.2f %13.2f %14.2f   (target <= 1.2)\n", "rescan (all unchanged)", rs.min,
                rs.median, rs.min / ps.min, rs.median / ps.median, rr.median);

    // Matches per name, each default filter on a name it takes apart and one it does not.
    std::printf("\nJob-name matcher, us per match (min / median of 21 rounds)\n");
    std::vector<double> all;
    for (SMatchCase const& c : kDefaultFilterCases) {
        constexpr int kRepeats = 100;
        std::vector<double> perName;
        bool matched = false;
        for (int round = 0; round < 21; ++round) {
            double t = Microseconds([&] {
                for (int k = 0; k < kRepeats; ++k) {
                    SJobNameFields f;
                    CJobNameMatcher matcher;
                    matched = matcher.Match(&f, c.name, c.filter);
                }
            });
            perName.push_back(t / kRepeats);
        }
        SStats st = Stats(perName);
        all.push_back(st.median);
        std::printf("  %8.2f / %8.2f  %-5s %-50s %s\n", st.min, st.median, matched ? "match" : "no", c.filter, c.name);
    }
    double mean = 0;
    for (double v : all)
        mean += v;
    std::printf("  %8.2f us per name on average over the %zu names\n", mean / double(all.size()), all.size());
    std::vector<double> pathological;
    long attempts = 0;
    for (int round = 0; round < 7; ++round) {
        SJobNameFields f;
        CJobNameMatcher matcher;
        pathological.push_back(
            Microseconds([&] { sink += matcher.Match(&f, LongName().c_str(), "*a*a*a*a*b"); }));
        attempts = kJobNameMatchAttempts - matcher.AttemptsLeft();
    }
    SStats xs = Stats(pathological);
    std::printf("  %8.0f / %8.0f  *a*a*a*a*b on 255 characters: no match after %ld attempts (the bound)\n", xs.min,
                xs.median, attempts);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // QV_BENCH_NO_SUMMARY=1 leaves the side-by-side rounds out (for profiling one benchmark).
    if (std::getenv("QV_BENCH_NO_SUMMARY") == nullptr)
        SideBySide();
    return 0;
}
