// Colour on the monitor: the monitor transform of packed Lab and XYZ
// bitmaps, spectral ink mixing on gradients and on the screened planes of a
// CMYK view, and the colour step of the view, each beside two LittleCMS
// peers working on the same pixels:
//   (a) the same transforms (profile, formats, intent, no optimisation;
//       forward and reverse when the gamut is checked) over every pixel in one
//       call each; for the spectral converter (method 3) on each pixel's mixed
//       XYZ, computed outside the timing;
//   (b) LittleCMS's precalculated transform; for the spectral converter with
//       4 inks a device link whose 17-point table is filled once from the
//       converter's own mixing, run on the planes as CMYK_8_PLANAR.
// Our figures are cold: the colour cache is cleared before every pass
// (outside the timing; its cost is measured on its own). The colour step of
// the view is also given warm, the cache kept from the frame before, as the
// view runs it. Each case runs its contenders in turn, several rounds, and
// keeps each one's best pass in processor time of this thread.
//
// The screened planes are the conversion planes that region rendering makes
// of a 1920 x 1080 view at 1:1 in the middle of a 19,843 x 28,063 page, four
// AM plates (2400 dpi, 150 lpi, four angles) from tests/support/
// RasterFixtures.h.
#include "database/Color.h"
#include "measure/colour/ColourEncoding.h"
#include "measure/colour/MonitorTransform.h"
#include "measure/colour/SpectralConvert.h"
#include "measure/spectral/LightSources.h"
#include "raster/BitMap.h"
#include "support/IccProfiles.h"
#include "raster/PageBuffer.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.cpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kViewW = 1920, kViewH = 1080;
constexpr int kGradSide = 2000;
// SEnvironment saves the sRGB profile under this name and the converters ask for it by the same
// name in SetColorMethod, so both sides must keep using this one constant.
constexpr char kProfileName[] = "QV Bench sRGB";

// This thread's processor time: the machine may be shared.
double Now()
{
    // The clock counts the calling thread alone: waiting is left out, and so is work that a pass
    // hands to another thread. Only differences between two readings mean something.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct SFigure {
    double seconds = 0; // best pass
    double pixels = 0;
};
// Results keyed by contender name. SideBySide writes them and PrintSummary reads them after the
// benchmarks have ended; a second result under the same name replaces the first. The map's sorted
// order is also the order in which the summary lists the spectral and miss figures.
std::map<std::string, SFigure>& Figures()
{
    static std::map<std::string, SFigure> f;
    return f;
}
// Finished text lines gathered while the cases run and printed at the end, so that they do not
// break up the benchmark library's own table.
std::vector<std::string>& Notes()
{
    static std::vector<std::string> n;
    return n;
}

// One timed piece of work. The name is more than a label: PrintSummary puts the same strings
// together again to find a figure and its peers, so a change of wording here needs the same change
// there. The pixel count is that of a single pass and turns seconds into Mpx/s or ns per miss.
struct SContender {
    std::string name;
    double pixels;
    std::function<void()> prepare; // untimed
    std::function<void()> pass;    // timed
};

// Runs the contenders in turn, `rounds` times over, keeping each one's best
// pass: a figure and the peers it is compared with see the same load of the
// machine.
void SideBySide(benchmark::State& state, std::vector<SContender> const& contenders, int rounds)
{
    for (auto _ : state) {
        // The start value is larger than any real pass, so the first round always replaces it.
        std::vector<double> best(contenders.size(), 1e30);
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < contenders.size(); ++i) {
                // Preparation runs before the clock is read, which keeps cache clearing and input
                // copying out of the figure. The order of contenders matters too: each finds the
                // caches as the ones before it left them.
                contenders[i].prepare();
                double t0 = Now();
                contenders[i].pass();
                // Tells the compiler that memory may be read here, so it can't drop the writes of
                // a pass whose output nobody looks at.
                benchmark::ClobberMemory();
                best[i] = std::min(best[i], Now() - t0);
            }
        double total = 0;
        for (size_t i = 0; i < contenders.size(); ++i) {
            Figures()[contenders[i].name] = {best[i], contenders[i].pixels};
            total += best[i];
        }
        // The time in the library's table is the sum of the best passes of all contenders in the
        // case, not the speed of one of them. The separate figures are in PrintSummary.
        state.SetIterationTime(total);
    }
}

// Stands in for a preparation that has nothing to do. SideBySide calls prepare without a test, and
// calling an empty std::function would throw.
void Untimed() {}

// --- Environment: the monitor profile in a folder of our own ------------------

struct SEnvironment {
    std::filesystem::path root;
    cmsHPROFILE xyz = nullptr;
    cmsHPROFILE monitor = nullptr;
    SEnvironment()
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qvbench-colour-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        root = tmpl;
        std::filesystem::create_directories(root / "icc");
        // The home, data and profile folders all point into the temporary folder, to keep the run
        // apart from the user's own files. This has to happen before a converter looks for
        // kProfileName, which is why the cases call Env() first.
        setenv("QUARRYVIEW_HOME", root.c_str(), 1);
        setenv("QUARRYVIEW_ICC_PATH", (root / "icc").c_str(), 1);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        setenv("XDG_DATA_DIRS", root.c_str(), 1);
        setenv("HOME", root.c_str(), 1);
        if (!qvtest::SaveProfile(qvtest::MakeSRGBProfile(), kProfileName, (root / "icc" / "srgb.icc").string()))
            std::abort();
        xyz = cmsCreateXYZProfile();
        // The LittleCMS peers open the very file saved above under kProfileName, so both sides of
        // a comparison aim at the same monitor profile.
        monitor = cmsOpenProfileFromFile((root / "icc" / "srgb.icc").c_str(), "r");
    }
    // Runs at normal program exit, since Env() holds a static object. The error_code form of
    // remove_all reports failure without throwing, which a destructor must not do.
    ~SEnvironment()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};
