// The barcode manager's DecodeImage on a 2,000 x 2,000 pixel rectangle that
// holds one DataMatrix and one EAN-13 (target: under 50 ms), beside
// zxing-cpp's single-symbol ReadBarcode on the same image when installed.
//
// Then the print sweep (support/BarcodeSweep.h: every symbology at module
// sizes of 2 to 8 px and bar gains of -0.5 to +0.9 px): the time per image
// of DecodeImage and of zxing-cpp's ReadBarcodes (its default hints, every
// format), their ratio, and the cells each reads per symbology.
#include "measure/barcode/BarCodeManager.h"

#include "support/BarCodeContent.h"
#include "support/BarcodeRaster.cpp"
#include "support/BarcodeSweep.cpp"

#include <benchmark/benchmark.h>

#ifdef QV_HAVE_ZXING
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// An 18 x 18 DataMatrix of "QV-BENCH 0123456789" (EDIFACT), as zint makes it;
// kept here so the benchmark needs no zint.
char const* const kMatrix[] = {
    "#.#.#.#.#.#.#.#.#.", "#.#.##...##.##...#", "#......#....##..#.", "##.#.#.#.#.##.####",
    "#.###..#.##.#.###.", "#.#..#.###...##..#", "##....##..#.#.#.#.", "#.#.#..#.##.###..#",
    "#...#####....#.#..", "#..###.#.....##.##", "#..#####.###...##.", "##.....##..#...#.#",
    "#.#...#.###.......", "##.#.##....#....##", "#....#.#...#####..", "##..##.#..###..###",
    "#.##.#.#....###.#.", "##################",
};

// The image is drawn once, on the first call, and shared after that. main calls this before any
// benchmark runs, and each benchmark fetches it ahead of its timing loop, so no drawing time
// enters a measurement.
qvtest::BarcodeImage const& BenchImage()
{
    static qvtest::BarcodeImage image = [] {
        qvtest::BarcodePattern matrix;
        matrix.width = 18;
        for (char const* row : kMatrix) {
            // One entry per character, 1 for '#' and 0 for anything else, so each row string must
            // hold exactly matrix.width characters.
            std::vector<unsigned char> modules;
            for (char const* p = row; *p; ++p)
                modules.push_back(*p == '#' ? 1 : 0);
            matrix.rows.push_back(modules);
        }
        qvtest::BarcodePattern ean;
        // An EAN-13 has thirteen digits and twelve are given: the last is the check digit, here 7
        // (17 + 3 x 22 = 83, which is 7 short of 90).
        qvtest::EncodeEAN13("590123412345", &ean);
        qvtest::BarcodeImage img;
        img.width = img.height = 2000;
        // One byte per pixel, 4,000,000 in all. 0 is blank paper, as ink is 255. The cast makes
        // the product a size_t before it is taken.
        img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0);
        qvtest::RasterOptions m;
        // A fractional module size puts module edges between whole pixels: 18 modules x 8.3 px
        // come to 149.4 px, and the EAN-13's 95 modules x 6.6 px below to 627 px.
        m.pixelsPerModule = 8.3;
        m.gain = 0.4;
        m.moduleHeight = 8;
        m.marginTop = 40;
        qvtest::DrawBarcode(&img, 700, 300, matrix, m);
        qvtest::RasterOptions l;
        l.pixelsPerModule = 6.6;
        l.gain = 0.8;
        l.moduleHeight = 600;
        qvtest::DrawBarcode(&img, 600, 1100, ean, l);
        return img;
    }();
    return image;
}

void BM_DecodeImage(benchmark::State& state)
{
    qvtest::BarcodeImage const& image = BenchImage();
    int found = 0;
    for (auto _ : state) {
        // A new manager for each pass, so that no pass starts with the pending results of the one
        // before. Its construction and destruction are part of the measured time.
        CBarCodeManager manager;
        manager.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 2400);
        found = manager.GetPendingCount();
        benchmark::DoNotOptimize(found);
    }
    // The count from the last pass, not a sum over the passes.
    state.counters["results"] = found;
}
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMillisecond);

