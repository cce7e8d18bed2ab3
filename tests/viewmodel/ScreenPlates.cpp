// The operator's goal on plates rendered by Ghostscript (tools/screen_plates):
// for every separation of every plate, 512 x 512 pixels at 1:1 measure within
// 1 lpi and 0.5 degrees of the screen actually rendered, which is found here
// by one plain transform of the whole separation (Ghostscript snaps the
// screens it is asked for). Angles compare modulo 90, modulo 180 for line
// screens off the axes.
#include "viewmodel/RoamManager.h"

#include "viewmodel/ScreenFixtures.h"
#include "viewmodel/ScreenPlateFiles.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qvtest;

// The strongest spectral component of the whole separation (Hann window,
// peak refined by a parabola on each axis): its ruling and angle, counted as
// the measurement counts them but over every direction.
void RenderedScreen(SSeparation const& s, double dpi, double* ruling, double* angle)
{
    int const n = s.width; // square
    int const stride = 2 * (n / 2 + 1);
    double* b = static_cast<double*>(fftw_malloc(sizeof(double) * size_t(n) * size_t(stride)));
    std::vector<double> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[size_t(i)] = 0.5 * (1 - std::cos(2 * M_PI * i / (n - 1)));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            b[size_t(y) * stride + size_t(x)] = (s.pixels[size_t(y) * n + size_t(x)] / 255.0 - 0.5) * w[size_t(y)] * w[size_t(x)];
    fftw_plan p = fftw_plan_dft_r2c_2d(n, n, b, reinterpret_cast<fftw_complex*>(b), FFTW_ESTIMATE);
    fftw_execute(p);
    fftw_destroy_plan(p);
    auto amp = [&](int r, int c) {
        r = (r % n + n) % n;
        double const* v = b + size_t(r) * stride + size_t(c) * 2;
        return std::sqrt(v[0] * v[0] + v[1] * v[1]);
    };
    // Rulings from 40 lpi up: rows are signed frequencies (negative past n/2).
    int const low = int(40.0 * n / dpi);
    int br = 0, bc = 0;
    double best = -1;
    for (int r = -n / 2 + 2; r < n / 2 - 1; ++r)
        for (int c = 0; c < n / 2 - 1; ++c) {
            if (r * r + c * c < low * low)
                continue;
            double const a = amp(r, c);
            if (a > best) {
                best = a;
                br = r;
                bc = c;
            }
        }
    auto vertex = [](double l, double m, double r) {
        double const d = l - 2 * m + r;
        return d != 0 ? 0.5 * (l - r) / d : 0.0;
    };
    double const dc = bc > 0 ? vertex(amp(br, bc - 1), best, amp(br, bc + 1)) : 0.0;
    double const dr = vertex(amp(br - 1, bc), best, amp(br + 1, bc));
    fftw_free(b);
    double const fx = (bc + dc) * dpi / n, fy = (br + dr) * dpi / n;
    *ruling = std::sqrt(fx * fx + fy * fy);
    *angle = 90.0 - std::atan2(fy, fx) * 180.0 / M_PI;
}

// CTest runs every plate case as its own process at once: the first to come
// renders all plates under a lock on the folder, the others wait for it and
// then find them made. Only a machine without Ghostscript skips.
enum PlatesState_Type { kPlatesReady, kNoGhostscript, kPlatesFailed };

PlatesState_Type RenderPlatesOnce(std::string const& base)
{
    std::string const dir = QV_SCREEN_PLATES_DIR;
    mkdir(dir.c_str(), 0777);
    int const lock = open((dir + "/.render.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0) {
        ADD_FAILURE() << "cannot open the plates' lock file in " << dir;
        return kPlatesFailed;
    }
    flock(lock, LOCK_EX);
    bool const made = RenderPlates(QV_SCREEN_PLATES_TOOL, QV_SCREEN_PLATES_SOURCE, dir, base);
    flock(lock, LOCK_UN);
    close(lock);
    if (made)
        return kPlatesReady;
    if (std::system("command -v gs >/dev/null 2>&1") != 0)
        return kNoGhostscript;
    ADD_FAILURE() << "the plates could not be rendered into " << dir;
    return kPlatesFailed;
}

struct SPlateCase {
    char const* plate;
    int dpi;
    double period; // of the angle
};

void PrintTo(SPlateCase const& c, std::ostream* os) { *os << c.plate << " at " << c.dpi; }

class Plates : public testing::TestWithParam<SPlateCase> {};

TEST_P(Plates, EverySeparationWithinOneLpiAndHalfADegree)
{
    SPlateCase const c = GetParam();
    std::string const dir = QV_SCREEN_PLATES_DIR;
    std::string const base = dir + "/" + c.plate + "-" + std::to_string(c.dpi);
    switch (RenderPlatesOnce(base)) {
    case kPlatesReady:
        break;
    case kNoGhostscript:
        GTEST_SKIP() << "Ghostscript is not installed: the plates cannot be rendered";
    case kPlatesFailed:
        return;
    }
    char const* const names[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::vector<ScreenPixel> seps;
    std::vector<double> rulings, angles;
    int side = 0;
    for (char const* name : names) {
        auto sep = std::make_shared<SSeparation>();
        ASSERT_TRUE(ReadSeparation(base + "(" + name + ").tif", sep.get())) << name;
        ASSERT_EQ(sep->width, sep->height);
        side = sep->width;
        double r = 0, a = 0;
        RenderedScreen(*sep, c.dpi, &r, &a);
        rulings.push_back(r);
        angles.push_back(a);
        seps.push_back([sep](int x, int y) { return sep->pixels[size_t(y) * size_t(sep->width) + size_t(x)]; });
    }
    SScreenView v(seps, side, side, c.dpi);
    ASSERT_TRUE(v.Open());
    SScreenResult res[kScreenResults];
    int status = 0;
    int const x0 = side / 2 - 256;
    ASSERT_TRUE(v.MeasureAll(x0, x0, x0 + 511, x0 + 511, res, &status));
    EXPECT_EQ(status, 2);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(res[j].ruling, rulings[size_t(j)], 1.0) << names[j] << " rendered " << rulings[size_t(j)] << " at "
                                                            << angles[size_t(j)];
        // A component on either frequency axis reads 0 by design (the
        // measurement does not tell vertical lines from horizontal ones).
        double const period = AngleDifference(angles[size_t(j)], 0.0, 90.0) <= 0.5 ? 90.0 : c.period;
        EXPECT_LE(AngleDifference(res[j].angle, angles[size_t(j)], period), 0.5)
            << names[j] << " measured " << res[j].angle << " rendered " << angles[size_t(j)];
    }
}

INSTANTIATE_TEST_SUITE_P(Rendered, Plates,
                         testing::Values(SPlateCase{"cmyk133", 1200, 90}, SPlateCase{"cmyk133", 2400, 90},
                                         SPlateCase{"cmyk150", 1200, 90}, SPlateCase{"cmyk150", 2400, 90},
                                         SPlateCase{"cmyk175", 1200, 90}, SPlateCase{"cmyk175", 2400, 90},
                                         SPlateCase{"elliptic150", 1200, 90}, SPlateCase{"elliptic150", 2400, 90},
                                         SPlateCase{"lines", 1200, 180}, SPlateCase{"lines", 2400, 180}));

} // namespace
