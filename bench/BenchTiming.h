// Clocks and the min/median summary the benchmarks print.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace qvbench {

inline double ClockSeconds(clockid_t clock)
{
    timespec t{};
    return clock_gettime(clock, &t) == 0 ? double(t.tv_sec) + double(t.tv_nsec) * 1e-9 : 0.0;
}

// Processor time of the calling thread, of the whole process, and real time.
inline double ThreadCPUSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessCPUSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct SStats {
    double min = 0.0;
    double median = 0.0;
};

inline SStats Stats(std::vector<double> v)
{
    SStats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

} // namespace qvbench
