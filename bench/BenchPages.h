// The pages the kernel benchmarks run on, and the figures they print.
//
// Pages: the synthetic AM halftone of tests/support/RasterFixtures.h, and the
// PostScript pages of bench/pages/ rendered 1-bit at 2400 dpi by Ghostscript
// (pbmraw for the raster; tiffg4 as well, as a fax stream written by another
// encoder). A rendering is made the first time a benchmark asks for it and
// cached in the build folder under a name that carries a hash of the
// PostScript, so an edited page is rendered again. Without Ghostscript the
// rendered pages are left out with a note and the synthetic page still runs.
//
// Figures: every benchmark is repeated (--benchmark_repetitions, interleaved
// at random by default) and the collector keeps each repetition's processor
// time per pass, so the summary can give the median and the best (min) of
// each side and their ratios.
#pragma once

#include "support/RasterFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qvbench {

constexpr int kPageWidth = 19843;  // A4 at 2400 dpi
constexpr int kPageHeight = 28063;

// One 1-bit page (or part of one): native word rows, leftmost pixel in bit
// 31, bits past the width clear.
struct BitPage {
    std::string name;
    int width = 0;
    int height = 0;
    size_t wordsPerRow = 0;
    std::vector<uint32_t> words;
    const uint32_t* row(int y) const { return words.data() + size_t(y) * wordsPerRow; }
};

inline BitPage SyntheticAMPage(int rows = kPageHeight)
{
    BitPage p;
    p.name = "AM";
    p.width = kPageWidth;
    p.height = rows;
    p.wordsPerRow = qvtest::RasterWordsPerRow(kPageWidth);
    p.words.resize(p.wordsPerRow * size_t(rows));
    // The whole page's plan, made a band at a time: the same page at any height.
    auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kPageWidth, kPageHeight, 1);
    for (int y = 0; y < rows; y += 256)
        qvtest::GenerateRasterRows(plan, y, std::min(256, rows - y), p.words.data() + size_t(y) * p.wordsPerRow,
                                   p.wordsPerRow);
    return p;
}

// The rendered pages, by the name of their PostScript file in bench/pages/.
inline std::vector<std::string> RenderedPageNames() { return {"text-photo", "dense-ramps"}; }

namespace detail {

inline bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

inline uint64_t Fnv1a(const std::string& s, uint64_t h = 1469598103934665603ull)
{
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

inline bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Runs Ghostscript with an argument vector (no shell) into a temporary file,
// then renames it into place, so benchmarks started together never read a
// half-written rendering.
inline bool Render(const std::string& ps, const std::string& device, const std::string& out, std::string& note)
{
    // Ghostscript reads '%' in an output name as a page-number format.
    if (out.find('%') != std::string::npos) {
        note = "cache path holds '%': " + out;
        return false;
    }
    const std::string tmp = out + ".tmp" + std::to_string(getpid());
    std::vector<std::string> args = {"gs",
                                     "-q",
                                     "-dSAFER",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-sDEVICE=" + device,
                                     "-r2400",
                                     "-g" + std::to_string(kPageWidth) + "x" + std::to_string(kPageHeight),
                                     "-sOutputFile=" + tmp,
                                     "--",
                                     ps};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) != 0) {
        note = "Ghostscript (gs) not found";
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Exists(tmp)) {
        std::remove(tmp.c_str());
        note = "Ghostscript failed on " + ps;
        return false;
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::remove(tmp.c_str());
        note = "cannot store " + out;
        return false;
    }
    return true;
}

