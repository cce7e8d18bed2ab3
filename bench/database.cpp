// The record store under a job cache: the whole list written in one bracket
// and read back in one, with the map kept in memory and the file written once;
// what the lock between program instances costs a one-record save and a job
// cache save (run with and without it); a 1 MiB colour XML import.
#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/JobRecords.h"
#include "database/Options.h"
#include "foundation/Paths.h"
#include "platform/ResourceFile.h"
#include "platform/Volumes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Arg 1: with the lock between instances (as always in the program); 0:
// without, for the comparison only.
class CLocking {
public:
    explicit CLocking(bool on) { ResFileSetLocking(on); }
    ~CLocking() { ResFileSetLocking(true); }
};

void BM_JobCacheWrite(benchmark::State& state)
{
    CLocking locking(state.range(0) != 0);
    int jobs = LargestCache();
    auto list = MakeJobs(jobs, 8, 4);
    for (auto _ : state) {
        if (!SaveJobCache(&Store(), "QVPGB", 1, 1, list))
            state.SkipWithError("save failed");
    }
    state.counters["jobs"] = jobs;
    state.counters["records"] = 1 + jobs * 41;
}
BENCHMARK(BM_JobCacheWrite)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One 432-byte record saved into a file of a few dozen: open, write, and the
// write bracket at the close (lock, look at the file, write beside, sync,
// rename).
void BM_RecordSave(benchmark::State& state)
{
    CLocking locking(state.range(0) != 0);
    std::string path = std::string(Store().GetUsrSpace()) + "Records.data";
    uint8_t rec[432] = {};
    for (int i = 0; i < 40; ++i)
        Store().SaveRecord(path.c_str(), rec, sizeof rec, RecordType("BNCH"), i);
    int n = 0;
    for (auto _ : state) {
        rec[0] = static_cast<uint8_t>(++n);
        if (!Store().SaveRecord(path.c_str(), rec, sizeof rec, RecordType("BNCH"), n % 40))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_RecordSave)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A colour exchange file of 1 MiB: 2,600 colours taken new (about what one
// colour file holds), the rest of the elements updating them; saved once.
void BM_ColorXMLImport1MiB(benchmark::State& state)
{
    std::string folder = std::string(GetApplicationFolder(0)) + "bench:";
    CreateFolder(folder.data());
    std::string hfs = folder + "colors.xml";
    std::string posix;
    PlatformHFSToPOSIX(hfs.c_str(), &posix);
    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\r\n<Root>";
    for (int i = 0; text.size() < 0x100000 - 400; ++i) {
        char element[320];
        std::snprintf(element, sizeof element,
                      "\r\n\t<Color Name=\"PANTONE %d C coated spot colour from the swatch book\" Alias=\"P%dC\">"
                      "\r\n\t\t<Value Red=\"0.%02d\" Green=\"0.5\" Blue=\"0.25\"/>\r\n\t</Color>",
                      i % 2600, i % 2600, i % 100);
        text += element;
    }
    text += "\r\n</Root>";
    std::ofstream(posix, std::ios::binary) << text;
    int elements = 0;
    for (size_t at = 0; (at = text.find("<Color ", at)) != std::string::npos; ++at)
        ++elements;
    for (auto _ : state) {
        state.PauseTiming();
        Store().DeleteColorFile();
        CColorManager colors;
        colors.SetDataBase(&Store());
        state.ResumeTiming();
        if (!colors.ImportXML(hfs.c_str()))
            state.SkipWithError("import failed");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["elements"] = elements;
}
BENCHMARK(BM_ColorXMLImport1MiB)->Unit(benchmark::kMillisecond);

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