#ifdef QV_HAVE_ZXING
void BM_ZXingReadBarcode(benchmark::State& state)
{
    // zxing reads dark ink as low values: the separation's ink is 255.
    static std::vector<unsigned char> inverted = [] {
        // Works on a copy, since the image is shared with the other benchmark. The copy is made
        // once, before the loop, so the inversion is not charged to zxing-cpp.
        std::vector<unsigned char> v = BenchImage().pixels;
        for (auto& p : v)
            p = static_cast<unsigned char>(255 - p);
        return v;
    }();
    qvtest::BarcodeImage const& image = BenchImage();
    // The view only points at the pixels; the static vector behind it has to outlive it.
    ZXing::ImageView view(inverted.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    bool ok = false;
    for (auto _ : state) {
        ZXing::Result result = ZXing::ReadBarcode(view);
        ok = result.isValid();
        benchmark::DoNotOptimize(ok);
    }
    state.counters["found"] = ok ? 1 : 0;
}
BENCHMARK(BM_ZXingReadBarcode)->Unit(benchmark::kMillisecond);
#endif

// Every cell of the sweep, rendered once.
struct SweepCell {
    // Not owned. The cells live until the program ends, so the symbols that SweepSymbols hands out
    // must live as long.
    qvtest::SweepSymbol const* symbol;
    qvtest::BarcodeImage image;
    std::vector<unsigned char> inverted; // for zxing-cpp, which takes ink as low values
};

// The first call renders everything and later calls return the same cells, so timings and hit
// counts come from identical images. Callers fetch the list before their timing loop to keep
// rendering out of it.
std::vector<SweepCell> const& SweepCells()
{
    static std::vector<SweepCell> const cells = [] {
        std::vector<SweepCell> all;
        for (qvtest::SweepSymbol const* symbol : qvtest::SweepSymbols())
            for (int s = 0; s < qvtest::kSweepModuleSizeCount; ++s)
                for (int g = 0; g < qvtest::kSweepGainCount; ++g) {
                    SweepCell c{symbol, qvtest::RenderSweepCell(*symbol, s, g), {}};
                    // Both polarities are stored, so neither reader has to convert pixels while it
                    // is being timed.
                    c.inverted = c.image.pixels;
                    for (auto& p : c.inverted)
                        p = static_cast<unsigned char>(255 - p);
                    all.push_back(std::move(c));
                }
        return all;
    }();
    return cells;
}

// One iteration is the whole sweep, so the time reported is for all the images together; main
// divides it by the number of cells.
void BM_SweepDecodeImage(benchmark::State& state)
{
    auto const& cells = SweepCells();
    for (auto _ : state)
        for (SweepCell const& c : cells) {
            CBarCodeManager manager;
            manager.DecodeImage(c.image.Data(), c.image.width, c.image.height, c.image.MiddleLine(), 600);
            benchmark::DoNotOptimize(manager.GetPendingCount());
        }
    state.counters["images"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_SweepDecodeImage)->Unit(benchmark::kMillisecond);

#ifdef QV_HAVE_ZXING
void BM_SweepZXing(benchmark::State& state)
{
    auto const& cells = SweepCells();
    for (auto _ : state)
        for (SweepCell const& c : cells) {
            ZXing::ImageView view(c.inverted.data(), c.image.width, c.image.height, ZXing::ImageFormat::Lum);
            // Taking the size forces the full result list to be built; releasing that list is also
            // within the time.
            benchmark::DoNotOptimize(ZXing::ReadBarcodes(view).size());
        }
    state.counters["images"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_SweepZXing)->Unit(benchmark::kMillisecond);
#endif

// Cells read per symbology: ours (the symbol's own type with its content),
// and zxing-cpp's (its format with the symbol's text) where it has the
// format.
void PrintSweepHits()
{
    // This call is made for its list of left-out symbologies; the symbols themselves are reached
    // through the cells.
    std::string skipped;
    qvtest::SweepSymbols(&skipped);
    if (!skipped.empty())
        std::printf("sweep: left out: %s\n", skipped.c_str());
    std::map<std::string, int> ours, theirs, total;
    std::vector<std::string> order;
    for (SweepCell const& c : SweepCells()) {
        std::string const& name = c.symbol->name;
        // The maps sort by name, so the order in which the symbologies first appear is kept
        // separately for printing.
        if (total[name]++ == 0)
            order.push_back(name);
        CBarCodeManager manager;
        manager.DecodeImage(c.image.Data(), c.image.width, c.image.height, c.image.MiddleLine(), 600);
        for (int i = 0; i < manager.GetPendingCount(); ++i) {
            CUIBarCode const& r = *manager.GetPendingResult(i);
            // A hit needs both the right type and the right content. The type is compared first,
            // so expected is looked up only under the symbol's own type and must have an entry for
            // it. The break counts a cell once even if several results match.
            if (r.type == c.symbol->type && qvtest::ResultContent(r) == c.symbol->expected.at(r.type)) {
                ++ours[name];
                break;
            }
        }
#ifdef QV_HAVE_ZXING
        if (!c.symbol->zxingFormat.empty()) {
            ZXing::ImageView view(c.inverted.data(), c.image.width, c.image.height, ZXing::ImageFormat::Lum);
            // These hints differ from the timed run, which uses the defaults: one format only,
            // more effort, no rotation, and Codabar text with its start and stop characters, which
            // zxingText must then include. The hit counts therefore do not describe the timed
            // settings.
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormatFromString(c.symbol->zxingFormat));
            hints.setTryHarder(true);
            hints.setTryRotate(false);
            hints.setReturnCodabarStartEnd(true);
            for (auto const& r : ZXing::ReadBarcodes(view, hints))
                if (r.isValid() && r.text() == c.symbol->zxingText) {
                    ++theirs[name];
                    break;
                }
        }
#endif
    }
    std::printf("\nSweep cells read (of %d per symbology):\n", qvtest::kSweepCellCount);
    for (std::string const& name : order) {
        std::printf("  %-24s %3d", name.c_str(), ours[name]);
#ifdef QV_HAVE_ZXING
        // A symbology with an empty zxingFormat was never tried and prints 0 here, as operator[]
        // creates the missing entry.
        std::printf("   zxing-cpp %3d", theirs[name]);
#endif
        std::printf("\n");
    }
}

// Keeps the best time of each benchmark over its repetitions
// (--benchmark_repetitions): on a shared machine the others' load only ever
// adds time.
class TimeReporter : public benchmark::ConsoleReporter {
public:
    // Best time by benchmark function name. The values are milliseconds only because each
    // benchmark here is registered with kMillisecond.
    std::map<std::string, double> ms;
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& r : runs) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation. For runs of 12, 10 and 11 ms the best is 10, but a deviation of 1 would
            // replace it if it were let through.
            if (r.run_type != Run::RT_Iteration)
                continue;
            std::string name = r.run_name.function_name;
            double t = r.GetAdjustedRealTime();
            // count comes first because ms[name] would create a 0 that no real time could beat.
            if (ms.count(name) == 0 || t < ms[name])
                ms[name] = t;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // What the manager reads from the image, once.
    {
        // The same arguments as in BM_DecodeImage, so the types printed are those of the call
        // being timed.
        qvtest::BarcodeImage const& image = BenchImage();
        CBarCodeManager manager;
        manager.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 2400);
        std::printf("DecodeImage finds %d results:", manager.GetPendingCount());
        for (int i = 0; i < manager.GetPendingCount(); ++i)
            std::printf(" %s", GetBarCodeTypeName(manager.GetPendingResult(i)->type));
        std::printf("\n");
    }
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Gives -1 for a benchmark that did not run, for instance when filtered out. The target line
    // then says MISSED, and the guard on the ratio prints 0.
    auto get = [&](char const* n) { return reporter.ms.count(n) ? reporter.ms[n] : -1.0; };
    double ours = get("BM_DecodeImage");
    std::printf("\nDecodeImage, 2000 x 2000 px, DataMatrix + EAN-13: %.2f ms; target < 50 ms: %s\n", ours,
        ours >= 0 && ours < 50 ? "met" : "MISSED");
#ifdef QV_HAVE_ZXING
    double zxing = get("BM_ZXingReadBarcode");
    std::printf("zxing-cpp ReadBarcode (one symbol): %.2f ms; ratio DecodeImage / ReadBarcode: %.2f\n", zxing,
        zxing > 0 ? ours / zxing : 0.0);
#else
    std::printf("zxing-cpp is not installed: no comparison\n");
#endif
    double images = static_cast<double>(SweepCells().size());
    double sweep = get("BM_SweepDecodeImage");
    // Without a sweep time the hit table is left out too. As an example, 80 ms over 400 images
    // prints 0.2000 ms per image.
    if (sweep >= 0 && images > 0) {
        std::printf("\nSweep, %.0f images: DecodeImage %.4f ms per image\n", images, sweep / images);
#ifdef QV_HAVE_ZXING
        double zxingSweep = get("BM_SweepZXing");
        std::printf("zxing-cpp ReadBarcodes %.4f ms per image; ratio DecodeImage / ReadBarcodes: %.4f\n",
            zxingSweep / images, zxingSweep > 0 ? sweep / zxingSweep : 0.0);
#endif
        PrintSweepHits();
    }
    return 0;
}
