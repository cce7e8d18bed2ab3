// Measures the cost of one N x N in-place real-to-complex transform for every
// square side the screen measurement uses (1 to 1024), as its size skipping
// wants it: the best of a few runs, in microseconds, one "size cost" line per
// size. Plans are made as the measurement makes them (FFTW_ESTIMATE).
//
//     tool_screen_transform_costs resources/Data/TransformCost.txt
#include "viewmodel/ScreenAnalysis.h"

#include "ToolOptions.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

char const kUsage[] =
    "usage: tool_screen_transform_costs <output file>\n"
    "Writes the measured cost (microseconds) of an N x N real-to-complex transform\n"
    "for N = 0 to 1024, one \"N cost\" line each.\n";

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv, kUsage, 1, 1); status >= 0)
        return status;
    int const largest = kScreenMaxSize;
    size_t const doubles = size_t(largest) * size_t(2 * (largest / 2 + 1));
    double* buffer = static_cast<double*>(fftw_malloc(doubles * sizeof(double)));
    if (buffer == nullptr) {
        std::fprintf(stderr, "no memory\n");
        return 1;
    }
    std::string text = "# N x N real-to-complex transform cost, microseconds (best of a few runs)\n0 0\n";
    for (int n = 1; n <= largest; ++n) {
        fftw_plan plan = fftw_plan_dft_r2c_2d(n, n, buffer, reinterpret_cast<fftw_complex*>(buffer), FFTW_ESTIMATE);
        if (plan == nullptr) {
            std::fprintf(stderr, "no plan for %d\n", n);
            return 1;
        }
        std::fill(buffer, buffer + size_t(n) * size_t(2 * (n / 2 + 1)), 0.25);
        double best = 1e30, spent = 0.0;
        for (int run = 0; run < 50 && (run < 3 || spent < 0.02); ++run) {
            auto const t0 = std::chrono::steady_clock::now();
            fftw_execute_dft_r2c(plan, buffer, reinterpret_cast<fftw_complex*>(buffer));
            double const s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best = std::min(best, s);
            spent += s;
        }
        fftw_destroy_plan(plan);
        text += std::to_string(n) + " " + std::to_string(int(best * 1e6 + 0.5)) + "\n";
    }
    fftw_free(buffer);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
