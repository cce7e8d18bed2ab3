// A decision of 1,600 files under its record, whole: the record written, the
// files moved into the approved folder (two page-setup sub-folders among
// them) or copied to another file system, the job's notes with them, and the
// record removed, which waits for every folder the decision changed to be
// synced. What that wait costs shows against a build before it.
#include "inputs/folders/JobTransfer.h"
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

constexpr int kFiles = 1600;

std::string MadeFolder(char const* base, char const* name)
{
    std::string tmpl = std::string(base) + "/" + name + "-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    std::string path = made != nullptr ? made : base;
    char resolved[4096];
    if (realpath(path.c_str(), resolved) != nullptr)
        path = resolved;
    return path;
}

std::string Scratch()
{
    static std::string const root = [] {
        char const* tmp = std::getenv("TMPDIR");
        std::string const path = MadeFolder(tmp != nullptr && *tmp != 0 ? tmp : "/tmp", "qvbench-decision");
        std::string const home = path + "/home";
        mkdir(home.c_str(), 0700);
        setenv("QUARRYVIEW_HOME", home.c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Scratch(), ec);
        });
        return path;
    }();
    return root;
}

std::string Away()
{
    static std::string const root = [] {
        std::string const path = MadeFolder("/dev/shm", "qvbench-decision-out");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Away(), ec);
        });
        return path;
    }();
    return root;
}

std::string HFS(std::string const& posix, bool asFolder)
{
    std::string hfs;
    PlatformPOSIXToHFS(posix, asFolder, &hfs);
    return hfs;
}

void Write(std::string const& path, size_t size, int seed)
{
    std::string bytes(size, static_cast<char>('a' + seed % 26));
    int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::fprintf(stderr, "short write: %s\n", path.c_str());
        close(fd);
    }
}

// The job's files relative to the input: most in the input folder itself, a
// quarter in each of two page-setup sub-folders.
std::string Relative(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "%sJob_%04d.tif", i % 4 == 1 ? "Proof/" : i % 4 == 3 ? "Plates/" : "", i);
    return name;
}

void MakeInput(std::string const& input, size_t size)
{
    std::error_code ec;
    std::filesystem::remove_all(input, ec);
    std::filesystem::create_directories(input + "/Proof");
    std::filesystem::create_directories(input + "/Plates");
    std::filesystem::create_directories(input + "/BKWApproved");
    for (int i = 0; i < kFiles; ++i)
        Write(input + "/" + Relative(i), size, i);
    Write(input + "/Job.txt", 40, 0);
}

// state.range(0): 0 approve (renames within the input), 1 output to another
// file system (copies, the sources then removed).
void BM_DecisionOf1600Files(benchmark::State& state)
{
    bool const across = state.range(0) == 1;
    std::string const input = Scratch() + "/in";
    std::string const target = across ? Away() + "/out" : input + "/BKWApproved";
    for (auto _ : state) {
        state.PauseTiming();
        MakeInput(input, across ? 65536 : 4096);
        std::error_code ec;
        if (across) {
            std::filesystem::remove_all(target, ec);
            std::filesystem::create_directories(target);
        }
        CJobTransfer transfer(false);
        transfer.AddRoots({HFS(input, true), HFS(target, true)});
        transfer.SetHome(HFS(input, true));
        std::string const to = HFS(target, true);
        transfer.NeedFolder(to + "Proof:");
        transfer.NeedFolder(to + "Plates:");
        for (int i = 0; i < kFiles; ++i) {
            std::string relative = Relative(i);
            for (char& c : relative)
                c = c == '/' ? ':' : c;
            transfer.Add(0, i, HFS(input, true) + relative, to + relative, false);
        }
        state.ResumeTiming();
        std::string failed;
        bool ok = transfer.MakeFolders(&failed) && transfer.Begin();
        for (size_t i = 0; ok && i < transfer.Count(); ++i)
            ok = transfer.Transfer(i, nullptr, nullptr, nullptr);
        ok = ok && transfer.Commit();
        if (!ok)
            state.SkipWithError("the decision did not go through");
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_DecisionOf1600Files)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