SEnvironment& Env()
{
    static SEnvironment env;
    return env;
}

// --- Pixels ------------------------------------------------------------------

struct SImage {
    // Pixels row by row without padding, w * h words. Each word holds three bytes, at bits 16, 8
    // and 0: L, a, b or X, Y, Z.
    int w = 0, h = 0;
    std::vector<uint32_t> words;
};

// A fixed scrambling of the bits, so the test image is the same on each run. Each step can be
// undone, so different inputs give different outputs; 0 stays 0, and the pixel at (0, 0) therefore
// starts a run of one pixel in palette colour 0.
uint32_t Mix32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

// 16 colours in runs of 1 to 6 pixels, like a screened page at view scale.
SImage SixteenColours(bool lab)
{
    SImage im{kViewW, kViewH, std::vector<uint32_t>(size_t(kViewW) * kViewH)};
    uint32_t palette[16];
    // In the Lab palette a and b are stored with 128 added. Entry 1 is L = 25, a = 128 + 37 - 45 =
    // 120 and b = 128 + 53 - 55 = 126, the word 0x19787E, which EncodedXYZ reads back as 25, -8,
    // -2. The shifts bind tighter than the bars, so the three bytes need no further brackets.
    for (int i = 0; i < 16; ++i)
        palette[i] = lab ? uint32_t(20 + 5 * i) << 16 | uint32_t(128 + (i * 37) % 90 - 45) << 8 |
                               uint32_t(128 + (i * 53) % 110 - 55)
                         : uint32_t(20 + 10 * i) << 16 | uint32_t(15 + 11 * i) << 8 | uint32_t(190 - 9 * i);
    for (int y = 0; y < kViewH; ++y) {
        int x = 0;
        while (x < kViewW) {
            // 7919 is larger than the width of 1920, so no two pixels share a seed. The low part
            // of r gives the run length and the bits from 8 up the colour. Two runs in a row may
            // draw the same colour, and the row's end cuts its last run short.
            uint32_t r = Mix32(uint32_t(y) * 7919u + uint32_t(x));
            int run = 1 + int(r % 6);
            uint32_t c = palette[(r >> 8) % 16];
            for (int k = 0; k < run && x < kViewW; ++k, ++x)
                im.words[size_t(y) * kViewW + size_t(x)] = c;
        }
    }
    return im;
}

// About a million colours: two ramps across and down and a third along the
// diagonal.
SImage Gradient(bool lab)
{
    SImage im{kViewW, kViewH, std::vector<uint32_t>(size_t(kViewW) * kViewH)};
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) {
            // The ranges stay within a byte. For Lab, L runs from 5 to 95 down the image, a from
            // 28 to 228 across it, and b wraps between 28 and 227. For XYZ, the two ramps run from
            // 10 to 190 and the third wraps between 10 and 199.
            uint32_t b2, b1, b0;
            if (lab) {
                b2 = uint32_t(5 + (90 * y) / (kViewH - 1));
                b1 = uint32_t(28 + (200 * x) / (kViewW - 1));
                b0 = uint32_t(28 + ((x * 13 + y * 7) / 3) % 200);
            } else {
                b2 = uint32_t(10 + (180 * x) / (kViewW - 1));
                b1 = uint32_t(10 + (180 * y) / (kViewH - 1));
                b0 = uint32_t(10 + ((x * 13 + y * 7) / 3) % 190);
            }
            im.words[size_t(y) * kViewW + size_t(x)] = b2 << 16 | b1 << 8 | b0;
        }
    return im;
}

size_t Distinct(std::vector<uint32_t> const& w) { return std::unordered_set<uint32_t>(w.begin(), w.end()).size(); }

// The 16-bit XYZ of packed words, as the monitor transform decodes them.
std::vector<uint16_t> EncodedXYZ(SImage const& im, bool lab)
{
    // Three values per pixel in the order X, Y, Z, the layout TYPE_XYZ_16 expects. The peers get
    // this buffer ready made, so decoding the packed words is not part of their time, while our
    // transform starts from the words themselves.
    std::vector<uint16_t> out(im.words.size() * 3);
    for (size_t i = 0; i < im.words.size(); ++i) {
        uint32_t k = im.words[i];
        XYZTRISTIMULUS x;
        if (lab) {
            LABTRISTIMULUS l{double((k >> 16) & 0xFF), double((k >> 8) & 0xFF) - 128.0, double(k & 0xFF) - 128.0};
            LabToXYZ(&l, &kD50White, &x);
        } else {
            // One step of a byte is 0.005, so 200 stands for 1.0 and 255 for 1.275.
            x = {((k >> 16) & 0xFF) * 0.005, ((k >> 8) & 0xFF) * 0.005, (k & 0xFF) * 0.005};
        }
        out[3 * i] = EncodeXYZ16(x.X);
        out[3 * i + 1] = EncodeXYZ16(x.Y);
        out[3 * i + 2] = EncodeXYZ16(x.Z);
    }
    return out;
}

// --- The monitor transform ----------------------------------------------------

std::string MonitorTag(bool lab, bool sixteen, bool gamut)
{
    // Names the input in the contender names. PrintSummary spells out the same tags from its own
    // lists, comma and space included.
    return std::string(lab ? "Lab" : "XYZ") + (sixteen ? ", 16 colours" : ", gradient") + (gamut ? ", gamut" : "");
}

