// The screen measurement (ruling and angle by FFT) on the cyan separation of
// a Ghostscript plate (tools/screen-plates/cmyk150.ps at 2400 dpi, rendered
// into the build folder on first use) and on the synthetic AM screen of
// tests/support/RasterFixtures.h (150 lpi at 45 degrees, 2400 dpi, tint
// 50 %), both viewed at 1:1 through the test roam manager.
//
// Whole analysis: a new roam manager measures an S x S rectangle from the
// first call to status 2 on the real clock, plans warm; against it, in the
// same round, the FFTW transforms that analysis executed (the same sizes, run
// alone on the same cached plans and one buffer). S = 256, 512 and 1024, with
// the transforms made, the sizes skipped and the calls. Cold: the very first
// analysis of the process (on the plate) at 1024, every plan made during the
// run. The rounds interleave the pages and sizes.
//
// One square: AnalyseScreenSquare (fill, window, transform, peak, quality,
// range) at N = 512 and 1024 against a plain fftw_execute_dft_r2c of the same
// plan and buffer, interleaved.
//
// Longest call: the longest single call of the whole analyses, against the
// slice (6 ticks, 100 ms) plus one transform of the largest size.
//
// Worst drag: every plate of tools/screen-plates at 1200 and 2400 dpi, all
// separations on view, dragged 1024 x 1024 until status 2 (a new roam
// manager each, plans warm): the four-ink plates from the centre and from
// the top left corner, the tint-patch plates round each ink's 70 % patch.
// The time of each drag, its calls and transforms, the largest error of any
// separation against the screen its spectrum shows, the median and worst
// drag and how often a screen read as none.
//
// A drag at 33 %: the plate at 1:3, dragged as the operator drags it there.
//
// QV_SCREEN_BENCH_ROUNDS sets the rounds (default 5); QV_SCREEN_BENCH_ZOOM_ONLY
// stops after the drag at 33 %, QV_SCREEN_BENCH_DRAGS_ONLY after the worst drags; QV_SCREEN_BENCH_SIZES lists the sizes each
// separation transformed above the dense ones.
#include "viewmodel/RoamManager.h"

#include "raster/BitMap.h"
#include "viewmodel/ScreenFixtures.h"
#include "viewmodel/ScreenPlateFiles.h"

#include "support/TestPageBuffer.cpp"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace qvtest;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct SFigures {
    std::vector<double> v;
    double Min() const { return *std::min_element(v.begin(), v.end()); }
    double Median() const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : 0.5 * (s[s.size() / 2 - 1] + s[s.size() / 2]);
    }
};

RasterPlan Plan(int side)
{
    RasterPlan plan = MakeRasterPlan(RasterKind::AMHalftone, side, side);
    plan.dpi = 2400;
    plan.lpi = 150;
    plan.angleDegrees = 45;
    plan.tint = 0.5;
    return plan;
}

struct SRun {
    double seconds = 0;
    double longestCall = 0;
    int calls = 0;
    long long transforms = 0;
    int skipped = 0;
    float ruling = 0, angle = 0;
    std::vector<int> sizes; // transformed
};

struct SPage {
    char const* name;
    ScreenPixel px;
    int side; // of the square page
    int origin; // of the measured squares
};

SRun Analyse(SPage const& p, int side)
{
    SScreenView v({p.px}, p.side, p.side, 2400);
    SRun run;
    if (!v.Open()) {
        std::fprintf(stderr, "cannot open the page\n");
        std::exit(1);
    }
    SScreenResult res[kScreenResults];
    int status = 0;
    auto const t0 = Clock::now();
    do {
        auto const c0 = Clock::now();
        if (!v.roam.MeasureScreenAuto(p.origin, p.origin, p.origin + side - 1, p.origin + side - 1, res, &status)) {
            std::fprintf(stderr, "measurement failed\n");
            std::exit(1);
        }
        run.longestCall = std::max(run.longestCall, Seconds(c0, Clock::now()));
        ++run.calls;
    } while (status == 1);
    run.seconds = Seconds(t0, Clock::now());
    run.transforms = v.roam.ScreenTransforms();
    for (int r = 0; r < side; ++r) {
        SScreenEstimate const& e = v.roam.ScreenEstimateRow(r)[0];
        if (e.measure == 0)
            ++run.skipped;
        else if (e.valid != 0)
            run.sizes.push_back(r + 1);
    }
    run.ruling = res[0].ruling;
    run.angle = res[0].angle;
    return run;
}

double TransformsAlone(std::vector<int> const& sizes, double* buffer)
{
    auto const t0 = Clock::now();
    for (int n : sizes)
        fftw_execute_dft_r2c(static_cast<fftw_plan>(qvscreen::ScreenPlan(n, buffer)), buffer,
                             reinterpret_cast<fftw_complex*>(buffer));
    return Seconds(t0, Clock::now());
}

