// The record store under a job cache: the whole list written in one bracket
// and read back in one, with the map kept in memory and the file written once.
#include "database/DataBase.h"
#include "database/JobRecords.h"
#include "database/Options.h"
#include "platform/ResourceFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::vector<SJobCacheJob> MakeJobs(int jobs, int pages, int seps)
{
    std::vector<SJobCacheJob> list(static_cast<size_t>(jobs));
    for (int j = 0; j < jobs; ++j) {
        std::snprintf(list[j].job.jobName, sizeof list[j].job.jobName, "Job %d", j);
        list[j].pages.resize(static_cast<size_t>(pages));
        for (auto& page : list[j].pages) {
            page.page.xResolution = 2400;
            page.seps.resize(static_cast<size_t>(seps));
            for (auto& sep : page.seps)
                std::snprintf(sep.colorName, sizeof sep.colorName, "Cyan");
        }
    }
    return list;
}

// The most jobs of 8 pages with 4 separations one cache can hold.
int LargestCache() { return static_cast<int>((ResFileMaxResources(4) - 1) / (1 + 8 + 8 * 4)); }

CDataBase& Store()
{
    static CDataBase db;
    return db;
}

void BM_JobCacheWrite(benchmark::State& state)
{
    int jobs = LargestCache();
    auto list = MakeJobs(jobs, 8, 4);
    for (auto _ : state) {
        if (!SaveJobCache(&Store(), "QVPGB", 1, 1, list))
            state.SkipWithError("save failed");
    }
    state.counters["jobs"] = jobs;
    state.counters["records"] = 1 + jobs * 41;
}
BENCHMARK(BM_JobCacheWrite)->Unit(benchmark::kMillisecond);

void BM_JobCacheRead(benchmark::State& state)
{
    int jobs = LargestCache();
    auto list = MakeJobs(jobs, 8, 4);
    SaveJobCache(&Store(), "QVPGB", 2, 1, list);
    for (auto _ : state) {
        std::vector<SJobCacheJob> back;
        int pgid = 0;
        if (!LoadJobCache(&Store(), "QVPGB", 2, &pgid, &back) || back.size() != list.size())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.counters["records"] = 1 + jobs * 41;
}
BENCHMARK(BM_JobCacheRead)->Unit(benchmark::kMillisecond);

// 2,000 jobs of 8 pages with 4 separations: 82,001 records, far beyond what
// one resource file can hold. The save is refused at the first record that
// does not fit and the cache on disk stays as it was.
void BM_JobCacheTooLarge2000x8x4(benchmark::State& state)
{
    auto list = MakeJobs(2000, 8, 4);
    for (auto _ : state) {
        if (SaveJobCache(&Store(), "QVPGB", 3, 1, list))
            state.SkipWithError("an oversized cache was written");
    }
}
BENCHMARK(BM_JobCacheTooLarge2000x8x4)->Unit(benchmark::kMillisecond);

void BM_OptionsSave(benchmark::State& state)
{
    COptionsManager options;
    options.Init(&Store(), nullptr);
    for (auto _ : state) {
        if (!options.Save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_OptionsSave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr)
        return 2;
    setenv("QUARRYVIEW_HOME", dir, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