void Monitor(benchmark::State& state, bool lab, bool sixteen, bool gamut)
{
    SEnvironment& env = Env();
    SImage const im = sixteen ? SixteenColours(lab) : Gradient(lab);
    std::string const tag = MonitorTag(lab, sixteen, gamut);
    size_t const n = im.words.size();

    auto mt = std::make_unique<CMonitorTransform>();
    // Method 5 goes with Lab words and method 4 with XYZ words. A failure here means the profile
    // was not found or not accepted, and no figure would be worth having, so the run stops.
    if (!mt->SetColorMethod(lab ? 5 : 4, kProfileName, 0))
        std::abort();
    CBitMap bm(false);
    bm.Allocate(im.w, im.h, 4);
    CColor gamutColour;
    gamutColour.SetRGB(0.0f, 1.0f, 0.0f);

    std::vector<uint16_t> xyz = EncodedXYZ(im, lab), rgb(xyz.size()), back(xyz.size());
    // With the gamut check on, a peer goes to monitor RGB and back to XYZ, so it needs both
    // directions. Flags of 0 let LittleCMS precalculate; cmsFLAGS_NOOPTIMIZE makes it evaluate the
    // profile's own steps for each pixel.
    cmsHTRANSFORM peer[2][2]; // [precalculated][reverse]
    for (int pre = 0; pre < 2; ++pre) {
        cmsUInt32Number flags = pre ? 0 : cmsFLAGS_NOOPTIMIZE;
        peer[pre][0] = cmsCreateTransform(env.xyz, TYPE_XYZ_16, env.monitor, TYPE_RGB_16,
                                          INTENT_RELATIVE_COLORIMETRIC, flags);
        peer[pre][1] = cmsCreateTransform(env.monitor, TYPE_RGB_16, env.xyz, TYPE_XYZ_16,
                                          INTENT_RELATIVE_COLORIMETRIC, flags);
    }
    // The returned function outlives the call of peerPass, so pre is captured by value. The
    // buffers and transforms are captured by reference, which holds because SideBySide finishes
    // before Monitor returns.
    auto peerPass = [&](int pre) {
        return [&, pre] {
            cmsDoTransform(peer[pre][0], xyz.data(), rgb.data(), cmsUInt32Number(n));
            if (gamut)
                cmsDoTransform(peer[pre][1], rgb.data(), back.data(), cmsUInt32Number(n));
        };
    };
    // Our transform works in place, so the preparation copies the original words back; without it
    // the second round would convert pixels that are already converted. ClearCache makes the pass
    // a cold one.
    SideBySide(state,
               {{"monitor: ours, " + tag, double(n),
                 [&] {
                     std::memcpy(bm.Words(), im.words.data(), n * 4);
                     mt->ClearCache();
                 },
                 [&] { mt->ConvertBitMap(&bm, gamut ? &gamutColour : nullptr, false); }},
                {"monitor: (a), " + tag, double(n), Untimed, peerPass(0)},
                {"monitor: (b), " + tag, double(n), Untimed, peerPass(1)}},
               sixteen ? 8 : 4);
    for (auto& row : peer)
        for (cmsHTRANSFORM t : row)
            cmsDeleteTransform(t);
    // The runs with and without the gamut check use the same image, so its distinct colours are
    // counted once, in the run without it.
    if (!gamut) {
        char line[160];
        std::snprintf(line, sizeof line, "monitor %-22s %8zu distinct words", MonitorTag(lab, sixteen, false).c_str(),
                      Distinct(im.words));
        Notes().push_back(line);
    }
}

// --- Spectral mixing -----------------------------------------------------------

constexpr int kMaxInks = 10;

// A smooth made-up ink spectrum with one dip. At the centre the value is 0.08, and away from it
// the value climbs towards 0.08 + 0.8 * (0.6 + 0.04 * ink). Ink 0 dips at sample 4 and levels off
// at 0.56; ink 9 dips near sample 32 and would level off at 0.848.
double InkSample(int ink, int i)
{
    double centre = 4.0 + 3.1 * ink;
    double d = (i - centre) / (3.0 + ink % 3);
    return 0.08 + 0.8 * (1.0 - std::exp(-d * d)) * (0.6 + 0.04 * ink);
}

// Inks are found by name: MakeConverter stores each spectrum under this name and then ties a
// channel to it by the same name.
std::string InkName(int i) { return "Ink " + std::to_string(i); }

std::unique_ptr<CSpectralConvert> MakeConverter(int method, int inks)
{
    auto conv = std::make_unique<CSpectralConvert>();
    CSpectralDataSet set, lights;
    CSpectralDataData paper, def;
    paper.SetColorName("Paper");
    paper.SetEnableColor(true);
    paper.FillSpectralValues(0.88);
    def.SetColorName("Default");
    def.SetEnableColor(true);
    def.FillSpectralValues(0.5);
    set.InsertSpectralDataData(0, &paper);
    set.InsertSpectralDataData(1, &def);
    // The set holds all ten inks whatever the case uses, after the paper at 0 and the default at
    // 1; only the first `inks` of them are tied to channels below. Ink 3, the black place in CMYK
    // order, gets a trap adjustment of 0, the others 0.9 falling by 0.03 per ink. The same ink 3
    // gets the true flag in SetChannelSpectrum.
    for (int k = 0; k < kMaxInks; ++k) {
        CSpectralDataData ink;
        ink.SetColorName(InkName(k).c_str());
        ink.SetEnableColor(true);
        ink.SetTrapAdjust(k == 3 ? 0.0 : 0.9 - 0.03 * k);
        for (int i = 0; i < kSpectralSamples; ++i)
            ink.SetSpectralValue(i, InkSample(k, i));
        set.InsertSpectralDataData(2 + k, &ink);
    }
    CSpectralDataData light;
    light.SetColorName("D65");
    light.SetEnableColor(true);
    for (int i = 0; i < kSpectralSamples; ++i)
        light.SetSpectralValue(i, BuiltInLightSource(kLightSourceD65)->spectrum[i]);
    lights.InsertSpectralDataData(0, &light);
    if (!conv->SetColorMethod(method, kObserver1931, kProfileName, 0))
        std::abort();
    conv->SetSpectralDataSet(&set);
    conv->SetLightSource(&lights);
    conv->SetInkCount(inks);
    conv->SetChannelSpectrum(-1, "Paper", false);
    for (int i = 0; i < inks; ++i)
        conv->SetChannelSpectrum(i, InkName(i).c_str(), i == 3);
    return conv;
}

