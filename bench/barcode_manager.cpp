// The barcode manager's DecodeImage on a 2,000 x 2,000 pixel rectangle that
// holds one DataMatrix and one EAN-13 (target: under 50 ms), beside
// zxing-cpp's single-symbol ReadBarcode on the same image when installed.
#include "measure/barcode/BarCodeManager.h"

#include "support/BarcodeRaster.cpp"

#include <benchmark/benchmark.h>

#ifdef QV_HAVE_ZXING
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

qvtest::BarcodeImage const& BenchImage()
{
    static qvtest::BarcodeImage image = [] {
        qvtest::BarcodePattern matrix;
        matrix.width = 18;
        for (char const* row : kMatrix) {
            std::vector<unsigned char> modules;
            for (char const* p = row; *p; ++p)
                modules.push_back(*p == '#' ? 1 : 0);
            matrix.rows.push_back(modules);
        }
        qvtest::BarcodePattern ean;
        qvtest::EncodeEAN13("590123412345", &ean);
        qvtest::BarcodeImage img;
        img.width = img.height = 2000;
        img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0);
        qvtest::RasterOptions m;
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
        CBarCodeManager manager;
        manager.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 2400);
        found = manager.GetPendingCount();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = found;
}
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMillisecond);

#ifdef QV_HAVE_ZXING
void BM_ZXingReadBarcode(benchmark::State& state)
{
    // zxing reads dark ink as low values: the separation's ink is 255.
    static std::vector<unsigned char> inverted = [] {
        std::vector<unsigned char> v = BenchImage().pixels;
        for (auto& p : v)
            p = static_cast<unsigned char>(255 - p);
        return v;
    }();
    qvtest::BarcodeImage const& image = BenchImage();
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

class TimeReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& r : runs)
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // What the manager reads from the image, once.
    {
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
    return 0;
}
