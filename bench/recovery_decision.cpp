// What a decision or a page operation pays for the recovery step it begins
// with, in an input of 50,000 job folders with no record open: the input's
// first recovery (when it is chosen) is taken before the measure, and each
// iteration is the step of one more decision. Beside it, the refresh's: the
// recovery followed by the listing of names no record names.
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kJobFolders = 50000;

std::string ScratchRoot()
{
    static std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvbench-recoverydecision-XXXXXX";
        char* made = mkdtemp(tmpl.data());
        std::string path = made ? made : "/tmp";
        char resolved[4096];
        if (realpath(path.c_str(), resolved))
            path = resolved;
        std::string const home = path + "/home";
        mkdir(home.c_str(), 0700);
        setenv("QUARRYVIEW_HOME", home.c_str(), 1);
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(ScratchRoot(), ec); });
        return path;
    }();
    return root;
}

std::string HFS(const std::string& posix)
{
    std::string hfs;
    PlatformPOSIXToHFS(posix, true, &hfs);
    return hfs;
}

// The input, its output and backup folders (HFS), made once: a job folder
// of one page each in the input.
std::vector<std::string> const& Folders()
{
    static std::vector<std::string> folders;
    if (!folders.empty())
        return folders;
    std::string const input = ScratchRoot() + "/input";
    mkdir(input.c_str(), 0777);
    for (int j = 0; j < kJobFolders; ++j) {
        std::string const folder = input + "/Job" + std::to_string(j);
        mkdir(folder.c_str(), 0777);
        int const fd = open((folder + "/Job" + std::to_string(j) + "_1_K.qvt").c_str(), O_WRONLY | O_CREAT, 0666);
        if (fd >= 0) {
            if (write(fd, "page", 4) != 4)
                std::fprintf(stderr, "short write in %s\n", folder.c_str());
            close(fd);
        }
    }
    for (char const* other : {"/output", "/backup"})
        mkdir((ScratchRoot() + other).c_str(), 0777);
    folders = {HFS(input), HFS(ScratchRoot() + "/output"), HFS(ScratchRoot() + "/backup")};
    // The input's first recovery, when it is chosen.
    CTransferRecovery::RecoverCutShort(folders, nullptr);
    return folders;
}

void DecisionRecoveryStep(benchmark::State& state)
{
    std::vector<std::string> const& folders = Folders();
    for (auto _ : state)
        CTransferRecovery::RecoverCutShort(folders, nullptr);
}

void RefreshRecoveryAndListing(benchmark::State& state)
{
    std::vector<std::string> const& folders = Folders();
    for (auto _ : state) {
        CTransferRecovery::RecoverCutShort(folders, nullptr);
        CTransferRecovery::SweepWithScan(folders);
    }
}

} // namespace

BENCHMARK(DecisionRecoveryStep)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(RefreshRecoveryAndListing)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