// The plate's cyan separation, or nothing when it cannot be rendered.
bool PlatePage(SPage* page)
{
    std::string const dir = QV_SCREEN_PLATES_DIR;
    std::string const base = dir + "/cmyk150-2400";
    mkdir(dir.c_str(), 0777);
    auto sep = std::make_shared<SSeparation>();
    if (!RenderPlates(QV_SCREEN_PLATES_TOOL, QV_SCREEN_PLATES_SOURCE, dir, base)
        || !ReadSeparation(base + "(Cyan).tif", sep.get()) || sep->width != sep->height || sep->width < 1024)
        return false;
    int const w = sep->width;
    *page = SPage{"plate cmyk150 cyan", [sep, w](int x, int y) { return sep->pixels[size_t(y) * size_t(w) + size_t(x)]; },
                  w, w / 2 - 512};
    return true;
}

double PeriodicAngleError(double measured, double rendered, double period)
{
    if (AngleDifference(rendered, 0.0, 90.0) <= 0.5)
        period = 90.0;
    return AngleDifference(measured, rendered, period);
}

// The worst drag of every plate at one resolution; false when the plates
// cannot be rendered. The four-ink plates are dragged from the centre and
// from the top left corner; the tint-patch plates (five inks) round the
// 70 % patch of each ink, which also takes in its neighbours.
bool WorstDrags(int dpi)
{
    char const* const plates[] = {"cmyk133", "cmyk150", "cmyk175", "elliptic150", "lines",
                                  "round150", "round175", "elliptic133"};
    char const* const inks[] = {"Cyan", "Magenta", "Yellow", "Black", "Spot"};
    std::string const dir = QV_SCREEN_PLATES_DIR;
    double worst = 0, worstRuling = 0, worstAngle = 0;
    std::vector<double> times;
    int misses = 0;
    std::string worstName;
    for (char const* plate : plates) {
        std::string const base = dir + "/" + plate + "-" + std::to_string(dpi);
        if (!RenderPlates(QV_SCREEN_PLATES_TOOL, QV_SCREEN_PLATES_SOURCE, dir, base))
            return false;
        bool const patches = PlateFileExists(base + "(Spot).tif");
        int const count = patches ? 5 : 4;
        std::vector<ScreenPixel> seps;
        std::vector<double> rulings, angles;
        int side = 0;
        for (int j = 0; j < count; ++j) {
            auto sep = std::make_shared<SSeparation>();
            if (!ReadSeparation(base + "(" + inks[j] + ").tif", sep.get()))
                return false;
            side = sep->width;
            double r = 0, a = 0;
            RenderedScreen(*sep, dpi, &r, &a, patches);
            rulings.push_back(r);
            angles.push_back(a);
            seps.push_back([sep](int x, int y) { return sep->pixels[size_t(y) * size_t(sep->width) + size_t(x)]; });
        }
        double const period = std::string(plate) == "lines" ? 180.0 : 90.0;
        // Origins (x, y) and the inks each drag is checked for.
        struct SDrag {
            int x, y, first, last;
        };
        std::vector<SDrag> drags;
        int const unit = side / 6;
        auto clamp = [&](int centre) { return std::clamp(centre - 512, 0, side - 1024); };
        if (patches)
            for (int j = 0; j < count; ++j)
                drags.push_back({clamp(3 * unit + unit / 2), clamp(j * unit + unit / 2), j, j});
        else
            for (int origin : {side / 2 - 512, 0})
                drags.push_back({origin, origin, 0, count - 1});
        for (SDrag const& d : drags) {
            SScreenView v(seps, side, side, dpi);
            if (!v.Open())
                return false;
            SScreenResult res[kScreenResults];
            int status = 0, calls = 0;
            auto const t0 = Clock::now();
            do {
                if (!v.roam.MeasureScreenAuto(d.x, d.y, d.x + 1023, d.y + 1023, res, &status))
                    return false;
                ++calls;
            } while (status == 1);
            double const seconds = Seconds(t0, Clock::now());
            times.push_back(seconds);
            if (std::getenv("QV_SCREEN_BENCH_SIZES") != nullptr)
                for (int j = d.first; j <= d.last; ++j) {
                    std::printf("    %s %.2f lpi %.2f deg (rendered %.2f %.2f):", inks[j], res[j].ruling, res[j].angle,
                                rulings[size_t(j)], angles[size_t(j)]);
                    for (int r = kScreenDenseSizes; r < 1024; ++r)
                        if (v.roam.ScreenEstimateRow(r)[j].measure != 0)
                            std::printf(" %d%s", r + 1, v.roam.ScreenEstimateRow(r)[j].checkpoint ? "c" : "");
                    std::printf("\n");
                }
            double dr = 0, da = 0;
            for (int j = d.first; j <= d.last; ++j) {
                if (res[j].ruling == 0.0f)
                    ++misses;
                dr = std::max(dr, std::fabs(res[j].ruling - rulings[size_t(j)]));
                da = std::max(da, PeriodicAngleError(res[j].angle, angles[size_t(j)], period));
            }
            std::string const name = std::string(plate) + (patches ? std::string(" ") + inks[d.first] + " 70 %" : "");
            std::printf("  %4d dpi %-20s from %4d, %4d: %7.1f ms, %3d calls, %4lld transforms; largest error %.3f lpi "
                        "%.3f deg\n",
                        dpi, name.c_str(), d.x, d.y, seconds * 1e3, calls, v.roam.ScreenTransforms(), dr, da);
            if (seconds > worst) {
                worst = seconds;
                worstName = name + " from " + std::to_string(d.x) + ", " + std::to_string(d.y);
            }
            worstRuling = std::max(worstRuling, dr);
            worstAngle = std::max(worstAngle, da);
        }
    }
    SFigures all{times};
    std::printf("  at %d dpi: median drag %.1f ms, worst %.1f ms (%s); no screen read %d times; largest error of all "
                "%.3f lpi %.3f deg\n\n",
                dpi, all.Median() * 1e3, worst * 1e3, worstName.c_str(), misses, worstRuling, worstAngle);
    return true;
}

