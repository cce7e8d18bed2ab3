// Reading one job again (what every decision does under the job's lock): a
// job of three files beside 50 and beside 5,000 other one-page jobs in the
// same input folder, the list made by a refresh. The folder stands as it
// was listed; once more after one page of the job arrived (the folder is
// listed again).
#include "database/DataBase.h"
#include "inputs/JobManager.h"
#include "platform/Volumes.h"

#include "support/TestKind.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string const& Root()
{
    static std::string root = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-again-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        std::string path = made ? made : "/tmp";
        char resolved[4096];
        if (realpath(path.c_str(), resolved))
            path = resolved;
        return path;
    }();
    return root;
}

void Page(std::string const& path, int number, char const* job, int page, char const* ink)
{
    qvtest::STestPageFile file;
    file.withoutBands = true;
    file.jobNumber = number;
    file.job = job;
    file.pageNumber = page;
    file.channels = {{ink, 0, 0, 0, 25.0}};
    qvtest::WriteTestPageFile(path, file);
}

struct SInput {
    std::string posix;
    CTestConnection connection;
    CDataBase db;
    std::unique_ptr<CTestJobManager> jobs;
    CRIPJob* job = nullptr;

    SInput(int others, int id)
    {
        posix = Root() + "/Input" + std::to_string(others);
        std::filesystem::create_directories(posix);
        for (int j = 0; j < others; ++j)
            Page(posix + "/Filler " + std::to_string(j) + ".qvt", 100 + j, "Filler", 1, "Black");
        Page(posix + "/Brochure 1 C.qvt", 12, "Brochure", 1, "Cyan");
        Page(posix + "/Brochure 2 M.qvt", 12, "Brochure", 2, "Magenta");
        Page(posix + "/Brochure 3 K.qvt", 12, "Brochure", 3, "Black");
        std::string hfs;
        PlatformPOSIXToHFS(posix, true, &hfs);
        connection.SetID(id);
        connection.SetImagePath(hfs.c_str());
        jobs = std::make_unique<CTestJobManager>();
        jobs->SetContext(&db, &connection, nullptr, nullptr, nullptr, kSortByJobNumber);
        jobs->Refresh(nullptr, false, false);
        for (int j = 0; j < jobs->GetJobCount(); ++j)
            if (jobs->GetJob(j)->JobNumber() == 12)
                job = jobs->GetJob(j);
    }
};

SInput& Input(int others)
{
    static SInput few(50, 1);
    static SInput many(5000, 2);
    return others == 50 ? few : many;
}

void BM_ReadJobAgain(benchmark::State& state)
{
    SInput& input = Input(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (input.job == nullptr || !input.jobs->ReadJobAgain(input.job))
            state.SkipWithError("the job was not read again");
    state.counters["names listed"] = double(input.jobs->ReadAgainWork().namesListed);
}
BENCHMARK(BM_ReadJobAgain)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A folder that changed: one new page of another job each round, so the
// folder is listed again (names only) for every reading.
void BM_ReadJobAgainAfterTheFolderChanged(benchmark::State& state)
{
    SInput& input = Input(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Page(input.posix + "/Late " + std::to_string(round++) + ".qvt", 90000 + round, "Late", 1, "Black");
        state.ResumeTiming();
        if (input.job == nullptr || !input.jobs->ReadJobAgain(input.job))
            state.SkipWithError("the job was not read again");
    }
}
BENCHMARK(BM_ReadJobAgainAfterTheFolderChanged)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Root(), ignored);
    return 0;
}