// Owns its bitmap through a unique_ptr, so it can be moved but not copied; ScreenedPlanes makes
// its copies by hand.
struct SPlanes {
    int w = 0, h = 0, inks = 0;
    std::unique_ptr<CBitMap> bm;
};

// 8-bit ramps, each plane in its own direction (the directions spread over
// half a turn), so neighbouring pixels share most of their coverages and
// more inks make more combinations.
SPlanes GradientPlanes(int inks)
{
    SPlanes p{kGradSide, kGradSide, inks, std::make_unique<CBitMap>(true)};
    p.bm->Allocate(p.w, p.h, inks);
    for (int i = 0; i < inks; ++i) {
        // For 4 inks the directions are 22.5, 67.5, 112.5 and 157.5 degrees. The sine is positive
        // at all of them, so y only adds to the upper end, while the cosine turns negative past 90
        // degrees and then pulls the lower end below 0. With lo and hi taken that way each plane
        // spans 0 to 255, and hi - lo can't be 0.
        double const a = 3.141592653589793 * (i + 0.5) / inks, c = std::cos(a), s = std::sin(a);
        double const lo = std::min(0.0, c * (p.w - 1)), hi = std::max(0.0, c * (p.w - 1)) + s * (p.h - 1);
        uint8_t* plane = p.bm->Plane(i);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                plane[size_t(y) * p.w + x] = uint8_t(255.0 * (c * x + s * y - lo) / (hi - lo));
    }
    return p;
}

// The view: a 1920 x 1080 region at 1:1 in the middle of the 2400 dpi CMYK
// page (four AM plates of 150 lpi at four angles, tests/support/
// RasterFixtures.h, in bands of 256 lines, one separation per band), whose
// conversion planes region rendering makes under colour method 3. Only the
// bands the region meets hold their rows; the others are empty.
constexpr int kPageW = 19843, kPageH = 28063, kBandRows = 256;
// The view starts at column 8961 and row 13491 and ends with row 14570. It therefore meets bands
// 52 to 56 of the 110 in each separation.
constexpr int kViewX0 = kPageW / 2 - kViewW / 2, kViewY0 = kPageH / 2 - kViewH / 2;
constexpr double kAngles[4] = {15.0, 75.0, 0.0, 45.0};

// Gives the same plan each time for the same s. ScreenedPlanes counts on that when it generates
// the plates again to compare them with the rendered planes. The added fraction turns even the
// plate at 0 degrees off the pixel rows.
qvtest::RasterPlan PlateOf(int s)
{
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kPageW, kPageH, uint32_t(s + 1));
    plan.angleDegrees = kAngles[s] + 1.41421356;
    return plan;
}

std::unique_ptr<qvtest::CTestPageBuffer> ViewPage()
{
    qvtest::STestPageHeader h;
    h.width = kPageW;
    h.height = kPageH;
    h.channels = 4;
    h.style = 4;
    h.bandHeight = kBandRows;
    h.family = kFamilyCMYK;
    h.colorNames = {"Cyan", "Magenta", "Yellow", "Black"};
    h.inkRGB = {{0, 160, 230}, {230, 0, 140}, {255, 230, 0}, {30, 30, 30}};
    auto page = std::make_unique<qvtest::CTestPageBuffer>(h);
    int const rowBytes = int(qvtest::RasterWordsPerRow(kPageW) * 4);
    int const bands = (kPageH + kBandRows - 1) / kBandRows;
    std::vector<uint8_t> band(size_t(rowBytes) * kBandRows);
    for (int s = 0; s < 4; ++s) {
        qvtest::RasterPlan plan = PlateOf(s);
        // Bands are numbered separation by separation: band 52 of separation 2 is 52 + 2 * 110 =
        // 272. Leaving out those beyond the view avoids generating and compressing rows that are
        // not drawn.
        for (int b = 0; b < bands; ++b) {
            int const top = b * kBandRows;
            if (top + kBandRows <= kViewY0 || top >= kViewY0 + kViewH) {
                page->SetEmptyBand(b + s * bands, true);
                continue;
            }
            // One buffer serves all the bands, so it is zeroed to keep ink of the band before out
            // of this one.
            std::fill(band.begin(), band.end(), 0);
            qvtest::GenerateRasterRows(plan, top, kBandRows, reinterpret_cast<uint32_t*>(band.data()),
                                       size_t(rowBytes / 4));
            page->SetCompressedBand(b + s * bands, band, rowBytes);
        }
    }
    if (!page->Open(nullptr, "Bench:colour", kModeView, true, true))
        std::abort();
    for (int s = 0; s < 4; ++s)
        page->ShowSeparation(s);
    page->SetReductionScale(1);
    page->SetColorMethod(3);
    return page;
}

