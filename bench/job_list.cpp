// Listing an input: from its job cache (LoadJobList) against a full refresh
// of its folder (walk, header reading, grouping, saving the cache), for an
// input of 500 one-page jobs of one 1-bit separation each (1,501 cache
// records), and for 500 jobs of four separations per page (3,001 records,
// more than a cache file holds: the save is refused, no cache is left, and
// the next listing has to scan).
//
// Besides the Google Benchmark runs, main measures the listings side by side
// in rounds (every round does each of them once, so that all see the same
// state of the machine) and prints min and median with the ratios.
#include "database/DataBase.h"
#include "inputs/JobManager.h"
#include "platform/Volumes.h"

#include "support/TestKind.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kJobs = 500;

std::string const& Root()
{
    static std::string root = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-jobs-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        std::string path = made ? made : "/tmp";
        char resolved[4096];
        if (realpath(path.c_str(), resolved))
            path = resolved;
        return path;
    }();
    return root;
}

// A folder of kJobs one-page jobs with `inks` single-channel files per page.
std::string MakeInput(char const* name, int inks)
{
    static char const* const kInks[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::string path = Root() + "/" + name;
    std::filesystem::create_directories(path);
    for (int j = 0; j < kJobs; ++j) {
        for (int k = 0; k < inks; ++k) {
            qvtest::STestPageFile page;
            page.withoutBands = true; // the listing reads headers only
            page.jobNumber = j + 1;
            page.job = "Job " + std::to_string(j);
            page.pageNumber = 1;
            page.channels = {{kInks[4 - inks + k], 0, 0, 0, 25.0}};
            char file[64];
            std::snprintf(file, sizeof file, "/Job %03d %s.qvt", j, kInks[4 - inks + k]);
            qvtest::WriteTestPageFile(path + file, page);
        }
    }
    std::string hfs;
    PlatformPOSIXToHFS(path, true, &hfs);
    return hfs;
}

struct SInput {
    CTestConnection connection;
    SInput(char const* name, int inks, int id)
    {
        connection.SetID(id);
        connection.SetImagePath(MakeInput(name, inks).c_str());
    }
};

CDataBase& Store()
{
    static CDataBase db;
    return db;
}

SInput& OneInk()
{
    static SInput input("One", 1, 1);
    return input;
}

SInput& FourInks()
{
    static SInput input("Four", 4, 2);
    return input;
}

std::unique_ptr<CTestJobManager> NewManager(SInput& input)
{
    auto jobs = std::make_unique<CTestJobManager>();
    jobs->SetContext(&Store(), &input.connection, nullptr, nullptr, nullptr, kSortByJobNumber);
    return jobs;
}

// The jobs listed, or -1 when the listing failed.
int Load(SInput& input)
{
    auto jobs = NewManager(input);
    return jobs->LoadJobList() ? jobs->GetJobCount() : -1;
}

// A refresh whose save the store refuses still lists every job (state done).
int Scan(CJobManager* jobs)
{
    jobs->Refresh(nullptr, false, false);
    return jobs->ScanState() == kScanDone ? jobs->GetJobCount() : -1;
}

int Refresh(SInput& input)
{
    auto jobs = NewManager(input);
    return Scan(jobs.get());
}

// What the core does when an input becomes current: the cache, else a scan.
int List(SInput& input)
{
    auto jobs = NewManager(input);
    if (jobs->LoadJobList() && jobs->GetJobCount() > 0)
        return jobs->GetJobCount();
    return Scan(jobs.get());
}

void BM_LoadJobList(benchmark::State& state)
{
    Refresh(OneInk()); // the cache is there
    for (auto _ : state)
        if (Load(OneInk()) != kJobs)
            state.SkipWithError("the cache did not list every job");
}
BENCHMARK(BM_LoadJobList)->Unit(benchmark::kMillisecond);

void BM_Refresh(benchmark::State& state)
{
    for (auto _ : state)
        if (Refresh(OneInk()) != kJobs)
            state.SkipWithError("the refresh did not list every job");
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_ListOverTheCacheLimit(benchmark::State& state)
{
    for (auto _ : state)
        if (List(FourInks()) != kJobs)
            state.SkipWithError("the listing did not list every job");
}
BENCHMARK(BM_ListOverTheCacheLimit)->Unit(benchmark::kMillisecond);

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct SSeries {
    char const* name;
    std::vector<double> ms;
    double Min() const { return *std::min_element(ms.begin(), ms.end()); }
    double Median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

template <class F>
void Time(SSeries* series, F&& work, int expected)
{
    auto start = std::chrono::steady_clock::now();
    int listed = work();
    series->ms.push_back(Millis(std::chrono::steady_clock::now() - start));
    if (listed != expected)
        std::printf("  %s listed %d jobs, not %d\n", series->name, listed, expected);
}

void SideBySide(int rounds)
{
    SSeries load{"1,501 records: LoadJobList", {}};
    SSeries refresh{"1,501 records: Refresh", {}};
    SSeries over{"3,001 records: listing (load, then refresh)", {}};
    SSeries overRefresh{"3,001 records: Refresh", {}};
    SSeries save{"1,501 records: SaveJobList", {}};
    SSeries refused{"3,001 records: SaveJobList (refused)", {}};
    auto one = NewManager(OneInk());
    auto four = NewManager(FourInks());
    Scan(one.get());
    Scan(four.get());
    for (int r = 0; r < rounds; ++r) {
        Time(&load, [] { return Load(OneInk()); }, kJobs);
        Time(&refresh, [] { return Refresh(OneInk()); }, kJobs);
        Time(&over, [] { return List(FourInks()); }, kJobs);
        Time(&overRefresh, [] { return Refresh(FourInks()); }, kJobs);
        Time(&save, [&] { return one->SaveJobList() ? kJobs : -1; }, kJobs);
        Time(&refused, [&] { return four->SaveJobList() ? -1 : kJobs; }, kJobs);
    }
    std::string cache;
    bool leftOver = PlatformHFSToPOSIX(Store().MakeJobCachePath(kTestConnectionName, 2), &cache) &&
                    std::filesystem::exists(cache);

    std::printf("\nListing 500 one-page jobs, %d rounds side by side (ms)\n", rounds);
    std::printf("%-46s %10s %10s\n", "", "min", "median");
    for (SSeries const* s : {&load, &refresh, &over, &overRefresh, &save, &refused})
        std::printf("%-46s %10.2f %10.2f\n", s->name, s->Min(), s->Median());
    std::printf("refresh / cache load, 1,501 records:            %6.1fx min, %6.1fx median\n",
                refresh.Min() / load.Min(), refresh.Median() / load.Median());
    std::printf("listing over the limit / cache load:            %6.1fx min, %6.1fx median\n",
                over.Min() / load.Min(), over.Median() / load.Median());
    std::printf("job cache of the 3,001-record input left behind: %s\n", leftOver ? "yes (wrong)" : "no");
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QUARRYVIEW_HOME", Root().c_str(), 1);
    Store().SetUserSpace(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    SideBySide(15);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Root(), ec);
    return 0;
}