// A drag at a reduced level (1:3, the 33 % of View > Zoom Out): the cmyk150
// plate at 1200 dpi, the same 1023 page pixels round the centre as at 1:1,
// from the first call to the last; per round, the median and slowest.
bool ZoomedDrags(int rounds)
{
    std::string const dir = QV_SCREEN_PLATES_DIR, base = dir + "/cmyk150-1200";
    if (!RenderPlates(QV_SCREEN_PLATES_TOOL, QV_SCREEN_PLATES_SOURCE, dir, base))
        return false;
    std::vector<ScreenPixel> seps;
    int side = 0;
    for (char const* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
        auto sep = std::make_shared<SSeparation>();
        if (!ReadSeparation(base + "(" + name + ").tif", sep.get()))
            return false;
        side = sep->width;
        seps.push_back([sep](int x, int y) { return sep->pixels[size_t(y) * size_t(sep->width) + size_t(x)]; });
    }
    std::vector<double> times;
    SScreenResult res[kScreenResults];
    for (int round = 0; round < rounds; ++round) {
        SScreenView v(seps, side, side, 1200);
        // The extended views, whose 1:3 is drawn from the page itself.
        v.roam.script = [](CScriptedDownSampleManager& m) { m.factors = {1, 2, 3, 4, 8, 16}; };
        v.roam.Initialize(&v.jobs, "In:", 1, 0, true, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
        if (!v.roam.SyncViewedSeparations())
            return false;
        int level = -1;
        for (int l = v.roam.ZoomInLevels(); l < v.roam.ZoomLevelCount(); ++l)
            if (std::fabs(v.roam.LevelZoom(l) - 100.0 / 3.0) < 1e-6)
                level = l;
        if (level < 0 || !v.roam.SetDownSampleLevel(level, false, false, true, true))
            return false;
        int const drag = 1023 / 3, x0 = (side / 3 - drag) / 2;
        int status = 0, calls = 0;
        auto const t0 = Clock::now();
        do {
            if (!v.roam.MeasureScreenAuto(x0, x0, x0 + drag - 1, x0 + drag - 1, res, &status))
                return false;
            ++calls;
        } while (status == 1);
        times.push_back(Seconds(t0, Clock::now()));
        if (round == 0)
            std::printf("  %d calls; Cyan %.2f lpi %.2f deg, Yellow %.2f lpi %.2f deg\n", calls, res[0].ruling,
                        res[0].angle, res[2].ruling, res[2].angle);
    }
    SFigures const f{times};
    std::printf("  drag at 1:3 (cmyk150, 1200 dpi, 341 level pixels): median %.2f ms, slowest %.2f ms\n\n",
                f.Median() * 1e3, *std::max_element(times.begin(), times.end()) * 1e3);
    return true;
}

} // namespace

