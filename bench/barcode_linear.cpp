// Linear barcode reading on a 2,000 x 600 pixel rectangle, the size of a
// generous barcode-tool rectangle on a page view.
//
//   Read/<family>            lines to runs (CBarCodeRaw::Read)
//   Decode/<decoder>/<family> one decoder on the rows already read
//   All/<family>             Read and every linear decoder: one measurement
//   All/Stacked              one rectangle holding a symbol of every family,
//                            one above the other
//
// Symbols come from zint at start-up; without zint, from our own EAN-13 and
// Interleaved 2 of 5 encoders only.
#include "measure/barcode/BarCode.h"
#include "measure/barcode/BarCode128.h"
#include "measure/barcode/BarCode25.h"
#include "measure/barcode/BarCodeEAN.h"

// The benchmarks have no test-support library; compile the rasteriser here.
#include "support/BarcodeRaster.cpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

// Measures how long linear barcodes take to read and decode in a 2000 x 600 rectangle.
// MakeFamilies encodes the symbols, Rectangle draws them into images, and main registers
// benchmarks that run CBarCodeRaw::Read, single decoders or both through DecodeEverything. The
// images must be complete before benchmarks are registered, since the lambdas keep pointers to
// them. A found counter beside the times tells whether anything was decoded, so a fast failure is
// not taken for a fast read.
constexpr int kWidth = 2000;
constexpr int kHeight = 600;
constexpr double kResolution = 600;

struct Family {
    std::string name;
    BarcodePattern pattern;
};

struct DecoderKind {
    char const* name;
    // Returns a new object that the caller owns; both callers put it in a unique_ptr and keep the
    // CBarCodeRaw alive longer than the decoder.
    std::function<CBarCode*(CBarCodeRaw*)> make;
};

// The list is static because the Decode benchmarks hold references to its elements until they run.
std::vector<DecoderKind> const& Decoders()
{
    static std::vector<DecoderKind> const kinds = {
        {"UPCA", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeUPCA(r); }},
        {"JAN", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeJAN(r); }},
        {"ISBN", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeISBN(r); }},
        {"EAN13", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeEAN13(r); }},
        {"ITF16", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeITF16(r); }},
        {"ITF14", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeITF14(r); }},
        {"Int25", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeInt25(r); }},
        {"Code128", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeCD128(r); }},
        {"Std25", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeStd25(r); }},
        {"UPCE", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeUPCE6(r); }},
        {"EAN8", [](CBarCodeRaw* r) -> CBarCode* { return new CBarCodeEAN08(r); }},
    };
    return kinds;
}

std::vector<Family> MakeFamilies()
{
    std::vector<Family> families;
    // A symbol zint cannot make is noted and skipped, so the list may come out shorter or even
    // empty.
    auto zint = [&](char const* name, int type, char const* data, std::vector<std::string> args = {}) {
        Family f{name, {}};
        std::string why;
        if (ZintPattern(type, data, &f.pattern, args, &why))
            families.push_back(f);
        else
            std::fprintf(stderr, "skipping %s: %s\n", name, why.c_str());
    };
    if (ZintAvailable()) {
        zint("EAN13", kZintEAN, "590123412345");
        zint("EAN8", kZintEAN, "1234567");
        zint("UPCE", kZintUPCE, "0123456");
        zint("ITF14", kZintITF14, "1234567890123");
        zint("Code128", kZintCode128, "Lot 42/abc-9999");
        zint("GS1_128", kZintGS1_128, "[01]12345678901231[17]250101[10]AB123");
        // Interleaved 2 of 5 codes digits in pairs. The option adds a check digit to the seven
        // given: 3+2+9+4+15+6+21 = 60, so the digit is 0 and the symbol holds 12345670, the same
        // digits as the fallback below.
        zint("Int25", kZintInterleaved25, "1234567", {"--vers=1"});
        zint("Std25", kZintStandard25, "12345670");
        zint("ITF16", kZintInterleaved25, "0123456789012345");
    } else {
        std::fprintf(stderr, "zint is not installed: EAN-13 and Interleaved 2 of 5 only\n");
        Family ean{"EAN13", {}}, itf{"Int25", {}};
        EncodeEAN13("590123412345", &ean.pattern);
        EncodeInterleaved25("12345670", &itf.pattern);
        families.push_back(ean);
        families.push_back(itf);
    }
    return families;
}

// The symbol centred in a white rectangle of the benchmark size, drawn with
// grey edges and a bar-width gain, the bars over most of the height.
BarcodeImage Rectangle(BarcodePattern const& pattern, int top, int height, BarcodeImage* into = nullptr)
{
    RasterOptions o;
    // Not a whole number, so bar edges fall between pixels and come out grey.
    o.pixelsPerModule = 3.3;
    o.gain = 0.5;
    o.offset = 0.4;
    o.marginTop = 0.5;
    o.marginBottom = 0;
    o.moduleHeight = height - 1;
    int symbolWidth = static_cast<int>(pattern.width * o.pixelsPerModule);
    // Centres the symbol: a pattern of 95 modules is 313 pixels wide and starts at (2000 - 313) /
    // 2 = 843. Beyond 606 modules the margin would turn negative.
    o.marginLeft = (kWidth - symbolWidth) / 2;
    o.marginRight = 0;
    BarcodeImage image;
    if (into == nullptr) {
        image.width = kWidth;
        image.height = kHeight;
        image.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
        into = &image;
    }
    DrawBarcode(into, 0, top, pattern, o);
    return image;
}