// The corners given to RenderArea are inclusive, hence the -1. The packed picture goes into a
// local bitmap and is dropped; the callers want the conversion planes.
bool RenderViewPlanes(qvtest::CTestPageBuffer& page, CBitMap* planes)
{
    CBitMap rgb(false);
    SPaperTint tint;
    CColor paper;
    paper.SetRGB(1.0f, 1.0f, 1.0f);
    int index = 0;
    return page.RenderArea(&rgb, planes, kViewX0, kViewY0, kViewX0 + kViewW - 1, kViewY0 + kViewH - 1, &tint, true,
                           &paper, -1, nullptr, 4, &index, nullptr, 0, nullptr);
}

// The view's conversion planes, rendered once (and the render timed, warm).
SPlanes ScreenedPlanes()
{
    // The rendered planes are kept for the whole run, since building the page is slow and several
    // cases need them. Each caller gets a bitmap of its own, so the kept one stays as rendered.
    static SPlanes p;
    auto copy = [] {
        SPlanes c{p.w, p.h, p.inks, std::make_unique<CBitMap>(true)};
        *c.bm = *p.bm;
        return c;
    };
    if (p.bm)
        return copy();
    auto page = ViewPage();
    p = SPlanes{kViewW, kViewH, 4, std::make_unique<CBitMap>(true)};
    // The best of five renders is noted, so the first, which meets bands not yet in the cache,
    // does not set the figure.
    double best = 1e30;
    for (int r = 0; r < 5; ++r) {
        double t0 = Now();
        if (!RenderViewPlanes(*page, p.bm.get()))
            std::abort();
        best = std::min(best, Now() - t0);
    }
    if (p.bm->Width() != kViewW || p.bm->Height() != kViewH || p.bm->Depth() < 4)
        std::abort();
    // The planes are the plates' pixels, 255 for ink.
    size_t words = qvtest::RasterWordsPerRow(kPageW), differing = 0;
    std::vector<uint32_t> rows(words * kViewH);
    for (int s = 0; s < 4; ++s) {
        qvtest::GenerateRasterRows(PlateOf(s), kViewY0, kViewH, rows.data(), words);
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x) {
                int px = kViewX0 + x;
                // The leftmost pixel of a word is its highest bit. The view's first column, 8961,
                // lies in word 280 at place 1, so the shift is 30.
                bool on = (rows[size_t(y) * words + size_t(px / 32)] >> (31 - px % 32)) & 1;
                differing += p.bm->Plane(s)[size_t(y) * kViewW + x] != (on ? 255 : 0);
            }
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "view: RenderArea of the 4 conversion planes %.2f ms (bands cached); %zu bytes differ from the plates",
                  best * 1e3, differing);
    Notes().push_back(line);
    return copy();
}

struct SSpectralInput {
    SPlanes planes;
    std::string tag;
};

// With screened set, the ink count is ignored: the view has 4 planes, and the caller passes 4. The
// tag becomes the tail of the contender names, by which the summary pairs our figures with the
// peers'.
SSpectralInput SpectralInput(bool screened, int inks)
{
    if (screened)
        return {ScreenedPlanes(), "screened view, 4 inks"};
    return {GradientPlanes(inks), "gradient, " + std::to_string(inks) + " inks"};
}

// The 16-bit XYZ of every pixel's mixture, as the converter mixes it.
std::vector<uint16_t> MixedXYZOfPixels(CSpectralConvert& conv, SPlanes const& p)
{
    // Mixes pixel by pixel through MixedXYZ, which is slow but untimed. Peer (a) starts from this
    // result, so its time covers only the step from XYZ to monitor RGB and none of the mixing.
    size_t n = size_t(p.w) * p.h;
    std::vector<uint16_t> out(n * 3);
    std::vector<uint8_t> cov(size_t(p.inks));
    for (size_t q = 0; q < n; ++q) {
        for (int i = 0; i < p.inks; ++i)
            cov[size_t(i)] = p.bm->Plane(i)[q];
        XYZTRISTIMULUS x;
        conv.MixedXYZ(cov.data(), &x);
        out[3 * q] = EncodeXYZ16(x.X);
        out[3 * q + 1] = EncodeXYZ16(x.Y);
        out[3 * q + 2] = EncodeXYZ16(x.Z);
    }
    return out;
}