int main()
{
    int rounds = 5;
    if (char const* r = std::getenv("QV_SCREEN_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    int const page = 1024;
    std::printf("a drag at 33 %%:\n");
    if (!ZoomedDrags(rounds))
        std::printf("  (the plate cannot be rendered or zoomed)\n");
    if (std::getenv("QV_SCREEN_BENCH_ZOOM_ONLY") != nullptr)
        return 0;
    {
        std::printf("worst drag, 1024 x 1024, four separations (plans warm after the first):\n");
        for (int dpi : {1200, 2400})
            if (!WorstDrags(dpi))
                std::printf("  (the plates at %d dpi cannot be rendered: Ghostscript missing?)\n", dpi);
        if (std::getenv("QV_SCREEN_BENCH_DRAGS_ONLY") != nullptr)
            return 0;
    }
    std::vector<SPage> pages;
    SPage plate;
    if (PlatePage(&plate))
        pages.push_back(plate);
    else
        std::printf("(the plate cannot be rendered: Ghostscript missing? synthetic page only)\n");
    pages.push_back(SPage{"synthetic 150 lpi 45 deg", AMScreen(Plan(page)), page, 0});
    size_t const doubles = size_t(page) * size_t(2 * (page / 2 + 1));
    double* buffer = static_cast<double*>(fftw_malloc(doubles * sizeof(double)));
    std::fill(buffer, buffer + doubles, 0.0);

    SRun const cold = Analyse(pages[0], 1024);
    std::printf("%s, cold 1024 (every plan made in the run): %.1f ms, %d calls, %lld transforms, %d sizes skipped, "
                "%.2f lpi %.2f deg\n",
                pages[0].name, cold.seconds * 1e3, cold.calls, cold.transforms, cold.skipped, cold.ruling, cold.angle);

    std::printf("\nwhole analysis, plans warm (%d rounds, interleaved): min / median ms\n", rounds);
    double longest = 0;
    struct SRow {
        size_t page;
        int side;
        SFigures whole, alone;
        SRun last;
    };
    std::vector<SRow> rows;
    for (size_t p = 0; p < pages.size(); ++p)
        for (int side : {256, 512, 1024})
            rows.push_back(SRow{p, side, {}, {}, {}});
    for (int round = 0; round < rounds; ++round)
        for (SRow& row : rows) {
            row.last = Analyse(pages[row.page], row.side);
            row.whole.v.push_back(row.last.seconds);
            row.alone.v.push_back(TransformsAlone(row.last.sizes, buffer));
            longest = std::max(longest, row.last.longestCall);
        }
    for (SRow const& row : rows)
        std::printf("  %-26s %4d: analysis %.1f / %.1f, transforms alone %.1f / %.1f, ratio %.2f / %.2f; "
                    "%lld transforms, %d sizes skipped, %d calls; %.2f lpi %.2f deg\n",
                    pages[row.page].name, row.side, row.whole.Min() * 1e3, row.whole.Median() * 1e3,
                    row.alone.Min() * 1e3, row.alone.Median() * 1e3, row.whole.Min() / row.alone.Min(),
                    row.whole.Median() / row.alone.Median(), row.last.transforms, row.last.skipped, row.last.calls,
                    row.last.ruling, row.last.angle);

    std::printf("\none square against its transform alone: min / median ms per call\n");
    double largestTransform = 0;
    for (SPage const& pg : pages) {
        SScreenView v({pg.px}, pg.side, pg.side, 2400);
        if (!v.Open())
            return 1;
        SScreenResult res[kScreenResults];
        v.roam.PrepareScreenResults(res);
        CBitMap tile(true);
        if (!tile.Allocate(page, page, 1))
            return 1;
        for (int y = 0; y < page; ++y)
            for (int x = 0; x < page; ++x)
                tile.Bytes()[size_t(y) * page + size_t(x)] = pg.px(pg.origin + x, pg.origin + y);
        tile.SetOrigin(0, 0);
        CBitMap* tiles[2] = {&tile, nullptr};
        for (int n : {512, 1024}) {
            SFigures square, plain;
            fftw_plan plan = static_cast<fftw_plan>(qvscreen::ScreenPlan(n, buffer));
            for (int round = 0; round < rounds * 4; ++round) {
                SScreenEstimate row[kScreenResults];
                row[0].colorName = res[0].colorName;
                row[0].measure = 1;
                auto const t0 = Clock::now();
                v.roam.AnalyseScreenSquare(0, 0, n - 1, n - 1, row, tiles, buffer);
                auto const t1 = Clock::now();
                fftw_execute_dft_r2c(plan, buffer, reinterpret_cast<fftw_complex*>(buffer));
                auto const t2 = Clock::now();
                square.v.push_back(Seconds(t0, t1));
                plain.v.push_back(Seconds(t1, t2));
            }
            largestTransform = std::max(largestTransform, plain.Min());
            std::printf("  %-26s %4d: square %.2f / %.2f, transform %.2f / %.2f, ratio %.2f / %.2f\n", pg.name, n,
                        square.Min() * 1e3, square.Median() * 1e3, plain.Min() * 1e3, plain.Median() * 1e3,
                        square.Min() / plain.Min(), square.Median() / plain.Median());
        }
    }
    std::printf("\nlongest single call: %.1f ms (slice 100 ms + one 1024 transform %.1f ms = %.1f ms)\n",
                longest * 1e3, largestTransform * 1e3, 100.0 + largestTransform * 1e3);
    fftw_free(buffer);
    return 0;
}
