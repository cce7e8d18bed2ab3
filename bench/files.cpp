// File layer: listing a folder of 10,000 files against a bare readdir loop,
// and copying a 1 GB file against cp(1).
#include "foundation/Folders.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Volumes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvbench-files-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable string.
        char* made = mkdtemp(tmpl.data());
        std::string path = made ? made : "/tmp";
        char resolved[4096];
        if (realpath(path.c_str(), resolved))
            path = resolved;
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(ScratchRoot(), ec); });
        return path;
    }();
    return root;
}

const std::string& ListingFolder()
{
    // The folder is filled once, on the first call, and then shared by the listing benchmarks.
    // They call this ahead of their timed loops, so creating the files is not measured.
    static std::string folder = [] {
        std::string path = ScratchRoot() + "/listing";
        mkdir(path.c_str(), 0777);
        // Empty files suffice, since only names and dates are read. The number must agree with the
        // 10000 in the item rates and in the count check of ListWithIterator.
        for (int i = 0; i < 10000; ++i) {
            std::string name = path + "/page" + std::to_string(i) + ".pgb";
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd >= 0)
                close(fd);
        }
        return path;
    }();
    return folder;
}

std::string HFS(const std::string& posix, bool asFolder)
{
    std::string hfs;
    PlatformPOSIXToHFS(posix, asFolder, &hfs);
    return hfs;
}

void BM_ReaddirLoop(benchmark::State& state)
{
    const std::string& folder = ListingFolder();
    for (auto _ : state) {
        DIR* dir = opendir(folder.c_str());
        int count = 0;
        // The comparison adds 0 or 1, which leaves out "." and ".." along with other dot names.
        while (struct dirent* e = readdir(dir))
            count += e->d_name[0] != '.';
        closedir(dir);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReaddirLoop)->Unit(benchmark::kMicrosecond);

void BM_ReaddirStatLoop(benchmark::State& state)
{
    const std::string& folder = ListingFolder();
    for (auto _ : state) {
        DIR* dir = opendir(folder.c_str());
        long long latest = 0;
        while (struct dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            struct statx st;
            // Looking the name up relative to the open directory spares building and resolving a
            // full path for each file. The birth time is requested too, although only the
            // modification time is used.
            if (statx(dirfd(dir), e->d_name, 0, STATX_MTIME | STATX_BTIME, &st) == 0 && st.stx_mtime.tv_sec > latest)
                latest = st.stx_mtime.tv_sec;
        }
        closedir(dir);
        benchmark::DoNotOptimize(latest);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReaddirStatLoop)->Unit(benchmark::kMicrosecond);

// Shared body of the two iterator benchmarks. Opening the folder is part of each timed pass, as
// opendir is in the bare loops.
void ListWithIterator(benchmark::State& state, bool withDates)
{
    std::string path = HFS(ListingFolder(), true);
    for (auto _ : state) {
        CFolderIterator it;
        int result = 0;
        if (!it.Open(path.data(), &result, false)) {
            state.SkipWithError("cannot open the folder");
            return;
        }
        char* name;
        bool isFile, error = false;
        long long date = 0;
        int count = 0;
        // A null date pointer asks for names alone. The loop ends when NextItem returns false, be
        // it at the end or earlier, and the count below tells a short listing from a full one.
        while (it.NextItem(&name, &isFile, withDates ? &date : nullptr, &error, &result))
            ++count;
        if (count != 10000)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(date);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_FolderIteratorNames(benchmark::State& state) { ListWithIterator(state, false); }
BENCHMARK(BM_FolderIteratorNames)->Unit(benchmark::kMicrosecond);
void BM_FolderIteratorWithDates(benchmark::State& state) { ListWithIterator(state, true); }
BENCHMARK(BM_FolderIteratorWithDates)->Unit(benchmark::kMicrosecond);

// 1,073,741,824 bytes, exactly 128 of the 8 MiB blocks BigFile writes, so its loop ends on this
// size without a partial block.
constexpr long long kCopySize = 1LL << 30;

const std::string& BigFile()
{
    static std::string path = [] {
        std::string p = ScratchRoot() + "/big.pgb";
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        std::vector<char> block(8 << 20);
        // Fills the block with varying bytes instead of zeros: index 0 gives 0, index 1 gives
        // 2654435761 >> 13 = 324027, whose low byte is 187.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (long long done = 0; done < kCopySize; done += static_cast<long long>(block.size()))
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                break;
        // Flushes the source now, so that its pending writes don't compete with the copies being
        // timed.
        fsync(fd);
        close(fd);
        return p;
    }();
    return path;
}

// cp(1) as the yardstick, with the same sync at the end our copy does.
void BM_Cp1GB(benchmark::State& state)
{
    std::string from = BigFile();
    std::string to = ScratchRoot() + "/copy-cp.pgb";
    for (auto _ : state) {
        const char* cp[] = {"cp", from.c_str(), to.c_str(), nullptr};
        const char* sync[] = {"sync", to.c_str(), nullptr};
        // sync runs only after cp has succeeded. Starting both programs counts towards the
        // measured time.
        if (PlatformRunProgram(cp, nullptr) != 0 || PlatformRunProgram(sync, nullptr) != 0)
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * kCopySize);
    std::remove(to.c_str());
}
// The copying happens in child processes, whose work this process's own CPU time doesn't show, so
// the rate must come from the real clock. The fixed five iterations keep the run to 5 GiB.
BENCHMARK(BM_Cp1GB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CopyFileTo1GB(benchmark::State& state)
{
    std::string from = HFS(BigFile(), false);
    std::string to = HFS(ScratchRoot() + "/copy-ours.pgb", false);
    for (auto _ : state) {
        if (!CopyFileTo(from.data(), to.data(), nullptr))
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * kCopySize);
    // std::remove needs the POSIX path, so it is built again here; the string in "to" is in HFS
    // form.
    std::remove((ScratchRoot() + "/copy-ours.pgb").c_str());
}
// Same iteration count and clock as the cp benchmark, so that the two rates can be compared
// directly.
BENCHMARK(BM_CopyFileTo1GB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