// Reads the rectangle once and runs the decoders over the same rows. The result counts decoders
// that succeeded, not symbols, so a symbol two decoders accept counts twice; an unreadable
// rectangle gives 0.
int DecodeEverything(BarcodeImage const& image)
{
    CBarCodeRaw raw;
    if (!raw.Read(image.Data(), image.width, image.height, image.MiddleLine()))
        return 0;
    int found = 0;
    for (auto const& kind : Decoders()) {
        // Creating and destroying the decoder is part of the All figures, whereas the Decode
        // benchmarks do it outside their loop.
        std::unique_ptr<CBarCode> decoder(kind.make(&raw));
        CUIBarCode result;
        found += decoder->Decode(kResolution, &result) ? 1 : 0;
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    static std::vector<Family> const families = MakeFamilies();
    static std::vector<BarcodeImage> images;
    // Filled completely before the next loop takes addresses, because a growing vector moves its
    // elements and would leave the captured pointers dangling.
    for (Family const& f : families)
        images.push_back(Rectangle(f.pattern, 50, kHeight - 100));

    for (std::size_t i = 0; i < families.size(); ++i) {
        BarcodeImage const* image = &images[i];
        std::string family = families[i].name;
        // A trial run before timing; a rectangle that fails it is still benchmarked.
        if (DecodeEverything(*image) == 0)
            std::fprintf(stderr, "warning: nothing decoded in the %s rectangle\n", family.c_str());

        benchmark::RegisterBenchmark(("Read/" + family).c_str(), [image](benchmark::State& state) {
            for (auto _ : state) {
                CBarCodeRaw raw;
                benchmark::DoNotOptimize(raw.Read(image->Data(), image->width, image->height, image->MiddleLine()));
            }
        })->Unit(benchmark::kMillisecond);

        for (DecoderKind const& kind : Decoders()) {
            // With nine families and eleven decoders this registers 99 benchmarks. Most pairs do
            // not match, which shows what a decoder costs on a symbol of another family.
            benchmark::RegisterBenchmark(("Decode/" + std::string(kind.name) + "/" + family).c_str(),
                [image, &kind](benchmark::State& state) {
                    CBarCodeRaw raw;
                    // Reading happens once, ahead of the loop, so the time is that of Decode
                    // alone.
                    if (!raw.Read(image->Data(), image->width, image->height, image->MiddleLine())) {
                        state.SkipWithError("rectangle not readable");
                        return;
                    }
                    std::unique_ptr<CBarCode> decoder(kind.make(&raw));
                    bool found = false;
                    for (auto _ : state) {
                        CUIBarCode result;
                        found = decoder->Decode(kResolution, &result);
                        benchmark::DoNotOptimize(result.valid);
                    }
                    state.counters["found"] = found ? 1 : 0;
                })->Unit(benchmark::kMillisecond);
        }

        benchmark::RegisterBenchmark(("All/" + family).c_str(), [image](benchmark::State& state) {
            int found = 0;
            for (auto _ : state)
                benchmark::DoNotOptimize(found = DecodeEverything(*image));
            state.counters["found"] = found;
        })->Unit(benchmark::kMillisecond);
    }

    // Every family in one rectangle, one band each.
    static BarcodeImage stacked;
    stacked.width = kWidth;
    stacked.height = kHeight;
    stacked.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
    // Guards the division when no symbol could be made. Nine families give bands of 600 / 9 = 66
    // lines: symbol i starts at line i * 66 + 4 with a height of 58, leaving 8 lines between
    // neighbours.
    if (!families.empty()) {
        int band = kHeight / static_cast<int>(families.size());
        for (std::size_t i = 0; i < families.size(); ++i)
            Rectangle(families[i].pattern, static_cast<int>(i) * band + 4, band - 8, &stacked);
    }
    benchmark::RegisterBenchmark("All/Stacked", [](benchmark::State& state) {
        int found = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize(found = DecodeEverything(stacked));
        state.counters["found"] = found;
    })->Unit(benchmark::kMillisecond);

    // A symbol drawn slightly skewed: every second line moves one pixel on, so
    // the rectangle holds some 300 distinct rows and every decoder walks them.
    static std::vector<BarcodeImage> skewed;
    for (std::size_t i = 0; i < families.size(); ++i) {
        BarcodeImage const& src = images[i];
        BarcodeImage s = src;
        for (int y = 0; y < s.height; ++y) {
            int shift = (y / 2) % 24;
            // Pixels come from the unshifted src, so nothing already moved is read again; the
            // columns freed on the left become white.
            for (int x = s.width - 1; x >= 0; --x)
                s.Line(y)[x] = x >= shift ? src.pixels[static_cast<std::size_t>(y) * src.width + x - shift] : 0;
        }
        skewed.push_back(std::move(s));
    }
    // A loop of its own, since the addresses in skewed are settled only after the last push_back.
    for (std::size_t i = 0; i < families.size(); ++i) {
        BarcodeImage const* image = &skewed[i];
        benchmark::RegisterBenchmark(("All/Skewed/" + families[i].name).c_str(), [image](benchmark::State& state) {
            int found = 0;
            for (auto _ : state)
                benchmark::DoNotOptimize(found = DecodeEverything(*image));
            state.counters["found"] = found;
        })->Unit(benchmark::kMillisecond);
    }

    // Drawing and the trial decoding are over by now, so a filter on the command line shortens the
    // measurements but not the start-up.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
