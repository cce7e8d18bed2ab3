// The scan that puts right jobs cut short, against a plain listing of the
// same tree in the same run: an input of 80,000 job folders, and one of
// 4,800 files among which a stranger planted 400 sparse files at the bound
// under a record's name. Planted files are never opened, so the scan should
// stay within twice the listing's time whatever they hold.
//
// And what a decision or a page operation pays for the recovery step it
// begins with, in an input of 50,000 job folders with no record open: the
// input's first recovery (when it is chosen) is taken before the measure;
// each iteration is the step of one more decision. It lists nothing: the
// listing is the refresh's (Scan).
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ScratchRoot()
{
    static std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvbench-recoveryscan-XXXXXX";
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

void Write(std::string const& path, std::string const& bytes)
{
    int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::fprintf(stderr, "short write: %s\n", path.c_str());
        close(fd);
    }
}

// 0: 80,000 job folders of one page each; 1: 4,800 pages in 48 job folders
// with 400 sparse record-like files at the bound among them; 2: 50,000 job
// folders of one page each.
std::string const& Tree(int kind)
{
    static std::string made[3];
    std::string& input = made[kind];
    if (!input.empty())
        return input;
    input = ScratchRoot() + "/input" + std::to_string(kind);
    mkdir(input.c_str(), 0777);
    if (kind == 0 || kind == 2) {
        for (int j = 0; j < (kind == 0 ? 80000 : 50000); ++j) {
            std::string const folder = input + "/Job" + std::to_string(j);
            mkdir(folder.c_str(), 0777);
            Write(folder + "/Job" + std::to_string(j) + "_1_K.qvt", "page");
        }
    } else {
        for (int j = 0; j < 48; ++j) {
            std::string const folder = input + "/Job" + std::to_string(j);
            mkdir(folder.c_str(), 0777);
            for (int p = 0; p < 100; ++p)
                Write(folder + "/Job" + std::to_string(j) + "_" + std::to_string(p) + "_K.qvt", "page");
        }
        for (int r = 0; r < 400; ++r) {
            std::string const name = input + "/Job" + std::to_string(r % 48) + "/.qvtransfer~qv" +
                                     std::to_string(900000 + r) + "-1-" + PlatformHostTag() + "-" + PlatformBootTag() +
                                     ".tmp";
            int const fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd >= 0) {
                if (ftruncate(fd, transfer_records::kRecordLimit) != 0)
                    std::fprintf(stderr, "no sparse file: %s\n", name.c_str());
                close(fd);
            }
        }
    }
    return input;
}

// Every folder read once with each entry's kind, as any listing must.
long long PlainListing(int parent, char const* name, int depth)
{
    int const fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return 0;
    }
    long long count = 0;
    std::vector<std::string> folders;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        ++count;
        if (S_ISDIR(st.st_mode) && depth < 4)
            folders.push_back(entry->d_name);
    }
    for (std::string const& folder : folders)
        count += PlainListing(fd, folder.c_str(), depth + 1);
    closedir(dir);
    return count;
}

void Listing(benchmark::State& state)
{
    std::string const& input = Tree(static_cast<int>(state.range(0)));
    long long names = 0;
    for (auto _ : state)
        names = PlainListing(AT_FDCWD, input.c_str(), 0);
    state.counters["names"] = static_cast<double>(names);
}

void Scan(benchmark::State& state)
{
    std::string const& input = Tree(static_cast<int>(state.range(0)));
    std::string const hfs = HFS(input);
    size_t told = 0;
    for (auto _ : state) {
        // A refresh's: the records, then the listing of names no record names.
        std::vector<std::string> done;
        CTransferRecovery::RecoverCutShort({hfs}, &done);
        CTransferRecovery::Sweep({hfs}, &done);
        told = done.size();
    }
    state.counters["told"] = static_cast<double>(told);
}

void DecisionRecoveryStep(benchmark::State& state)
{
    std::string const hfs = HFS(Tree(static_cast<int>(state.range(0))));
    CTransferRecovery::RecoverCutShort({hfs}, nullptr); // the input's first, when it is chosen
    for (auto _ : state)
        CTransferRecovery::RecoverCutShort({hfs}, nullptr);
}

} // namespace

// A decision's recovery step.
BENCHMARK(DecisionRecoveryStep)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Scan)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Each tree's listing and scan side by side.
BENCHMARK(Listing)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Scan)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Listing)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Scan)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
