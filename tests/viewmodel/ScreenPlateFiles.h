// The Ghostscript plates of tools/screen-plates as the screen tests and the
// benchmark read them: rendered once into a build folder by
// tools/screen_plates, each separation a 1-bit TIFF read into 0 / 255 samples.
#pragma once

#include <fftw3.h>
#include <tiffio.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

struct SSeparation {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // 0 or 255
};

inline bool ReadSeparation(std::string const& path, SSeparation* sep)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    sep->width = int(w);
    sep->height = int(h);
    sep->pixels.assign(size_t(w) * h, 0);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        ok = TIFFReadScanline(tif, line.data(), y, 0) >= 0;
        for (uint32_t x = 0; x < w; ++x)
            sep->pixels[size_t(y) * w + x] = (line[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    }
    TIFFClose(tif);
    return ok;
}

inline bool PlateFileExists(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Renders the plates into dir unless the report of base (dir/<plate>-<dpi>)
// is there already; true when it is there afterwards.
inline bool RenderPlates(char const* tool, char const* source, std::string const& dir, std::string const& base)
{
    if (PlateFileExists(base + ".txt"))
        return true;
    std::string const cmd =
        std::string("\"") + tool + "\" \"" + source + "\" \"" + dir + "\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && PlateFileExists(base + ".txt");
}

// The strongest spectral component of the whole separation (Hann window,
// peak refined by a parabola on each axis): its ruling and angle, counted as
// the measurement counts them but over every direction, or only over the
// quadrant of non-negative frequencies that the measurement searches (angles
// 0 to 90: an elliptical dot's components at 90 degrees to each other differ
// in strength, and the measurement sees the one in its quadrant).
inline void RenderedScreen(SSeparation const& s, double dpi, double* ruling, double* angle, bool quadrant = false)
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
    for (int r = quadrant ? 0 : -n / 2 + 2; r < n / 2 - 1; ++r)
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

} // namespace qvtest
