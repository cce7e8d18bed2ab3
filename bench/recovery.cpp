// Recovery of a decision cut short: a job of 1,600 pages of which 500 had
// reached the approved folder when the program died, put back whole by the
// next scan, in an input of 4,800 and of 44,800 files. The scan that does it
// holds the client's list meanwhile, so its time must not grow with the
// number of files times the number of pages.
#include "inputs/folders/JobTransfer.h"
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

constexpr int kJobPages = 1600;
constexpr int kMoved = 500;

std::string ScratchRoot()
{
    static std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvbench-recovery-XXXXXX";
        char* made = mkdtemp(tmpl.data());
        std::string path = made ? made : "/tmp";
        char resolved[4096];
        if (realpath(path.c_str(), resolved))
            path = resolved;
        // The program's own data root (where it may keep what it writes).
        std::string const home = path + "/home";
        mkdir(home.c_str(), 0700);
        setenv("QUARRYVIEW_HOME", home.c_str(), 1);
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(ScratchRoot(), ec); });
        return path;
    }();
    return root;
}

std::string HFS(const std::string& posix, bool asFolder)
{
    std::string hfs;
    PlatformPOSIXToHFS(posix, asFolder, &hfs);
    return hfs;
}

void Write(std::string const& path, std::string const& bytes)
{
    int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::fprintf(stderr, "short write: %s\n", path.c_str());
        close(fd);
    }
}

// An input of `files` files: the job's pages and other jobs' pages beside them.
std::string const& Input(int files)
{
    static std::string made[2];
    std::string& input = made[files > 10000 ? 1 : 0];
    if (!input.empty())
        return input;
    input = ScratchRoot() + "/input" + std::to_string(files);
    mkdir(input.c_str(), 0777);
    mkdir((input + "/BKWApproved").c_str(), 0777);
    for (int i = 0; i < kJobPages; ++i)
        Write(input + "/Job_" + std::to_string(i) + ".qvt", "page " + std::to_string(i));
    for (int i = 0; i < files - kJobPages; ++i)
        Write(input + "/Other_" + std::to_string(i) + ".qvt", "other " + std::to_string(i));
    return input;
}

void PutBack(benchmark::State& state)
{
    int const files = static_cast<int>(state.range(0));
    std::string const& input = Input(files);
    std::string const inputHFS = HFS(input, true);
    for (auto _ : state) {
        state.PauseTiming();
        {
            // A decision that dies after its 500th page: the record stays,
            // its lock goes with the object.
            CJobTransfer transfer(false);
            transfer.SetRoot(inputHFS);
            transfer.SetHome(inputHFS);
            for (int i = 0; i < kJobPages; ++i) {
                std::string const name = "Job_" + std::to_string(i) + ".qvt";
                transfer.Add(i, 0, HFS(input + "/" + name, false), HFS(input + "/BKWApproved/" + name, false), false);
            }
            if (!transfer.Begin()) {
                state.SkipWithError("the record could not be written");
                return;
            }
            for (int i = 0; i < kMoved; ++i) {
                CJobTransfer::Step_Type step;
                bool stranded = false;
                if (!transfer.Transfer(static_cast<size_t>(i), nullptr, &step, &stranded)) {
                    state.SkipWithError("a page could not be moved");
                    return;
                }
            }
        }
        std::vector<std::string> done;
        state.ResumeTiming();
        CTransferRecovery::RecoverCutShort({inputHFS}, &done);
        state.PauseTiming();
        struct stat st;
        if (done.empty() || lstat((input + "/Job_0.qvt").c_str(), &st) != 0)
            state.SkipWithError("the job was not put back");
        state.ResumeTiming();
    }
    state.counters["files"] = files;
}

} // namespace

BENCHMARK(PutBack)->Arg(4800)->Arg(44800)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
