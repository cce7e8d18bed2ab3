// The job-name matcher: the seven ready-made filters on the names they are
// made for (the reference: what a scan spends per file), the same filters on
// 255-byte names they do not match, and the worst patterns we could build
// against 255-byte names (wildcards and groups that split a name many ways,
// repeated text and number fields, literals that read a growing field).
//
// main prints, for each case, the time per match (min and median of rounds
// taken side by side with the reference, so all see the same machine), the
// attempts the match spent, and whether it matched. The attempts are the
// machine-independent measure: the bound the matcher gives up at is in
// attempts too.
#include "inputs/JobNameMatcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct SCase {
    std::string pattern;
    std::string name;
    char const* what;
};

std::string Repeat(char const* piece, int times, char const* tail = "")
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s + tail;
}

std::string const kPantone = "[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]";

// A 255-byte name of the letter a, and one that cycles through letters, a
// digit and an underscore.
std::string const kA255(255, 'a');
std::string const kMixed255 = [] {
    std::string s;
    for (int i = 0; i < 255; ++i)
        s += "ab_1"[i % 4];
    return s;
}();

std::vector<SCase> const& DefaultCases()
{
    static std::vector<SCase> const cases = {
        {"%j.tif[f]", "Annual Report 2024 Cover.tif", "default"},
        {"%j%3p.%3c", "Brochure0012.mag", "default"},
        {"[%p]%j%1{cmyk}c%2i.tif[f]", "12MyJobC01.tif", "default"},
        {kPantone, "3MyJobPantone 185 CVC01.tif", "default"},
        {"%j_%~{_}c.tif[f]", "Annual_Report_Cyan.tif", "default"},
        {"%j[%1{cmyk}c].tif[f]", "LabelsC.tif", "default"},
        {"%~{_}j_[%t_]%~{_}c.len", "Job42_Front_Cyan.len", "default"},
    };
    return cases;
}

std::vector<SCase> const& LongCases()
{
    static std::vector<SCase> const cases = {
        {"%j.tif[f]", kA255, "default, 255 bytes"},
        {"%j%3p.%3c", kA255, "default, 255 bytes"},
        {"[%p]%j%1{cmyk}c%2i.tif[f]", kA255, "default, 255 bytes"},
        {kPantone, kA255, "default, 255 bytes"},
        {kPantone, kMixed255, "default, 255 bytes"},
        {"%j_%~{_}c.tif[f]", kMixed255, "default, 255 bytes"},
        {"%~{_}j_[%t_]%~{_}c.len", kMixed255, "default, 255 bytes"},
        {"*a*a*a*a*a*a*b.qvt", kA255, "wildcards"},
        {Repeat("*a", 63, "b"), kA255, "wildcards, 127 bytes"},
        {Repeat("*?", 63, "b"), kA255, "wildcards, 127 bytes"},
        {Repeat("[*]", 42, "b"), kA255, "optional groups"},
        {Repeat("%j", 6, "b"), kA255, "one text field six times"},
        {Repeat("%t", 63, "b"), kA255, "one text field 63 times"},
        {Repeat("%n", 20, "b"), std::string(255, '1'), "number fields"},
        {"%j*%c*%s*%t*%n*b", kMixed255, "every field between wildcards"},
        {Repeat("%1c*", 8, "%1c=\"*b*\""), kMixed255, "one-letter fields, literal"},
        {"*%c=\"*a*a*a*b\"", kA255, "literal read as the field grows"},
        {"*%j=\"*a*a*a*b\"x", kA255, "literal read as the field grows"},
        {"%j=\"%j=\\\"*a*a*b\\\"\"", kA255, "literal within a literal"},
        {Repeat("%c*", 12, "b"), kA255, "one text field 12 times, wildcards"},
        {"*%c*%c*%c*%c=\"*b\"", kA255, "repeated field, then a literal"},
    };
    return cases;
}

struct SResult {
    bool matched = false;
    long attempts = 0;
};

SResult MatchOnce(SCase const& c)
{
    SJobNameFields fields;
    CJobNameMatcher matcher;
    SResult r;
    r.matched = matcher.Match(&fields, c.name.c_str(), c.pattern.c_str());
    r.attempts = kJobNameMatchAttempts - matcher.AttemptsLeft();
    return r;
}

void BM_DefaultFilters(benchmark::State& state)
{
    for (auto _ : state)
        for (SCase const& c : DefaultCases())
            benchmark::DoNotOptimize(MatchOnce(c));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(DefaultCases().size()));
}
BENCHMARK(BM_DefaultFilters)->Unit(benchmark::kMicrosecond);

void BM_WorstPatterns(benchmark::State& state)
{
    for (auto _ : state)
        for (SCase const& c : LongCases())
            benchmark::DoNotOptimize(MatchOnce(c));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(LongCases().size()));
}
BENCHMARK(BM_WorstPatterns)->Unit(benchmark::kMillisecond);

// Microseconds per match: enough repeats to last about a millisecond.
double MicrosecondsPerMatch(SCase const& c)
{
    int repeats = 1;
    for (;;) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i)
            benchmark::DoNotOptimize(MatchOnce(c));
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (us > 1000 || repeats >= 1 << 16)
            return us / repeats;
        repeats *= 4;
    }
}

void SideBySide()
{
    std::vector<SCase> all = DefaultCases();
    all.insert(all.end(), LongCases().begin(), LongCases().end());
    constexpr int kRounds = 9;
    std::vector<std::vector<double>> times(all.size());
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < all.size(); ++i)
            times[i].push_back(MicrosecondsPerMatch(all[i]));
    std::printf("\nJob-name matcher: us per match (min / median of %d interleaved rounds), attempts, result\n", kRounds);
    for (size_t i = 0; i < all.size(); ++i) {
        std::vector<double>& t = times[i];
        std::sort(t.begin(), t.end());
        SResult r = MatchOnce(all[i]);
        std::string shown = all[i].pattern.size() > 44 ? all[i].pattern.substr(0, 41) + "..." : all[i].pattern;
        std::printf("  %9.2f / %9.2f  %8ld  %-5s  %-44s  %s\n", t.front(), t[t.size() / 2], r.attempts,
                    r.matched ? "match" : "no", shown.c_str(), all[i].what);
    }
    std::printf("  (the matcher gives up after %ld attempts)\n", kJobNameMatchAttempts);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // QV_BENCH_NO_SUMMARY=1 leaves the side-by-side rounds out (for profiling one benchmark).
    if (std::getenv("QV_BENCH_NO_SUMMARY") == nullptr)
        SideBySide();
    return 0;
}
