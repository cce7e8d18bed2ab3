// The cost of the spectral colour method against none, on the roam manager's
// benchmark page (RoamBenchPage.h: 2400 dpi A4, four 1-bit AM separations,
// 3 x 3 dot gain), the view started without a method and the method set
// afterwards as the View command does, with measured-looking ink spectra,
// D65 and an sRGB monitor profile:
//
//  - the page region of a 1920 x 1200 view at 1:1 through GetAreaTiles with
//    every kept tile dropped first (the band cache warm);
//  - the page at the 25 % level the page buffers read (reduction 4: under a
//    method the inks are mixed at source size, then reduced): its whole
//    width, the top 4096 rows (4960 x 4096);
//  - the navigator's whole-page picture (RenderOverview, the factor-32
//    cached level).
// Method 0 and method 3 run in turn in every round; wall-clock min and
// median. QV_COLOUR_METHOD_ROUNDS sets the rounds (default 3).
#include "measure/spectral/LightSources.h"
#include "measure/spectral/SpectralData.h"
#include "raster/BitMap.h"
#include "support/IccProfiles.h"
#include "support/TestPageBuffer.cpp"

#include "BenchTiming.h"
#include "RoamBenchPage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace qvbench;

constexpr char kProfile[] = "Bench sRGB";

// Smooth reflectances: each process ink absorbs one third of the spectrum.
double Reflectance(int ink, int i)
{
    if (ink < 0)
        return 0.88;
    if (ink == 3)
        return 0.04;
    double const centre = ink == 0 ? 30.0 : ink == 1 ? 17.0 : 5.0;
    double const d = (i - centre) / 5.0;
    return 0.06 + 0.82 * (1.0 - std::exp(-d * d));
}

CSpectralDataSet Inks()
{
    CSpectralDataSet set;
    char const* names[] = {"Paper", "Cyan", "Magenta", "Yellow", "Black"};
    for (int k = 0; k < 5; ++k) {
        CSpectralDataData c;
        c.SetColorName(names[k]);
        c.SetEnableColor(true);
        for (int i = 0; i < kSpectralSamples; ++i)
            c.SetSpectralValue(i, Reflectance(k - 1, i));
        set.InsertSpectralDataData(k, &c);
    }
    set.SetName("Bench inks");
    return set;
}

CSpectralDataSet Light()
{
    CSpectralDataSet set;
    CSpectralDataData light;
    light.SetEmissive(true);
    for (int i = 0; i < kSpectralSamples; ++i)
        light.SetSpectralValue(i, BuiltInLightSource(kLightSourceD65)->spectrum[i]);
    set.SetSpectralDataData(0, &light);
    set.SetName("D65");
    return set;
}

bool AllTiles(CRoamManager& roam, int x1, int y1)
{
    CBitMap* tiles[122];
    int done = 0, result = 3;
    while (result == 3)
        result = roam.GetAreaTiles(0, 0, x1, y1, tiles, nullptr, &done);
    return result == 2;
}

} // namespace

int main()
{
    int rounds = 3;
    if (char const* r = std::getenv("QV_COLOUR_METHOD_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    std::filesystem::path const root =
        std::filesystem::temp_directory_path() / ("qv-colour-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    int status = 0;
    {
        qvtest::CProfileFolders folders(root, {"icc"});
        if (!folders.Install(qvtest::MakeSRGBProfile(), kProfile, "icc/srgb.icc")) {
            std::printf("the monitor profile could not be written\n");
            return 1;
        }
        // The view started with no method, as the View command starts it.
        auto owned = std::make_unique<SBench>(kProfile, [](CRoamManager& r) {
            CSpectralDataSet light = Light(), inks = Inks();
            r.SetLightSource(&light);
            r.SetSpectralDataSet(&inks);
        });
        CRoamManager& roam = owned->roam;
        roam.SetColorMethod(3);
        if (!roam.SpectralMethodInEffect()) {
            std::printf("method 3 is not in effect\n");
            return 1;
        }
        std::printf("page %d x %d, %d separations of 1 bit, 3 x 3 dot gain; view %d x %d; %d rounds\n", kWidth,
                    kHeight, kSeparations, kViewWidth, kViewHeight, rounds);
        std::printf("  what                          method 0 min/median ms   method 3 min/median ms   ratio(min)\n");

        // A case: prepare (level, warm-up), then time one rendering per method.
        auto run = [&](char const* what, auto prepare, auto render) {
            std::vector<double> times[2];
            for (int i = -1; i < rounds; ++i)
                for (int k = 0; k < 2; ++k) {
                    roam.SetColorMethod(k == 0 ? 0 : 3);
                    prepare();
                    roam.InvalidateTiles();
                    double const t0 = WallSeconds();
                    if (!render()) {
                        std::printf("  %s: rendering failed under method %d\n", what, k == 0 ? 0 : 3);
                        status = 1;
                        return;
                    }
                    if (i >= 0) // the first round warms the band cache
                        times[k].push_back(WallSeconds() - t0);
                }
            SStats const a = Stats(times[0]), b = Stats(times[1]);
            std::printf("  %-28s  %9.1f / %9.1f      %9.1f / %9.1f      %6.2f\n", what, a.min * 1e3, a.median * 1e3,
                        b.min * 1e3, b.median * 1e3, b.min / a.min);
        };
        int const full = roam.ZoomInLevels();
        run("view at 1:1", [&] { roam.SetDownSampleLevel(full, false, false, true, true); },
            [&] { return AllTiles(roam, kViewWidth - 1, kViewHeight - 1); });
        // The top 4096 rows at 25 % (16,384 source lines, 64 bands); the
        // benchmark page reports a decompress error for bands further down
        // under either method. QV_COLOUR_BENCH_ROWS sets the rows.
        int pageW = 0, pageH = 0;
        run("page 4960 x 4096 at 25 %",
            [&] {
                roam.SetDownSampleLevel(full + 2, false, false, true, true);
                roam.GetImageSize(&pageW, &pageH, true, false, false);
                pageH = 4096;
                if (std::getenv("QV_COLOUR_BENCH_ROWS"))
                    pageH = std::atoi(std::getenv("QV_COLOUR_BENCH_ROWS"));
            },
            [&] { return AllTiles(roam, pageW - 1, pageH - 1); });
        CBitMap picture(false);
        run("whole page (overview, 1:32)", [] {}, [&] { return roam.RenderOverview(&picture); });
    }
    std::filesystem::remove_all(root);
    return status;
}