// A binary PBM (P4): header tokens with comments, then rows of bytes, most
// significant bit leftmost, 1 = black.
inline bool ParsePBM(const std::string& d, BitPage& page)
{
    size_t i = 0;
    long values[2] = {0, 0};
    auto token = [&](std::string& t) {
        for (;;) {
            while (i < d.size() && std::isspace(static_cast<unsigned char>(d[i])))
                ++i;
            if (i < d.size() && d[i] == '#') {
                while (i < d.size() && d[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        const size_t s = i;
        while (i < d.size() && !std::isspace(static_cast<unsigned char>(d[i])))
            ++i;
        t = d.substr(s, i - s);
        return !t.empty();
    };
    std::string t;
    if (!token(t) || t != "P4")
        return false;
    for (long& v : values) {
        if (!token(t) || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::atol(t.c_str());
    }
    ++i; // the single white-space byte before the raster
    const long w = values[0], h = values[1];
    if (w <= 0 || h <= 0 || w > 1000000 || h > 1000000)
        return false;
    const size_t rowBytes = size_t(w + 7) / 8;
    if (i > d.size() || d.size() - i < rowBytes * size_t(h))
        return false;
    page.width = int(w);
    page.height = int(h);
    page.wordsPerRow = qvtest::RasterWordsPerRow(page.width);
    page.words.assign(page.wordsPerRow * size_t(h), 0);
    qvtest::RasterBytesToWords(reinterpret_cast<const uint8_t*>(d.data() + i), rowBytes, page.words.data(),
                               page.wordsPerRow, page.width, page.height);
    return true;
}

} // namespace detail

// The cached rendering of bench/pages/<name>.ps by `device` ("pbmraw" or
// "tiffg4"): its path, rendered first when missing; empty with a note when
// it cannot be had.
inline std::string RenderedFile(const std::string& name, const std::string& device, std::string& note)
{
    const std::string ps = std::string(QV_BENCH_PAGES_SOURCE) + "/" + name + ".ps";
    std::string text;
    if (!detail::ReadFile(ps, text)) {
        note = "missing " + ps;
        return {};
    }
    const std::string cache = QV_BENCH_PAGES_CACHE;
    mkdir(cache.c_str(), 0777); // exists already after the first run
    char key[17];
    std::snprintf(key, sizeof key, "%016llx",
                  static_cast<unsigned long long>(detail::Fnv1a(device + " 2400 " + text)));
    const std::string out =
        cache + "/" + name + "-" + key + (device == "pbmraw" ? std::string(".pbm") : std::string(".tif"));
    if (detail::Exists(out))
        return out;
    std::fprintf(stderr, "Rendering %s with Ghostscript (%s, 2400 dpi) into %s\n", ps.c_str(), device.c_str(),
                 out.c_str());
    if (!detail::Render(ps, device, out, note))
        return {};
    return out;
}

// The rendered page as words; false with a note when it cannot be had.
inline bool RenderedPage(const std::string& name, BitPage& page, std::string& note)
{
    const std::string path = RenderedFile(name, "pbmraw", note);
    std::string data;
    if (path.empty())
        return false;
    if (!detail::ReadFile(path, data) || !detail::ParsePBM(data, page)) {
        note = "unreadable rendering " + path;
        return false;
    }
    page.name = name;
    return true;
}

// Every page: the synthetic one first, then those Ghostscript could render.
inline std::vector<BitPage> AllPages(int rows = kPageHeight)
{
    std::vector<BitPage> pages;
    pages.push_back(SyntheticAMPage(rows));
    for (const std::string& name : RenderedPageNames()) {
        BitPage p;
        std::string note;
        if (!RenderedPage(name, p, note)) {
            std::fprintf(stderr, "Page %s left out: %s\n", name.c_str(), note.c_str());
            continue;
        }
        if (rows < p.height) {
            p.height = rows;
            p.words.resize(p.wordsPerRow * size_t(rows));
        }
        pages.push_back(std::move(p));
    }
    return pages;
}

// Four stretches of `lines` rows from the heights 1/8, 3/8, 5/8 and 7/8 of
// the page, one after the other: light, mid and dark areas, text and
// pictures all take part while the working set stays a few megabytes.
inline BitPage Sections(const BitPage& page, int lines)
{
    BitPage s;
    s.name = page.name;
    s.width = page.width;
    s.wordsPerRow = page.wordsPerRow;
    for (int i = 0; i < 4; ++i) {
        const int centre = int(int64_t(page.height) * (2 * i + 1) / 8);
        const int start = std::clamp(centre - lines / 2, 0, std::max(0, page.height - lines));
        const int n = std::min(lines, page.height - start);
        s.words.insert(s.words.end(), page.row(start), page.row(start) + size_t(n) * page.wordsPerRow);
        s.height += n;
    }
    return s;
}

// ------------------------------------------------------------------ figures

// Keeps the processor time per pass of every repetition; shows the median
// line of each benchmark.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        std::vector<Run> shown;
        for (auto const& r : runs) {
            if (r.run_type == Run::RT_Iteration) {
                if (!r.error_occurred && r.iterations > 0)
                    seconds_[Key(r)].push_back(r.cpu_accumulated_time / double(r.iterations));
                if (r.repetitions <= 1)
                    shown.push_back(r);
            } else if (r.aggregate_name == "median") {
                shown.push_back(r);
            }
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }

    // Seconds per pass: the median and the best of the repetitions, 0 when
    // the benchmark did not run.
    double Median(const std::string& name) const
    {
        auto it = seconds_.find(name);
        if (it == seconds_.end() || it->second.empty())
            return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    double Best(const std::string& name) const
    {
        auto it = seconds_.find(name);
        if (it == seconds_.end() || it->second.empty())
            return 0;
        return *std::min_element(it->second.begin(), it->second.end());
    }
    size_t Repetitions() const
    {
        size_t n = 0;
        for (auto const& [name, v] : seconds_)
            n = std::max(n, v.size());
        return n;
    }

private:
    // The benchmark's name without the suffixes of its options.
    static std::string Key(Run const& r)
    {
        return r.run_name.args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + r.run_name.args;
    }
    std::map<std::string, std::vector<double>> seconds_;
};

// Repetitions and interleaving unless the command line chose otherwise.
inline std::vector<char*> DefaultArguments(int argc, char** argv, std::vector<std::string>& keep)
{
    bool repetitions = false, interleave = false;
    for (int i = 1; i < argc; ++i) {
        repetitions = repetitions || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        interleave = interleave || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    if (!repetitions)
        keep.push_back("--benchmark_repetitions=5");
    if (!interleave)
        keep.push_back("--benchmark_enable_random_interleaving=true");
    std::vector<char*> out(argv, argv + argc);
    for (auto& k : keep)
        out.push_back(k.data());
    out.push_back(nullptr);
    return out;
}

} // namespace qvbench