// A CMYK -> RGB device link whose 17-point table holds the converter's own
// colours (method 3) at the grid's coverages.
cmsHTRANSFORM DeviceLinkOf(CSpectralConvert& conv)
{
    // Steps: make an exact XYZ to RGB transform, fill the table with mixed and converted colours,
    // wrap the table in a link profile, and open a transform on it. The table has 17 * 17 * 17 *
    // 17 = 83,521 nodes, each mixed once here and interpolated later. The caller deletes the
    // transform returned.
    SEnvironment& env = Env();
    cmsHTRANSFORM exact = cmsCreateTransform(env.xyz, TYPE_XYZ_16, env.monitor, TYPE_RGB_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
    // LittleCMS takes a plain function pointer, so the lambda can't capture; what it needs travels
    // through the cargo pointer. A local object is enough, because the sampling ends before the
    // call returns.
    struct SContext {
        CSpectralConvert* conv;
        cmsHTRANSFORM exact;
    } ctx{&conv, exact};
    cmsStageSampleCLut16bit(
        clut,
        [](cmsUInt16Number const in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            auto* c = static_cast<SContext*>(cargo);
            uint8_t cov[4];
            // Scales 16-bit grid values to 8-bit coverages with rounding: 65535 gives 255, and the
            // second grid point, 4096, gives 16. The product stays well inside 32 bits.
            for (int i = 0; i < 4; ++i)
                cov[i] = uint8_t((in[i] * 255u + 32767u) / 65535u);
            XYZTRISTIMULUS x;
            c->conv->MixedXYZ(cov, &x);
            uint16_t xyz[3] = {EncodeXYZ16(x.X), EncodeXYZ16(x.Y), EncodeXYZ16(x.Z)};
            cmsDoTransform(c->exact, xyz, out, 1);
            // A return of 0 would stop the sampling.
            return 1;
        },
        &ctx, 0);
    // From here the pipeline owns the stage, so freeing the pipeline frees the table as well.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, clut);
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigCmykData);
    // In a device link the connection space field holds the output space, here RGB.
    cmsSetPCS(link, cmsSigRgbData);
    cmsSetProfileVersion(link, 4.3);
    // cmsWriteTag keeps its own copy of the pipeline, which allows the free that follows.
    cmsWriteTag(link, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    // A link already leads from device to device, so there is no second profile. The perceptual
    // intent goes with the AToB0 tag the table was written to. The output is 4 bytes per pixel,
    // one uint32_t in the callers' buffers.
    cmsHTRANSFORM t = cmsCreateTransform(link, TYPE_CMYK_8_PLANAR, nullptr, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(link);
    cmsDeleteTransform(exact);
    if (t == nullptr)
        std::abort();
    return t;
}

void NoteCacheStats(CSpectralConvert& conv, CBitMap& out, SPlanes const& p, bool planar, std::string const& name)
{
    // The cache is emptied and the counters reset first, so the figures describe one cold pass.
    // The bitmap `out` only takes the result and is overwritten later.
    conv.ClearCache();
    conv.ResetCacheStats();
    conv.ConvertBitMap(&out, p.bm.get(), false, planar);
    SInkCacheStats const& s = conv.CacheStats();
    char line[200];
    // Lookups can be fewer than pixels, so the two percentages have different bases: lookups over
    // pixels, then hits over lookups. With no lookups the hit rate is given as 0 to avoid dividing
    // by zero.
    std::snprintf(line, sizeof line, "%-40s lookups %5.2f%% of pixels, hits %6.2f%% of lookups, %7llu misses",
                  name.c_str(), 100.0 * double(s.lookups) / double(s.pixels),
                  s.lookups ? 100.0 * double(s.lookups - s.misses) / double(s.lookups) : 0.0,
                  (unsigned long long)s.misses);
    Notes().push_back(line);
}

// Ours (methods 3 and 5, packed and planar output) beside (a), and beside (b)
// for 4 inks.
void Spectral(benchmark::State& state, bool screened, int inks)
{
    SEnvironment& env = Env();
    SSpectralInput in = SpectralInput(screened, inks);
    SPlanes const& p = in.planes;
    size_t const n = size_t(p.w) * p.h;
    // conv[0] is method 3 and conv[1] method 5. The peers are built from conv[0] alone, as both
    // (a) and (b) end in monitor RGB.
    std::unique_ptr<CSpectralConvert> conv[2] = {MakeConverter(3, inks), MakeConverter(5, inks)};
    CBitMap packed(false), planar(true);
    packed.Allocate(p.w, p.h, 4);
    planar.Allocate(p.w, p.h, 3);

    std::vector<SContender> c;
    for (int m = 0; m < 2; ++m)
        for (bool toPlanes : {false, true}) {
            // The pointers are copied into the functions because these variables end with the loop
            // turn, while the functions run later in SideBySide. The planes p and the bitmaps
            // outlive that call.
            CSpectralConvert* cv = conv[m].get();
            CBitMap* out = toPlanes ? &planar : &packed;
            std::string name = std::string("spectral: ours m") + (m ? "5" : "3") + (toPlanes ? " planar, " : " packed, ") +
                               in.tag;
            c.push_back({name, double(n), [cv] { cv->ClearCache(); },
                         [cv, out, &p, toPlanes] { cv->ConvertBitMap(out, p.bm.get(), false, toPlanes); }});
            // Cuts the 10 characters of "spectral: " off the name.
            NoteCacheStats(*cv, *out, p, toPlanes, name.substr(10));
        }

    std::vector<uint16_t> xyz = MixedXYZOfPixels(*conv[0], p), rgb(xyz.size());
    cmsHTRANSFORM exact = cmsCreateTransform(env.xyz, TYPE_XYZ_16, env.monitor, TYPE_RGB_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    c.push_back({"spectral: (a), " + in.tag, double(n), Untimed,
                 [&] { cmsDoTransform(exact, xyz.data(), rgb.data(), cmsUInt32Number(n)); }});
    // The link's format has exactly four input planes, so 8 and 10 inks have no (b). In planar
    // input LittleCMS takes the planes to be n bytes apart, so the bitmap's planes must follow
    // each other without gaps.
    cmsHTRANSFORM link = inks == 4 ? DeviceLinkOf(*conv[0]) : nullptr;
    std::vector<uint32_t> words(n);
    if (link != nullptr)
        c.push_back({"spectral: (b), " + in.tag, double(n), Untimed,
                     [&] { cmsDoTransform(link, p.bm->Bytes(), words.data(), cmsUInt32Number(n)); }});
    SideBySide(state, c, screened ? 6 : 3);
    cmsDeleteTransform(exact);
    if (link != nullptr)
        cmsDeleteTransform(link);
}

// Cost per miss: every pixel a new combination (131,072 of them, the cache
// cleared before each pass); and the cost of clearing a full cache.
void SpectralMisses(benchmark::State& state)
{
    // Called for its effect: the profile and the environment have to be in place before
    // MakeConverter asks for the profile by name.
    Env();
    int const n = CSpectralConvert::kCacheLimit;
    std::vector<SContender> c;
    // The contenders hold raw pointers to these objects. The vectors may move their unique_ptrs as
    // they grow, but the objects stay where they are.
    std::vector<std::unique_ptr<CSpectralConvert>> convs;
    std::vector<std::unique_ptr<CBitMap>> bitmaps;
    for (int inks : {4, 8, 10})
        for (int method : {3, 5}) {
            convs.push_back(MakeConverter(method, inks));
            auto planes = std::make_unique<CBitMap>(true);
            auto out = std::make_unique<CBitMap>(false);
            planes->Allocate(n, 1, inks);
            out->Allocate(n, 1, 4);
            // The first three planes hold the three low bytes of q, so no combination comes twice.
            // For q = 65,793 they are 1, 1 and 1, and plane 3 gets the low byte of 65,793 * 4 / 8
            // = 32,896, which is 128.
            for (int q = 0; q < n; ++q)
                for (int i = 0; i < inks; ++i)
                    planes->Plane(i)[q] = uint8_t(i < 3 ? q >> (8 * i) : q * (i + 1) >> 3);
            CSpectralConvert* cv = convs.back().get();
            CBitMap *pl = planes.get(), *o = out.get();
            c.push_back({"miss: m" + std::to_string(method) + ", " + std::to_string(inks) + " inks", double(n),
                         [cv] { cv->ClearCache(); }, [cv, pl, o] { cv->ConvertBitMap(o, pl, false, false); }});
            bitmaps.push_back(std::move(planes));
            bitmaps.push_back(std::move(out));
        }
    // Clearing: the first converter (4 inks, method 3) filled by a pass first.
    CSpectralConvert* full = convs.front().get();
    // The bitmaps were added in pairs, planes and then output, so 0 and 1 belong to the first
    // converter.
    CBitMap *pl = bitmaps[0].get(), *o = bitmaps[1].get();
    // The roles are turned round: filling the cache is the untimed preparation and clearing it is
    // the timed pass. The pixel count of 1 is only a filler, as the summary uses the seconds
    // alone.
    c.push_back({"ClearCache of a full cache", 1.0, [full, pl, o] { full->ConvertBitMap(o, pl, false, false); },
                 [full] { full->ClearCache(); }});
    SideBySide(state, c, 5);
}

// The colour step of the view: the conversion planes through the spectral
// converter and, for method 5, the monitor transform; beside (b).
void ColourStep(benchmark::State& state)
{
    Env();
    SPlanes p = ScreenedPlanes();
    size_t const n = size_t(p.w) * p.h;
    std::unique_ptr<CSpectralConvert> conv[2] = {MakeConverter(3, 4), MakeConverter(5, 4)};
    auto mt = std::make_unique<CMonitorTransform>();
    if (!mt->SetColorMethod(5, kProfileName, 0))
        std::abort();
    CBitMap rgb(false);
    rgb.Allocate(p.w, p.h, 4);
    std::vector<SContender> c;
    // The order cold, then warm is needed: the warm contender prepares nothing and finds the
    // caches the cold pass of the same converter has just filled.
    for (int m = 0; m < 2; ++m)
        for (bool warm : {false, true}) {
            CSpectralConvert* cv = conv[m].get();
            // Only method 5 needs the second step, so a null t means that the converter's output
            // is already the final colour.
            CMonitorTransform* t = m ? mt.get() : nullptr;
            c.push_back({std::string("view step: m") + (m ? "5" : "3") + (warm ? ", warm" : ", cold"), double(n),
                         [cv, t, warm] {
                             if (!warm) {
                                 cv->ClearCache();
                                 if (t != nullptr)
                                     t->ClearCache();
                             }
                         },
                         [cv, t, &rgb, &p] {
                             // The converter writes all of rgb anew before the monitor transform
                             // changes it in place, so no pass needs the bitmap restored.
                             cv->ConvertBitMap(&rgb, p.bm.get(), false, false);
                             if (t != nullptr)
                                 t->ConvertBitMap(&rgb, nullptr, false);
                         }});
        }
    // The whole frame: the conversion planes rendered from the cached bands,
    // then the step, the caches kept from the frame before.
    auto page = ViewPage();
    CBitMap framePlanes(true);
    // An untimed render first, so the timed frames find the page's bands cached.
    RenderViewPlanes(*page, &framePlanes);
    for (int m = 0; m < 2; ++m) {
        CSpectralConvert* cv = conv[m].get();
        CMonitorTransform* t = m ? mt.get() : nullptr;
        // Nothing is cleared here. In each round these contenders come after the view steps, which
        // leave the caches of the same converters and of the monitor transform filled.
        c.push_back({std::string("view frame: m") + (m ? "5" : "3"), double(n), Untimed,
                     [cv, t, &rgb, &framePlanes, &page] {
                         RenderViewPlanes(*page, &framePlanes);
                         cv->ConvertBitMap(&rgb, &framePlanes, false, false);
                         if (t != nullptr)
                             t->ConvertBitMap(&rgb, nullptr, false);
                     }});
    }
    cmsHTRANSFORM link = DeviceLinkOf(*conv[0]);
    std::vector<uint32_t> words(n);
    c.push_back({"view step: (b)", double(n), Untimed,
                 [&] { cmsDoTransform(link, p.bm->Bytes(), words.data(), cmsUInt32Number(n)); }});
    SideBySide(state, c, 10);
    cmsDeleteTransform(link);
}

void PrintSummary()
{
    auto& f = Figures();
    // Asks count first, since the map's index operator would add an empty entry for a missing
    // name. A case that was not run yields 0. As an example, 2,073,600 pixels in 10 ms are 207.4
    // Mpx/s.
    auto mpx = [&](std::string const& k) { return f.count(k) ? f[k].pixels / f[k].seconds / 1e6 : 0.0; };
    auto ms = [&](std::string const& k) { return f.count(k) ? f[k].seconds * 1e3 : 0.0; };
    std::printf("\nMpx/s (best pass); ratio = peer time / our time (above 1: we are faster).\n");
    std::printf("\nMonitor transform, 1920 x 1080 (target: >= 1/1.2 of (a) on gradients, > 1 on 16 colours):\n");
    for (char const* lab : {"Lab", "XYZ"})
        for (char const* kind : {", 16 colours", ", gradient"})
            for (char const* g : {"", ", gamut"}) {
                std::string tag = std::string(lab) + kind + g;
                double ours = mpx("monitor: ours, " + tag), a = mpx("monitor: (a), " + tag),
                       b = mpx("monitor: (b), " + tag);
                // These are speeds, not times, so ours / a equals the peer's time over ours, as
                // the heading says.
                std::printf("  %-28s ours %8.1f   (a) %7.1f  ratio %6.2f   (b) %7.1f  ratio %6.2f\n", tag.c_str(),
                            ours, a, ours / a, b, ours / b);
            }
    std::printf("\nSpectral mixing, method 3 (target: >= 1/1.2 of (a) on gradients, > 1 vs (a) and (b) on the view):\n");
    for (auto& [name, fig] : f) {
        // rfind with position 0 tests only the start of the name, so it works as a prefix check.
        if (name.rfind("spectral: ours", 0) != 0)
            continue;
        // The tag begins after the first comma: "spectral: ours m3 packed, gradient, 4 inks" gives
        // "gradient, 4 inks", which then names the peers.
        std::string tag = name.substr(name.find(", ") + 2);
        double ours = mpx(name), a = mpx("spectral: (a), " + tag), b = mpx("spectral: (b), " + tag);
        std::printf("  %-46s %8.1f Mpx/s %7.1f ms", name.substr(10).c_str(), ours, fig.seconds * 1e3);
        // Ratios are printed for method 3 only; the method 5 rows show our own figures. The (b)
        // column also stays out where there is no device link.
        if (a > 0 && name.find(" m3 ") != std::string::npos)
            std::printf("   (a) %7.1f ratio %6.2f", a, ours / a);
        if (b > 0 && name.find(" m3 ") != std::string::npos)
            std::printf("   (b) %7.1f ratio %6.2f", b, ours / b);
        std::printf("\n");
    }
    std::printf("\nCost per miss (lookup, mixing, result, insertion) and of ClearCache:\n");
    for (auto& [name, fig] : f)
        if (name.rfind("miss: ", 0) == 0)
            std::printf("  %-30s %7.0f ns per miss\n", name.c_str(), fig.seconds / fig.pixels * 1e9);
    std::printf("  %-30s %7.1f us\n", "ClearCache, full cache", ms("ClearCache of a full cache") * 1e3);
    std::printf("\nColour step of the view, screened 4-ink CMYK, 1920 x 1080 at 1:1:\n");
    double b = ms("view step: (b)");
    for (char const* m : {"m3", "m5"})
        for (char const* w : {"cold", "warm"}) {
            std::string k = std::string("view step: ") + m + ", " + w;
            std::printf("  %-22s %7.2f ms per frame   (b) %7.2f ms   ratio %6.2f\n", k.c_str(), ms(k), b, b / ms(k));
        }
    // The (b) column is still the device link's conversion alone, without any rendering, so the
    // ratio sets our whole frame against the peer's colour step.
    std::printf("With the rendering of the conversion planes (bands cached), warm:\n");
    for (char const* m : {"m3", "m5"}) {
        std::string k = std::string("view frame: ") + m;
        std::printf("  %-22s %7.2f ms per frame   (b) %7.2f ms   ratio %6.2f\n", k.c_str(), ms(k), b, b / ms(k));
    }
    std::printf("\nCache figures:\n");
    for (auto const& n : Notes())
        std::printf("  %s\n", n.c_str());
}

void Register()
{
    auto reg = [](std::string const& name, auto fn) {
        // Manual time makes the library report what SideBySide passes to SetIterationTime. A
        // single iteration is enough, as the rounds are run inside SideBySide; more would repeat
        // the whole set.
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    // These functions run after Register has returned, so they capture the loop values by copy.
    for (bool lab : {true, false})
        for (bool sixteen : {true, false})
            for (bool gamut : {false, true})
                reg(std::string("monitor/") + (lab ? "Lab" : "XYZ") + (sixteen ? "/16" : "/gradient") +
                        (gamut ? "/gamut" : ""),
                    [=](benchmark::State& s) { Monitor(s, lab, sixteen, gamut); });
    for (int inks : {4, 8, 10})
        reg("spectral/gradient/" + std::to_string(inks), [=](benchmark::State& s) { Spectral(s, false, inks); });
    reg("spectral/view", [](benchmark::State& s) { Spectral(s, true, 4); });
    reg("spectral/misses", [](benchmark::State& s) { SpectralMisses(s); });
    reg("view-step", [](benchmark::State& s) { ColourStep(s); });
}

} // namespace

int main(int argc, char** argv)
{
    // Registration has to come before the run, and the summary after it, as it reads what the
    // cases left in Figures and Notes.
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
